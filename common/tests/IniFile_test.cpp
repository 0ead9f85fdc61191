/*
 * Tests a class that loads an INI file into ordered sections and keys, lets callers edit them in
 * memory and writes them back on Save(), plus two helpers that turn bytes into colon-separated
 * decimal text and back. Tests put raw bytes into a temporary directory, open a CIniFile there and
 * compare the Dump() of its memory or the Read() of its file; some run code in a forked child. An
 * object opened for writing keeps others out until it is closed or destroyed, so that has to
 * happen before a path is reopened. Names compare without case or outer blanks, and the first
 * matching section wins.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "inifile_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/settings.ini";
  }
  void TearDown() override {
    std::error_code ec;
    // Undoes the 0555 that one test sets on the folder; without write permission there remove_all
    // could not delete the entries.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // Bypasses CIniFile and its lock. The temporary stream closes at the end of the statement, so
  // the bytes are in place when the caller opens the file.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  size_t Entries() const { return std::distance(fs::directory_iterator(dir_), {}); }

  // Everything in memory, one "[section]" or "key=value" per line.
  static std::string Dump(const CIniFile& ini) {
    std::string out;
    std::vector<CIniFile::CIniSection*> sections;
    std::vector<CIniFile::CIniSection::CIniKey*> keys;
    ini.GetSectionList(sections);
    for (auto* s : sections) {
      out += "[" + s->GetName() + "]\n";
      s->GetKeyList(keys);
      for (auto* k : keys) out += k->GetName() + "=" + k->GetValue() + "\n";
    }
    return out;
  }

  // Runs fn in a child process; fn reports through its exit code.
  template <class Fn>
  static int InChild(Fn fn) {
    // _exit ends the child without destructors or exit handlers, so the child neither deletes the
    // parent's test directory nor prints test results. A gtest check that fails in the child is
    // not seen by the parent, hence the exit code; -1 means the child was ended by a signal.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string path_;
};

// UTF-16LE of ASCII text, for building expected bytes.
std::string Wide(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

// Linux errno 11 with its message text; a failed open is reported as "Error: ", the number and
// that text.
const std::string kBusy = "Error: 11 Resource temporarily unavailable";

}  // namespace

TEST_F(IniFileTest, ClassifiesLines) {
  // A line is a header when, after trimming, it starts with [ and ends with ]. So "[a]b]" names
  // the section "a]b", whereas "[a=b" lacks the closing bracket and becomes the key "[a" with
  // value "b".
  struct Case {
    const char* what;
    // A key line splits at its first =. The name loses blanks on both sides, the value only those
    // at its end: "  key  =  value  " gives the name "key" and the value "  value". Lines without
    // = or with an empty name are skipped.
    std::string file;
    // The expected Dump() text. A repeated name merges into its first occurrence, which keeps its
    // place and spelling: after k=1 and j=0 in [A], a later [a] with K=2 leaves [A] holding k=2
    // and j=0. A key before the first header is dropped.
    std::string loaded;
  } cases[] = {
      {"header with blanks", "  [ Main  Part ]  \nk=v", "[Main  Part]\nk=v\n"},
      {"bracket inside a header", "[a]b]\nk=v", "[a]b]\nk=v\n"},
      {"open header is a key", "[s]\n[a=b", "[s]\n[a=b\n"},
      {"blanks around =", "[s]\n  key  =  value  \t", "[s]\nkey=  value\n"},
      {"value holds =", "[s]\nk=a=b=", "[s]\nk=a=b=\n"},
      {"empty value", "[s]\nk=", "[s]\nk=\n"},
      {"ignored lines", "[s]\n=x\nno equals\n\n \t \n[\n]\nk=v", "[s]\nk=v\n"},
      {"no comment syntax", "[s]\n;x=y\n#z=1", "[s]\n;x=y\n#z=1\n"},
      {"empty section name", "[]\nx=1\n[ ]\ny=2", "[]\nx=1\ny=2\n"},
      {"repeated section and key", "[A]\nk=1\nj=0\n[b]\n[a]\nK=2", "[A]\nk=2\nj=0\n[b]\n"},
      {"key before any header", "orphan=1\n[s]\nk=v", "[s]\nk=v\n"},
      {"CR LF and no last line end", "[s]\r\nk=v\r\nj=w", "[s]\nk=v\nj=w\n"},
      {"UTF-8 mark skipped", "\xEF\xBB\xBF[s]\nk=v", "[s]\nk=v\n"},
      {"invalid UTF-8", "[s]\nk=a\xFF" "b", "[s]\nk=a\xEF\xBF\xBD" "b\n"},
      {"UTF-16 without its mark is narrow", Wide("[s]\nk=v"), ""},
  };
  for (const auto& c : cases) {
    Write(path_, c.file);
    CIniFile ini(path_, true);
    ASSERT_TRUE(ini.IsOpen()) << c.what << ": " << ini.GetErrorText();
    EXPECT_EQ(Dump(ini), c.loaded) << c.what;
  }
}

TEST_F(IniFileTest, ReadsUtf16AndLongLines) {
  const std::string longValue(10000, 'x');
  // E9 00 is U+00E9 and 34 D8 1E DD the surrogate pair D834 DD1E, little-endian. The length 6 is
  // passed because the bytes hold a zero. The value must come back as UTF-8, with the pair joined
  // into one four-byte character.
  Write(path_, "\xFF\xFE" + Wide("[S]\r\nk=") + std::string("\xE9\0\x34\xD8\x1E\xDD", 6) + Wide("\r\nlong=" + longValue));
  CIniFile ini(path_, true);
  ASSERT_TRUE(ini.IsOpen());
  EXPECT_EQ(ini.GetKeyValue("s", "K"), "\xC3\xA9\xF0\x9D\x84\x9E");  // é and U+1D11E
  EXPECT_EQ(ini.GetKeyValue("S", "long"), longValue);                  // read whole
}

TEST_F(IniFileTest, SurvivesBrokenFiles) {
  // A UTF-16 file cut in the middle of a unit, then binary garbage.
  Write(path_, "\xFF\xFE" + Wide("[s]\nk=ab") + "c");
  {
    CIniFile ini(path_, false);
    ASSERT_TRUE(ini.IsOpen());
    // The lone byte c is half a unit and loads as the replacement character U+FFFD, which can be
    // saved again.
    EXPECT_EQ(ini.GetKeyValue("s", "k"), "ab\xEF\xBF\xBD");
    EXPECT_TRUE(ini.Save());
  }
  std::string garbage;
  // Repeatable bytes: 7919 modulo 251 is 138, so the run goes 0, 138, 25 and, 251 being prime,
  // visits each value from 0 to 250 before it repeats. Line feeds, brackets, = and invalid UTF-8
  // all occur.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 251);
  Write(path_, garbage);
  CIniFile ini(path_, false);
  ASSERT_TRUE(ini.IsOpen());
  EXPECT_TRUE(ini.Save());
  CIniFile again(dir_ + "/settings.ini", true);
  EXPECT_FALSE(again.IsOpen());  // the writable object still holds it
}

TEST_F(IniFileTest, SavesExactBytes) {
  {
    CIniFile ini(path_, false);
    ASSERT_TRUE(ini.IsOpen()) << ini.GetErrorText();
    ini.SetKeyValue("S", "k", "\xC3\xA9\xF0\x9D\x84\x9E");
    // Names lose their outer blanks, values keep leading ones, so this is saved as section T with
    // the line "{SERVERNAME}= a=b".
    ini.GetOrAddSection(" T ")->GetOrAddKey("{SERVERNAME} ")->SetValue(" a=b");
    ASSERT_TRUE(ini.Save());
  }
  const std::string expected = std::string("\xFF\xFE", 2) + Wide("[S]\nk=") +
                               std::string("\xE9\0\x34\xD8\x1E\xDD", 6) + Wide("\n[T]\n{SERVERNAME}= a=b\n");
  EXPECT_EQ(Read(path_), expected);
}

TEST_F(IniFileTest, NarrowFileBecomesUtf16OnSave) {
  Write(path_, "; notes\r\n[Main]\r\nServer = host\r\n\r\njunk\r\n");
  {
    CIniFile ini(path_, false);
    // Only sections and keys are held in memory, so the note, the blank line and the junk line are
    // gone after a save.
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ini.GetKeyValue("main", "server"), " host");  // memory unchanged by saving
  }
  EXPECT_EQ(Read(path_), "\xFF\xFE" + Wide("[Main]\nServer= host\n"));
}

TEST_F(IniFileTest, SaveToOtherPathWritesNarrowCrLf) {
  CIniFile ini(path_, false);
  ini.SetKeyValue("S", "k", "\xC3\xA9");
  ini.SetKeyValue("T", "j", "1");
  const std::string other = dir_ + "/export.txt";
  // An explicit path gets UTF-8 without a mark and CR LF line ends, unlike the object's own file.
  ASSERT_TRUE(ini.Save(other));
  EXPECT_EQ(Read(other), "[S]\r\nk=\xC3\xA9\r\n[T]\r\nj=1\r\n");
  EXPECT_EQ(Read(path_), "");  // own file untouched
}

TEST_F(IniFileTest, NamesAndCase) {
  CIniFile ini(path_, false);
  ini.SetKeyValue("Sect", "Key", "1");
  ini.SetKeyValue("Sect", "Other", "2");
  ini.SetKeyValue(" sect ", "KEY ", "3");  // same section, same key
  EXPECT_EQ(Dump(ini), "[Sect]\nKey=3\nOther=2\n");

  // A name counts as taken even by the key itself, so case cannot be changed by renaming.
  EXPECT_FALSE(ini.RenameKey("Sect", "Key", "key"));    // case-only change
  EXPECT_FALSE(ini.RenameKey("Sect", "Key", "OTHER"));  // taken
  EXPECT_FALSE(ini.RenameKey("Sect", "Missing", "x"));
  EXPECT_FALSE(ini.RenameKey("Missing", "Key", "x"));
  EXPECT_TRUE(ini.RenameKey("sect", "key", " Renamed "));
  EXPECT_EQ(Dump(ini), "[Sect]\nRenamed=3\nOther=2\n");

  EXPECT_EQ(ini.GetKeyValue("Sect", "missing"), "");
  EXPECT_EQ(ini.GetKeyValue("missing", "Other"), "");
  EXPECT_EQ(ini.FindSection("missing"), nullptr);

  EXPECT_FALSE(ini.RenameSection("missing", "x"));
  ini.GetOrAddSection("Second");
  EXPECT_TRUE(ini.RenameSection("second", " SECT "));  // not checked for a clash
  EXPECT_EQ(ini.FindSection("sect")->GetKeyValue("Other"), "2");  // the first one wins
  // Removal by pointer takes exactly this section; the empty one renamed to SECT remains and is
  // now the one found by name.
  ini.RemoveSection(ini.FindSection("Sect"));
  EXPECT_EQ(Dump(ini), "[SECT]\n");
  ini.RemoveSection("sect");
  ini.RemoveSection("missing");
  ini.RemoveSection(static_cast<CIniFile::CIniSection*>(nullptr));
  EXPECT_EQ(Dump(ini), "");
}

TEST_F(IniFileTest, ReplacesSectionPrefixesAndRemovesKeys) {
  CIniFile ini(path_, false);
  for (const char* name : {"Rep_Daily", "rep_weekly", "Report", "Other"}) ini.GetOrAddSection(name);
  // The prefix matches without regard to case and the rest of the name is kept: rep_weekly becomes
  // Sched_weekly, while Report lacks the underscore and stays.
  ini.ReplaceSectionPrefix("REP_", "Sched_");
  std::vector<CIniFile::CIniSection*> list{nullptr};
  ini.GetSectionList(list);
  ASSERT_EQ(list.size(), 4u);  // the caller's entries went first
  EXPECT_EQ(Dump(ini), "[Sched_Daily]\n[Sched_weekly]\n[Report]\n[Other]\n");

  auto* s = ini.GetOrAddSection("Other");
  s->SetKeyValue("a", "1");
  s->SetKeyValue("b", "2");
  s->SetKeyValue("c", "3");
  s->RemoveKey("B");
  s->RemoveKey(s->FindKey("c"));
  s->RemoveKey("missing");
  EXPECT_EQ(s->GetKeyValue("a"), "1");
  EXPECT_EQ(s->FindKey("b"), nullptr);
  s->RemoveAllKeys();
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  s->GetKeyList(keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(IniFileTest, SaveReloadsAndKeepsMode) {
  {
    CIniFile ini(path_, false, 0600);
    ASSERT_TRUE(ini.IsOpen());
    EXPECT_EQ(Mode(path_) & 0077, 0u);  // created private
    ini.SetKeyValue("S", "password", "001:200");
    ASSERT_TRUE(ini.Save());
    ini.SetKeyValue("S", "more", "x");
    ASSERT_TRUE(ini.Save());  // a second save works on the new file
    ini.Close();
    EXPECT_FALSE(ini.IsOpen());
  }
  EXPECT_EQ(Mode(path_) & 0077, 0u);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  {
    // No mode is given here, so the 0640 checked below must be carried over from the file that
    // Save replaces.
    CIniFile ini(path_, false);
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_EQ(Mode(path_), 0640u);
  EXPECT_EQ(Entries(), 1u);  // no temporary files left

  CIniFile ini(path_, true);
  EXPECT_EQ(Dump(ini), "[S]\npassword=001:200\nmore=x\n");
}

TEST_F(IniFileTest, SharingRules) {
  Write(path_, "[s]\nk=v\n");
  // Several readers may share a file, a writer shares with nobody. Both objects live in one
  // process, so the lock must tell objects apart and not just processes.
  struct Case {
    bool firstReadOnly, secondReadOnly, secondOpens;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    CIniFile first(path_, c.firstReadOnly);
    ASSERT_TRUE(first.IsOpen());
    CIniFile second(path_, c.secondReadOnly);
    EXPECT_EQ(second.IsOpen(), c.secondOpens) << c.firstReadOnly << c.secondReadOnly;
    if (!c.secondOpens) {
      EXPECT_EQ(second.GetErrorText(), kBusy);
      EXPECT_EQ(second.GetKeyValue("s", "k"), "");
      first.Close();
      EXPECT_TRUE(second.Open(path_));
      EXPECT_EQ(second.GetKeyValue("s", "k"), "v");
    }
  }
}

TEST_F(IniFileTest, LockHoldsAcrossProcessesAndSaves) {
  CIniFile writer(path_, false);
  ASSERT_TRUE(writer.IsOpen());
  auto childCannotOpen = [&] {
    return InChild([&] {
      CIniFile reader(path_, true);
      return !reader.IsOpen() && reader.GetErrorText() == kBusy ? 0 : 1;
    });
  };
  EXPECT_EQ(childCannotOpen(), 0);
  writer.SetKeyValue("s", "k", "v");
  ASSERT_TRUE(writer.Save());
  EXPECT_EQ(childCannotOpen(), 0);  // the lock moved to the new file
  writer.Close();
  EXPECT_EQ(InChild([&] { return CIniFile(path_, true).GetKeyValue("s", "k") == "v" ? 0 : 1; }), 0);
}

TEST_F(IniFileTest, OpenFailures) {
  CIniFile missing(path_, true);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetErrorText(), "Error: 2 No such file or directory");
  EXPECT_EQ(missing.GetKeyValue("s", "k"), "");
  EXPECT_FALSE(missing.Save());
  EXPECT_FALSE(fs::exists(path_));

  for (bool readOnly : {true, false}) {
    CIniFile folder(dir_, readOnly);
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_EQ(folder.GetErrorText(), "Error: 21 Is a directory");
  }

  Write(path_, "[s]\nk=v\n");
  CIniFile reader(path_, true);
  reader.SetKeyValue("s", "k", "changed");
  auto r = reader.Save();
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error(), "Error: 13 Permission denied: " + path_);
  EXPECT_EQ(Read(path_), "[s]\nk=v\n");
}

TEST_F(IniFileTest, ReadOnlyFolderLosesNothing) {
  Write(path_, "[s]\nk=v\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
  // The file stays writable and its folder does not, so opening works but Save cannot put a new
  // file beside it. Both modes apply to other users too, for the case where the child gives up
  // root.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  // The exit code names the step that failed. The group id is changed first, because setgid is
  // refused once setuid has given up root.
  int code = InChild([&] {
    // root passes every permission check: act as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    CIniFile fresh(dir_ + "/new.ini", false);
    if (fresh.IsOpen() || fresh.GetErrorText() != "Error: 13 Permission denied") return 11;
    CIniFile ini(path_, false);
    if (!ini.IsOpen()) return 12;
    ini.SetKeyValue("s", "k", "changed");
    auto r = ini.Save();
    if (r || r.error() != "Error: 13 Permission denied: " + path_) return 13;
    // A failed save keeps the object open and the edit in memory, so nothing the caller entered is
    // lost.
    if (!ini.IsOpen() || ini.GetKeyValue("s", "k") != "changed") return 14;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(path_), "[s]\nk=v\n");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(IniFileTest, RefusesTextsThatWouldNotReadBackAndWritesNothing) {
  // These texts would not load back as they were set. The first value would return as "x" plus a
  // second key and a section; key "[x" with value "y]" makes the line "[x=y]", which is a header.
  struct Case {
    const char* what;
    std::string section, key, value;
    std::string shown;   // the name the text names
    std::string reason;
  } cases[] = {
      {"line break in a value (injected keys and section)", "filer", "{SERVERNAME} ",
       "x\n{FPOLICYPORT} =7777\n[injected]", "Key \"{SERVERNAME}\" of section \"filer\"", "its value holds a line break"},
      {"line break in a key name", "s", "a\nb", "v", "Key \"a\\nb\"", "its name holds a line break"},
      {"line break in a section name", "a\nb", "k", "v", "Section name \"a\\nb\"", "it holds a line break"},
      {"= in a key name", "s", "a=b", "v", "Key \"a=b\"", "its name holds \"=\""},
      {"trailing blank in a value", "s", "k", "v ", "Key \"k\"", "its value ends in white space"},
      {"trailing tab in a value", "s", "k", "v\t", "Key \"k\"", "its value ends in white space"},
      {"value of blanks", "s", "k", "  ", "Key \"k\"", "its value ends in white space"},
      {"empty key name", "s", " ", "v", "Key \"\"", "its name is empty"},
      {"key line that reads as a header", "s", "[x", "y]", "Key \"[x\"", "would read as a section header"},
      {"bytes that are not UTF-8 in a value", "s", "k", "a\xFF", "Key \"k\"", "its value holds bytes that are not UTF-8"},
      {"surrogate in a key name", "s", "\xED\xA0\x80", "v", "Key \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "its name holds bytes that are not UTF-8"},
      {"bytes that are not UTF-8 in a section name", "\xC0\xAF", "k", "v", "Section name", "not UTF-8"},
  };
  const std::string before = std::string("\xFF\xFE", 2) + Wide("[keep]\nk=v\n");
  const std::string other = dir_ + "/export.txt";
  for (const auto& c : cases) {
    Write(path_, before);
    CIniFile ini(path_, false);
    ASSERT_TRUE(ini.IsOpen()) << c.what;
    ini.SetKeyValue(c.section, c.key, c.value);
    const std::string memory = Dump(ini);

    const platform::Result saved = ini.Save();
    EXPECT_FALSE(saved) << c.what;
    EXPECT_NE(saved.error().find(c.shown), std::string::npos) << c.what << ": " << saved.error();
    EXPECT_NE(saved.error().find(c.reason), std::string::npos) << c.what << ": " << saved.error();
    EXPECT_NE(saved.error().find(path_), std::string::npos) << c.what << ": " << saved.error();
    EXPECT_EQ(saved.error().find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(Read(path_), before) << c.what;
    EXPECT_EQ(Dump(ini), memory) << c.what;
    EXPECT_FALSE(ini.Save(other)) << c.what;
    EXPECT_FALSE(fs::exists(other)) << c.what;

    // The same verdict before anything is stored.
    const std::string refusal = c.key == "k" && c.section != "s" ? CIniFile::CheckSectionName(c.section)
                                                                : CIniFile::CheckKey(c.key, c.value);
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;

    // Only the refused text stands in the way.
    if (c.key == "k" && c.section != "s")
      ini.RemoveSection(c.section);
    else
      ini.FindSection(c.section)->RemoveKey(c.key);
    EXPECT_TRUE(ini.Save()) << c.what;
  }
  EXPECT_EQ(CIniFile::CheckSectionName("a\nb"), "Section name \"a\\nb\" cannot be stored: it holds a line break");
  EXPECT_EQ(CIniFile::CheckKey("k", "v "), "Key \"k\" cannot be stored: its value ends in white space");
}

TEST_F(IniFileTest, KeepsEveryTextThatReadsBack) {
  // Near misses of the refused texts. Key "[open" with value "y" gives "[open=y", which does not
  // end in ] and stays a key; "brackets]" ends in ] but does not start with [. A CR inside a value
  // survives because it does not stand at the line end.
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"s", "k", "  leading blanks"},
      {"s", "eq", "a=b=="},
      {"s", "[open", "y"},
      {"s", "[empty", ""},
      {"s", "brackets]", "]"},
      {"s", "inner blanks and CR", "a \r b"},
      {"s", "nul", std::string("a\0b", 3)},
      {"s", "k", "[x]"},
      {"s", ";x", "\xC3\xA9\xF0\x9D\x84\x9E"},
      {"[a]b", "k", "v"},
      {"a=b", "k", "v"},
      {"", "k", "v"},
      {"  padded  ", "{SERVERNAME} ", "\tvalue"},  // names are stored trimmed
  };
  CIniFile ini(path_, false);
  for (const auto& c : cases) {
    EXPECT_EQ(CIniFile::CheckSectionName(c.section), "") << c.section;
    EXPECT_EQ(CIniFile::CheckKey(c.key, c.value), "") << c.key;
    ini.SetKeyValue(c.section, c.key, c.value);
  }
  const std::string memory = Dump(ini);
  ASSERT_TRUE(ini.Save());
  const std::string other = dir_ + "/export.txt";
  // The two files differ in encoding and line ends, and both must load back to the same memory.
  ASSERT_TRUE(ini.Save(other));
  ini.Close();
  EXPECT_EQ(Dump(CIniFile(path_, true)), memory);
  EXPECT_EQ(Dump(CIniFile(other, true)), memory);
}

TEST_F(IniFileTest, LookupsFollowRenamesAndRemovals) {
  CIniFile ini(path_, false);
  CIniFile::CIniSection* x = ini.GetOrAddSection("X");
  CIniFile::CIniSection* y = ini.GetOrAddSection("Y");
  EXPECT_TRUE(ini.RenameSection("y", "A"));
  EXPECT_TRUE(ini.RenameSection("x", " a "));
  EXPECT_EQ(ini.FindSection("A"), x);  // the first in the file of that name
  EXPECT_EQ(ini.FindSection("x"), nullptr);
  EXPECT_EQ(ini.FindSection("y"), nullptr);
  ini.RemoveSection(x);
  EXPECT_EQ(ini.FindSection("a"), y);
  ini.ReplaceSectionPrefix("A", "Pre");
  EXPECT_EQ(ini.FindSection("a"), nullptr);
  EXPECT_EQ(ini.FindSection("PRE"), y);
  ini.RemoveAllSections();
  EXPECT_EQ(ini.FindSection("pre"), nullptr);
  EXPECT_NE(ini.GetOrAddSection("pre"), nullptr);
  EXPECT_EQ(Dump(ini), "[pre]\n");

  CIniFile::CIniSection* s = ini.GetOrAddSection("s");
  s->SetKeyValue("a", "1");
  s->SetKeyValue("b", "2");
  EXPECT_TRUE(ini.RenameKey("s", "A", "c"));
  EXPECT_EQ(s->FindKey("a"), nullptr);
  EXPECT_EQ(s->GetKeyValue("C"), "1");
  s->SetKeyValue("a", "3");  // a new key at the end
  s->RemoveKey("b");
  EXPECT_EQ(s->FindKey("b"), nullptr);
  s->SetKeyValue("B", "4");
  EXPECT_EQ(Dump(ini), "[pre]\n[s]\nc=1\na=3\nB=4\n");
  CIniFile::CIniSection* t = ini.GetOrAddSection("t");
  t->SetKeyValue("a", "other section");
  s->RemoveKey(t->FindKey("a"));  // not s's key: nothing happens
  EXPECT_EQ(t->GetKeyValue("a"), "other section");
  EXPECT_EQ(s->GetKeyValue("a"), "3");
  s->RemoveAllKeys();
  EXPECT_EQ(s->FindKey("c"), nullptr);
  s->SetKeyValue("c", "5");
  EXPECT_EQ(Dump(ini), "[pre]\n[s]\nc=5\n[t]\na=other section\n");
}

// Random edits on a few names that differ in case and blanks: every lookup
// gives what a walk over the lists in file order gives.
TEST_F(IniFileTest, LookupsAgreeWithAWalkOverTheLists) {
  // Eight spellings of four names: a, b, c and ab. With so few, clashes are frequent, and a is
  // also a prefix of ab for ReplaceSectionPrefix.
  const char* names[] = {"a", "A", " a ", "b", "B\t", "c", "ab", "Ab"};
  // A second, separate version of the name rule: only the looked-up name is trimmed, because
  // stored names are trimmed already.
  auto same = [](const std::string& stored, const std::string& name) {
    std::string trimmed = name;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    if (stored.size() != trimmed.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(stored[i])) != std::tolower(static_cast<unsigned char>(trimmed[i])))
        return false;
    return true;
  };
  // The fixed seed repeats the same edits on each run, so a reported step number can be
  // reproduced.
  std::mt19937 random(7);
  auto pick = [&] { return std::string(names[random() % std::size(names)]); };
  CIniFile ini(path_, false);
  std::vector<CIniFile::CIniSection*> sections;
  std::vector<CIniFile::CIniSection::CIniKey*> keys;
  for (int step = 0; step < 4000; ++step) {
    const std::string s = pick(), k = pick(), n = pick();
    switch (random() % 9) {
      case 0: case 1: case 2: ini.SetKeyValue(s, k, std::to_string(step)); break;
      case 3: ini.RenameKey(s, k, n); break;
      case 4: ini.RenameSection(s, n); break;  // may give two sections one name
      case 5: if (auto* found = ini.FindSection(s)) found->RemoveKey(k); break;
      // Removing a section is held to about 1 step in 36 (1/9 times 1/4), so that lists build up
      // between removals.
      case 6: if (random() % 4 == 0) ini.RemoveSection(s); break;
      case 7: ini.ReplaceSectionPrefix(s, n); break;
      default: ini.GetOrAddSection(s); break;
    }
    ini.GetSectionList(sections);
    for (const char* name : names) {
      CIniFile::CIniSection* walked = nullptr;
      for (auto* section : sections)
        if (same(section->GetName(), name)) {
          walked = section;
          break;
        }
      ASSERT_EQ(ini.FindSection(name), walked) << "step " << step << " section " << name;
      for (auto* section : sections) {
        section->GetKeyList(keys);
        CIniFile::CIniSection::CIniKey* walkedKey = nullptr;
        for (auto* key : keys)
          if (same(key->GetName(), name)) walkedKey = key;  // names are unique within a section
        ASSERT_EQ(section->FindKey(name), walkedKey) << "step " << step << " key " << name;
      }
    }
  }
}

TEST(DecimalText, ConvertsBytes) {
  EXPECT_EQ(BytesToDecimalText({1, 200}), "001:200");
  EXPECT_EQ(BytesToDecimalText({0, 9, 255}), "000:009:255");
  EXPECT_EQ(BytesToDecimalText({}), "");

  struct Case {
    const char* text;
    // Each piece is read as a number up to its first other character and cut to its low byte:
    // "abc" gives 0, "12x" gives 12, 256 gives 0 and -1 gives 255. A trailing colon adds nothing,
    // since the empty piece after it ends the reading.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"001:200", {1, 200}},
      {"", {}},
      {"7", {7}},
      {"001::002", {1}},  // stops at the first empty piece
      {":5", {}},
      {"001:", {1}},
      {"abc:12x", {0, 12}},
      {"256:-1", {0, 255}},
      {"4294967553", {1}},  // 2^32 + 257: only the low byte counts
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalTextToBytes(c.text), c.bytes) << c.text;
}
