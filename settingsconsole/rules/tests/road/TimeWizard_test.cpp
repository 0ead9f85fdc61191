// The monitoring-time wizard program's dialog over a real settings file: the
// names it was started with and the stored ones are refused in any case
// (leaving the file as it was), a new name is stored as its own row; the
// program itself starts from the build with the console's argument.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/rules/timewizard/MonitoringTimeWizard.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Returns the whole database as SQL text from the sqlite3 command-line tool. Two dumps that
// compare equal mean that no row was added, changed or removed between them, and a stored row can
// be searched for as its quoted, comma-separated values.
std::string Dump(const std::string& path) {
  std::string out;
  std::FILE* pipe = ::popen(("sqlite3 '" + path + "' .dump").c_str(), "r");
  if (pipe == nullptr) return "<no sqlite3>";
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The caret both leads and separates, and empty pieces are dropped: "^^a^" yields just "a". A text
// without a caret is one name, and an empty text gives no names.
TEST(TimeWizardNamesTest, ArgumentSplitsIntoTheStoredNames) {
  struct Case {
    const char* argument;
    std::vector<std::string> names;
  } const cases[] = {
      {"", {}},
      {"^a^b", {"a", "b"}},
      {"^Night Shift^Weekend", {"Night Shift", "Weekend"}},
      {"^^a^", {"a"}},
      {"single", {"single"}},
  };
  for (const Case& c : cases) EXPECT_EQ(timewizard::ParseExistingListNames(c.argument), c.names) << c.argument;
}

// Gives each test a settings database of its own, which holds the default list and "Night Shift"
// before the test body runs. The tests' name counts and refusals rely on these two rows.
class TimeWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    std::filesystem::create_directories(platform::paths::DbSettingFolder());
    std::string error;
    ASSERT_TRUE(console::EnsureSettingsDatabase(console::SettingsDbPath(), &error)) << error;
    ASSERT_TRUE(store_.OpenDatabase(console::SettingsDbPath())) << store_.GetErrorText();
    activity_.OpenDatabase(console::ActivityDbPath());
    ST_MONITORING_TIME_INFO night;
    // The values are in column order, as Row() returns them: name, description, type, start, end
    // and so on, with "-" in the columns a Daily list does not use.
    night.values = {"Night Shift", "-", "Daily", "22:00:00", "23:30:00", "-", "-", "-", "-", "-", "-"};
    ASSERT_TRUE(night.Save(store_)) << store_.GetErrorText();
  }

  // Types the name and presses OK; the message boxes shown.
  std::vector<ScopedMessageBoxAnswers::Shown> Add(CMonitoringTimeWizard& wizard, const QString& name) {
    // This has to exist before the click, because it collects the boxes raised while it is in
    // scope; the list is returned by value since the object ends with this call.
    ScopedMessageBoxAnswers answers;
    auto* field = wizard.findChild<QLineEdit*>("id1419");
    // The same wizard is used for several attempts, so the name left from the previous one must go
    // before the new one is typed.
    field->clear();
    QTest::keyClicks(field, name);
    QTest::mouseClick(wizard.findChild<QPushButton*>("id1337"), Qt::LeftButton);
    return answers.shown();
  }

  std::array<std::string, kMtColumnCount> Row(const std::string& name) {
    ST_MONITORING_TIME_ROWS rows;
    EXPECT_TRUE(store_.GetMonitoringTimeList(name, rows));
    std::array<std::string, kMtColumnCount> row;
    for (std::size_t k = 0; k < kMtColumnCount; ++k) row[k] = rows.columns[k].empty() ? "<none>" : rows.columns[k][0];
    return row;
  }

  // Declared first, so it is constructed before the two databases and destroyed after them.
  platform::paths::TestSysRoot root_;
  CSettingDBManagement store_;
  console::CActivityDBManagement activity_;
};

