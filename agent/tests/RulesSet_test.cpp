#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"

namespace {

// Bytes written by hand, independent of the codec under test.
struct Bytes {
  std::string b;
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<char>(v));
    return *this;
  }
  // A short UTF-16 text: FF FE FF, one length byte, the units.
  Bytes& Str(std::u16string_view s) {
    Raw({0xFF, 0xFE, 0xFF, static_cast<int>(s.size())});
    for (char16_t c : s) Raw({c & 0xFF, c >> 8});
    return *this;
  }
  Bytes& Ascii(std::string_view s) {
    b += s;
    return *this;
  }
  // ITEMS: name, include, count, texts.
  Bytes& Items(std::u16string_view name, int32_t include, std::initializer_list<std::u16string_view> items) {
    Str(name).I32(include).I32(static_cast<int32_t>(items.size()));
    for (auto s : items) Str(s);
    return *this;
  }
};

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = testing::TempDir() + "varnel-rules-XXXXXX";
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Two CRules: the first with a user-made policy holding one record and a
// built-in policy without records; the second with one policy.
CRulesSet SmallSet() {
  CRulesSet set;
  CRules* rules = set.AddRules();
  CUserPolicy* p = rules->AddUserPolicy();
  p->userName = "DOM\\j\xC3\xBCrgen";
  p->usersMode = 0;
  p->policyName = "Docs";
  p->ruleId = "7";
  ST_POLICY_RULES* r = p->AddPolicyRules();
  r->objectListName = "All Objects";
  r->directories = {"Dirs", {"*share*"}, 1};
  r->drives = {"Default Drive List", {}, 0};
  r->events = {"Evts", 1, {"Create", "Delete"}, {"Create"}};
  r->fileNames = {"Masks", 1, {"*.doc"}};
  r->fileTypes = {"Default File Type List", {}, 0};
  r->time.listName = "Office";
  r->time.type = ST_RULE_TIME::kMonthly;
  r->time.startTime = "08:00:00";
  r->time.endTime = "18:00:00";
  r->time.days = "Jan,Feb";
  r->time.monthlyMode = 1;
  r->time.dayOfMonth = 5;
  r->time.weekOfMonth = "Last-Monday";
  r->time.oneTimeDate = "2024-02-29";
  r->processes = {"Default Process List", {}, 0};

  CUserPolicy* builtIn = rules->AddUserPolicy();
  builtIn->userName = "bob";
  builtIn->usersMode = 1;
  builtIn->policyName = "Audit All";
  builtIn->ruleId = "8";

  CRules* second = set.AddRules();
  second->reserved1 = 2;
  second->reserved2 = 3;
  CUserPolicy* any = second->AddUserPolicy();
  any->userName = "Any Live User";
  any->usersMode = 3;
  any->policyName = "";
  any->ruleId = "9";
  return set;
}

std::string SmallSetBytes() {
  Bytes b;
  b.I32(2);                                            // two CRules
  b.Raw({0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}).Ascii("CRules");  // class 1, object 2
  b.I32(2);                                            // two policies
  b.Raw({0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00}).Ascii("CUserPolicy");  // class 3, object 4
  b.I32(1);                                            // one ST_POLICY_RULES
  b.Str(u"All Objects");
  b.Items(u"Dirs", 1, {u"*share*"});                   // directories
  b.Items(u"Default Drive List", 0, {});               // drives
  b.Str(u"Evts").I32(1).I32(2).Str(u"Create").Str(u"Delete").I32(1).Str(u"Create");  // events
  b.Str(u"Masks").I32(1).I32(1).Str(u"*.doc");         // file names
  b.Items(u"Default File Type List", 0, {});           // file types
  b.I32(1).I32(5).I32(3);                              // monthly mode, day of month, type
  b.Str(u"2024-02-29").Str(u"18:00:00").Str(u"Office").Str(u"Jan,Feb").Str(u"Last-Monday").Str(u"08:00:00");
  b.Items(u"Default Process List", 0, {});             // processes
  b.Str(u"DOM\\j\u00FCrgen").I32(0).Str(u"Docs").Str(u"7");
  b.Raw({0x03, 0x80});                                 // CUserPolicy again, object 5
  b.I32(0);
  b.Str(u"bob").I32(1).Str(u"Audit All").Str(u"8");
  b.I32(0).I32(0);                                     // first CRules' reserved fields
  b.Raw({0x01, 0x80});                                 // CRules again, object 6
  b.I32(1);
  b.Raw({0x03, 0x80});                                 // object 7
  b.I32(0);
  b.Str(u"Any Live User").I32(3).Str(u"").Str(u"9");
  b.I32(2).I32(3);
  return b.b;
}

