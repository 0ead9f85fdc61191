// The settings backup file: what it holds, a full round trip of the database
// and the settings files, and restores that must change nothing.
#include "settingsstore/SettingsBackupFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "common/IniFile.h"
#include "platform/archive/ArchiveWriter.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/text/Text.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

namespace fs = std::filesystem;
using platform::paths::Join;
using platform::text::DecodeUtf16Le;
using Keys = std::map<std::string, std::string>;
using Sections = std::map<std::string, Keys>;

// Stands between two column values in a row's text and does not follow the last one. The values 5,
// x and an empty text become 5, separator, x, separator.
const std::string kSep = "VARNEL_INDICATOR";

// Reads in binary so that contents can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Returns the permission bits, or 0 when the path does not exist. stat follows links, so a link
// reports the mode of its target.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Reads a little-endian number from the highest byte down: bytes 01 02 00 00 give 2 * 256 + 1 =
// 513. The unsigned cast keeps bytes from 0x80 up from spreading their sign. There is no bounds
// check, so callers make sure that four bytes are there.
int32_t Int32At(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

// Overwrites four bytes in place, lowest first, and never grows the string. A value of -1 becomes
// four FF bytes, which the damage cases use for negative counts.
void PutInt32(std::string& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

// Lengths in the format count UTF-16 units of two bytes, so 100 units at offset 0 cover bytes 0 to
// 199. The result keeps any zero padding, which the column-kind checks need.
std::u16string Units(const std::string& bytes, size_t offset, size_t units) {
  return DecodeUtf16Le(std::string_view(bytes).substr(offset, units * 2));
}

// Reads a fixed-width field and cuts it at the first zero unit. If the text fills the whole field,
// find returns npos and min keeps the full length.
std::string FieldText(const std::string& bytes, size_t offset, size_t units) {
  std::u16string text = Units(bytes, offset, units);
  text.resize(std::min(text.size(), text.find(u'\0')));
  return platform::text::Utf16ToUtf8(text);
}

// Builds the alert file's contents with the same archive writer the program uses, flag first and
// then the address, so that tests can compare whole files.
std::string AlertBytes(int32_t flag, const std::string& address) {
  platform::archive::ArchiveWriter archive;
  archive.WriteInt32(flag);
  archive.WriteString(address);
  return std::string(archive.bytes().begin(), archive.bytes().end());
}

// The ini object closes when the function returns, which matters because an open writer blocks a
// backup or restore of the same file. A failed assertion ends only this helper and not the calling
// test.
void WriteIni(const std::string& path, const Sections& sections, unsigned mode = 0600) {
  fs::create_directories(fs::path(path).parent_path());
  CIniFile ini(path, false, mode);
  ASSERT_TRUE(ini.IsOpen()) << ini.GetErrorText();
  for (const auto& [name, keys] : sections)
    for (const auto& [key, value] : keys) ini.SetKeyValue(name, key, value);
  ASSERT_TRUE(ini.Save().ok());
}

// Nested maps make the comparison independent of the order of sections and keys. A file that
// cannot be opened gives an empty result, the same as one without sections.
Sections ReadIni(const std::string& path) {
  Sections out;
  CIniFile ini(path, true);
  if (!ini.IsOpen()) return out;
  std::vector<CIniFile::CIniSection*> sections;
  ini.GetSectionList(sections);
  for (const auto* section : sections) {
    std::vector<CIniFile::CIniSection::CIniKey*> keys;
    section->GetKeyList(keys);
    Keys& k = out[section->GetName()];
    for (const auto* key : keys) k[key->GetName()] = key->GetValue();
  }
  return out;
}

// The backup's parts as the format places them, found by walking the file.
struct TableBlockInfo {
  // Start of the table's 236-byte header. The damage cases add 232 to reach the row count.
  size_t offset = 0;
  std::string name;
  // One letter per column for the first 14 columns, kept with its zero padding so that unused
  // places can be checked too.
  std::u16string kinds;
  int32_t columns = 0;
  int32_t rows = 0;
  // Positions of each row's length prefix, where the damage cases write impossible lengths.
  std::vector<size_t> rowOffsets;
  std::vector<std::string> rowTexts;
};
// Each end offset is also where the next part begins, so cutting the file there removes the
// following count exactly.
struct Layout {
  std::map<std::string, TableBlockInfo> tables;
  size_t tablesEnd = 0, auditEnd = 0, filerEnd = 0;
  int32_t auditCount = 0, filerCount = 0;
  std::vector<std::string> filerSections;
  bool hasAlert = false;
};

// Follows the counts and lengths through the file and checks that it ends where they say. It uses
// fatal assertions, which return only from this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE before using the layout.
void Walk(const std::string& bytes, Layout& layout) {
  // The header is two fields of 260 units, 520 bytes each, then the table count at 1040 and the
  // signature at 1044, which makes 1048 bytes.
  ASSERT_GE(bytes.size(), 1048u);
  EXPECT_EQ(Int32At(bytes, 1044), 140519812);
  size_t pos = 1048;
  const int32_t tables = Int32At(bytes, 1040);
  for (int32_t t = 0; t < tables; ++t) {
    // A table header is 200 bytes of name, 28 bytes of column kinds and two four-byte counts,
    // together 236.
    ASSERT_LE(pos + 236, bytes.size());
    TableBlockInfo block;
    block.offset = pos;
    block.name = FieldText(bytes, pos, 100);
    block.kinds = Units(bytes, pos + 200, 14);
    block.columns = Int32At(bytes, pos + 228);
    block.rows = Int32At(bytes, pos + 232);
    pos += 236;
    for (int32_t r = 0; r < block.rows; ++r) {
      ASSERT_LE(pos + 4, bytes.size());
      // The length counts units, not bytes: a row of 5 units takes 4 + 2 * 5 = 14 bytes including
      // its prefix.
      const auto n = static_cast<size_t>(Int32At(bytes, pos));
      ASSERT_LE(pos + 4 + 2 * n, bytes.size());
      block.rowOffsets.push_back(pos);
      block.rowTexts.push_back(platform::text::Utf16ToUtf8(Units(bytes, pos + 4, n)));
      pos += 4 + 2 * n;
    }
    layout.tables[block.name] = block;
  }
  layout.tablesEnd = pos;
  layout.auditCount = Int32At(bytes, pos);
  // Audit records have a fixed size, so they are skipped by multiplication: two of them move the
  // position by 4 + 4248 bytes.
  pos += 4 + 2124 * static_cast<size_t>(layout.auditCount);
  layout.auditEnd = pos;
  ASSERT_LE(pos + 4, bytes.size());
  layout.filerCount = Int32At(bytes, pos);
  pos += 4;
  // Each filer record is 3510 bytes long and begins with the section name in a field of 200 units.
  for (int32_t i = 0; i < layout.filerCount; ++i, pos += 3510) layout.filerSections.push_back(FieldText(bytes, pos, 200));
  layout.filerEnd = pos;
  // The alert record is optional and has no count of its own; only the file size tells whether it
  // is there. It takes 4 bytes for the flag and 400 for the address.
  ASSERT_TRUE(bytes.size() == pos || bytes.size() == pos + 404) << bytes.size() << " vs " << pos;
  layout.hasAlert = bytes.size() == pos + 404;
}

// Gives each test its own system root with a new settings database. store_ is the connection being
// backed up and restored, while peek_ is a second connection to the same file that looks at the
// data and changes it from outside.
class BackupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::paths::EnsureFolder(platform::paths::DbSettingFolder()).ok());
    ASSERT_TRUE(platform::paths::EnsureFolder(backups_).ok());
    dbPath_ = Join(platform::paths::DbSettingFolder(), "FSDB.db");
    const platform::Result created = CreateSettingsDatabase(dbPath_);
    ASSERT_TRUE(created.ok()) << created.error();
    ASSERT_TRUE(store_.OpenDatabase(dbPath_));
    ASSERT_TRUE(peek_.Open(dbPath_));
  }

  void Run(const std::string& sql) { ASSERT_TRUE(peek_.ExecuteDirect(sql)) << sql << ": " << peek_.GetLastError(); }

  // Returns every value as text, so a check that cares about the stored type has to select typeof
  // as well.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(peek_.ExecuteWithRows(sql, rows)) << sql;
    return rows;
  }

  // The database as the sqlite3 shell dumps it.
  std::string Dump() {
    // Comparing dumps covers table definitions, row order and each value's type, which a plain
    // comparison of row texts would miss. It needs the sqlite3 program on the path.
    std::string out;
    FILE* pipe = ::popen(("sqlite3 '" + dbPath_ + "' .dump").c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // popen starts a shell and so succeeds even when sqlite3 is missing. Without this check two
    // failed runs would both give an empty text and compare as equal.
    EXPECT_EQ(::pclose(pipe), 0);
    return out;
  }

  std::string AuditIni() const { return Join(platform::paths::SettingsConsoleFolder(), kAuditDbInfoFileName); }
  std::string FilerIni(const std::string& folder) const {
    return Join(Join(platform::paths::NetAppsFolder(), folder), "AuditAgentInfo.ini");
  }
  std::string AlertFile() const { return Join(root_.path(), "Alt.ndr"); }
  // CreateBackup is given the bare name and adds the extension itself. RestoreBackup takes the
  // file name as it lies in the folder, which is why tests pass "full.zyr" there.
  std::string BackupPath(const std::string& name) const { return Join(backups_, name + ".zyr"); }

  // Every table family with awkward values, tables of 3, 16 and 0 rows, the
  // audit connections, a filer served by an agent computer (by address, so
  // its folder loses the dots) and the alert address.
  void Populate() {
    ASSERT_TRUE(store_.AddHosts({"10.1.2.3", "winfs"}, {"CORP", "CORP"}));
    // This host's type 1 and separate agent computer make it a filer whose agent file goes into
    // the backup. The host below, type 0 and its own agent, is there to be left out.
    ASSERT_TRUE(store_.SaveAgentHostInfo("10.1.2.3", 1, "agentpc", 1, "CORP\\svc", "s3cret", ""));
    ASSERT_TRUE(store_.SaveAgentHostInfo("winfs", 0, "winfs", 0, "CORP\\svc", "other", ""));
    // The description needs two- and four-byte UTF-8, and its last character takes two UTF-16
    // units. A row length counted in characters or in bytes would not match.
    ASSERT_TRUE(store_.SaveFileNameList("Q1's files", "d\xC3\xA9j\xC3\xA0 \xF0\x9F\x98\x80", {"*.doc", "a|b"}));
    ASSERT_TRUE(store_.SaveQuery("q1", "subject", "two\nlines", "x'y"));
    ASSERT_TRUE(store_.SaveEmailServerSettings("smtp.corp", "25", 1, "mailer", "mailpw", "a@corp", "Auditor"));
    Run("CREATE TABLE t3 (a INTEGER, b TEXT, c TEXT)");
    // The empty last value tests the end of a row: its text must finish with a separator and must
    // not lose the column.
    Run("INSERT INTO t3 VALUES (5, 'x', '')");
    // Kinds come from the first row: later values keep their own type.
    Run("CREATE TABLE mixed (n INTEGER, t TEXT)");
    // The first row makes n a number column, but 'abc' and 2.5 follow in it. The text '00123' must
    // keep its zeros and not return as 123.
    Run("INSERT INTO mixed VALUES (1, 'one'), ('abc', 'two'), (2.5, 'three'), (-7, '00123')");
    std::string wide = "CREATE TABLE wide (", wideRow = "INSERT INTO wide VALUES (";
    // Odd columns are INTEGER with ten times their number, even ones TEXT, giving 10, 'v2', 30,
    // 'v4' and so on. Sixteen columns exceed the 14 kinds a table header can hold.
    for (int i = 1; i <= 16; ++i) {
      wide += (i > 1 ? ", c" : "c") + std::to_string(i) + (i % 2 ? " INTEGER" : " TEXT");
      wideRow += (i > 1 ? ", " : "") + (i % 2 ? std::to_string(i * 10) : "'v" + std::to_string(i) + "'");
    }
    Run(wide + ")");
    Run(wideRow + ")");
    // A table without rows has no first row to take kinds from, so its header records no kinds and
    // a column count of 0.
    Run("CREATE TABLE emptied (a INTEGER, b TEXT)");

    // The first section has every value filled in, the second an empty user name and password, so
    // both cases have to survive the round trip.
    WriteIni(AuditIni(), {{"10.1.2.3",
                           {{"AUDIT_ServerName", "db1:5432"}, {"AUDIT_DbName", "audit"}, {"AUDIT_UserName", "sa"},
                            {"AUDIT_Password", "\xEF\xBE\x93\xEF\xBE\x94"}, {"AUDIT_Authentication", "1"},
                            {"Connection Timeout", "30"}, {"Query Timeout", "45"}}},
                          {"winfs",
                           {{"AUDIT_ServerName", "db2"}, {"AUDIT_DbName", "audit2"}, {"AUDIT_UserName", ""},
                            {"AUDIT_Password", ""}, {"AUDIT_Authentication", "0"}, {"Connection Timeout", "15"},
                            {"Query Timeout", "20"}}}});
    WriteIni(FilerIni("10123"), {{"10.1.2.3", FilerKeys("10.1.2.3")}});
    WriteIni(FilerIni("winfs"), {{"winfs", FilerKeys("winfs")}});  // a Windows server: not kept
    WriteFile(AlertFile(), AlertBytes(1, "alerts@corp"));
  }

  // Returns twelve keys, of which the restore brings back nine. The last three, {PIPENAME},
  // {VSRSION} and {RESUST}, are there to be dropped.
  static Keys FilerKeys(const std::string& server) {
    return {{"{SERVERNAME}", server},    {"{SERVERIP}", "10.1.2.3"},      {"{SERVERDOMAIN}", "CORP"},
            {"{USERNAME}", "CORP\\svc"}, {"{PASSWORD}", "\xEF\xBE\x93"}, {"{POLICYNAME}", "pol1"},
            {"{POLICYOPERATION}", "S"},  {"{OPERATIONS}", "Create,rename,delete,setattr,write,read,open"},
            {"{ASYNC}", "TRUE"},         {"{PIPENAME}", "pol1"},          {"{VSRSION}", "8.1"},
            {"{RESUST}", "1"}};
  }

  // Every table emptied and given rows of its own.
  void Wipe() {
    // Rows are deleted but the tables stay, because a restore skips tables that the database does
    // not have.
    for (const auto& row : Rows("SELECT name FROM sqlite_master WHERE type='table'")) Run("DELETE FROM \"" + row[0] + "\"");
    Run("INSERT INTO Settings_Query VALUES ('junk', 's', 'd', 'v', 9)");
    // Only Populate creates this table, hence the check. Its backup holds no rows, so the junk row
    // shows whether a restore also empties tables that were empty when backed up.
    if (!Rows("SELECT name FROM sqlite_master WHERE name = 'emptied'").empty())
      Run("INSERT INTO emptied VALUES (1, 'junk')");
  }

  // Declared first because backups_ takes its path from it, and members are initialised in the
  // order of declaration.
  platform::paths::TestSysRoot root_;
  std::string backups_ = Join(root_.path(), "backups");
  std::string dbPath_;
  CSettingDBManagement store_;
  CDbSQLite peek_;
  // Both objects work on store_, so they are declared after it and are destroyed before it.
  CTovikCreateBackup create_{store_};
  CTovikRestoreBackup restore_{store_};
};

