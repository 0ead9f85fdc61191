/*
 * Checks the settings the console keeps: view settings in the registry, and database and mail
 * settings in INI files. Values are written through the store and read back, or written raw by the
 * fixture to build incomplete files. Passwords must reach disk scrambled, and the written files
 * must be open to their owner alone. An INI file held open for writing blocks readers, so the
 * tests mind when each CIniFile is released.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/DBManagement.h"
#include "reportconsole/data/ReportDbSettings.h"
#include "reportconsole/data/dialogs/ReportDbChoice.h"
#include "reportconsole/shell/ConsoleUtilities.h"
#include "reportconsole/shell/ReportSettingsStore.h"

namespace fs = std::filesystem;

namespace {

// Compares the whole permission set with 0600, so a missing owner right fails just as an extra
// group right does.
bool OwnerOnly(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::all) == (fs::perms::owner_read | fs::perms::owner_write);
}

class ReportSettingsStoreTest : public ::testing::Test {
 protected:
  // Writes one section directly, bypassing the store's own checks, so that files with missing keys
  // can be built. The local CIniFile ends with the call; were it still open for writing, the store
  // could not read the file.
  void WriteIni(const std::string& path, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    fs::create_directories(fs::path(path).parent_path());
    CIniFile ini(path, false);
    ASSERT_TRUE(ini.IsOpen());
    CIniFile::CIniSection* s = ini.GetOrAddSection(section);
    for (const auto& [key, value] : keys) s->SetKeyValue(key, value);
    ASSERT_TRUE(ini.Save());
  }
  platform::paths::TestSysRoot root_;
};

TEST_F(ReportSettingsStoreTest, ViewSettingsRoundTripThroughTheConsoleKey) {
  ReportViewSettings defaults;
  EXPECT_EQ(LoadReportViewSettings(), defaults);

  // A name without its choice is not taken.
  ASSERT_TRUE(WriteReportRegistryValue("USER_NAME", "Auditor"));
  EXPECT_EQ(LoadReportViewSettings().userName, "");
  // Text that is no number reads as 0 and does not make the whole load fail.
  ASSERT_TRUE(WriteReportRegistryValue("DateType", "seven"));
  EXPECT_EQ(LoadReportViewSettings().dateOrder, 0);

  const ReportViewSettings chosen{kGeneratedByDefined, "Audit Team", 2, 1};
  ASSERT_TRUE(SaveReportViewSettings(chosen));
  EXPECT_EQ(LoadReportViewSettings(), chosen);
  std::string stored;
  // Reads the value by its stored name, past the store's own reader. The spelling USER_TYPEE
  // belongs to the stored format: changing it would orphan settings already saved.
  ASSERT_TRUE(platform::registry::ReadString(kReportConsoleRegistryKey, "USER_TYPEE", stored));
  EXPECT_EQ(stored, "71");

  // Longest texts: 259 written, more refused; a reader sees at most 129.
  EXPECT_FALSE(WriteReportRegistryValue("USER_NAME", std::string(260, 'n')));
  // Between the two limits a text is written successfully but reads back empty, not cut to 129
  // characters. Success of the write therefore does not promise that the value can be read.
  ASSERT_TRUE(WriteReportRegistryValue("USER_NAME", std::string(130, 'n')));
  EXPECT_EQ(ReadReportRegistryValue("USER_NAME"), "");
  ASSERT_TRUE(WriteReportRegistryValue("USER_NAME", std::string(129, 'n')));
  EXPECT_EQ(ReadReportRegistryValue("USER_NAME"), std::string(129, 'n'));
  ASSERT_TRUE(WriteReportRegistryValue("Count", "42", 4));
  EXPECT_EQ(ReadReportRegistryValue("Count"), "42");
  // The third argument changes what the reader accepts: a value written with 4 comes back as text,
  // while one written with 3 is stored without error and reads as empty.
  EXPECT_TRUE(WriteReportRegistryValue("Other", "x", 3));
  EXPECT_EQ(ReadReportRegistryValue("Other"), "");
}

TEST_F(ReportSettingsStoreTest, GeneratedByFollowsTheChoice) {
  EXPECT_EQ(GeneratedByText({kGeneratedByCurrent, "ignored", 0, 0}, "prev"), CurrentUserName());
  EXPECT_EQ(GeneratedByText({kGeneratedByDefined, "Audit Team", 0, 0}, "prev"), "Audit Team");
  EXPECT_EQ(GeneratedByText({kGeneratedByBlank, "Audit Team", 0, 0}, "prev"), "");
  // An unknown choice keeps the text passed as the previous one. The stored name counts for the
  // defined choice alone; the current and blank choices ignore it.
  EXPECT_EQ(GeneratedByText({99, "Audit Team", 0, 0}, "prev"), "prev");
}

TEST_F(ReportSettingsStoreTest, ConfiguredDatabaseIsStoredScrambledWithNillAndKeepsTheTimeouts) {
  // The timeouts are saved first and read again after both writes below, so a write that rebuilt
  // the settings without them would show.
  ASSERT_TRUE(SaveReportDbSettings("30", "600"));
  std::string error;
  ReportDbChoice windows{"/run/pg", "VarnelAudit", "", "", 0, 1};
  ASSERT_TRUE(WriteReportDbChoice(windows, error)) << error;
  const std::string path = ReportDbSettingsFilePath();
  EXPECT_TRUE(OwnerOnly(path));
  CIniFile raw(path, true);
  // An empty login and password are stored as the word Nill, the password in scrambled form like a
  // real one. Readers get Nill back, not an empty text.
  EXPECT_EQ(raw.GetKeyValue("REPORT DBINFO", "REPORT Login Name"), "Nill");
  EXPECT_EQ(raw.GetKeyValue("REPORT DBINFO", "REPORT Password"), ScrambleStoredPassword(std::string("Nill")));
  // Released here because the calls below open and rewrite the same file.
  raw.Close();

  std::vector<std::string> out;
  ASSERT_TRUE(ReadReportDbSettingsFor(0, "", out));
  // The order is fixed, since callers take the values by position: server, database,
  // authentication, login, password, and the choice's last number. All six are texts.
  EXPECT_EQ(out, (std::vector<std::string>{"/run/pg", "VarnelAudit", "0", "Nill", "Nill", "1"}));
  std::string connection, query;
  ASSERT_TRUE(ReadConnectionTimeouts(connection, query));
  EXPECT_EQ(connection, "30");
  EXPECT_EQ(query, "600");

  // A password never stands in the file as typed.
  ReportDbChoice sql{"db.example", "Audit2", "auditor", "S3cret-Pw", 1, 0};
  ASSERT_TRUE(WriteReportDbChoice(sql, error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searches the raw bytes for the first part of the password, so a partly readable one fails too.
  EXPECT_EQ(bytes.find("S3cret"), std::string::npos);
  out.clear();
  ASSERT_TRUE(ReadReportDbSettingsFor(0, "", out));
  EXPECT_EQ(out, (std::vector<std::string>{"db.example", "Audit2", "1", "auditor", "S3cret-Pw", "0"}));
  ASSERT_TRUE(ReadConnectionTimeouts(connection, query));
  EXPECT_EQ(connection, "30");
}

TEST_F(ReportSettingsStoreTest, EachKindOfRunReadsItsOwnSettings) {
  const std::string folder = ReportSettingsFolder();
  // These keys leave out the sixth value, which must then be given as 0.
  const std::vector<std::pair<std::string, std::string>> full = {
      {"REPORT Server Name", "srv"}, {"REPORT Database Name", "db"}, {"REPORT Authentication", "1"},
      {"REPORT Login Name", "u"},    {"REPORT Password", ScrambleStoredPassword(std::string("pw"))}};
  struct Case {
    const char* what;
    int kind;
    std::string name;
    std::string file;
    std::string section;
    std::vector<std::pair<std::string, std::string>> keys;
    bool read;
  };
  // The rows share one folder and run in order. The first needs the database settings file to be
  // absent, and the second creates it. The last writes nothing but finds DataArchive.ini from the
  // row before, so it tests a missing section and not a missing file. An archive run accepts an
  // empty server; the other two kinds refuse an empty server or database.
  const Case cases[] = {
      {"interactive, no file", 0, "", "", "", {}, false},
      {"interactive, empty server", 0, "", folder + "/DBSettingInfo.ini", "REPORT DBINFO",
       {{"REPORT Database Name", "db"}}, false},
      {"report run", 1, "Weekly", folder + "/Weekly.ini", "Weekly", full, true},
      {"report run without its section", 1, "Daily", folder + "/Daily.ini", "Other", full, false},
      {"report run, empty database", 1, "Empty", folder + "/Empty.ini", "Empty", {{"REPORT Server Name", "srv"}},
       false},
      {"report run, refused name", 1, "../Weekly", "", "", {}, false},
      {"archive run, empty server accepted", 2, "Arch1", folder + "/DataArchive.ini", "Arch1",
       {{"REPORT Login Name", "Nill"}}, true},
      {"archive run without its section", 2, "Arch2", "", "", {}, false},
  };
  for (const Case& c : cases) {
    if (!c.file.empty()) WriteIni(c.file, c.section, c.keys);
    std::vector<std::string> out;
    // Starts with old text to show that the call clears it. Missing or incomplete settings return
    // false with an empty message; text is kept for a file that cannot be opened.
    std::string message = "stale";
    EXPECT_EQ(ReadReportDbSettingsFor(c.kind, c.name, out, &message), c.read) << c.what;
    EXPECT_EQ(message, "") << c.what;
    if (c.read) {
      ASSERT_EQ(out.size(), 6u) << c.what;
      EXPECT_EQ(out[5], "0") << c.what;
    }
  }
  std::vector<std::string> out;
  ASSERT_TRUE(ReadReportDbSettingsFor(1, "Weekly", out));
  // The password comes back unscrambled, and the sixth value is the default.
  EXPECT_EQ(out, (std::vector<std::string>{"srv", "db", "1", "u", "pw", "0"}));
}

TEST_F(ReportSettingsStoreTest, AnUnreadableSettingsFileIsReported) {
  const std::string path = ReportDbSettingsFilePath();
  // Both names are filled in, so this file would read successfully. The failure below can then
  // come only from the open writer.
  WriteIni(path, "REPORT DBINFO", {{"REPORT Server Name", "srv"}, {"REPORT Database Name", "db"}});
  // Held for writing by another program: it cannot be opened now.
  CIniFile writer(path, false);
  ASSERT_TRUE(writer.IsOpen());
  std::vector<std::string> out;
  std::string message;
  EXPECT_FALSE(ReadReportDbSettingsFor(0, "", out, &message));
  EXPECT_EQ(message, kMsgCannotOpenFile);
}

TEST_F(ReportSettingsStoreTest, TheMailSettingsCopyKeepsThePasswordScrambledAndPrivate) {
  MailSettingsCopy copy{"smtp.example", "587", "mailer", "Ma1l-Secret", "audit@example", "Report", "1", "0"};
  std::string error;
  ASSERT_TRUE(WriteMailSettingsCopy(copy, error)) << error;
  const std::string path = MailSettingsCopyPath();
  EXPECT_EQ(fs::path(path).filename(), "QvrAEMailSettings.ini");
  EXPECT_TRUE(OwnerOnly(path));
  CIniFile ini(path, true);
  // The section belongs to ini, so it must not be used after the Close further down.
  const CIniFile::CIniSection* section = ini.FindSection("Email Settings");
  ASSERT_NE(section, nullptr);
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  section->GetKeyList(keys);
  std::vector<std::string> names;
  for (auto* key : keys) names.push_back(key->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Port", "User", "Password", "EMail", "Subject",
                                             "Authentication", "Enable SSL"}));
  EXPECT_EQ(section->GetKeyValue("Password"), ScrambleStoredPassword(std::string("Ma1l-Secret")));

  // A looser file left by someone else is closed up on the next write.
  ini.Close();
  // Sets 0744. The next write has to bring this to exactly 0600, which takes away the owner's
  // execute right as well as the read rights of group and others; keeping the mode of an existing
  // file would fail here.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(WriteMailSettingsCopy(copy, error)) << error;
  EXPECT_TRUE(OwnerOnly(path));
}

}  // namespace
