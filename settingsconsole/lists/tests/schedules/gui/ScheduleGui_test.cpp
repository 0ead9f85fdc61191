// The schedule dialogs and view 4 on the real main window over real settings
// files: what 610 stores and 318 stores back through the shell under German
// and US locales, that the agent reads those texts, refusals, a failed save
// that keeps 610 open, and view 4's commands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <filesystem>
#include <fstream>

#include "agent/MonitoringTime.h"
#include "agent/RulesSet.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/gui/ListEntryRegistration.h"
#include "settingsconsole/lists/gui/MonitoringTimeListView.h"
#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"
#include "gui/testing/UserMessageRecorder.h"

namespace {

template <class W>
W* Child(QWidget* dialog, int id) {
  W* w = dialog->findChild<W*>(QString("id%1").arg(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

void Click(QWidget* dialog, int id) { QTest::mouseClick(Child<QAbstractButton>(dialog, id), Qt::LeftButton); }

void PickType(QWidget* dialog, const QString& type) {
  auto* combo = Child<QComboBox>(dialog, 1351);
  combo->setCurrentIndex(combo->findText(type));
  emit combo->activated(combo->currentIndex());
}

// One schedule as the administrator enters it, and the texts it must give.
struct Schedule {
  const char* type;
  std::vector<int> boxes;  // check boxes to click
  bool weekdayRule = false;
  StringArray texts;       // columns 3..11
};

const Schedule kSchedules[] = {
    {"Weekly", {1047, 1053}, false,
     {"Weekly", "09:00:00", "17:00:00", "Monday,Sunday", "-", "-", "-", "-", "-"}},
    {"Monthly", {1040}, true,
     {"Monthly", "09:00:00", "17:00:00", "-", "Oct", "Set Weekday", "-", "Last-Friday", "-"}},
    {"One Time Only", {}, false,
     {"One Time Only", "09:00:00", "17:00:00", "-", "-", "-", "-", "-", "2031-03-07"}},
};

void Enter(QWidget* dialog, const Schedule& s) {
  PickType(dialog, s.type);
  Child<QTimeEdit>(dialog, 1029)->setTime(QTime(9, 0));
  Child<QTimeEdit>(dialog, 1030)->setTime(QTime(17, 0));
  for (int id : s.boxes) Click(dialog, id);
  if (s.weekdayRule) {
    Click(dialog, 1044);
    Child<QComboBox>(dialog, 1045)->setCurrentText("Last");
    Child<QComboBox>(dialog, 1046)->setCurrentText("Friday");
  }
  if (std::string(s.type) == "One Time Only") Child<QDateEdit>(dialog, 1056)->setDate(QDate(2031, 3, 7));
}

// What the boxes show, as the texts they stand for.
QStringList Shown(QWidget* dialog) {
  QStringList out{Child<QComboBox>(dialog, 1351)->currentText(), Child<QTimeEdit>(dialog, 1029)->time().toString(),
                  Child<QTimeEdit>(dialog, 1030)->time().toString()};
  for (int id = 1031; id <= 1053; ++id) {
    if (id == 1043 || id == 1044) continue;
    if (auto* box = dialog->findChild<QCheckBox*>(QString("id%1").arg(id)); box && box->isChecked())
      out << box->text();
  }
  out << (Child<QRadioButton>(dialog, 1044)->isChecked() ? Child<QComboBox>(dialog, 1045)->currentText() + "-" +
                                                                Child<QComboBox>(dialog, 1046)->currentText()
                                                          : QString("set day"));
  out << Child<QDateEdit>(dialog, 1056)->date().toString(Qt::ISODate);
  return out;
}

class ScheduleGuiTest : public ShellGuiTest {
 protected:
  static void SetUpTestSuite() { FrameExtensions().push_back(&RegisterMonitoringTimePages); }
  static void TearDownTestSuite() { FrameExtensions().clear(); }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    ShellGuiTest::TearDown();
  }

  StringArray StoredTexts(const std::string& name) {
    ST_MONITORING_TIME_ROWS rows;
    EXPECT_TRUE(Store().GetMonitoringTimeList(name, rows));
    StringArray texts;
    for (std::size_t k = kMtType; k < kMtColumnCount; ++k) texts.push_back(rows.columns[k].empty() ? "" : rows.columns[k][0]);
    return texts;
  }
  CTovikMonitoringTimeListView* View() {
    return dynamic_cast<CTovikMonitoringTimeListView*>(frame_->HandlerView()->View(4));
  }
  void SelectRow(const QString& name) {
    CTovikNonExpPlainGrid* grid = View()->Grid();
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      if (grid->GetRow(i)->text(0) == name) grid->SetCurSel(grid->GetRow(i));
    }
  }
};

TEST_F(ScheduleGuiTest, SameTextsUnderEveryLocaleThroughBothDialogs) {
  int n = 0;
  for (const char* locale : {"de_DE", "en_US"}) {
    QLocale::setDefault(QLocale(locale));
    for (const Schedule& s : kSchedules) {
      const std::string base = "Payroll" + std::to_string(n++);
      const std::string name = QString::fromStdString(base + "MonitoringTimeList").toLower().toStdString();

      // 610 stores it.
      CMonitoringTimeDlg schedule(frame_.get());
      schedule.SetBaseName(base);
      schedule.show();
      Enter(&schedule, s);
      if (n == 1) guitest::SaveScreenshot(&schedule, kShots, "dialog610-weekly");
      ScopedMessageBoxAnswers boxes;
      Click(&schedule, 1);
      EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text.toStdString();
      EXPECT_EQ(schedule.result(), QDialog::Accepted);
      StringArray texts = StoredTexts(name);
      EXPECT_EQ(texts, s.texts) << locale << " " << s.type;
      ASSERT_TRUE(ParseTimeOfDay(texts[1]).has_value());
      ASSERT_TRUE(ParseTimeOfDay(texts[2]).has_value());
      if (texts.back() != "-") {
        EXPECT_TRUE(ParseMonitoringDate(texts.back()).has_value());
      }
      // What the agent's rule set gets of the list.
      ST_RULE_TIME part;
      ASSERT_TRUE(Store().FillMonitoringTimePart(name, part)) << Store().GetErrorText();
      EXPECT_EQ(ParseTimeOfDay(part.startTime), 9 * 3600);
      EXPECT_EQ(ParseTimeOfDay(part.endTime), 17 * 3600);
      if (part.type == ST_RULE_TIME::kMonthly) {
        EXPECT_EQ(part.weekOfMonth, "Last-Friday");
      }
      if (part.type == ST_RULE_TIME::kOneTime) {
        EXPECT_EQ(ParseMonitoringDate(part.oneTimeDate), (CivilDate{2031, 3, 7}));
      }

      // 610 loads it back into the same boxes.
      const QStringList entered = Shown(&schedule);
      CMonitoringTimeDlg reload(frame_.get());
      reload.SetBaseName(base);
      reload.SetLoad(true, name);
      reload.show();
      EXPECT_EQ(Shown(&reload), entered) << locale;

      // View 4's Modify opens 318 on the selected row; OK stores through the shell.
      frame_->OnSelectView(4);
      SelectRow(QString::fromStdString(name));
      QStringList shown318;
      guitest::OnNextModal([&](QWidget* dialog) {
        shown318 = Shown(dialog);
        if (n == 2) guitest::SaveScreenshot(dialog, kShots, "dialog318-monthly");
        Child<QLineEdit>(dialog, 1334)->setText("edited");
        Click(dialog, 1337);
      });
      QTest::mouseClick(View()->ModifyButton(), Qt::LeftButton);
      EXPECT_EQ(shown318, entered) << locale;
      EXPECT_EQ(StoredTexts(name), s.texts) << locale << " " << s.type;
      ST_MONITORING_TIME_ROWS rows;
      ASSERT_TRUE(Store().GetMonitoringTimeList(name, rows));
      EXPECT_EQ(rows.columns[kMtDescription].front(), "edited");
    }
  }
}

TEST_F(ScheduleGuiTest, RefusalsKeepTheDialogsOpen) {
  CMonitoringTimeDlg schedule(frame_.get());
  schedule.SetBaseName("x");
  schedule.show();
  // Only the type list shows until a type is picked.
  EXPECT_FALSE(Child<QTimeEdit>(&schedule, 1029)->isVisible());
  EXPECT_FALSE(Child<QGroupBox>(&schedule, 1336)->isVisible());
  QTest::keyClick(&schedule, Qt::Key_Escape);
  EXPECT_TRUE(schedule.isVisible());

  struct Case {
    const char* type;
    QTime start, end;
    const char* refusal;
  };
  const Case cases[] = {
      {"Daily", QTime(10, 0), QTime(10, 0), "Start and End Time cannot be same."},
      {"Daily", QTime(11, 0), QTime(10, 0), "Start Time should be less than End Time."},
      {"Weekly", QTime(8, 0), QTime(10, 0), "Please select week day(s) or click cancel to exit."},
      {"Monthly", QTime(8, 0), QTime(10, 0), "Please select month(s) or click cancel to exit."},
  };
  for (const Case& c : cases) {
    PickType(&schedule, c.type);
    Child<QTimeEdit>(&schedule, 1029)->setTime(c.start);
    Child<QTimeEdit>(&schedule, 1030)->setTime(c.end);
    ScopedMessageBoxAnswers boxes;
    Click(&schedule, 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), c.refusal);
    EXPECT_TRUE(schedule.isVisible());
  }
  EXPECT_FALSE(Store().IsRecordExistInTable("Settings_MonitoringTimeList", "List_Name", "xmonitoringtimelist"));
  // After the refused Monthly, Weekly with Monday stores just "Monday".
  PickType(&schedule, "Weekly");
  Click(&schedule, 1047);
  Click(&schedule, 1);
  EXPECT_EQ(StoredTexts("xmonitoringtimelist")[3], "Monday");

  // The day field never holds anything but 1..31.
  CMonitoringTimeDlg other(frame_.get());
  other.show();
  PickType(&other, "Monthly");
  auto* day = Child<QLineEdit>(&other, 1054);
  day->selectAll();
  QTest::keyClick(day, Qt::Key_Delete);
  EXPECT_EQ(day->text(), "1");
  day->selectAll();
  QTest::keyClicks(day, "3");
  EXPECT_EQ(day->text(), "3");
  QTest::keyClicks(day, "1");
  EXPECT_EQ(day->text(), "31");
  QTest::keyClick(day, Qt::Key_Backspace);
  QTest::keyClicks(day, "5");
  EXPECT_EQ(day->text(), "1");  // 35 is no day of a month
  EXPECT_EQ(day->selectedText(), "1");
  QTest::keyClicks(day, "x");
  EXPECT_EQ(day->text(), "1");
}

TEST_F(ScheduleGuiTest, ModifyDialogEnablesWhatTheTypeUses) {
  CTovikDlgLMMTModify dialog(frame_.get());
  dialog.show();
  struct Case {
    const char* type;
    bool times, days, months, date;
  };
  const Case cases[] = {
      {"Always", false, false, false, false}, {"Daily", true, false, false, false},
      {"Weekly", true, true, false, false},   {"Monthly", true, false, true, false},
      {"One Time Only", true, false, false, true},
  };
  for (const Case& c : cases) {
    PickType(&dialog, c.type);
    EXPECT_EQ(Child<QTimeEdit>(&dialog, 1029)->isEnabled(), c.times) << c.type;
    EXPECT_EQ(Child<QCheckBox>(&dialog, 1047)->isEnabled(), c.days) << c.type;
    EXPECT_EQ(Child<QCheckBox>(&dialog, 1031)->isEnabled(), c.months) << c.type;
    EXPECT_EQ(Child<QRadioButton>(&dialog, 1044)->isEnabled(), c.months) << c.type;
    EXPECT_EQ(Child<QDateEdit>(&dialog, 1056)->isEnabled(), c.date) << c.type;
  }
  // Monthly: "Set Day" enables the day field, "The" the two lists.
  PickType(&dialog, "Monthly");
  EXPECT_TRUE(Child<QLineEdit>(&dialog, 1054)->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(&dialog, 1045)->isEnabled());
  Click(&dialog, 1044);
  EXPECT_FALSE(Child<QLineEdit>(&dialog, 1054)->isEnabled());
  EXPECT_TRUE(Child<QComboBox>(&dialog, 1046)->isEnabled());
  // The list reads bottom-up as its entries were put in at the top.
  auto* types = Child<QComboBox>(&dialog, 1351);
  QStringList order;
  for (int k = 0; k < types->count(); ++k) order << types->itemText(k);
  EXPECT_EQ(order, (QStringList{"One Time Only", "Monthly", "Weekly", "Daily", "Always"}));
  // A stored type that is none of the five selects nothing.
  ST_MONITORING_TIME_INFO odd;
  odd.values = {"Odd", "-", "Hourly", "-", "-", "-", "-", "-", "-", "-", "-"};
  CTovikDlgLMMTModify other(frame_.get());
  other.SetValues(console::MonitoringTimeDialogValues{odd});
  EXPECT_EQ(Child<QComboBox>(&other, 1351)->currentIndex(), -1);
  EXPECT_EQ(Child<QLineEdit>(&other, 1419)->text(), "Odd");
}

TEST_F(ScheduleGuiTest, AlwaysWithoutLoadStoresDashes) {
  CMonitoringTimeDlg schedule(frame_.get());
  schedule.SetBaseName("Audit");
  schedule.show();
  Child<QTimeEdit>(&schedule, 1029)->setTime(QTime(12, 0));  // later than the end: no matter for Always
  Click(&schedule, 1);
  EXPECT_EQ(StoredTexts("auditmonitoringtimelist"),
            (StringArray{"Always", "-", "-", "-", "-", "-", "-", "-", "-"}));
}

TEST_F(ScheduleGuiTest, FailedSaveIsShownAndTheDialogStaysOpen) {
  // A database without tables refuses the save.
  const std::string path = (std::filesystem::path(platform::paths::DbSettingFolder()) / "broken.db").string();
  CSettingDBManagement broken;
  ASSERT_TRUE(broken.OpenDatabase(path));

  CMonitoringTimeDlg schedule(frame_.get(), &broken);
  schedule.SetBaseName("Lost");
  schedule.show();
  PickType(&schedule, "Daily");
  Child<QTimeEdit>(&schedule, 1030)->setTime(QTime(18, 0));
  ScopedMessageBoxAnswers boxes;
  Click(&schedule, 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
  EXPECT_FALSE(boxes.shown()[0].text.isEmpty());
  EXPECT_TRUE(schedule.isVisible());
  EXPECT_NE(schedule.result(), QDialog::Accepted);
}

TEST_F(ScheduleGuiTest, ViewFourCommands) {
  ST_MONITORING_TIME_INFO always;
  always.values = {"Default Monitoring Time List", "-", "Always", "-", "-", "-", "-", "-", "-", "-", "-"};
  ASSERT_TRUE(always.Save(Store()));
  ST_MONITORING_TIME_INFO nights = always;
  nights.values[kMtListName] = "Nights";
  nights.values[kMtType] = "Daily";
  nights.values[kMtStartTime] = "22:00:00";
  nights.values[kMtEndTime] = "23:30:00";
  ASSERT_TRUE(nights.Save(Store()));
  // The wizard program beside the console; its start is recorded, not made.
  const std::string programs = root_.path() + "/programs";
  std::filesystem::create_directories(programs);
  std::ofstream(programs + "/" + console::kMonitoringTimeWizardDefault).put('\n');
  console::SetProgramFolderForTests(programs);
  std::vector<std::vector<std::string>> started;
  console::SetProcessStarter([&](const std::string& program, const std::vector<std::string>& arguments) {
    started.push_back({program});
    started.back().insert(started.back().end(), arguments.begin(), arguments.end());
    return true;
  });
  frame_->OnSelectView(4);
  frame_->resize(1000, 700);
  frame_->show();
  ASSERT_EQ(View()->Grid()->GetRowCount(), 2);
  EXPECT_FALSE(View()->ModifyButton()->isEnabled());
  guitest::SaveScreenshot(View(), kShots, "view4");

  QTest::mouseClick(View()->findChild<QPushButton*>("id182"), Qt::LeftButton);
  console::SetProcessStarter({});
  console::SetProgramFolderForTests("");
  // The wizard gets the lists but the default as one argument.
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{
                         {programs + "/" + console::kMonitoringTimeWizardDefault, "^Nights"}}));