TEST_F(BackupFileTest, FileHoldsEveryTableTheSettingsFilesAndTheAlertAddress) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_TRUE(create_.CreateBackup("nightly", backups_, "2024-05-06 07:08:09")) << create_.GetErrorText();
  const std::string bytes = ReadFile(BackupPath("nightly"));
  // The finished file can be read by its owner and written by nobody.
  EXPECT_EQ(Mode(BackupPath("nightly")), 0400u);

  EXPECT_EQ(FieldText(bytes, 0, 260), "nightly");
  EXPECT_EQ(FieldText(bytes, 520, 260), "2024-05-06 07:08:09");
  // Every table counts, including the empty and the custom ones.
  EXPECT_EQ(static_cast<size_t>(Int32At(bytes, 1040)), Rows("SELECT name FROM sqlite_master WHERE type='table'").size());
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(bytes, layout));

  const TableBlockInfo& t3 = layout.tables["t3"];
  // The length 14 is given explicitly because a constructor taking only the pointer would stop at
  // the first zero. The number 5 gives y; the texts, the empty one included, give n.
  EXPECT_EQ(t3.kinds, std::u16string(u"ynn\0\0\0\0\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(t3.columns, 3);
  EXPECT_EQ(t3.rowTexts, std::vector<std::string>{"5" + kSep + "x" + kSep});
  const TableBlockInfo& emptied = layout.tables["emptied"];
  EXPECT_EQ(emptied.kinds, std::u16string(14, u'\0'));
  EXPECT_EQ(emptied.columns, 0);
  EXPECT_EQ(emptied.rows, 0);
  // Sixteen columns: every value in the row, the first fourteen kinds.
  const TableBlockInfo& wide = layout.tables["wide"];
  EXPECT_EQ(wide.columns, 16);
  EXPECT_EQ(wide.kinds, u"ynynynynynynyn");
  ASSERT_EQ(wide.rowTexts.size(), 1u);
  // The last separator followed by v16 must begin 16 + 3 characters before the end, which shows
  // that the row stops right after its sixteenth value.
  EXPECT_EQ(wide.rowTexts[0].rfind(kSep + "v16"), wide.rowTexts[0].size() - kSep.size() - 3);
  // These 21 rows come with a newly created settings database and not from Populate.
  EXPECT_EQ(layout.tables["Settings_AttributeStatus"].rows, 21);
  EXPECT_EQ(layout.tables["HostsList"].columns, 7);

  // Both audit sections; only the filer's agent file, whatever the Windows
  // server's folder holds.
  EXPECT_EQ(layout.auditCount, 2);
  EXPECT_EQ(layout.filerSections, std::vector<std::string>{"10.1.2.3"});
  ASSERT_TRUE(layout.hasAlert);
  EXPECT_EQ(Int32At(bytes, layout.filerEnd), 1);
  EXPECT_EQ(FieldText(bytes, layout.filerEnd + 4, 200), "alerts@corp");

  // A second backup of the name replaces the read-only file.
  ASSERT_TRUE(create_.CreateBackup("nightly", backups_, "later")) << create_.GetErrorText();
  // The time field at byte 520 shows that the new contents are in place although the old file was
  // read-only.
  EXPECT_EQ(FieldText(ReadFile(BackupPath("nightly")), 520, 260), "later");
  EXPECT_EQ(Mode(BackupPath("nightly")), 0400u);
}

// Compares dump, audit file and alert file from before the backup with those after a wipe and
// restore. Every source is changed in between, so nothing can match merely by having been left
// alone.
TEST_F(BackupFileTest, BackupWipeRestoreGivesTheSameSettings) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  const std::string dump = Dump();
  const Sections audit = ReadIni(AuditIni());
  const std::string alert = ReadFile(AlertFile());
  ASSERT_TRUE(create_.CreateBackup("full", backups_, "now")) << create_.GetErrorText();

  ASSERT_NO_FATAL_FAILURE(Wipe());
  // The audit file changed, with a section the backup does not know and a
  // mode too open for the passwords it holds.
  fs::remove(AuditIni());
  WriteIni(AuditIni(),
           {{"10.1.2.3", {{"AUDIT_ServerName", "elsewhere"}, {"Connection Timeout", "99"}, {"Extra", "kept"}}},
            {"Other", {{"AUDIT_DbName", "other"}}}},
           0644);
  // The mode is set again because the process's umask may have removed bits from the one asked for
  // when the file was created.
  fs::permissions(AuditIni(), fs::perms(0644));
  ASSERT_EQ(Mode(AuditIni()), 0644u);
  fs::remove_all(platform::paths::NetAppsFolder());
  WriteFile(AlertFile(), AlertBytes(0, "someone@else"));
  // Guards the test itself: if the wipe had changed nothing, the comparison after the restore
  // would prove nothing. Comparing inside ASSERT_TRUE keeps two whole dumps out of a failure
  // message.
  ASSERT_TRUE(Dump() != dump);

  ASSERT_TRUE(restore_.RestoreBackup("full.zyr", backups_)) << restore_.GetErrorText();

  EXPECT_EQ(Dump(), dump);
  EXPECT_EQ(ReadFile(AlertFile()), alert);

  Sections restoredAudit = ReadIni(AuditIni());
  // The restore merges into the audit file. Sections and keys unknown to the backup stay, and keys
  // it knows are overwritten.
  EXPECT_EQ(restoredAudit["Other"], (Keys{{"AUDIT_DbName", "other"}}));
  EXPECT_EQ(restoredAudit["10.1.2.3"]["Extra"], "kept");
  // Once the two additions are taken out, the rest must equal the saved state exactly, so the
  // first section's connection time-out has to be 30 again and not 99.
  restoredAudit["10.1.2.3"].erase("Extra");
  restoredAudit.erase("Other");
  EXPECT_EQ(restoredAudit, audit);  // time-outs as recorded, password as stored
  // The file had mode 0644 before the restore, so its old permissions must not be carried over.
  EXPECT_EQ(Mode(AuditIni()), 0600u);

  // The nine keys of the console; the coordinator's results are not kept.
  Keys nine = FilerKeys("10.1.2.3");
  nine.erase("{PIPENAME}");
  nine.erase("{VSRSION}");
  nine.erase("{RESUST}");
  EXPECT_EQ(ReadIni(FilerIni("10123")), (Sections{{"10.1.2.3", nine}}));
  EXPECT_EQ(Mode(FilerIni("10123")), 0600u);
  // The whole folder tree was removed above and the backup holds no record for this server, so
  // nothing may create its file.
  EXPECT_FALSE(fs::exists(FilerIni("winfs")));

  // The store reads the restored rows as it wrote them.
  int hostType = -1, connection = -1;
  std::string agent, user, password, extra;
  ASSERT_TRUE(store_.GetAgentHostInfo("10.1.2.3", hostType, agent, connection, user, password, extra));
  EXPECT_EQ(password, "s3cret");
  // All values share one INTEGER column, so the check reads each value's stored type. A restore
  // that trusted the header's column kind would get 'abc' wrong.
  EXPECT_EQ(Rows("SELECT typeof(n), n FROM mixed"),
            (std::vector<std::vector<std::string>>{
                {"integer", "1"}, {"text", "abc"}, {"real", "2.5"}, {"integer", "-7"}}));
}