TEST_F(TimeWizardTest, StartedWithCaretNamesItRefusesKnownNamesAndStoresANewList) {
  CMonitoringTimeWizard wizard(store_, timewizard::ParseExistingListNames("^a^b"));
  wizard.show();
  auto* name = wizard.findChild<QLineEdit*>("id1419");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_EQ(wizard.findChild<QComboBox*>("id1351")->currentText(), "Always");
  // A new wizard starts as "Always", where the start time cannot be edited.
  EXPECT_FALSE(wizard.findChild<QTimeEdit*>("id1029")->isEnabled());

  // Taken after the wizard is shown, so the later comparison covers just the refused attempts.
  const std::string before = Dump(console::SettingsDbPath());
  // Passed by the console, held by the store (any case), empty, or with the separator.
  struct Refusal {
    QString name;
    const char* text;
  } const refusals[] = {
      {"a", timewizard::kNameExistsText},
      {"B", timewizard::kNameExistsText},
      {"night SHIFT", timewizard::kNameExistsText},
      {"default monitoring time list", timewizard::kNameExistsText},
      {"   ", timewizard::kEmptyNameText},
      {"x^y", timewizard::kNameCaretText},
  };
  for (const Refusal& r : refusals) {
    const auto shown = Add(wizard, r.name);
    // Stops the test when no box came up, as the next line reads the first one.
    ASSERT_EQ(shown.size(), 1u) << r.name.toStdString();
    EXPECT_EQ(shown[0].text.toStdString(), r.text) << r.name.toStdString();
    EXPECT_TRUE(wizard.isVisible()) << r.name.toStdString();
  }
  EXPECT_EQ(Dump(console::SettingsDbPath()), before);
  EXPECT_EQ(Row("Night Shift")[kMtStartTime], "22:00:00");

  // A new name with a Daily schedule: its own row, the others untouched.
  auto* type = wizard.findChild<QComboBox*>("id1351");
  type->setCurrentIndex(type->findText("Daily"));
  // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test sends it
  // itself to have the wizard react to the new type.
  emit type->activated(type->currentIndex());
  wizard.findChild<QTimeEdit*>("id1029")->setTime(QTime(12, 0));
  wizard.findChild<QTimeEdit*>("id1030")->setTime(QTime(13, 30));
  QTest::keyClicks(wizard.findChild<QLineEdit*>("id1334"), "Lunch break");
  // The surrounding blanks must be trimmed: the row is looked up below as "Lunch".
  const auto shown = Add(wizard, "  Lunch  ");
  EXPECT_TRUE(shown.empty()) << shown[0].text.toStdString();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(Row("Lunch"), (std::array<std::string, kMtColumnCount>{"Lunch", "Lunch break", "Daily", "12:00:00",
                                                                   "13:30:00", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(Row("Night Shift")[kMtStartTime], "22:00:00");
  StringArray names;
  ASSERT_TRUE(store_.GetMonitoringTimeListNames(names));
  // The default list, "Night Shift" and "Lunch"; none of the refused names left a row.
  EXPECT_EQ(names.size(), 3u);

  EXPECT_NE(Dump(console::ActivityDbPath()).find("'Time list added','Lunch'"), std::string::npos)
      << Dump(console::ActivityDbPath());
}

// A refusal of the schedule itself keeps the dialog and stores nothing.
TEST_F(TimeWizardTest, EqualTimesAreRefusedAndNothingIsStored) {
  // No names are passed and "Mornings" is not stored, so the refusals below come from the schedule
  // alone.
  CMonitoringTimeWizard wizard(store_, {});
  wizard.show();
  auto* type = wizard.findChild<QComboBox*>("id1351");
  type->setCurrentIndex(type->findText("Weekly"));
  emit type->activated(type->currentIndex());
  wizard.findChild<QTimeEdit*>("id1029")->setTime(QTime(8, 0));
  wizard.findChild<QTimeEdit*>("id1030")->setTime(QTime(8, 0));
  const std::string before = Dump(console::SettingsDbPath());
  auto shown = Add(wizard, "Mornings");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Given time values are equal.");
  // The box is the Add window's own, not the Modify dialog's.
  EXPECT_EQ(shown[0].caption, CMonitoringTimeWizard::kTitle);
  // Each attempt mends the previous complaint to reach the next one: 8:00 to 8:00 is equal, 10:00
  // to 9:00 is reversed, and 8:00 to 9:00 is valid but has no week day chosen.
  wizard.findChild<QTimeEdit*>("id1029")->setTime(QTime(10, 0));
  wizard.findChild<QTimeEdit*>("id1030")->setTime(QTime(9, 0));
  shown = Add(wizard, "Mornings");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Start time should be less than end time.");
  EXPECT_EQ(shown[0].caption, CMonitoringTimeWizard::kTitle);
  wizard.findChild<QTimeEdit*>("id1029")->setTime(QTime(8, 0));
  wizard.findChild<QTimeEdit*>("id1030")->setTime(QTime(9, 0));
  shown = Add(wizard, "Mornings");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Please select week day(s) or click cancel to exit.");
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(Dump(console::SettingsDbPath()), before);

  // With a day chosen, the same name is accepted, so the three refused attempts did not use it up.
  QTest::mouseClick(wizard.findChild<QAbstractButton*>("id1047"), Qt::LeftButton);
  shown = Add(wizard, "Mornings");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Row("Mornings")[kMtWeeklyWeekDetails], "Monday");
}

// A list the console made after the wizard opened is refused at OK, not replaced.
TEST_F(TimeWizardTest, AListStoredMeanwhileIsNotReplaced) {
  timewizard::CMonitoringTimeWizardSession session(store_, {});
  // An empty text means the name is free at this moment; the row saved next makes that answer out
  // of date.
  ASSERT_EQ(session.CheckName("Weekend"), "");
  ST_MONITORING_TIME_INFO console;
  // Saved straight through the store, behind the session's back, and in capitals, so Store() must
  // look at the current rows again and ignore case.
  console.values = {"WEEKEND", "-", "Always", "-", "-", "-", "-", "-", "-", "-", "-"};
  ASSERT_TRUE(console.Save(store_));
  ST_MONITORING_TIME_INFO mine;
  mine.values = {"Weekend", "-", "Daily", "10:00:00", "11:00:00", "-", "-", "-", "-", "-", "-"};
  std::string error;
  EXPECT_FALSE(session.Store(mine, error));
  EXPECT_EQ(error, timewizard::kNameExistsText);
  StringArray names;
  ASSERT_TRUE(store_.GetMonitoringTimeListNames(names));
  EXPECT_EQ(names, (StringArray{"Default Monitoring Time List", "Night Shift", "WEEKEND"}));
  // Still "Always" and not "Daily", so the existing row was not overwritten by the refused one.
  EXPECT_EQ(Row("WEEKEND")[kMtType], "Always");
}

}  // namespace

namespace {

// The program from the build, started as the console starts it: it opens the
// settings file (making it when missing) and shows its window until ended.
TEST(TimeWizardProgramTest, StartedWithCaretNamesItOpensTheStoreAndWaitsForThePerson) {
  const char* bin = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string program = std::string(bin) + "/MonitoringTimeWizard";
  ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program;
  platform::paths::TestSysRoot root;
  // Just the folder is made here; the database read at the end has to come from the program.
  std::filesystem::create_directories(platform::paths::DbSettingFolder());
  const pid_t pid = ::fork();
  // The child needs no display with the offscreen platform. If the exec fails, _exit() ends it at
  // once with 127, without running the test process's exit handlers a second time.
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("^a^b"), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  bool running = true;
  int status = 0;
  // Up to 30 checks, 50 ms apart; the loop ends early if the program exits.
  for (int waited = 0; waited < 1500 && running; waited += 50) {
    ::usleep(50 * 1000);
    // With WNOHANG, 0 means the child is still running; its pid means it has ended and status is
    // filled in.
    running = ::waitpid(pid, &status, WNOHANG) == 0;
  }
  EXPECT_TRUE(running) << "ended with status " << status;
  // A child that ended was already reaped in the loop, so its pid must not be signalled or waited
  // for again.
  if (running) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  CSettingDBManagement store;
  ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
  StringArray names;
  ASSERT_TRUE(store.GetMonitoringTimeListNames(names)) << store.GetErrorText();
  // The names "a" and "b" from the argument serve for checking and are not written as lists.
  EXPECT_EQ(names, StringArray{"Default Monitoring Time List"});
}

}  // namespace
