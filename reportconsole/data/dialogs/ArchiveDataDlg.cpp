/*
 * Builds the archive dialog, keeps its controls consistent with each other and hands its entries
 * to ArchiveDataController. The constructor creates and connects the widgets, and the first show
 * fills the lists and starting values. Ticking the schedule box lists the stored schedules and
 * loads the first; a loaded schedule passes through CopySchedule into schedule_ and from there
 * through ShowSchedule into the widgets. OK goes the other way: Entries reads the widgets into a
 * plain struct, and the controller works on that copy while the dialog is busy. Visibility follows
 * the frequency, while enabling follows the schedule box and the choice between "Day" and "The".
 */
#include "reportconsole/data/dialogs/ArchiveDataDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>

#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "reportconsole/data/ArchiveScheduleFile.h"
#include "reportconsole/data/ExeFolder.h"
#include "gui/CheckComboBox.h"
#include "reportconsole/data/dialogs/DatabaseComboFill.h"
#include "reportconsole/data/dialogs/DlgTovikServersList.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

// The order is part of the contract with the controller: row 0 is Monday and row 6 Sunday, row 0
// is Jan and row 11 Dec. CheckedRows passes these row numbers on, and WeekdayBits and MonthBits
// turn them into bits.
const QStringList kWeekdayNames = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const QStringList kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const QStringList kWeekNames = {"First", "Second", "Third", "Fourth", "Last"};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The whole text has to be a number, unlike in the controller's LeadingNumber: " 12 " gives 12,
// but "12 days" gives 0.
int NumberOf(const std::string& text) {
  bool ok = false;
  const int value = Q(text).trimmed().toInt(&ok);
  return ok ? value : 0;
}

std::time_t Seconds(const QDateTime& moment) { return static_cast<std::time_t>(moment.toSecsSinceEpoch()); }