// Restores into a database other than the one backed up. Tables that exist only in the source must
// be skipped without losing the position of the blocks after them.
TEST_F(BackupFileTest, RestoreOverAFreshDatabaseGivesTheSameDatabase) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  const std::string dump = Dump();
  ASSERT_TRUE(create_.CreateBackup("full", backups_, "now")) << create_.GetErrorText();

  // The installation's database again, without the custom tables: their
  // blocks are read past.
  CSettingDBManagement fresh;
  const std::string freshPath = Join(platform::paths::DbSettingFolder(), "fresh.db");
  ASSERT_TRUE(CreateSettingsDatabase(freshPath).ok());
  ASSERT_TRUE(fresh.OpenDatabase(freshPath));
  // The target is decided by the store handed to the constructor, so restore_ of the fixture would
  // write to the source database instead.
  CTovikRestoreBackup restore(fresh);
  ASSERT_TRUE(restore.RestoreBackup("full.zyr", backups_)) << restore.GetErrorText();

  CDbSQLite check;
  ASSERT_TRUE(check.Open(freshPath));
  for (const char* table : {"HostsList", "AgentHostsInfo", "Settings_FileNameList", "Settings_Files", "Settings_Query",
                            "Settings_EmailsAccount", "Settings_AttributeStatus"}) {
    std::vector<std::vector<std::string>> original, restored;
    // There is no ORDER BY in either query, so the rows must also come back in their original
    // order.
    ASSERT_TRUE(peek_.ExecuteWithRows(std::string("SELECT * FROM ") + table, original));
    ASSERT_TRUE(check.ExecuteWithRows(std::string("SELECT * FROM ") + table, restored));
    EXPECT_EQ(restored, original) << table;
  }
  std::vector<std::vector<std::string>> custom;
  ASSERT_TRUE(check.ExecuteWithRows("SELECT name FROM sqlite_master WHERE name IN ('t3', 'mixed', 'wide')", custom));
  EXPECT_TRUE(custom.empty());
  EXPECT_EQ(Dump(), dump);  // the source database is untouched
}

