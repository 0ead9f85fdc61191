/*
 * Checks the input rules and the page order of the wizard without widgets or a database. Most
 * tests walk a table of inputs and expected answers, and many rows sit right at a limit, so a
 * shifted comparison shows up. Functions that correct their argument in place get a copy, which
 * keeps the table intact for the failure message.
 */
#include "dbwizard/WizardInputChecks.h"

#include <gtest/gtest.h>

#include <string>

#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/WizardPageFlow.h"

namespace {

// The flag must be true only when a forbidden character went: " Audit" loses its blank silently,
// while " [x]" loses blank and brackets and asks for the message. Blanks inside a name and
// non-ASCII letters stay.
TEST(WizardInputChecksTest, DatabaseNameBoxDropsLeadingBlanksAndForbiddenCharacters) {
  struct Case {
    std::string typed;
    std::string shown;
    bool message;
  };
  const Case cases[] = {
      {" ", "", false},
      {" Audit", "Audit", false},
      {"   Audit", "Audit", false},
      {"Audit Db", "Audit Db", false},
      {"Au:dit", "Audit", true},
      {"a\\b/c:d*e?f<g>h\"i|j;k,l[m]n", "abcdefghijklmn", true},
      {" [x]", "x", true},
      {"Ünïcode_db", "Ünïcode_db", false},
  };
  for (const Case& c : cases) {
    bool removed = false;
    EXPECT_EQ(WizardInputChecks::CleanDatabaseName(c.typed, &removed), c.shown) << c.typed;
    EXPECT_EQ(removed, c.message) << c.typed;
  }
}

// Several rows lack more than one input, and the expected message shows which test comes first:
// server, then database, then length, then login.
TEST(WizardInputChecksTest, ConnectionPagesRefuseMissingInputInOrder) {
  struct Case {
    const char* task;
    std::string server;
    std::string database;
    int auth;
    std::string login;
    std::string message;
  };
  // 63 bytes is the longest name accepted, so this pair tests both sides of the limit.
  const std::string long63(63, 'd');
  const std::string long64(64, 'd');
  // Two bytes each: 32 of them are 64 bytes though only 32 characters.
  std::string wide32;
  for (int i = 0; i < 32; ++i) wide32 += "é";
  const Case cases[] = {
      {kTaskCreate, "", "", 0, "", kMsgSelectServer},
      {kTaskCreate, "srv", "", 0, "", kMsgEnterDatabaseName},
      {kTaskCreate, "srv", "   ", 0, "", kMsgEnterDatabaseName},
      {kTaskModify, "srv", kSelectDatabaseItem, 0, "", kMsgSelectDatabase},
      {kTaskShrink, "srv", " <Select Database> ", 0, "", kMsgSelectDatabase},
      {kTaskCreate, "srv", "db", 1, "", kMsgEnterLoginName},
      {kTaskCreate, "srv", "db", 1, "sa", ""},
      {kTaskTruncate, "srv", "db", 0, "", ""},
      {kTaskCreate, "srv", long63, 0, "", ""},
      {kTaskCreate, "srv", long64, 0, "", kMsgDatabaseNameTooLong},
      {kTaskModify, "srv", wide32, 0, "", kMsgDatabaseNameTooLong},
  };
  for (const Case& c : cases) {
    // The check trims its argument, and c is const, so it works on a copy.
    std::string database = c.database;
    EXPECT_EQ(WizardInputChecks::CheckConnectionPage(c.task, c.server, database, c.auth, c.login), c.message)
        << c.task << " '" << c.server << "' '" << c.database << "'";
  }
  std::string padded = "  Audit  ";
  EXPECT_EQ(WizardInputChecks::CheckConnectionPage(kTaskCreate, "srv", padded, 0, ""), "");
  EXPECT_EQ(padded, "Audit");

  // An empty text stays empty when trimmed, so the same variable serves both calls. The first
  // fails on the server, the second on the database with the wording for a list, not for a typed
  // name.
  std::string none;
  EXPECT_EQ(WizardInputChecks::CheckDeletePage("", none, 0, ""), kMsgSelectServerDelete);
  EXPECT_EQ(WizardInputChecks::CheckDeletePage("srv", none, 0, ""), kMsgSelectDatabase);
  std::string db = "db";
  EXPECT_EQ(WizardInputChecks::CheckDeletePage("srv", db, 1, ""), kMsgEnterLoginName);
  std::string tooLong = long64;
  EXPECT_EQ(WizardInputChecks::CheckDeletePage("srv", tooLong, 0, ""), kMsgDatabaseNameTooLong);
}

TEST(WizardInputChecksTest, SizeBoxesAreClampedAndCleaned) {
  EXPECT_EQ(WizardInputChecks::ClampSize("50"), "50");
  // The limit itself passes unchanged; one more is cut back to it.
  EXPECT_EQ(WizardInputChecks::ClampSize("2097152"), "2097152");
  EXPECT_EQ(WizardInputChecks::ClampSize("2097153"), "2097152");
  // Too large for a long long: DecimalValue saturates, and the clamp then brings it down to the
  // limit.
  EXPECT_EQ(WizardInputChecks::ClampSize("99999999999999999999999"), "2097152");
  EXPECT_EQ(WizardInputChecks::ClampSize(""), "");
  EXPECT_EQ(WizardInputChecks::NormalizeNewSize("0042"), "42");
  // Only a value above 0 loses its zeros, so this text is left as it is.
  EXPECT_EQ(WizardInputChecks::NormalizeNewSize("000"), "000");
  // Both steps act here: the zero goes, leaving 9999999, which is then clamped.
  EXPECT_EQ(WizardInputChecks::NormalizeNewSize("09999999"), "2097152");
}

// The smallest sizes accepted are 2 for the data and 1 for the log. The first row shows that paths
// given without the custom option are emptied, not checked.
TEST(WizardInputChecksTest, CreatePageNeedsSizesAndAbsoluteFolders) {
  struct Case {
    std::string data, log;
    bool custom;
    std::string dataPath, logPath;
    std::string message, dataOut, logOut;
  };
  const Case cases[] = {
      {"50", "50", false, "/x", "/y", "", "", ""},
      {"1", "50", false, "", "", kMsgInputSizes, "", ""},
      {"2", "0", false, "", "", kMsgInputSizes, "", ""},
      {"", "5", false, "", "", kMsgInputSizes, "", ""},
      {"2", "1", true, " /srv/data/ ", "/srv/log", "", "/srv/data", "/srv/log"},
      {"2", "1", true, "/", "/srv/log", kMsgInputPaths, "", ""},
      {"2", "1", true, "///", "/srv/log", kMsgInputPaths, "", ""},
      {"2", "1", true, "relative/dir", "/srv/log", kMsgInputPaths, "", ""},
      {"2", "1", true, "/srv/data", "", kMsgInputPaths, "", ""},
      {"2", "1", true, "/d", "/l", "", "/d", "/l"},
  };
  for (const Case& c : cases) {
    std::string dataPath = c.dataPath, logPath = c.logPath;
    EXPECT_EQ(WizardInputChecks::CheckCreatePage(c.data, c.log, c.custom, dataPath, logPath), c.message)
        << c.data << "/" << c.log << " '" << c.dataPath << "' '" << c.logPath << "'";
    // After a refusal the paths may already be trimmed, so their content is compared only when the
    // check passed.
    if (c.message.empty()) {
      EXPECT_EQ(dataPath, c.dataOut);
      EXPECT_EQ(logPath, c.logOut);
    }
  }
}

// The modify page accepts 0 but not an empty text, whereas the shrink page needs at least 1, and
// only when the default method is off.
TEST(WizardInputChecksTest, ModifyAndShrinkPages) {
  std::string size = "";
  EXPECT_EQ(WizardInputChecks::CheckModifyPage(true, size), kMsgInputSizes);
  size = "000";
  EXPECT_EQ(WizardInputChecks::CheckModifyPage(true, size), "");
  EXPECT_EQ(size, "0");
  // Without an increase the size is not wanted, so even a valid one is emptied.
  size = "120";
  EXPECT_EQ(WizardInputChecks::CheckModifyPage(false, size), "");
  EXPECT_EQ(size, "");

  EXPECT_EQ(WizardInputChecks::CheckShrinkPage(true, ""), "");
  EXPECT_EQ(WizardInputChecks::CheckShrinkPage(false, ""), kMsgInputPercentage);
  EXPECT_EQ(WizardInputChecks::CheckShrinkPage(false, "0"), kMsgInputPercentage);
  EXPECT_EQ(WizardInputChecks::CheckShrinkPage(false, "1"), "");
}

TEST(WizardInputChecksTest, EmptyTimeoutsCountThirtySecondsNotForever) {
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds(""), 30);
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds("  "), 30);
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds("abc"), 30);
  // A typed zero is kept and must not be mistaken for a missing number, which gives 30.
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds("0"), 0);
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds("60"), 60);
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds(" 15 "), 15);
  // Fits a long long but not an int, so the result is held at the largest 32-bit int.
  EXPECT_EQ(WizardInputChecks::TimeoutSeconds("99999999999999"), 2147483647);
}

