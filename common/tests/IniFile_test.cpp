#include "common/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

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

const std::string kBusy = "Error: 11 Resource temporarily unavailable";

}  // namespace

TEST_F(IniFileTest, ClassifiesLines) {
  struct Case {
    const char* what;
    std::string file;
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
    EXPECT_EQ(ini.GetKeyValue("s", "k"), "ab\xEF\xBF\xBD");
    EXPECT_TRUE(ini.Save());
  }
  std::string garbage;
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
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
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
    if (!ini.IsOpen() || ini.GetKeyValue("s", "k") != "changed") return 14;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read(path_), "[s]\nk=v\n");
  EXPECT_EQ(Entries(), 1u);
}

TEST(DecimalText, ConvertsBytes) {
  EXPECT_EQ(BytesToDecimalText({1, 200}), "001:200");
  EXPECT_EQ(BytesToDecimalText({0, 9, 255}), "000:009:255");
  EXPECT_EQ(BytesToDecimalText({}), "");

  struct Case {
    const char* text;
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