// Feeds the restore files that are cut short or carry impossible counts and lengths. Each must be
// refused with a message while the database and all three settings files stay as they are.
TEST_F(BackupFileTest, DamagedBackupChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_TRUE(create_.CreateBackup("good", backups_, "now")) << create_.GetErrorText();
  const std::string good = ReadFile(BackupPath("good"));
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(good, layout));
  ASSERT_TRUE(layout.hasAlert);
  const TableBlockInfo& hosts = layout.tables["HostsList"];
  ASSERT_FALSE(hosts.rowOffsets.empty());

  // Settings that a restore would change.
  ASSERT_NO_FATAL_FAILURE(Wipe());
  WriteIni(AuditIni(), {{"10.1.2.3", {{"AUDIT_ServerName", "changed"}}}});
  WriteIni(FilerIni("10123"), {{"10.1.2.3", {{"{SERVERNAME}", "changed"}}}});
  WriteFile(AlertFile(), AlertBytes(0, "changed@corp"));
  const std::string dump = Dump();
  const std::string auditBefore = ReadFile(AuditIni()), filerBefore = ReadFile(FilerIni("10123")),
                    alertBefore = ReadFile(AlertFile());

  // Two ways to damage the good file: cut keeps its first bytes, patched overwrites one number and
  // keeps the size. Their offsets come from Walk, so they follow the data that Populate wrote.
  auto cut = [&](size_t size) { return good.substr(0, size); };
  auto patched = [&](size_t offset, int32_t value) {
    std::string bytes = good;
    PutInt32(bytes, offset, value);
    return bytes;
  };
  // Cuts fall inside a part as well as between parts: 100 of a table header's 236 bytes, 6 bytes
  // of a row (its length and one unit), 1000 of an audit record's 2124. One extra byte at the end
  // is refused too.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"header cut", cut(700)},
      {"table header cut", cut(1048 + 100)},
      {"row cut", cut(hosts.rowOffsets[0] + 6)},
      {"row count past the end", patched(hosts.offset + 232, hosts.rows + 1000)},
      {"negative row count", patched(hosts.offset + 232, -1)},
      {"row length past the end", patched(hosts.rowOffsets[0], 0x7FFFFFFF)},
      {"negative row length", patched(hosts.rowOffsets[0], -2)},
      {"negative table count", patched(1040, -1)},
      {"one table too many", patched(1040, Int32At(good, 1040) + 1)},
      {"audit count missing", cut(layout.tablesEnd)},
      {"audit record cut", cut(layout.tablesEnd + 4 + 1000)},
      {"negative audit count", patched(layout.tablesEnd, -1)},
      {"filer count missing", cut(layout.auditEnd)},
      {"filer record cut", cut(layout.auditEnd + 4 + 10)},
      {"alert record cut", cut(layout.filerEnd + 200)},
      {"bytes after the alert record", good + std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    // The distance from the start of the array is the case's index, which gives each damaged file
    // its own name.
    const std::string name = std::string("bad-") + std::to_string(&c - cases);
    WriteFile(Join(backups_, name), c.bytes);
    EXPECT_FALSE(restore_.RestoreBackup(name, backups_)) << c.what;
    EXPECT_FALSE(restore_.GetErrorText().empty()) << c.what;
    // The old-version text is kept for the signature check. Damage behind a valid signature has to
    // be reported as something else.
    EXPECT_NE(restore_.GetErrorText(), CTovikRestoreBackup::kOldVersionText) << c.what;
  }
  // Checked once after the loop, because a change made by any of the cases would still be visible
  // here.
  EXPECT_EQ(Dump(), dump);
  EXPECT_EQ(ReadFile(AuditIni()), auditBefore);
  EXPECT_EQ(ReadFile(FilerIni("10123")), filerBefore);
  EXPECT_EQ(ReadFile(AlertFile()), alertBefore);

  EXPECT_FALSE(restore_.RestoreBackup("missing.zyr", backups_));
  EXPECT_NE(restore_.GetErrorText().find("missing.zyr"), std::string::npos);
}