  // The default list is neither modified nor removed from the view.
  SelectRow("Default Monitoring Time List");
  EXPECT_FALSE(View()->ModifyButton()->isEnabled());
  bool opened = false;
  guitest::OnNextModal([&](QWidget* dialog) {
    opened = true;
    Click(dialog, 2);
  }, 500);
  const QRect cell = View()->Grid()->GetCellRect(View()->Grid()->GetCurSel(), 0);
  guitest::DoubleClick(View()->Grid()->viewport(), cell.center());
  QTest::qWait(600);
  EXPECT_FALSE(opened);

  SelectRow("Nights");
  EXPECT_TRUE(View()->ModifyButton()->isEnabled());
  QString name;
  guitest::OnNextModal([&](QWidget* dialog) {
    name = Child<QLineEdit>(dialog, 1419)->text();
    QTest::keyClick(dialog, Qt::Key_Escape);  // Escape never closes it
    EXPECT_TRUE(dialog->isVisible());
    Click(dialog, 2);
  });
  QTest::keyClick(View()->Grid(), Qt::Key_Return);
  EXPECT_EQ(name, "Nights");

  // Remove asks, then the list and its row go.
  SelectRow("Nights");
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
  QTest::mouseClick(View()->RemoveButton(), Qt::LeftButton);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Are you sure to remove selected list?");
  EXPECT_FALSE(Store().IsRecordExistInTable("Settings_MonitoringTimeList", "List_Name", "Nights"));
  EXPECT_EQ(View()->Grid()->GetRowCount(), 1);
  EXPECT_FALSE(View()->RemoveButton()->isEnabled());
}

}  // namespace