std::vector<int> CheckedRows(const CCheckComboBox& combo) {
  std::vector<int> rows;
  for (int row = 0; row < combo.count(); ++row) {
    if (combo.GetCheck(row) != 0) rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Only creates, places and connects the controls; OnInitDialog fills the lists and sets the
// starting values. A control given an id gets it as its object name, such as "id1147" for the
// first number field.
CArchiveDataDlg::CArchiveDataDlg(QWidget* parent)
    : CReportBannerDialog(parent, 391, QStringLiteral("Archive Data"), 416, 236), logOn_(this) {
  auto label = [&](const char* text, int x, int y, int w, int id = 0) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (id != 0) l->setObjectName(QStringLiteral("id%1").arg(id));
    Place(l, x, y, w, 10);
    return l;
  };
  auto edit = [&](int id, int x, int y, int w) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    Place(e, x, y, w, 13);
    return e;
  };
  auto radio = [&](const char* text, int id, int x, int y, int w) {
    auto* r = new QRadioButton(QString::fromUtf8(text), this);
    r->setObjectName(QStringLiteral("id%1").arg(id));
    // Qt makes auto-exclusive radio buttons with the same parent one group, so choosing "Day"
    // would clear "Monthly". With this off, the click handlers below keep the two groups apart,
    // and ShowSchedule can clear all four frequency buttons.
    r->setAutoExclusive(false);
    Place(r, x, y, w, 10);
    return r;
  };
  auto combo = [&](int id, int x, int y, int w) {
    auto* c = new QComboBox(this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    Place(c, x, y, w, 13);
    return c;
  };

  // Archive options and the schedule (left).
  archiveNow_ = new QCheckBox(QStringLiteral("Archive now"), this);
  archiveNow_->setObjectName("id1021");
  Place(archiveNow_, 10, 4, 120, 10);
  label("Archive data older than", 10, 20, 96);
  olderThan_ = edit(1147, 132, 18, 28);
  // The validator keeps out letters and signs, but the field can still be left empty, which is why
  // RunOk tests for empty text. The eight digits allowed are within what LeadingNumber can take.
  olderThan_->setValidator(new QIntValidator(0, 99999999, olderThan_));
  unit_ = combo(1149, 164, 18, 50);
  unit_->addItems({"Day(s)", "Month(s)", "Year(s)"});
  deleteOld_ = new QCheckBox(QStringLiteral("Delete archive data older than"), this);
  deleteOld_->setObjectName("id1161");
  Place(deleteOld_, 10, 36, 112, 10);
  deleteDays_ = edit(1148, 132, 34, 28);
  deleteDays_->setValidator(new QIntValidator(0, 99999999, deleteDays_));
  label("Day(s)", 164, 36, 40);
  scheduleArchive_ = new QCheckBox(QStringLiteral("Schedule archive"), this);
  scheduleArchive_->setObjectName("id1022");
  Place(scheduleArchive_, 10, 54, 120, 10);
  label("Schedule name :", 10, 71, 58);
  scheduleName_ = combo(1138, 70, 69, 143);
  scheduleName_->setEditable(true);
  scheduleName_->setInsertPolicy(QComboBox::NoInsert);
  daily_ = radio("Daily", 1100, 10, 88, 40);
  weekly_ = radio("Weekly", 1101, 52, 88, 44);
  monthly_ = radio("Monthly", 1114, 98, 88, 46);
  oneTime_ = radio("One time only", 1098, 146, 88, 66);
  startTimeLabel_ = label("Start time:", 10, 106, 48, 1150);
  startTime_ = new QTimeEdit(QTime::currentTime(), this);
  startTime_->setObjectName("id1102");
  startTime_->setDisplayFormat(QStringLiteral("HH:mm"));
  Place(startTime_, 60, 104, 60, 13);
  startDateLabel_ = label("Start Date:", 10, 124, 48, 1106);
  startDate_ = new QDateEdit(QDate::currentDate(), this);
  startDate_->setObjectName("id1063");
  startDate_->setCalendarPopup(true);
  Place(startDate_, 60, 122, 70, 13);
  // This label lies on the same spot as "Start Date:", and the day list and the monthly controls
  // overlap the date field. They must therefore not be visible together; OnFrequency sees to that.
  everyLabel_ = label("Every: ", 10, 124, 48, 1105);
  weekdays_ = new CCheckComboBox(this);
  weekdays_->setObjectName("id1104");
  Place(weekdays_, 60, 122, 153, 13);
  monthDay_ = radio("Day", 1115, 10, 124, 28);
  dayEdit_ = edit(1116, 40, 122, 18);
  dayEdit_->setMaxLength(2);
  daySpin_ = new QSpinBox(this);
  daySpin_->setObjectName("id1117");
  daySpin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  Place(daySpin_, 59, 122, 18, 13);
  monthThe_ = radio("The", 1118, 80, 124, 26);
  week_ = combo(1119, 106, 122, 44);
  weekday_ = combo(1120, 152, 122, 61);
  monthsLabel_ = label("Of the month(s):", 10, 142, 60, 1122);
  months_ = new CCheckComboBox(this);
  months_->setObjectName("id1121");
  Place(months_, 72, 140, 141, 13);
  runAs_ = new QGroupBox(QStringLiteral("Run as..."), this);
  runAs_->setObjectName("id1153");
  Place(runAs_, 7, 160, 209, 52);
  // The group box is a sibling of the fields inside its frame, not their parent. Lowering it keeps
  // it beneath them, so that it neither covers them nor takes their mouse clicks.
  runAs_->lower();
  accountLabel_ = label("Account:", 14, 175, 44, 1151);
  account_ = edit(1108, 60, 173, 149);
  runAsPasswordLabel_ = label("Password:", 14, 193, 44, 1152);
  runAsPassword_ = edit(1110, 60, 191, 149);
  runAsPassword_->setEchoMode(QLineEdit::Password);

  // The archive database (right).
  label("SQL Server : ", 226, 6, 54);
  logOn_.Create();
  Place(logOn_.server, 282, 4, 100, 13);
  Place(logOn_.browse, 386, 4, 22, 13);
  auto* logOn = new QGroupBox(QStringLiteral("Log on to the server"), this);
  Place(logOn, 224, 22, 186, 80);
  logOn->lower();
  Place(logOn_.windowsAuth, 232, 34, 150, 10);
  Place(logOn_.sqlAuth, 232, 48, 150, 10);
  label("User Name : ", 238, 64, 50);
  Place(logOn_.user, 296, 62, 106, 13);
  label("Password : ", 238, 82, 50);
  Place(logOn_.password, 296, 80, 106, 13);
  label("Archive database : ", 226, 110, 68);
  Place(logOn_.database, 296, 108, 112, 13);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("IDOK");
  ok_->setDefault(true);
  Place(ok_, 303, 216, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName("IDCANCEL");
  cancel_->setAutoDefault(false);
  Place(cancel_, 358, 216, 50, 14);

  // The handler replaces the exclusivity switched off above. It hangs on clicked, which setChecked
  // does not emit, so code that sets these buttons itself has to call OnFrequency afterwards.
  for (QRadioButton* r : {daily_, weekly_, monthly_, oneTime_}) {
    connect(r, &QRadioButton::clicked, this, [this, r] {
      for (QRadioButton* other : {daily_, weekly_, monthly_, oneTime_}) other->setChecked(other == r);
      OnFrequency();
    });
  }
  for (QRadioButton* r : {monthDay_, monthThe_}) {
    connect(r, &QRadioButton::clicked, this, [this, r] {
      monthDay_->setChecked(r == monthDay_);
      monthThe_->setChecked(r == monthThe_);
      OnMonthDayOrWeekday();
    });
  }
  logOn_.Connect();
  // The link runs one way: the spin box writes into the edit, and the edit's text is what Entries
  // takes as the day of the month.
  connect(daySpin_, &QSpinBox::valueChanged, this, [this](int day) { dayEdit_->setText(QString::number(day)); });
  connect(scheduleArchive_, &QCheckBox::clicked, this, [this](bool on) { EnableScheduleControls(on); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex.
  // EnableScheduleControls therefore calls the handler itself after filling the list.
  connect(scheduleName_, &QComboBox::activated, this, [this] { OnCbnSelchangeScheduleName(); });
  connect(deleteOld_, &QCheckBox::clicked, this, [this](bool on) { deleteDays_->setEnabled(on); });
  connect(ok_, &QPushButton::clicked, this, &CArchiveDataDlg::OnBnClickedOk);
  connect(cancel_, &QPushButton::clicked, this, &CArchiveDataDlg::reject);
  SetBanner(style()->standardIcon(QStyle::SP_DialogSaveButton),
            QStringLiteral("Please configure settings to Archive audit data from current to \narchive database"));
}

void CArchiveDataDlg::showEvent(QShowEvent* event) {
  // Runs before the base class handles the event, so the lists and starting values are in place
  // when the dialog appears.
  OnInitDialog();
  CReportBannerDialog::showEvent(event);
}

void CArchiveDataDlg::OnInitDialog() {
  // The show event can come more than once. Without this flag each show would add the list rows
  // again and reset what the user had entered.
  if (initialised_) return;
  initialised_ = true;
  logOn_.Init();
  for (const QString& month : kMonthNames) months_->AddString(month);
  dayEdit_->setText(QStringLiteral("1"));
  daySpin_->setRange(1, 31);
  daySpin_->setValue(1);
  daily_->setChecked(true);
  for (const QString& day : kWeekdayNames) weekdays_->AddString(day);
  monthDay_->setChecked(true);
  week_->addItems(kWeekNames);
  week_->setCurrentIndex(0);
  weekday_->addItems(kWeekdayNames);
  weekday_->setCurrentIndex(0);
  // Reads the buttons checked above, so it has to follow them; at first only the daily controls
  // are visible. EnableScheduleControls(false) then greys the schedule part without listing any
  // schedules.
  OnFrequency();
  unit_->setCurrentIndex(0);
  olderThan_->setText(QStringLiteral("0"));
  EnableScheduleControls(false);
  deleteDays_->setEnabled(deleteOld_->isChecked());
  logOn_.OnServerTextChanged();
}

// The request to open a report combo's list arrives as a custom event. Returning true marks it as
// handled, and other events go on to the base class.
bool CArchiveDataDlg::event(QEvent* e) {
  if (e->type() == kReportComboDropDownEvent) {
    OnCbnDropdownDatabase();
    return true;
  }
  return CReportBannerDialog::event(e);
}

void CArchiveDataDlg::ShowMonthlyControls(bool show) {
  for (QWidget* w : std::initializer_list<QWidget*>{monthDay_, dayEdit_, daySpin_, monthThe_, week_, weekday_,
                                                    monthsLabel_, months_}) {
    w->setVisible(show);
  }
}

// Daily and one-time schedules show the start date, weekly ones the day list and monthly ones the
// month controls. The start time stays visible for all of them.
void CArchiveDataDlg::OnFrequency() {
  const bool dated = daily_->isChecked() || oneTime_->isChecked();
  const bool weekly = weekly_->isChecked();
  const bool monthly = monthly_->isChecked();
  startDateLabel_->setVisible(dated);
  startDate_->setVisible(dated);
  everyLabel_->setVisible(weekly);
  weekdays_->setVisible(weekly);
  ShowMonthlyControls(monthly);
  if (monthly) OnMonthDayOrWeekday();
}

// "Day" frees the day edit and its spin box, "The" the week and weekday lists. Both also need the
// schedule box ticked, or changing the frequency could free controls of a schedule that is
// switched off.
void CArchiveDataDlg::OnMonthDayOrWeekday() {
  const bool byDay = monthDay_->isChecked();
  const bool enabled = scheduleArchive_->isChecked();
  dayEdit_->setEnabled(enabled && byDay);
  daySpin_->setEnabled(enabled && byDay);
  week_->setEnabled(enabled && !byDay);
  weekday_->setEnabled(enabled && !byDay);
}

void CArchiveDataDlg::OnCbnDropdownDatabase() { logOn_.FillDatabases(); }

void CArchiveDataDlg::OnBnClickedBrowse() { logOn_.Browse(); }

// Enabling also rebuilds the name list, so text typed there is lost. Disabling only greys the
// controls and leaves their contents as they are.
void CArchiveDataDlg::EnableScheduleControls(bool enable) {
  if (enable) {
    scheduleName_->clear();
    std::vector<std::string> names;
    ListArchiveSchedules(names);
    for (const std::string& name : names) scheduleName_->addItem(Q(name));
    if (scheduleName_->count() > 0) scheduleName_->setCurrentIndex(0);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{
           daily_, weekly_, monthly_, oneTime_, startTimeLabel_, startTime_, everyLabel_, startDateLabel_,
           startDate_, weekdays_, monthDay_, monthThe_, dayEdit_, daySpin_, week_, weekday_, months_, monthsLabel_,
           account_, runAsPassword_, accountLabel_, runAsPasswordLabel_, runAs_, scheduleName_}) {
    w->setEnabled(enable);
  }
  // The loop has just enabled both monthly variants, so the unused one must be greyed again.
  // Loading the first schedule then overwrites the logon and archive options too, not only the
  // schedule fields.
  if (enable) {
    OnMonthDayOrWeekday();
    OnCbnSelchangeScheduleName();
  }
}

// An empty name or a schedule that cannot be loaded leaves the controls unchanged, so a new name
// can be typed over the values of another schedule.
void CArchiveDataDlg::OnCbnSelchangeScheduleName() {
  const QString name = scheduleName_->currentText().trimmed();
  if (name.isEmpty()) return;
  CWaitCursor wait;
  ST_SCHEDULE_INFO loaded;
  if (!LoadArchiveSchedule(S(name), loaded)) return;
  CopySchedule(loaded);
  ShowSchedule();
}

// Takes the elements 0 to 22 and 26; 23 to 25 of schedule_ keep what they held. A further field
// that ShowSchedule is to read must be among those copied here.
void CArchiveDataDlg::CopySchedule(const ST_SCHEDULE_INFO& source) {
  for (std::size_t i = 0; i <= 22; ++i) schedule_[i] = source[i];
  schedule_[26] = source[26];
}

// Puts schedule_ into the widgets. Some elements have a double name because their slot has two
// uses; here the archive meaning applies, such as the server in the first one read.
void CArchiveDataDlg::ShowSchedule() {
  using I = ST_SCHEDULE_INFO;
  logOn_.server->SetWindowText(Q(schedule_[I::kDurationOrArchiveServer]));
  logOn_.database->setEditText(Q(schedule_[I::kFromDateOrArchiveDatabase]));
  const bool sql = NumberOf(schedule_[I::kToDateOrAuthentication]) != 0;
  logOn_.sqlAuth->setChecked(sql);
  logOn_.windowsAuth->setChecked(!sql);
  logOn_.OnAuthentication();
  // With Windows authentication, the stored login and password are not copied into the boxes.
  if (sql) {
    logOn_.user->setText(Q(schedule_[I::kFromTimeOrLogin]));
    logOn_.password->setText(Q(schedule_[I::kToTimeOrArchivePassword]));
  }
  archiveNow_->setChecked(schedule_[I::kDescriptionOrArchiveNow] == "TRUE");
  scheduleArchive_->setChecked(schedule_[I::kEmailOrScheduleArchive] == "TRUE");
  account_->setText(Q(schedule_[I::kAccount]));
  // SaveArchiveSchedule does not store the run-as password, so there is none to show. It has to be
  // entered again for the account check in RunOk.
  runAsPassword_->clear();
  const QString olderThan = Q(schedule_[I::kSubjectOrOlderThan]);
  // Count and unit share one text: "30|1" gives 30 and row 1, Month(s). Without a bar, or with a
  // unit outside the list, the selected unit stays as it is.
  const int bar = olderThan.indexOf('|');
  olderThan_->setText(bar < 0 ? olderThan : olderThan.left(bar));
  if (bar >= 0) {
    const int unit = olderThan.mid(bar + 1).trimmed().toInt();
    if (unit >= 0 && unit < unit_->count()) unit_->setCurrentIndex(unit);
  }
  const int deleteDays = NumberOf(schedule_[I::kDeleteData]);
  if (deleteDays < 0) {
    deleteDays_->clear();
    deleteDays_->setEnabled(false);
    deleteOld_->setChecked(false);
  } else {
    deleteDays_->setText(Q(schedule_[I::kDeleteData]));
    deleteDays_->setEnabled(true);
    deleteOld_->setChecked(true);
  }
  // A start time or date that cannot be parsed leaves its picker at the value it already shows.
  const QDateTime start = ParseScheduleDateTime(Q(schedule_[I::kStartTime]));
  if (start.isValid()) startTime_->setTime(start.time());
  const std::string& type = schedule_[I::kScheduleType];
  for (QRadioButton* r : {daily_, weekly_, monthly_, oneTime_}) r->setChecked(false);
  if (type == "Daily" || type == "One Time") {
    (type == "Daily" ? daily_ : oneTime_)->setChecked(true);
    const QDate date = ParseScheduleDate(Q(schedule_[I::kStartDate]));
    if (date.isValid()) startDate_->setDate(date);
  } else if (type == "Weekly") {
    weekly_->setChecked(true);
    weekdays_->SetCheckedText(Q(schedule_[I::kWeekdays]));
  } else if (type == "Monthly") {
    monthly_->setChecked(true);
    const bool byDay = schedule_[I::kMonthType] == "Month Set Day";
    monthDay_->setChecked(byDay);
    monthThe_->setChecked(!byDay);
    if (byDay) {
      dayEdit_->setText(Q(schedule_[I::kMonthSetDay]));
    } else {
      // findText returns -1 for a word not in the list; max turns that into row 0, so an entry is
      // always selected.
      week_->setCurrentIndex(std::max(0, week_->findText(Q(schedule_[I::kMonthDayCount]))));
      weekday_->setCurrentIndex(std::max(0, weekday_->findText(Q(schedule_[I::kMonthWeekdayName]))));
    }
    months_->SetCheckedText(Q(schedule_[I::kMonths]));
  } else {
    daily_->setChecked(true);
  }
  // setChecked above has not run the click handlers, so visibility and the day or weekday choice
  // are brought up to date here.
  OnFrequency();
}

// Reads the widgets once into a struct that holds no reference to them, so the controller never
// has to touch a widget.
ArchiveDataEntries CArchiveDataDlg::Entries() const {
  ArchiveDataEntries e;
  e.archiveNow = archiveNow_->isChecked();
  e.scheduleArchive = scheduleArchive_->isChecked();
  e.olderThan = S(olderThan_->text());
  e.olderThanUnit = unit_->currentIndex();
  e.deleteOld = deleteOld_->isChecked();
  e.deleteDays = S(deleteDays_->text());
  e.serverText = S(logOn_.server->text());
  e.databaseText = S(logOn_.database->currentText());
  e.windowsAuthentication = logOn_.windowsAuth->isChecked();
  e.userName = S(logOn_.user->text());
  e.password = S(logOn_.password->text());
  e.scheduleName = S(scheduleName_->currentText());
  // Daily is the fallback, so a state with no button checked still gives a valid frequency.
  e.frequency = weekly_->isChecked()    ? ArchiveFrequency::kWeekly
                : monthly_->isChecked() ? ArchiveFrequency::kMonthly
                : oneTime_->isChecked() ? ArchiveFrequency::kOneTime
                                        : ArchiveFrequency::kDaily;
  // The time picker carries the day the dialog was opened, as the schedule
  // start of the weekly and monthly triggers.
  const QDateTime time(QDate::currentDate(), startTime_->time());
  const QDateTime date(startDate_->date(), QTime(0, 0));
  e.startTime = Seconds(time);
  e.startDate = Seconds(date);
  e.startTimeText = S(ScheduleDateTimeText(time));
  e.startDateText = S(ScheduleDateText(startDate_->date()));
  // Each check list is taken twice: as row numbers for the trigger bits, and as its text for the
  // schedule file, from which SetCheckedText ticks the same rows again.
  e.weekdays = CheckedRows(*weekdays_);
  e.weekdaysText = S(weekdays_->GetWindowText());
  e.months = CheckedRows(*months_);
  e.monthsText = S(months_->GetWindowText());
  e.monthByDay = monthDay_->isChecked();
  e.monthDayText = S(dayEdit_->text());
  e.weekIndex = week_->currentIndex();
  e.weekdayIndex = weekday_->currentIndex();
  e.account = S(account_->text());
  e.runAsPassword = S(runAsPassword_->text());
  // The report console beside the programs: the running program itself
  // when that is the console.
  e.programPath = GetExeFolder() + kReportConsoleProgram;
  e.workingFolder = GetModulePathOrError();
  return e;
}

void CArchiveDataDlg::OnBnClickedOk() {
  // A second click while the work is still running is ignored, so two runs cannot overlap.
  if (Busy()) return;
  const ArchiveDataEntries entries = Entries();
  bool done = false;
  // The lambda holds entries and done by reference, and done is read right after the call. RunBusy
  // therefore must not return before the work has ended.
  RunBusy([&] {
    ArchiveDataController controller(Prompter());
    done = controller.RunOk(entries);
  });
  // The local done hides QDialog::done, hence the explicit this. The result 1 is
  // QDialog::Accepted; after a failure the dialog stays open with its entries.
  if (done) this->done(1);
}