// Changes only the signature of a good backup. Depending on its value, the restore refuses with
// the old-version text, refuses with an empty text, or goes ahead.
TEST_F(BackupFileTest, SignatureDecidesOldVersionForeignOrAccepted) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_TRUE(create_.CreateBackup("good", backups_, "now")) << create_.GetErrorText();
  const std::string good = ReadFile(BackupPath("good"));
  ASSERT_NO_FATAL_FAILURE(Wipe());
  const std::string wiped = Dump();

  // In order: a refusal without a text must not keep the one before it.
  const struct {
    // The current signature 140519812 reads as 14051981 followed by version 2. Ending in 1, or
    // without a version digit, it counts as old; 240519812 has another beginning and is foreign.
    // 1405198122 still fits into 32 bits.
    int32_t signature;
    bool restored;
    const char* errorText;
  } cases[] = {
      {140519811, false, CTovikRestoreBackup::kOldVersionText},
      {14051981, false, CTovikRestoreBackup::kOldVersionText},
      {7, false, CTovikRestoreBackup::kOldVersionText},
      {240519812, false, ""},
      {1405198122, true, ""},  // "14051981" and version 22
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    PutInt32(bytes, 1044, c.signature);
    const std::string name = "sig" + std::to_string(c.signature);
    WriteFile(Join(backups_, name), bytes);
    EXPECT_EQ(restore_.RestoreBackup(name, backups_), c.restored) << c.signature;
    EXPECT_EQ(restore_.GetErrorText(), c.errorText) << c.signature;
    if (!c.restored) {
      EXPECT_TRUE(Dump() == wiped) << c.signature;
    }
  }
  // The last case is accepted, so the settings must have returned. This also shows that the
  // refusals before it were due to the signature and not to some other fault in the file.
  EXPECT_TRUE(Dump() != wiped);
}

