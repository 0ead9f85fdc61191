/*
 * Checks the CSV and HTML list writers byte for byte, then the CSV importer and the choice of list
 * separator. Each fixture test works in its own temporary folder, writes through one class or
 * through the raw Write helper, and compares file contents, permissions or the columns read back.
 * Writers and importer report failure by returning false and keep the reason in GetLastErrorText.
 * The importer is not the inverse of the CSV writer: the writer quotes fields, while the importer
 * splits at commas inside quotes as well.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/foundation/ImportCSVFile.h"
#include "settingsconsole/foundation/ListExport.h"

using settingsconsole::CCreateHtmlPage;
using settingsconsole::CMakeCsvFile;

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {
class ListFilesTest : public ::testing::Test {
protected:
  // The process id and test name keep parallel runs apart. Removing the folder first clears
  // leftovers from an earlier process that had the same id.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("listfiles-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Reads raw bytes so that line ends can be compared exactly. A file that cannot be opened yields
  // an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before an importer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path dir;
};
}  // namespace

TEST_F(ListFilesTest, CsvGoldenBytesWithHeaderBlockAndQuoting) {
  CMakeCsvFile csv;
  ASSERT_TRUE(csv.Open(Path("rules")));
  ASSERT_TRUE(csv.WriteHeader("VarnelAuditor for File Server - Settings Console", "Thu Dec 17 10:00:00 2026"));
  ASSERT_TRUE(csv.WriteColumnHeaders({"Name", "Path"}));
  // The count of 2 limits the row, so "extra" is dropped. The comma is what puts the second field
  // in quotes.
  ASSERT_TRUE(csv.WriteRow({"a", "b,c", "extra"}, 2));
  // Inner quotes are doubled and the field is wrapped, even where it holds no comma.
  ASSERT_TRUE(csv.WriteRow({"say \"hi\"", "x\"y,z"}, 2));
  // Either kind of line break also forces quotes, and the break is written unchanged inside them.
  ASSERT_TRUE(csv.WriteRow({"two\r\nlines", "lf\nonly"}, 2));
  // Neither non-ASCII letters nor blanks need quotes, and the blanks are not trimmed.
  ASSERT_TRUE(csv.WriteRow({"Grüße", "  "}, 2));
  ASSERT_TRUE(csv.Close());
  EXPECT_EQ(Read(Path("rules.csv")),
            "Software    :VarnelAuditor for File Server - Settings Console\r\n"
            "Creation Date & Time  :Thu Dec 17 10:00:00 2026\r\n"
            "Varnel Software\r\n"
            "Name,Path\r\n"
            "a,\"b,c\"\r\n"
            "\"say \"\"hi\"\"\",\"x\"\"y,z\"\r\n"
            "\"two\r\nlines\",\"lf\nonly\"\r\n"
            "Grüße,  \r\n");
}

// A name that contains .csv or .CSV, even in the middle as in users.csv.bak, is used as given. The
// mixed-case users.Csv matches neither and gets a further .csv.
TEST_F(ListFilesTest, CsvOpenExtensionAndEmptyWrites) {
  struct Case { std::string given, created; } cases[] = {
      {"users", "users.csv"}, {"users.CSV", "users.CSV"}, {"users.csv.bak", "users.csv.bak"},
      {"users.Csv", "users.Csv.csv"}};
  for (const auto& c : cases) {
    CMakeCsvFile csv;
    ASSERT_TRUE(csv.Open(Path(c.given))) << c.given;
    // Without columns nothing is written, not even a line end, which is why the file size below
    // must be 0.
    EXPECT_TRUE(csv.WriteColumnHeaders({}));
    EXPECT_TRUE(csv.WriteRow({"a"}, 0));
    ASSERT_TRUE(csv.Close());
    EXPECT_TRUE(fs::exists(Path(c.created))) << c.given;
    EXPECT_EQ(fs::file_size(Path(c.created)), 0u) << c.given;
  }
  CMakeCsvFile missing;
  // Open does not create missing folders.
  EXPECT_FALSE(missing.Open(Path("no/such/folder/list")));
  EXPECT_EQ(missing.GetLastErrorText(), "Unable to open this file.");
}

TEST_F(ListFilesTest, CsvShortRowAndFullDiskFailWithWriteError) {
  CMakeCsvFile csv;
  ASSERT_TRUE(csv.Open(Path("short.csv")));
  // The row has two fields where three are asked for. What was written before the shortage was
  // noticed stays, so the file ends up as "a,b," with no line end.
  EXPECT_FALSE(csv.WriteRow({"a", "b"}, 3));
  EXPECT_EQ(csv.GetLastErrorText(), "Unable to write to this file.");
  ASSERT_TRUE(csv.Close());
  EXPECT_EQ(Read(Path("short.csv")), "a,b,");

  // /dev/full can be opened, but writing to it fails as on a full disk. The write has to reach the
  // system before the call returns, or the error would not show here.
  fs::create_symlink("/dev/full", Path("full.csv"));
  CMakeCsvFile full;
  ASSERT_TRUE(full.Open(Path("full.csv")));
  EXPECT_FALSE(full.WriteColumnHeaders({"Name"}));
  EXPECT_EQ(full.GetLastErrorText(), "Unable to write to this file.");
  // Later writes on the same file must go on failing.
  EXPECT_FALSE(full.WriteRow({"a"}, 1));
  EXPECT_FALSE(full.WriteHeader("s", "t"));
}

TEST_F(ListFilesTest, HtmlGoldenBytesEscapedAndUtf8) {
  {
    // The inner block destroys the page before its file is read.
    CCreateHtmlPage page;
    ASSERT_TRUE(page.Create(Path("list.html"), "list.html", "Created by", "Creation Date & Time : now"));
    // Column widths come as text and go into the header cells. Data cells have a fixed width of
    // 109 instead.
    ASSERT_TRUE(page.WriteColumnHeaders({"Name", "<b>Path</b>"}, {"350", "350"}));
    ASSERT_TRUE(page.WriteRow({"a&b", "\"Grüße\" <x>"}));
    // An empty row still writes its opening and closing row tags.
    ASSERT_TRUE(page.WriteRow({}));
    ASSERT_TRUE(page.Close());
  }
  const std::string tabs(14, '\t');
  const std::string cell = "<td width=\"109\" align=\"center\">" + tabs + "  <font face=\"Arial\"" + tabs + "  size=\"2\">";
  // Guards the expected text itself: 31 characters of cell tag, 14 tabs, 20 of font tag, 14 tabs
  // and 11 for the size make 90.
  ASSERT_EQ(cell.size(), 90u);
  const std::string expected =
      "<head><meta http-equiv=\"Content-Language\"content=\"en-us\"><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=utf-8\"><title>list.html</title></head>\r\n"
      "<p align=\"left\"><font color=\"#C0C0C0\" face=\"Arial\" size=\"2\">Created by<span "
      "style=\"background-color: #FFFFFF\"></span></font></p><p align=\"left\"><font face=\"Arial\" "
      "size=\"2\"><span style=\"background-color: #FFFFFF\">Creation Date &amp; Time : now</span></font></p>\r\n"
      "<p align=\"center\">&nbsp;</p><p align=\"center\">&nbsp;</p></body></html>\r\n"
      "\r\n<table border=\"1\"width=\"100%\" id=\"table1\" bordercolorlight=\"#000080\"style=\"border-collapse: "
      "collapse\"bordercolordark=\"#000080\" >\r\n<tr>\r\n"
      "<td width=350 align=\"center\" bgcolor=\"#FFFFCC\"><font face=\"Arial\" size=\"2\"><b>Name</b></font></td>\r\n"
      "<td width=350 align=\"center\" bgcolor=\"#FFFFCC\"><font face=\"Arial\" size=\"2\"><b>&lt;b&gt;Path&lt;/b&gt;"
      "</b></font></td>\r\n</tr>\r\n"
      "\r\n<tr>\r\n" + cell + "a&amp;b</font></td>" + cell + "&quot;Grüße&quot; &lt;x&gt;</font></td></tr>\r\n"
      "\r\n<tr>\r\n</tr>\r\n";
  EXPECT_EQ(Read(Path("list.html")), expected);
}

TEST_F(ListFilesTest, HtmlOpenAndWriteFailures) {
  CCreateHtmlPage missing;
  EXPECT_FALSE(missing.Create(Path("no/such/page.html"), "t", "c", "d"));
  EXPECT_EQ(missing.GetLastErrorText(), "Unable to open file.");
  // A failed Create must leave nothing behind.
  EXPECT_FALSE(fs::exists(Path("no/such/page.html")));

  fs::create_symlink("/dev/full", Path("full.html"));
  CCreateHtmlPage full;
  ASSERT_TRUE(full.Create(Path("full.html"), "t", "c", "d"));
  EXPECT_FALSE(full.WriteRow({"a"}));
  // Unlike the CSV writer, the page adds the system's own reason to its text.
  EXPECT_EQ(full.GetLastErrorText(), "Data Can't be written because of this error: No space left on device");
  EXPECT_FALSE(full.WriteColumnHeaders({"a"}, {"350"}));
}

// An export is the user's file: no other account may write it, whatever the
// umask (a stricter one narrows it); one that exists keeps its mode.
TEST_F(ListFilesTest, ExportsAreNotWritableByOthersUnderAnyUmask) {
  // Opening and closing without any content is enough, because only the file's mode is examined.
  const auto csv = [](const std::string& path) {
    CMakeCsvFile file;
    return file.Open(path) && file.Close();
  };
  const auto html = [](const std::string& path) {
    CCreateHtmlPage page;
    return page.Create(path, "t", "c", "d") && page.Close();
  };
  // A new file gets 0644 less the umask, so 077 leaves 0600. A file that was 0664 before stays
  // 0664, even though the group may write it.
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
    mode_t umask;
    int before;  // -1: missing
    int after;
  } cases[] = {
      {"csv", csv, 0, -1, 0644},    {"csv", csv, 077, -1, 0600},    {"csv", csv, 0, 0664, 0664},
      {"html", html, 0, -1, 0644},  {"html", html, 077, -1, 0600},  {"html", html, 0, 0664, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", umask " << std::oct << c.umask << (c.before < 0 ? ", new" : ", existing"));
    const std::string path = Path(std::string("list.") + c.name);
    // Cases of one kind share a file name, so the mode left by the previous case has to go.
    fs::remove(path);
    if (c.before >= 0) {
      Write(path, "old");
      // chmod sets the exact mode, whereas the mode from Write depends on the umask of the test
      // run.
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    // Set after the old file is prepared, so that it governs the export alone.
    platform::paths::ScopedUmask mask(c.umask);
    ASSERT_TRUE(c.write(path));
    EXPECT_EQ(platform::paths::PermissionBits(path), c.after);
  }
}

// The importer also adds .csv to a name without it, so lists.txt opens lists.txt.csv. A file of
// zero bytes opens but its read returns false, while one with blank lines alone succeeds and
// yields no entries.
TEST_F(ListFilesTest, ImportOpenExtensionAndEmptyFiles) {
  Write(Path("lists.txt.csv"), "a\r\n");
  Write(Path("LISTS.CSV"), "b\r\n");
  Write(Path("nodot.csv"), "c\r\n");
  Write(Path("zero.csv"), "");
  Write(Path("blank.csv"), "\r\n\r\n\n");
  struct Case { std::string open; Strings expected; bool result; } cases[] = {
      {"lists.txt", {"a"}, true}, {"LISTS.CSV", {"b"}, true}, {"nodot", {"c"}, true},
      {"zero.csv", {}, false}, {"blank.csv", {}, true}};
  for (const auto& c : cases) {
    CTovikImportCSVFile in;
    ASSERT_TRUE(in.Open(Path(c.open))) << c.open;
    Strings got;
    EXPECT_EQ(in.ReadFirstColumn(got), c.result) << c.open;
    EXPECT_EQ(got, c.expected) << c.open;
    EXPECT_TRUE(in.Close());
  }
  CTovikImportCSVFile missing;
  EXPECT_FALSE(missing.Open(Path("missing.csv")));
  EXPECT_EQ(missing.GetLastErrorText(), "Unable to create .csv file");
  // Opening for import must not create the file, despite the wording of the error text.
  EXPECT_FALSE(fs::exists(Path("missing.csv")));
}

TEST_F(ListFilesTest, CsvImportFieldRules) {
  // Every comma separates and quotes stay in the fields.
  struct Case { std::string line; Strings fields; } cases[] = {
      {"a,b", {"a", "b", ""}},
      {"  ", {"  ", "", ""}},
      {"\"b,c\",d", {"\"b", "c\"", "d"}},
      {"\"say \"\"hi\"\"\",x", {"\"say \"\"hi\"\"\"", "x", ""}},
      {"\"unclosed,x,y", {"\"unclosed", "x", "y"}},
      {"mid\"dle,\"q\"tail,e", {"mid\"dle", "\"q\"tail", "e"}},
      {"a,b,c,d", {"a", "b", "c"}},
      {"lone\rcr,z", {"lone\rcr", "z", ""}},
      {",,", {"", "", ""}},
  };
  // Missing fields come back empty and a fourth one is dropped. A line of blanks is an entry, not
  // a blank line, and a lone carriage return does not end a line.
  for (const auto& c : cases) {
    Write(Path("f.csv"), c.line + "\r\n");
    CTovikImportCSVFile in;
    ASSERT_TRUE(in.Open(Path("f.csv")));
    // One array per column, so entry 0 of each array together makes up the first line.
    Strings out[3];
    ASSERT_TRUE(in.ReadThreeColumns(out)) << c.line;
    ASSERT_EQ(out[0].size(), 1u) << c.line;
    EXPECT_EQ((Strings{out[0][0], out[1][0], out[2][0]}), c.fields) << c.line;
  }
  // A last line without its line end is read, and arrays are appended to.
  Write(Path("g.csv"), "a,1\r\n\r\nb");
  CTovikImportCSVFile in;
  ASSERT_TRUE(in.Open(Path("g.csv")));
  Strings first{"kept"}, second;
  ASSERT_TRUE(in.ReadTwoColumns(first, second));
  EXPECT_EQ(first, (Strings{"kept", "a", "b"}));
  // A line without a second field adds an empty string, which keeps the new entries of both arrays
  // in step. The blank line in between adds nothing to either.
  EXPECT_EQ(second, (Strings{"1", ""}));
}

// A mark with nothing after it counts as an empty file, and a mark before a blank line does not
// turn that line into an entry. The literal is split before "b" because b is a hex digit and would
// otherwise be taken into the escape.
TEST_F(ListFilesTest, CsvImportSkipsAUtf8ByteOrderMark) {
  // What a spreadsheet writes as "CSV UTF-8": the mark, then the entries.
  struct Case { std::string bytes; Strings first, second; bool result; } cases[] = {
      {"\xEF\xBB\xBF*.docx,Word\r\n*.xlsx,Excel\r\n", {"*.docx", "*.xlsx"}, {"Word", "Excel"}, true},
      {"\xEF\xBB\xBF\"Müller, Jörg\",CORP\r\n", {"\"Müller"}, {" Jörg\""}, true},
      {"\xEF\xBB\xBF\r\nsecond\r\n", {"second"}, {""}, true},
      {"\xEF\xBB\xBF", {}, {}, false},
      // Only at the start is it a mark; elsewhere it is the entry's text.
      {"a\r\n\xEF\xBB\xBF" "b\r\n", {"a", "\xEF\xBB\xBF" "b"}, {"", ""}, true},
  };
  for (const auto& c : cases) {
    Write(Path("bom.csv"), c.bytes);
    CTovikImportCSVFile in;
    ASSERT_TRUE(in.Open(Path("bom.csv")));
    Strings first, second;
    EXPECT_EQ(in.ReadTwoColumns(first, second), c.result) << c.bytes;
    EXPECT_EQ(first, c.first) << c.bytes;
    EXPECT_EQ(second, c.second) << c.bytes;
  }
}

TEST_F(ListFilesTest, CsvImportOfAnExportedFileSplitsAtEveryComma) {
  const std::vector<Strings> rows = {
      {"plain", "with,comma", "\"quoted\""},
      {"\"", ",", "Grüße"},
  };
  CMakeCsvFile csv;
  ASSERT_TRUE(csv.Open(Path("round.csv")));
  ASSERT_TRUE(csv.WriteColumnHeaders({"One", "Two, too", "Three"}));
  for (const auto& row : rows) ASSERT_TRUE(csv.WriteRow(row, 3));
  ASSERT_TRUE(csv.Close());

  // The import format gives quotes no meaning, so the export's quoting
  // comes back as text and its quoted commas split the fields.
  CTovikImportCSVFile in;
  ASSERT_TRUE(in.Open(Path("round.csv")));
  Strings out[3];
  ASSERT_TRUE(in.ReadThreeColumns(out));
  // The importer does not know the column headers as such, so they come back as the first entry.
  ASSERT_EQ(out[0].size(), rows.size() + 1);
  // The header is stored as One,"Two, too",Three. Its comma makes four fields of it, so Three
  // falls outside the three columns.
  EXPECT_EQ((Strings{out[0][0], out[1][0], out[2][0]}), (Strings{"One", "\"Two", " too\""}));
  EXPECT_EQ(out[0][1], "plain");
  EXPECT_EQ(out[1][1], "\"with");
  EXPECT_EQ(out[2][1], "comma\"");
}

TEST(ListSeparatorTest, FollowsTheDecimalPoint) {
  // The locale belongs to the whole process, so the test sets a known one before it starts and
  // again after the switch.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(ListSeparator(), ",");
  // setlocale returns null and changes nothing if a locale is not installed. With neither present
  // this check is skipped, and the ListSeparatorFor calls below still cover both cases.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(ListSeparator(), ";");
  }
  std::setlocale(LC_NUMERIC, "C");
  // A decimal comma would be confused with a comma between entries, so the separator becomes a
  // semicolon.
  EXPECT_EQ(ListSeparatorFor(","), ";");
  EXPECT_EQ(ListSeparatorFor("."), ",");
}
