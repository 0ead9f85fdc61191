// The fixed FPolicy parameters, the FPolicy log and the error texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "agent/FilerSettings.h"
#include "agent/FpolicyLog.h"
#include "agent/FpolicyParameters.h"
#include "agent/SystemErrorText.h"
#include "agent/tests/AgentTestFiles.h"

namespace {

using namespace agent_testing;

// Gives settings that pass the preparation as they stand. Each test changes its own copy, so a
// refusal can be traced to the one field it altered.
FilerSettings Complete() {
  FilerSettings s;
  s.filerName = "FAS01";
  s.operations = "Create,rename,delete,setattr,write,read,open";
  s.pipeName = "pol";
  s.policyName = "pol";
  s.version = "8.1";
  s.resultFlag = 1;
  return s;
}

TEST(FpolicyParametersTest, OperationWordsBuildTheMask) {
  // Every expected mask holds 0x3000000 besides the bits of its words: create adds 0x82 and gives
  // 0x3000082, open adds 0x1 and read 0x2000. Letter case does not matter, empty pieces between
  // commas are skipped, and words that overlap are merged, as in the all65,all64 row.
  struct Case {
    const char* operations;
    uint32_t mask;
  } cases[] = {
      {"Create,rename,delete,setattr,write,read,open", 0x30062F7},
      {"open,,read", 0x1 | 0x2000 | 0x3000000},
      {"OPEN", 0x3000001},
      {",create,", 0x3000082},
      {"all73", 0x3007FFF},
      {"all65,all64", 0x300007F},
      {"badmask", 0x3200000},
  };
  for (const Case& c : cases) {
    FilerSettings s = Complete();
    s.operations = c.operations;
    // New for each row, so bits from an earlier row cannot hide a missing one.
    FpolicyParameters p;
    ASSERT_EQ(PrepareFpolicyParameters(s, &p), 0) << c.operations;
    EXPECT_EQ(p.operationMask, c.mask) << c.operations;
  }
}

TEST(FpolicyParametersTest, VersionsCompareAsNumbers) {
  // The 10.0 row fails if versions are compared as text, where "1" sorts before "7". In 7.2.9 the
  // second number decides, 2 against 3, and the 9 no longer counts.
  struct Case {
    const char* version;
    bool version2;
  } cases[] = {
      {"8.1", true},   {"7.3", true},  {"7.2", false}, {"10.0", true},  {"8.1.2P3", true},
      {"7.2.9", false}, {"7", false},  {"7.3.0", true}, {"NetApp", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersionTexts(c.version, "7.3") >= 0, c.version2) << c.version;
  }
  // Letters after the last number, here P3, do not take part in the comparison.
  EXPECT_EQ(CompareVersionTexts("8.1.2P3", "8.1.2"), 0);
  EXPECT_EQ(CompareVersionTexts("abc", "1"), 0);  // no number: version 1
  // The text counts as 1, which ranks below 1.0.1 because of the third number.
  EXPECT_LT(CompareVersionTexts("abc", "1.0.1"), 0);

  FilerSettings s = Complete();
  s.version = "10.0";
  FpolicyParameters p;
  ASSERT_EQ(PrepareFpolicyParameters(s, &p), 0);
  EXPECT_TRUE(p.version2);
  EXPECT_EQ(p.callbackPipeName, "ntapfprq_pol");
  // The same p is used again on purpose: preparing for an older release must clear the callback
  // pipe name left by the first call.
  s.version = "7.2";
  ASSERT_EQ(PrepareFpolicyParameters(s, &p), 0);
  EXPECT_FALSE(p.version2);
  EXPECT_EQ(p.callbackPipeName, "");
}

TEST(FpolicyParametersTest, NamesAreCutAsTheFilerHoldsThem) {
  FilerSettings s = Complete();
  s.filerName = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  s.policyName = std::string(250, 'p');
  FpolicyParameters p;
  ASSERT_EQ(PrepareFpolicyParameters(s, &p), 0);
  // Fifteen letters remain of the twenty, O being the fifteenth; the two leading backslashes are
  // not counted.
  EXPECT_EQ(p.filerUncName, "\\\\ABCDEFGHIJKLMNO");
  EXPECT_EQ(p.policyName, std::string(199, 'p'));
  // The prefix has 9 characters and 42 of the policy name follow, so the whole pipe name stops at
  // 51. It is built from the policy name, as pipeName is still "pol" here.
  EXPECT_EQ(p.callbackPipeName, "ntapfprq_" + std::string(42, 'p'));
  // Cuts count UTF-16 units and never split a pair.
  EXPECT_EQ(CutToUtf16Units("ab\xF0\x9F\x98\x80" "c", 3), "ab");
  // Each of these letters takes two bytes but one unit, so a limit of 1 keeps one whole letter. In
  // the check before, "ab" uses two units and the pair needs two more, 4 against a limit of 3, so
  // the pair is dropped entirely.
  EXPECT_EQ(CutToUtf16Units("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9");
}

TEST(FpolicyParametersTest, MissingSettingsAndUnknownWordsAreRefusedAndLogged) {
  AgentFolderFixture f;
  SetFpolicyLogFolder(f.folder());
  // Blanks one required field at a time, so each of the five has to cause the refusal on its own.
  for (std::string FilerSettings::*field : {&FilerSettings::filerName, &FilerSettings::operations,
                                            &FilerSettings::pipeName, &FilerSettings::policyName,
                                            &FilerSettings::version}) {
    FilerSettings s = Complete();
    s.*field = "";
    FpolicyParameters p;
    EXPECT_EQ(PrepareFpolicyParameters(s, &p), -1);
  }
  FilerSettings s = Complete();
  s.operations = "open,copy";
  FpolicyParameters p;
  // One unknown word refuses the whole list even though open is valid, and its code differs from
  // the -1 for an empty setting.
  EXPECT_EQ(PrepareFpolicyParameters(s, &p), -4);
  const std::string log = ReadBytes(f.File(kFpolicyLogFileName));
  EXPECT_NE(log.find(": Any Required Parameters in NULL Please Check your Input \n"), std::string::npos);
  EXPECT_NE(log.find(": Unknown operation mask: copy\n"), std::string::npos);
  EXPECT_NE(f.Log().find("Unknown operation mask: copy"), std::string::npos);  // the agent log too
}

TEST(FpolicyLogTest, EntriesCarryTheTimeAndGoOnWhenTheFileCannotBeOpened) {
  AgentFolderFixture f;
  SetFpolicyLogFolder(f.folder());
  LogFpolicy("Listening for fpolicy requests from filer %s.\n", "FAS01");
  const std::string log = ReadBytes(f.File(kFpolicyLogFileName));
  // "Wed Jan 02 02:03:55 2013: text"
  ASSERT_GT(log.size(), 26u);
  // The time takes 24 characters, so the entry's text starts at offset 24. The size is asserted
  // first because substr throws when the offset lies beyond the end.
  EXPECT_EQ(log.substr(24), ": Listening for fpolicy requests from filer FAS01.\n");
  {
    const char* tz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned. After that, tz only
    // tells whether the variable was set at all.
    const std::string saved = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The value lies 1 day, 2 hours, 3 minutes and 55 seconds after the start of 2013 in UTC. The
    // time is written in the local zone, hence the switch of TZ; a failed EXPECT still goes on to
    // restore it.
    EXPECT_EQ(FpolicyLogTime(1357092235), "Wed Jan 02 02:03:55 2013");
    if (tz) {
      ::setenv("TZ", saved.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // A folder that is not there: the entry still reaches the agent log and
  // the process goes on.
  SetFpolicyLogFolder(f.File("missing/folder"));
  LogFpolicy("Retrying registration with filer...\n");
  EXPECT_NE(f.Log().find("Retrying registration with filer..."), std::string::npos);
  SetFpolicyLogFolder(f.folder());
}

TEST(SystemErrorTextTest, CodesGetTheSystemsWords) {
  EXPECT_EQ(FormatSystemErrorText(1722), "Error: 1722 The RPC server is unavailable.");
  EXPECT_EQ(FormatSystemErrorText(1326), "Error: 1326 The user name or password is incorrect.");
  // The code is printed as a signed 32-bit number: 0xC00000BD is 3221225661, and less 4294967296
  // that is -1073741635.
  EXPECT_EQ(FormatSystemErrorText(0xC00000BD), "Error: -1073741635 A duplicate name exists on the network.");
  EXPECT_EQ(FormatSystemErrorText(99999), "Error: 99999 ");  // no message for the code
  // The text as a whole, prefix included, has to stay within 255 bytes.
  EXPECT_LE(FormatSystemErrorText(1219).size(), 255u);
  for (uint32_t code : {1702u, 1726u, 5u, 8u, 0xC000000Du, 109u, 14u, 1450u, 2250u}) {
    // For a four-digit code, "Error: 1702 " alone has 12 characters, so a length above 13 requires
    // message text after it.
    EXPECT_GT(FormatSystemErrorText(code).size(), std::string("Error: ").size() + 6) << code;
  }
}

}  // namespace