// One row that the database rejects must not cost the others: the restore skips it, goes on and
// still reports success.
TEST_F(BackupFileTest, RefusedRowIsSkippedAndTheRestSucceeds) {
  ASSERT_TRUE(store_.SaveQuery("q1", "s", "d", "v1"));
  ASSERT_TRUE(store_.SaveQuery("q2", "s", "d", "v2"));
  ASSERT_TRUE(store_.SaveQuery("q3", "s", "d", "v3"));
  ASSERT_TRUE(create_.CreateBackup("b", backups_, "now")) << create_.GetErrorText();
  ASSERT_NO_FATAL_FAILURE(Wipe());
  // RAISE(ABORT) undoes just the one INSERT and leaves the surrounding transaction open, so the
  // restore can continue with q3.
  Run("CREATE TRIGGER refuse_q2 BEFORE INSERT ON Settings_Query WHEN NEW.Query_Name = 'q2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  ASSERT_TRUE(restore_.RestoreBackup("b.zyr", backups_)) << restore_.GetErrorText();
  // The junk row from Wipe is gone as well, so the table was emptied before the rows were put
  // back.
  EXPECT_EQ(Rows("SELECT Query_Name FROM Settings_Query"), (std::vector<std::vector<std::string>>{{"q1"}, {"q3"}}));
  EXPECT_EQ(Rows("SELECT count(*) FROM Settings_AttributeStatus"), (std::vector<std::vector<std::string>>{{"21"}}));
}

// A backup can be made before any settings file exists. On restore the missing parts act
// differently: audit settings stay as they are, while the alert address is reset.
TEST_F(BackupFileTest, SettingsFilesMissingAtBackupTime) {
  ASSERT_TRUE(create_.CreateBackup("bare", backups_, "now")) << create_.GetErrorText();
  const std::string bytes = ReadFile(BackupPath("bare"));
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(bytes, layout));
  EXPECT_EQ(layout.auditCount, 0);
  EXPECT_EQ(layout.filerCount, 0);
  EXPECT_FALSE(layout.hasAlert);  // the file ends right after the filer-agent block

  WriteIni(AuditIni(), {{"db", {{"AUDIT_ServerName", "kept"}}}});
  const std::string auditBefore = ReadFile(AuditIni());
  WriteFile(AlertFile(), AlertBytes(1, "a@b"));

  ASSERT_TRUE(restore_.RestoreBackup("bare.zyr", backups_)) << restore_.GetErrorText();
  EXPECT_EQ(ReadFile(AuditIni()), auditBefore);
  // Without an alert record the restore writes flag 0 and an empty address over the existing file.
  EXPECT_EQ(ReadFile(AlertFile()), AlertBytes(0, ""));
  // With no filer records there is nothing to place, so not even the parent folder is created.
  EXPECT_FALSE(fs::exists(platform::paths::NetAppsFolder()));
}

// The restore builds a folder name from each section name, so a section name must not be able to
// lead it out of the filers' folder.
TEST_F(BackupFileTest, SectionNamesNeverLeaveTheFilerFolder) {
  ASSERT_TRUE(store_.AddHosts({"fs1"}, {"CORP"}));
  ASSERT_TRUE(store_.SaveAgentHostInfo("fs1", 1, "agentpc", 0, "CORP\\svc", "pw", ""));
  WriteIni(FilerIni("fs1"), {{"fs1", {{"{SERVERNAME}", "fs1"}}},
                             {"../../escape", {{"{SERVERNAME}", "x"}}},
                             {"a/b", {{"{SERVERNAME}", "x"}}},
                             {"c\\d", {{"{SERVERNAME}", "x"}}},
                             {"...", {{"{SERVERNAME}", "x"}}}});
  ASSERT_TRUE(create_.CreateBackup("b", backups_, "now")) << create_.GetErrorText();
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(ReadFile(BackupPath("b")), layout));
  // All five sections are written to the backup. The selection happens on restore.
  EXPECT_EQ(layout.filerCount, 5);

  fs::remove_all(platform::paths::NetAppsFolder());
  ASSERT_TRUE(restore_.RestoreBackup("b.zyr", backups_)) << restore_.GetErrorText();
  std::vector<std::string> folders;
  for (const auto& entry : fs::recursive_directory_iterator(platform::paths::NetAppsFolder()))
    folders.push_back(fs::relative(entry.path(), platform::paths::NetAppsFolder()).string());
  // Names with a slash or backslash are passed over. The name "..." is left with nothing once its
  // dots are dropped, so only fs1 gets a folder.
  EXPECT_EQ(folders, (std::vector<std::string>{"fs1", "fs1/AuditAgentInfo.ini"}));
  EXPECT_EQ(ReadIni(FilerIni("fs1")).count("fs1"), 1u);
  // Two levels up from the filers' folder is where the escaping name could lead, so both the
  // system root and its parent are checked.
  EXPECT_FALSE(fs::exists(Join(root_.path(), "escape")));
  EXPECT_FALSE(fs::exists(fs::path(root_.path()).parent_path() / "escape"));
}

// The failure concerns a file on disk and not the database, yet the table changes must be undone
// with it, so that settings from two states are never mixed.
TEST_F(BackupFileTest, UnwritableSettingsFileRollsTheDatabaseBack) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_TRUE(create_.CreateBackup("full", backups_, "now")) << create_.GetErrorText();
  ASSERT_NO_FATAL_FAILURE(Wipe());
  // A plain file where the filers' folder belongs.
  fs::remove_all(platform::paths::NetAppsFolder());
  // Creating a folder below this path must fail now, whatever the user's rights, because a plain
  // file stands in the way.
  WriteFile(platform::paths::NetAppsFolder(), "not a folder");
  const std::string dump = Dump();

  EXPECT_FALSE(restore_.RestoreBackup("full.zyr", backups_));
  EXPECT_FALSE(restore_.GetErrorText().empty());
  EXPECT_EQ(Dump(), dump);
}

// A filer address with line breaks would add a key and a section to the
// agent's file: the restore reports the refusal and leaves the file as it was.
TEST_F(BackupFileTest, FilerTextThatWouldNotReadBackIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_TRUE(create_.CreateBackup("good", backups_, "now")) << create_.GetErrorText();
  std::string bytes = ReadFile(BackupPath("good"));
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(bytes, layout));
  ASSERT_EQ(layout.filerSections, std::vector<std::string>{"10.1.2.3"});
  // The line breaks would end the value early, and the remaining text would be read as a key and a
  // section of its own.
  const std::string injected = platform::text::EncodeUtf16Le(u"x\n{FPOLICYPORT} =7777\n[injected]");
  const size_t serverName = layout.auditEnd + 4 + 2 * 200;  // after the count and the section name
  // The replacement is padded to exactly the 400 bytes it overwrites. The record keeps its 3510
  // bytes, so the refusal is caused by the value and not by a broken layout.
  bytes.replace(serverName, 400, injected + std::string(400 - injected.size(), '\0'));
  WriteFile(Join(backups_, "injected.zyr"), bytes);

  ASSERT_NO_FATAL_FAILURE(Wipe());
  WriteIni(FilerIni("10123"), {{"10.1.2.3", {{"{SERVERNAME}", "before"}}}});
  const std::string dump = Dump(), filerBefore = ReadFile(FilerIni("10123"));
  EXPECT_FALSE(restore_.RestoreBackup("injected.zyr", backups_));
  EXPECT_NE(restore_.GetErrorText().find("Key \"{SERVERNAME}\" of section \"10.1.2.3\" cannot be stored in"),
            std::string::npos)
      << restore_.GetErrorText();
  EXPECT_NE(restore_.GetErrorText().find("its value holds a line break"), std::string::npos);
  EXPECT_EQ(ReadFile(FilerIni("10123")), filerBefore);
  EXPECT_EQ(Dump(), dump);
}