TEST(RuleSetFile, GoldenBytesWrittenAndReadBack) {
  const std::string golden = SmallSetBytes();
  EXPECT_EQ(SerializeRuleSet(SmallSet()), golden);
  // The first bytes as every writer of the file lays them out.
  EXPECT_EQ(golden.substr(0, 16), std::string("\x02\x00\x00\x00\xFF\xFF\x01\x00\x06\x00" "CRules", 16));

  CRulesSet read;
  ASSERT_TRUE(ParseRuleSet(Span(golden), read)) << ParseRuleSet(Span(golden), read).error();
  EXPECT_EQ(read, SmallSet());
  EXPECT_EQ(SerializeRuleSet(read), golden);
}

TEST(RuleSetFile, StoreAndLoadThroughTheFile) {
  TempFolder dir;
  const std::string path = dir / kAgentRuleSetFileName;
  ASSERT_TRUE(StoreRuleSetFile(path, SmallSet()));
  EXPECT_EQ(ReadAll(path), SmallSetBytes());

  CRulesSet loaded;
  const RuleSetLoadResult r = LoadRuleSetFile(path, loaded);
  EXPECT_EQ(r.status, RuleSetLoadStatus::kLoaded) << r.error;
  EXPECT_EQ(loaded, SmallSet());
}

// A 0-byte file and a zero count both give an empty set, replacing a loaded one.
TEST(RuleSetFile, EmptyFileAndZeroCountEmptyTheSet) {
  TempFolder dir;
  const std::string path = dir / kAgentRuleSetFileName;
  for (const std::string& bytes : {std::string(), std::string(4, '\0')}) {
    WriteAll(path, bytes);
    CRulesSet set = SmallSet();
    const RuleSetLoadResult r = LoadRuleSetFile(path, set);
    EXPECT_EQ(r.status, RuleSetLoadStatus::kLoaded) << r.error;
    EXPECT_TRUE(set.rules.empty());
  }
  CRulesSet empty;
  EXPECT_EQ(SerializeRuleSet(empty), std::string(4, '\0'));
}

TEST(RuleSetFile, MissingOrUnreadableFileKeepsTheSet) {
  TempFolder dir;
  CRulesSet set = SmallSet();
  EXPECT_EQ(LoadRuleSetFile(dir / "absent.ndr", set).status, RuleSetLoadStatus::kMissing);
  EXPECT_EQ(set, SmallSet());

  std::filesystem::create_directory(dir / "folder.ndr");
  const RuleSetLoadResult r = LoadRuleSetFile(dir / "folder.ndr", set);
  EXPECT_EQ(r.status, RuleSetLoadStatus::kFailed);
  EXPECT_NE(r.error.find("folder.ndr"), std::string::npos) << r.error;
  EXPECT_EQ(set, SmallSet());
}

// Any cut of the file fails and leaves the previous set in force.
TEST(RuleSetFile, EveryTruncationFailsAndKeepsTheSet) {
  const std::string golden = SmallSetBytes();
  for (size_t len = 1; len < golden.size(); ++len) {
    CRulesSet set = SmallSet();
    set.rules.front().reserved1 = 42;  // tell the previous set from a parsed one
    const std::string cut = golden.substr(0, len);
    const platform::Result r = ParseRuleSet(Span(cut), set);
    ASSERT_FALSE(r) << len;
    EXPECT_NE(r.error().find("Archive error"), std::string::npos) << r.error();
    EXPECT_EQ(set.rules.front().reserved1, 42) << len;
  }
}

TEST(RuleSetFile, CorruptedFilesFail) {
  const std::string golden = SmallSetBytes();
  auto patched = [&](size_t at, std::string_view with) {
    std::string s = golden;
    s.replace(at, with.size(), with);
    return s;
  };
  const size_t firstPolicyClass = golden.find("CUserPolicy") - 6;
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"unknown class", patched(10, "CRulez"), "class CRulez where CRules was expected"},
      {"policy where rules expected", Bytes().I32(1).Raw({0xFF, 0xFF, 1, 0, 11, 0}).Ascii("CUserPolicy").b,
       "class CUserPolicy where CRules was expected"},
      {"schema 2", patched(6, std::string("\x02", 1)), "schema 2"},
      {"second policy as a CRules reference", patched(golden.find(std::string("\x03\x80", 2)), "\x01\x80"),
       "class CRules where CUserPolicy was expected"},
      {"null object", patched(firstPolicyClass, std::string("\0\0", 2)), "null object"},
      {"negative rule count", patched(0, "\xFF\xFF\xFF\xFF"), "negative count -1"},
      {"rule count too high", patched(0, std::string("\x03\0\0\0", 4)), "end of data"},
      {"huge rule count", patched(0, "\xFF\xFF\xFF\x7F"), "end of data"},
      {"byte after the set", golden + std::string(1, '\0'), "1 bytes after the rule set"},
      {"text longer than the file", patched(golden.find(std::string("\xFF\xFE\xFF\x0B", 4)) + 3, "\xF0"),
       "past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRulesSet set;
    set.AddRules();
    const platform::Result r = ParseRuleSet(Span(c.bytes), set);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(set.rules.size(), 1u);
  }
}