// The limit seen here is 259 UTF-16 units: a text of exactly that length survives, and a longer
// one is cut to it.
TEST(WizardInputChecksTest, SettingTextsAreCutAtWholeCharacters) {
  EXPECT_EQ(CutSettingText(std::string(259, 'a')), std::string(259, 'a'));
  EXPECT_EQ(CutSettingText(std::string(300, 'a')), std::string(259, 'a'));
  // U+1F600 takes two UTF-16 units: the pair at units 258/259 is left out whole.
  std::string text = std::string(258, 'a') + "\xF0\x9F\x98\x80" + "tail";
  // The pair would end at 260 units, one too many, so the result stops at 258. The "tail" behind
  // it must not slip into the unit left free.
  EXPECT_EQ(CutSettingText(text), std::string(258, 'a'));
}

// Each row lists the full path of one task, and every neighbouring pair in it is tested in both
// directions, so Back has to undo Next exactly.
TEST(WizardPageFlowTest, EachTaskShowsItsPagesAndBackRetracesThem) {
  struct Flow {
    const char* task;
    std::vector<int> pages;
  };
  const Flow flows[] = {
      {kTaskCreate, {kPageTask, kPageConnection, kPageCreateSizes, kPageSummary}},
      {kTaskModify, {kPageTask, kPageConnection, kPageModifySize, kPageSummary}},
      {kTaskDelete, {kPageTask, kPageDeleteConnection, kPageSummary}},
      {kTaskShrink, {kPageTask, kPageConnection, kPageShrink, kPageSummary}},
      {kTaskTruncate, {kPageTask, kPageConnection, kPageSummary}},
  };
  for (const Flow& f : flows) {
    // Written as i + 1 < size() because the body reads the page after i.
    for (size_t i = 0; i + 1 < f.pages.size(); ++i) {
      EXPECT_EQ(NextWizardPage(f.task, f.pages[i]), f.pages[i + 1]) << f.task << " from " << f.pages[i];
      EXPECT_EQ(BackWizardPage(f.task, f.pages[i + 1]), f.pages[i]) << f.task << " back from " << f.pages[i + 1];
    }
    // Both ends of the path answer -1: there is no page after the summary and none before the task
    // page.
    EXPECT_EQ(NextWizardPage(f.task, kPageSummary), -1);
    EXPECT_EQ(BackWizardPage(f.task, kPageTask), -1);
  }
}

}  // namespace