// A backup must be complete or not exist at all. Each case blocks one input or the target folder
// and expects a message naming it.
TEST_F(BackupFileTest, CreateFailsWithoutWritingWhenSomethingCannotBeRead) {
  // No such folder.
  EXPECT_FALSE(create_.CreateBackup("b", Join(root_.path(), "nowhere"), "now"));
  EXPECT_NE(create_.GetErrorText().find("nowhere"), std::string::npos);

  // An alert file that is not one.
  WriteFile(AlertFile(), "\x01");
  // A single byte is too short for the four-byte flag the alert file begins with.
  EXPECT_FALSE(create_.CreateBackup("b", backups_, "now"));
  EXPECT_NE(create_.GetErrorText().find("Alt.ndr"), std::string::npos);
  EXPECT_FALSE(fs::exists(BackupPath("b")));
  // Removed so that the next case can fail only because of the audit file.
  fs::remove(AlertFile());

  // An audit file held by its writer is not silently left out.
  WriteIni(AuditIni(), {{"db", {{"AUDIT_ServerName", "x"}}}});
  {
    // An ini file opened for writing stays held until the object is destroyed, which happens at
    // the end of this block.
    CIniFile writer(AuditIni(), false);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_FALSE(create_.CreateBackup("b", backups_, "now"));
    EXPECT_NE(create_.GetErrorText().find(kAuditDbInfoFileName), std::string::npos);
    EXPECT_FALSE(fs::exists(BackupPath("b")));
  }
  // The same call succeeds once the writer is gone, so the hold was the only reason for the
  // refusal.
  EXPECT_TRUE(create_.CreateBackup("b", backups_, "now")) << create_.GetErrorText();
}

// Everything under the system root as it lies on disk: each entry's kind,
// permission bits and contents (a link's target), by path.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // symlink_status looks at the link itself, so a link replaced by a plain file shows up as a
    // change of kind. Owners and time stamps are not part of the comparison.
    const fs::file_status st = entry.symlink_status();
    std::string& line = out[fs::relative(entry.path(), root).string()];
    line = std::to_string(static_cast<int>(st.type())) + " " + std::to_string(static_cast<unsigned>(st.permissions())) + " ";
    if (st.type() == fs::file_type::regular) line += ReadFile(entry.path().string());
    if (st.type() == fs::file_type::symlink) line += fs::read_symlink(entry.path()).string();
  }
  return out;
}

// A second filer served by an agent computer, whose record follows the first
// one in the backup.
void AddSecondFiler(CSettingDBManagement& store, const std::string& folder) {
  // Expects Populate to have run before, so that this host's record comes second in the backup.
  // Its {ASYNC} value differs from the first filer's, which lets a test tell the two restored
  // files apart.
  ASSERT_TRUE(store.AddHosts({"fs2"}, {"CORP"}));
  ASSERT_TRUE(store.SaveAgentHostInfo("fs2", 1, "agentpc", 0, "CORP\\svc", "pw", ""));
  WriteIni(folder + "/fs2/AuditAgentInfo.ini", {{"fs2", {{"{SERVERNAME}", "fs2"}, {"{ASYNC}", "FALSE"}}}});
}

// A record late in the backup that cannot be restored refuses the whole
// backup before the audit-database file and the earlier filers' files are
// touched.
TEST_F(BackupFileTest, LaterRecordThatCannotBeRestoredChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_NO_FATAL_FAILURE(AddSecondFiler(store_, platform::paths::NetAppsFolder()));
  ASSERT_TRUE(create_.CreateBackup("good", backups_, "now")) << create_.GetErrorText();
  const std::string good = ReadFile(BackupPath("good"));
  Layout layout;
  ASSERT_NO_FATAL_FAILURE(Walk(good, layout));
  ASSERT_EQ(layout.filerSections, (std::vector<std::string>{"10.1.2.3", "fs2"}));
  // Skips the four-byte count and one whole record, so changes made here leave the first filer's
  // record intact.
  const size_t last = layout.auditEnd + 4 + 3510;  // the second filer record

  std::string longName;
  // The name fits its field of 200 units, so the backup's layout accepts it. As UTF-8 it exceeds
  // the 255 bytes that common Linux file systems allow for one name.
  for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";  // 150 characters, 300 bytes: no folder name
  // Overwrites the record's section name with padding to the full 400 bytes. withServerName does
  // the same for the next field, 400 bytes further on.
  auto withSection = [&](const std::u16string& section) {
    std::string bytes = good;
    const std::string field = platform::text::EncodeUtf16Le(section);
    bytes.replace(last, 400, field + std::string(400 - field.size(), '\0'));
    return bytes;
  };
  auto withServerName = [&](const std::u16string& value) {
    std::string bytes = good;
    const std::string field = platform::text::EncodeUtf16Le(value);
    bytes.replace(last + 400, 400, field + std::string(400 - field.size(), '\0'));
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"filer name too long for a folder", withSection(platform::text::Utf8ToUtf16(longName)),
       "too long for a folder name"},
      {"line break in a section name", withSection(u"fs2\n[injected]"), "Section name"},
      {"line break in a value", withServerName(u"x\n{FPOLICYPORT} =7777"), "its value holds a line break"},
      {"value ending in a blank", withServerName(u"fs2 "), "its value ends in white space"},
  };

  ASSERT_NO_FATAL_FAILURE(Wipe());
  WriteIni(AuditIni(), {{"10.1.2.3", {{"AUDIT_ServerName", "changed"}}}});
  WriteIni(FilerIni("10123"), {{"10.1.2.3", {{"{SERVERNAME}", "changed"}}}});
  // With the folder gone, a restore that began creating folders before checking the last record
  // would show up in the tree.
  fs::remove_all(Join(platform::paths::NetAppsFolder(), "fs2"));
  WriteFile(AlertFile(), AlertBytes(0, "changed@corp"));
  for (const auto& c : cases) {
    const std::string name = std::string("refused-") + std::to_string(&c - cases) + ".zyr";
    WriteFile(Join(backups_, name), c.bytes);
    // Taken after the damaged backup has been written, because the backups folder lies under the
    // same root and the new file would count as a difference.
    const auto tree = Tree(root_.path());
    const std::string dump = Dump();
    EXPECT_FALSE(restore_.RestoreBackup(name, backups_)) << c.what;
    EXPECT_NE(restore_.GetErrorText().find(c.error), std::string::npos) << c.what << ": " << restore_.GetErrorText();
    EXPECT_EQ(Tree(root_.path()), tree) << c.what;
    EXPECT_EQ(Dump(), dump) << c.what;
  }
}

