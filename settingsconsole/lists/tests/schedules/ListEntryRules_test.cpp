/*
 * Checks the rules behind the list entry dialogs: cleaning typed file types, reading one-column
 * import files, collecting lists to inherit from, naming running processes and building share
 * browser paths. The path tests follow one chain: the texts of a tree node and its parents become
 * a node path, and that path becomes either a folder on the host or the text added to a list. The
 * database and the import files are temporary and carry the process id in their names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settingsconsole/lists/ListEntryRules.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

using namespace lists;
namespace fs = std::filesystem;

TEST(ListEntryRules, TypedFileTypes) {
  struct Case {
    const char* typed;
    const char* cleaned;
    bool message;
  };
  // The returned flag says that something was removed, not that the text is bad: "it's|x" loses
  // the bar and reports it, while the apostrophe, the asterisk and the dot stay.
  const Case cases[] = {
      {"a;b", "ab", true}, {"it's", "it's", false}, {"it's|x", "itsx", true}, {"*.log", "*.log", false},
      {"C:\\x/y?\"<>", "Cxy", true},
  };
  for (const Case& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(RemoveFileTypeCharacters(text), c.message) << c.typed;
    EXPECT_EQ(text, c.cleaned);
  }
  EXPECT_EQ(NormalizeFileType("txt"), ".txt");
  EXPECT_EQ(NormalizeFileType("*.log"), "*.log");
  EXPECT_EQ(NormalizeFileType(".doc"), ".doc");
}

TEST(ListEntryRules, ImportFileHeaderAndFields) {
  const fs::path file = fs::temp_directory_path() / ("types-" + std::to_string(::getpid()) + ".csv");
  // The header is skipped because its first field equals the given title. ",empty" has no first
  // field and gives no row, while leading blanks and repeated types are kept.
  std::ofstream(file) << "File Type,Description\n.txt,text\n,empty\n  .log\n.TXT\n.txt\n";
  StringArray rows{"old"};
  ASSERT_TRUE(ReadMemberImportFile(file.string(), "File Type", rows));
  EXPECT_EQ(rows, (StringArray{".txt", "  .log", ".TXT", ".txt"}));
  // The title is compared with case, so "file type" is taken as data. The earlier rows are
  // replaced, not extended.
  std::ofstream(file, std::ios::trunc) << "file type\n.doc\n";
  ASSERT_TRUE(ReadMemberImportFile(file.string(), "File Type", rows));
  EXPECT_EQ(rows, (StringArray{"file type", ".doc"}));
  fs::remove(file);
  EXPECT_FALSE(ReadMemberImportFile(file.string(), "File Type", rows));
  EXPECT_EQ(rows.size(), 2u);

  // AppendUnique compares without case and keeps the first spelling, so ".TXT" is dropped after
  // ".txt".
  StringArray result;
  for (const char* t : {".txt", ".TXT", ".log"}) AppendUnique(result, t);
  EXPECT_EQ(result, (StringArray{".txt", ".log"}));
}

TEST(ListEntryRules, InheritedListsLeaveTheDefaultOut) {
  const fs::path db = fs::temp_directory_path() / ("inherit-" + std::to_string(::getpid()) + ".db");
  fs::remove(db);
  ASSERT_TRUE(CreateSettingsDatabase(db.string()).ok());
  CSettingDBManagement store;
  ASSERT_TRUE(store.OpenDatabase(db.string()));
  // The first two names differ only in case. Three saves and two lists expected mean that just the
  // exact spelling is left out.
  ASSERT_TRUE(store.SaveFileTypeList("Default File Type List", "-", {".exe"}));
  ASSERT_TRUE(store.SaveFileTypeList("default file type list", "-", {".doc"}));
  ASSERT_TRUE(store.SaveFileTypeList("office", "-", {".xls", ".doc"}));
  std::vector<InheritedList> lists;
  ASSERT_TRUE(ReadInheritedLists(store, EntryKind::FileTypes, lists));
  ASSERT_EQ(lists.size(), 2u);
  for (const auto& l : lists) {
    EXPECT_NE(l.name, "Default File Type List");
    EXPECT_FALSE(l.members.empty());
  }
  fs::remove(db);
}

TEST(ListEntryRules, RunningProcessesOncePerName) {
  const StringArray names = RunningProcessNames();
  // The test looks for its own process, so this text must follow the name of the test program. At
  // 21 characters it also shows that names are not cut to the 15 characters of the kernel's short
  // name.
  EXPECT_NE(std::find(names.begin(), names.end(), "lists_schedules_tests"), names.end());
  for (std::size_t a = 0; a < names.size(); ++a)
    for (std::size_t b = a + 1; b < names.size(); ++b) EXPECT_NE(names[a], names[b]);
}

TEST(ListEntryRules, ShareBrowserPaths) {
  // The texts run from the node up to its drive and are joined in reverse; "C:" turns into "C$".
  EXPECT_EQ(ScanNodePath({"Reports", "C:"}), "\\C$\\Reports");
  EXPECT_EQ(ScanNodePath({"Data", "Share Folder(s)"}), "\\Share Folder(s)\\Data");
  EXPECT_EQ(ScanFolderOf("fs01", "\\C$"), "\\\\fs01\\C$");
  // "Share Folder(s)" is a heading in the tree, so it is dropped from the folder on the host.
  EXPECT_EQ(ScanFolderOf("fs01", "\\Share Folder(s)\\D$\\Data"), "\\\\fs01\\D$\\Data");
  // Linux hosts: mount points and share folders are absolute paths.
  EXPECT_EQ(ScanFolderOf("fs01", ScanNodePath({"reports", "/srv"})), "\\\\fs01\\/srv/reports");
  EXPECT_EQ(ScanFolderOf("fs01", ScanNodePath({"/"})), "\\\\fs01\\/");
  // The node path here is "\/\tmp"; joining must not double the slash after the root.
  EXPECT_EQ(ScanFolderOf("fs01", ScanNodePath({"tmp", "/"})), "\\\\fs01\\/tmp");
  EXPECT_EQ(ScanFolderOf("fs01", ScanNodePath({"q1", "/srv/data", "Share Folder(s)"})), "\\\\fs01\\/srv/data/q1");

  struct Case {
    int mode, data;
    bool isFile;
    const char* text;
    const char* path;
    const char* added;
    const char* refusal;
  };
  // Mode 10 adds directories and mode 11 files. "\C$\Reports" is turned back into "C:\Reports",
  // but a folder below the share heading gives its bare name unless its path is absolute, as in
  // "/srv/data/q1". A drive gets a closing separator, which "/" already has.
  const Case cases[] = {
      {10, kScanDriveNode, false, "C:", "\\C$", "C:\\", ""},
      {10, kScanFolderNode, false, "Reports", "\\C$\\Reports", "C:\\Reports", ""},
      {10, kScanRootNode, false, "File Server", "", "", "Please select at least one directory."},
      {10, kScanServerNode, false, "fs01", "", "", "Please select at least one directory."},
      {10, kScanShareFolderNode, false, "Share Folder(s)", "\\Share Folder(s)", "", "Selected item can not be added."},
      {10, kScanFolderNode, false, "Data", "\\Share Folder(s)\\Data", "Data", ""},
      {11, kScanFileNode, true, "a.doc", "\\C$\\a.doc", "a.doc", ""},
      {10, kScanDriveNode, false, "/", "\\/", "/", ""},
      {10, kScanDriveNode, false, "/srv", "\\/srv", "/srv/", ""},
      {10, kScanFolderNode, false, "tmp", "\\/\\tmp", "/tmp", ""},
      {10, kScanFolderNode, false, "q1", "\\Share Folder(s)\\/srv/data\\q1", "/srv/data/q1", ""},
      {11, kScanFolderNode, false, "Reports", "\\C$\\Reports", "", "Selected item cannot be added ."},
  };
  for (const Case& c : cases) {
    std::string refusal;
    // Each row has either an added text or a refusal, so both outputs are compared every time.
    EXPECT_EQ(ScanAddText(c.mode, c.data, c.isFile, c.text, c.path, refusal), c.added) << c.text;
    EXPECT_EQ(refusal, c.refusal) << c.text;
  }
}