// One rule, one policy, one record whose folder list holds `folders` narrow
// empty texts (one byte each: the cheapest element a file can hold).
std::string ManyFolders(int32_t folders) {
  Bytes b;
  b.I32(1).Raw({0xFF, 0xFF, 1, 0, 6, 0}).Ascii("CRules");
  b.I32(1).Raw({0xFF, 0xFF, 1, 0, 11, 0}).Ascii("CUserPolicy");
  b.I32(1).Str(u"").Str(u"").I32(1).I32(folders);
  b.b.append(static_cast<size_t>(folders), '\0');
  b.Items(u"", 0, {});                         // drives
  b.Str(u"").I32(0).I32(0).I32(0);            // events
  b.Str(u"").I32(0).I32(0);                   // file names
  b.Items(u"", 0, {});                         // file types
  b.I32(0).I32(0).I32(0);                      // time integers
  for (int i = 0; i < 6; ++i) b.Str(u"");      // time texts
  b.Items(u"", 0, {});                         // processes
  b.Str(u"DOM\\u").I32(0).Str(u"p").Str(u"1");  // policy fields
  b.I32(0).I32(0);                             // reserved
  return b.b;
}

// A set within the element limit loads; one past it is refused however
// cheap its elements are, before they are all built.
TEST(RuleSetFile, ElementLimitRefusesWhatNoStoreWouldWrite) {
  const std::string within = ManyFolders(kMaxRuleSetElements / 2);
  CRulesSet set;
  ASSERT_TRUE(ParseRuleSet(Span(within), set)) << ParseRuleSet(Span(within), set).error();
  EXPECT_EQ(set.rules.at(0).policies.at(0).policyRules.at(0).directories.items.size(),
            static_cast<size_t>(kMaxRuleSetElements / 2));

  const std::string past = ManyFolders(kMaxRuleSetElements);
  CRulesSet kept;
  kept.AddRules();
  const platform::Result r = ParseRuleSet(Span(past), kept);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("element limit"), std::string::npos) << r.error();
  EXPECT_EQ(kept.rules.size(), 1u);

  // A count that the bytes left cannot hold is refused at once.
  std::string lying = ManyFolders(0);
  const size_t countAt = lying.find(std::string("\x01\0\0\0\0\0\0\0", 8), 30) + 4;
  lying.replace(countAt, 4, std::string("\xFF\xFF\xFF\x00", 4));
  const platform::Result r2 = ParseRuleSet(Span(lying), kept);
  ASSERT_FALSE(r2);
  EXPECT_NE(r2.error().find("count 16777215 past the end of data"), std::string::npos) << r2.error();
}

// A file past the size limit is refused unread, as damaged (not retried
// until it changes); the set in force stays.
TEST(RuleSetFile, OversizedFileIsRefusedUnread) {
  TempFolder dir;
  const std::string path = dir / kAgentRuleSetFileName;
  WriteAll(path, std::string(4, '\0'));
  std::filesystem::resize_file(path, kMaxRuleSetFileBytes + 1);
  CRulesSet set = SmallSet();
  const RuleSetLoadResult r = LoadRuleSetFile(path, set);
  EXPECT_EQ(r.status, RuleSetLoadStatus::kRefused);
  EXPECT_NE(r.error.find("file larger than 128 MiB"), std::string::npos) << r.error;
  EXPECT_EQ(set, SmallSet());

  // A damaged file of a sound size is refused the same way.
  std::filesystem::resize_file(path, 5);
  EXPECT_EQ(LoadRuleSetFile(path, set).status, RuleSetLoadStatus::kRefused);
  EXPECT_EQ(set, SmallSet());
}

TEST(RulesSet, BuildersStartEmpty) {
  CRulesSet set;
  CRules* rules = set.AddRules();
  EXPECT_EQ(rules->reserved1, 0);
  EXPECT_EQ(rules->reserved2, 0);
  CUserPolicy* p = rules->AddUserPolicy();
  EXPECT_EQ(p->usersMode, -1);
  EXPECT_TRUE(p->userName.empty() && p->policyName.empty() && p->ruleId.empty());
  ST_POLICY_RULES* r = p->AddPolicyRules();
  EXPECT_EQ(*r, ST_POLICY_RULES{});
  EXPECT_EQ(r->time.type, 0);
  // Earlier elements stay where they are while later ones are added.
  for (int i = 0; i < 100; ++i) set.AddRules()->AddUserPolicy()->AddPolicyRules();
  EXPECT_EQ(&set.rules.front(), rules);
  EXPECT_EQ(&rules->policies.front(), p);
}

}  // namespace