// Each step of a restore that changes something is made to fail in turn:
// whichever fails, the system root and the database stay byte for byte as
// they were; once no step fails, the restore puts the backup's settings in
// place and leaves nothing of its own behind.
TEST_F(BackupFileTest, RestoreFailingAtAnyStepChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_NO_FATAL_FAILURE(AddSecondFiler(store_, platform::paths::NetAppsFolder()));
  ASSERT_TRUE(create_.CreateBackup("full", backups_, "now")) << create_.GetErrorText();
  const Sections auditBackedUp = ReadIni(AuditIni());

  // Every kind of change a restore makes: rows, an existing file of another
  // mode, a missing filer folder (created), a missing audit file (created in
  // its existing folder) and a file replaced through a link.
  ASSERT_NO_FATAL_FAILURE(Wipe());
  fs::remove(AuditIni());
  WriteIni(FilerIni("10123"), {{"10.1.2.3", {{"{SERVERNAME}", "changed"}}}}, 0640);
  fs::remove_all(Join(platform::paths::NetAppsFolder(), "fs2"));
  WriteFile(Join(root_.path(), "alert-target"), AlertBytes(0, "changed@corp"));
  fs::remove(AlertFile());
  // The target is a relative name, so the link resolves to the file beside it in the system root.
  fs::create_symlink("alert-target", AlertFile());
  const auto tree = Tree(root_.path());
  const std::string dump = Dump();

  int reached = 0;
  int failAt = 1;
  // Has no upper limit because the number of steps is not fixed here. With N steps, runs 1 to N
  // each fail at their own step, and run N + 1 meets no failure and ends the loop.
  for (;; ++failAt) {
    reached = 0;
    // The hook is called with the number of each step and makes it fail by returning true. It also
    // records the last step reached, which shows whether step failAt came up at all.
    SetRestoreFaultHookForTesting([&](int step) {
      reached = step;
      return step == failAt;
    });
    const bool restored = restore_.RestoreBackup("full.zyr", backups_);
    // Cleared before any assertion can leave the test. The hook refers to local variables and
    // would otherwise stay installed for later restores.
    SetRestoreFaultHookForTesting(nullptr);
    if (reached < failAt) {
      ASSERT_TRUE(restored) << restore_.GetErrorText();
      break;
    }
    ASSERT_FALSE(restored) << "step " << failAt;
    // The message must be that of the injected failure, with number 5, and not one produced while
    // undoing the earlier steps.
    EXPECT_NE(restore_.GetErrorText().find("Error: 5 "), std::string::npos)
        << "step " << failAt << ": " << restore_.GetErrorText();
    EXPECT_EQ(Tree(root_.path()), tree) << "step " << failAt;
    EXPECT_EQ(Dump(), dump) << "step " << failAt;
  }
  // Folders, three files with their second names, the tables, the renames.
  EXPECT_GT(failAt, 12);

  EXPECT_EQ(ReadIni(AuditIni()), auditBackedUp);
  EXPECT_EQ(ReadIni(FilerIni("fs2"))["fs2"]["{ASYNC}"], "FALSE");
  EXPECT_EQ(ReadIni(FilerIni("10123"))["10.1.2.3"]["{SERVERNAME}"], "10.1.2.3");
  EXPECT_EQ(Mode(FilerIni("10123")), 0600u);
  // The new contents must go to the file behind the link. Renaming a new file over the link itself
  // would turn it into a plain file and leave the target old.
  EXPECT_TRUE(fs::is_symlink(AlertFile()));
  EXPECT_EQ(ReadFile(Join(root_.path(), "alert-target")), AlertBytes(1, "alerts@corp"));
  EXPECT_NE(Dump(), dump);
  // Temporary names contain ".tmp-", so one still present would be a file that the restore did not
  // clean up.
  for (const auto& [path, entry] : Tree(root_.path()))
    EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// A filer's agent file held open by its writer is neither replaced under the
// writer nor left half-restored beside the others.
TEST_F(BackupFileTest, SettingsFileHeldByItsWriterChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Populate());
  ASSERT_NO_FATAL_FAILURE(AddSecondFiler(store_, platform::paths::NetAppsFolder()));
  ASSERT_TRUE(create_.CreateBackup("full", backups_, "now")) << create_.GetErrorText();
  ASSERT_NO_FATAL_FAILURE(Wipe());
  WriteIni(AuditIni(), {{"10.1.2.3", {{"AUDIT_ServerName", "changed"}}}});
  const auto tree = Tree(root_.path());
  const std::string dump = Dump();
  {
    // fs2 is the last filer in the backup, so the audit file and the first filer come before it
    // and must be untouched when the restore gives up.
    CIniFile writer(FilerIni("fs2"), false);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_FALSE(restore_.RestoreBackup("full.zyr", backups_));
    EXPECT_NE(restore_.GetErrorText().find("Error: 11 "), std::string::npos) << restore_.GetErrorText();
    // Compared while the writer still holds the file, so neither its contents nor anything beside
    // it may have changed.
    EXPECT_EQ(Tree(root_.path()), tree);
    EXPECT_EQ(Dump(), dump);
  }
  // The same backup goes through once the writer has closed, so the refused attempt left nothing
  // behind that blocks a later one.
  EXPECT_TRUE(restore_.RestoreBackup("full.zyr", backups_)) << restore_.GetErrorText();
}

}  // namespace
