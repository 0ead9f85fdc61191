/*
 * Collects the settings of a report schedule, either new or loaded from a stored one, and hands
 * them to a ReportScheduleController. The constructor builds the controls and sets the defaults;
 * the first show loads the stored schedule if SetSchedule supplied one with a name. ShowFrequency
 * keeps the visible controls in step with the chosen frequency. On OK, Entries copies the controls
 * and the report's context into a plain structure, and the controller works on that copy inside
 * RunBusy. The dialog closes only when the controller reports success.
 */
#include "reportconsole/export/gui/DlgSchedular.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>

#include "gui/CheckComboBox.h"
#include "gui/MessageBoxHelper.h"
#include "reportconsole/export/gui/DlgEmailAddress.h"

namespace {

// LoadSchedule finds a stored choice by its exact text. Rewording an item would leave schedules
// saved with the old text unmatched, and the box would keep its current choice.
const QStringList kEveryItems = {"Every 1 hour", "Every 3 hour",  "Every 6 hour", "Every 9 hour",
                                 "Every 12 hour", "Every 18 hour", "Every 23 hour"};
// The order counts as well as the text: Entries passes on row numbers, with 0 for Monday, and the
// same list fills both the weekly and the monthly weekday box.
const QStringList kWeekdayNames = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const QStringList kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const QStringList kWeekNames = {"First", "Second", "Third", "Fourth", "Last"};
// LoadSchedule matches a stored format against the start of these items without regard to case, so
// "html" selects "Html".
const QStringList kFormats = {"Pdf", "Word", "Html", "Csv", "Text"};
const QStringList kDailySpans = {"Last 24 Hours", "Last Day"};
const QStringList kWeeklySpans = {"Last 7 Days", "Last Week"};
const QStringList kMonthlySpans = {"Last 30 Days", "Last Month"};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Copies calendar fields as they stand, without a time zone conversion. DateTimeOf is the way
// back.
ScheduleMoment MomentOf(const QDate& d, const QTime& t) {
  ScheduleMoment m;
  m.year = d.year();
  m.month = d.month();
  m.day = d.day();
  m.hour = t.hour();
  m.minute = t.minute();
  m.second = t.second();
  return m;
}

ScheduleMoment MomentOf(const QDateTime& moment) { return MomentOf(moment.date(), moment.time()); }

QDateTime DateTimeOf(const ScheduleMoment& m) {
  return QDateTime(QDate(m.year, m.month, m.day), QTime(m.hour, m.minute, m.second));
}

// Returns the ticked rows in ascending order, or an empty list when none is ticked. The numbers
// are positions in the list, so for months 0 is Jan.
std::vector<int> CheckedRows(const CCheckComboBox& combo) {
  std::vector<int> rows;
  for (int i = 0; i < combo.count(); ++i) {
    if (combo.GetCheck(i) > 0) rows.push_back(i);
  }
  return rows;
}

}  // namespace

// The controller's messages over this dialog, from the worker too.
class CDlgSchedular::GuiSchedulePrompter : public ReportSchedulePrompter {
 public:
  // Only a reference is kept, so the DialogPrompter must outlive this object. OnOK keeps the
  // object on its stack for one run.
  explicit GuiSchedulePrompter(DialogPrompter& gui) : gui_(gui) {}
  void Show(const std::string& text, const std::string& caption, Icon icon) override {
    // The dialog's prompter has its own icon type: an error stays an error, and any other icon is
    // shown as information.
    gui_.Show(text, caption, icon == Icon::kError ? DialogPrompter::Icon::kError : DialogPrompter::Icon::kInformation);
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    return gui_.AskYesNo(text, caption, DialogPrompter::Icon::kQuestion);
  }

 private:
  DialogPrompter& gui_;
};

CDlgSchedular::CDlgSchedular(const ScheduleDialogContext& context, QWidget* parent)
    : CReportBannerDialog(parent, 368, QString::fromUtf8(kCreateScheduleCaption), 330, 318), context_(context) {
  SetBanner(style()->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("Create schedule"));
  // These small builders place a control and name it after its numeric id. A label without an id
  // gets no object name.
  const auto label = [this](const char* text, int x, int y, int w, int id = 0) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    if (id != 0) l->setObjectName(QStringLiteral("id%1").arg(id));
    Place(l, x, y, w, 10);
    return l;
  };
  const auto edit = [this](int id, int x, int y, int w) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    Place(e, x, y, w, 13);
    return e;
  };
  const auto radio = [this](const char* text, int id, int x, int y, int w) {
    auto* r = new QRadioButton(QString::fromUtf8(text), this);
    r->setObjectName(QStringLiteral("id%1").arg(id));
    // Qt would treat all radio buttons of one parent as a single group. The five frequencies and
    // the Day/The pair share this parent, so choosing "Day" would clear "Monthly". With the
    // automatic grouping off, ShowFrequency and the click handlers have to keep each set
    // exclusive.
    r->setAutoExclusive(false);
    Place(r, x, y, w, 10);
    return r;
  };
  const auto combo = [this](int id, int x, int y, int w) {
    auto* c = new QComboBox(this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    Place(c, x, y, w, 13);
    return c;
  };
  const auto check = [this](const char* text, int id, int x, int y, int w) {
    auto* c = new QCheckBox(QString::fromUtf8(text), this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    Place(c, x, y, w, 10);
    return c;
  };

  label("Report Name:", 7, 6, 60);
  reportNameBox_ = edit(1055, 70, 4, 253);
  reportNameBox_->setReadOnly(true);
  label("Schedule Name:", 7, 22, 60);
  scheduleNameBox_ = edit(1034, 70, 20, 150);
  // The description has no visible control, but the hidden box carries its text from LoadSchedule
  // to Entries.
  description_ = edit(1033, 70, 36, 150);
  description_->hide();
  label("Format:", 228, 22, 30);
  format_ = combo(1111, 260, 20, 63);
  isData_ = check("Send report only if there are results", 1107, 70, 36, 150);
  isData_->hide();

  auto* group = new QGroupBox(QStringLiteral("Schedule this report "), this);
  Place(group, 5, 38, 320, 112);
  frequently_ = radio("Frequently", 1099, 12, 50, 58);
  daily_ = radio("Daily", 1100, 72, 50, 40);
  weekly_ = radio("Weekly", 1101, 114, 50, 46);
  monthly_ = radio("Monthly", 1114, 162, 50, 50);
  oneTime_ = radio("One time only", 1098, 214, 50, 70);
  label("Start time:", 12, 66, 45);
  startTime_ = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  startTime_->setObjectName(QStringLiteral("id1102"));
  startTime_->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
  Place(startTime_, 60, 64, 70, 13);
  startDateLabel_ = label("Start Date:", 140, 66, 45, 1106);
  startDate_ = new QDateEdit(QDate::currentDate(), this);
  startDate_->setObjectName(QStringLiteral("id1063"));
  startDate_->setCalendarPopup(true);
  Place(startDate_, 188, 64, 80, 13);
  everyLabel_ = label("Every: ", 12, 84, 45, 1105);
  every_ = combo(1138, 60, 82, 80);
  // Takes the same place as the "Every" box, just as the From/To rows overlap the monthly ones.
  // ShowFrequency must therefore show only one of the overlapping groups at a time.
  weekdays_ = new CCheckComboBox(this);
  weekdays_->setObjectName(QStringLiteral("id1104"));
  Place(weekdays_, 60, 82, 150, 13);
  durationLabel_ = label("Duration:", 215, 84, 35, 1140);
  duration_ = combo(1139, 252, 82, 68);
  dayRadio_ = radio("Day", 1115, 12, 102, 30);
  dayBox_ = edit(1116, 44, 100, 22);
  dayBox_->setMaxLength(2);
  daySpin_ = new QSpinBox(this);
  daySpin_->setObjectName(QStringLiteral("id1117"));
  daySpin_->setRange(1, 31);
  daySpin_->setDisplayIntegerBase(10);
  Place(daySpin_, 68, 100, 18, 13);
  theRadio_ = radio("The", 1118, 92, 102, 28);
  weekList_ = combo(1119, 122, 100, 60);
  weekdayList_ = combo(1120, 186, 100, 70);
  ofLabel_ = label("Of :", 12, 120, 20, 1122);
  months_ = new CCheckComboBox(this);
  months_->setObjectName(QStringLiteral("id1121"));
  Place(months_, 44, 118, 212, 13);
  fromLabel_ = label("From:", 12, 102, 25, 1143);
  fromDate_ = new QDateEdit(QDate::currentDate(), this);
  fromDate_->setObjectName(QStringLiteral("id1141"));
  fromDate_->setCalendarPopup(true);
  Place(fromDate_, 40, 100, 80, 13);
  fromTime_ = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  fromTime_->setObjectName(QStringLiteral("id1142"));
  fromTime_->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
  Place(fromTime_, 124, 100, 70, 13);
  toLabel_ = label("To:", 12, 120, 25, 1144);
  toDate_ = new QDateEdit(QDate::currentDate(), this);
  toDate_->setObjectName(QStringLiteral("id1145"));
  toDate_->setCalendarPopup(true);
  Place(toDate_, 40, 118, 80, 13);
  toTime_ = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  toTime_->setObjectName(QStringLiteral("id1146"));
  toTime_->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
  Place(toTime_, 124, 118, 70, 13);

  auto* runAs = new QGroupBox(QStringLiteral("Run as "), this);
  Place(runAs, 5, 154, 320, 34);
  label("Account:", 12, 168, 35);
  account_ = edit(1108, 50, 166, 110);
  label("Password:", 168, 168, 40);
  password_ = edit(1110, 210, 166, 110);
  password_->setEchoMode(QLineEdit::Password);

  emailReport_ = check("Email Report", 1021, 7, 194, 80);
  label("Email address(es):", 7, 208, 70);
  addresses_ = new QTreeWidget(this);
  addresses_->setObjectName(QStringLiteral("id1112"));
  addresses_->setColumnCount(1);
  addresses_->setHeaderLabels({QStringLiteral(" ")});
  addresses_->setRootIsDecorated(false);
  addresses_->setSelectionBehavior(QAbstractItemView::SelectRows);
  addresses_->header()->resizeSection(0, 300);
  Place(addresses_, 80, 206, 190, 44);
  add_ = new QPushButton(QStringLiteral("Add"), this);
  add_->setObjectName(QStringLiteral("id1113"));
  Place(add_, 274, 206, 50, 14);
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  remove_->setObjectName(QStringLiteral("id1025"));
  Place(remove_, 274, 224, 50, 14);
  label("Subject:", 7, 256, 70);
  subject_ = edit(1109, 80, 254, 244);
  saveToDisk_ = check("Save to Disk", 1022, 7, 274, 70);
  folder_ = edit(1123, 80, 272, 190);
  browse_ = new QPushButton(QStringLiteral("Browse"), this);
  browse_->setObjectName(QStringLiteral("id1029"));
  Place(browse_, 274, 272, 50, 14);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("IDOK"));
  ok_->setDefault(true);
  Place(ok_, 219, 296, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("IDCANCEL"));
  Place(cancel_, 274, 296, 50, 14);

  // The clicked signal is not sent by setChecked, so ShowFrequency can set the buttons without
  // calling itself again.
  connect(frequently_, &QRadioButton::clicked, this, [this] { ShowFrequency(ScheduleFrequency::kFrequently); });
  connect(daily_, &QRadioButton::clicked, this, [this] { ShowFrequency(ScheduleFrequency::kDaily); });
  connect(weekly_, &QRadioButton::clicked, this, [this] { ShowFrequency(ScheduleFrequency::kWeekly); });
  connect(monthly_, &QRadioButton::clicked, this, [this] { ShowFrequency(ScheduleFrequency::kMonthly); });
  connect(oneTime_, &QRadioButton::clicked, this, [this] { ShowFrequency(ScheduleFrequency::kOneTime); });
  connect(dayRadio_, &QRadioButton::clicked, this, [this] {
    // With automatic grouping off, clicking a checked button unchecks it. Setting it again keeps
    // one of the two chosen.
    dayRadio_->setChecked(true);
    theRadio_->setChecked(false);
    OnMonthDayOrWeekday();
  });
  connect(theRadio_, &QRadioButton::clicked, this, [this] {
    theRadio_->setChecked(true);
    dayRadio_->setChecked(false);
    OnMonthDayOrWeekday();
  });
  connect(daySpin_, &QSpinBox::valueChanged, this, [this](int v) {
    // The text is left alone when it already shows the number, which avoids needless change
    // signals between the two controls.
    if (dayBox_->text().trimmed() != QString::number(v)) dayBox_->setText(QString::number(v));
  });
  // The spin follows a typed day it can show.
  connect(dayBox_, &QLineEdit::textChanged, this, [this](const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok && v >= 1 && v <= 31 && v != daySpin_->value()) {
      // Without the blocker the spin's signal would rewrite the text being typed: "05" gives 5,
      // which differs as text, and the box would jump to "5". A number outside 1 to 31 leaves the
      // spin unchanged, but Entries still takes the typed text.
      const QSignalBlocker block(daySpin_);
      daySpin_->setValue(v);
    }
  });
  // The toggled signal, unlike clicked, also follows setChecked, so the dependent controls change
  // when a schedule is loaded.
  connect(emailReport_, &QCheckBox::toggled, this, [this] { OnEmailReport(); });
  connect(saveToDisk_, &QCheckBox::toggled, this, [this] { OnSaveToDisk(); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAddEmail(); });
  connect(remove_, &QPushButton::clicked, this, [this] { OnRemoveEmail(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // Comes last because it fills controls and relies on the connections made above.
  OnInitDialog();
}

void CDlgSchedular::SetReportName(const std::string& name) {
  reportName_ = name;
  reportNameBox_->setText(Q(name));
}

void CDlgSchedular::SetSchedule(const ST_SCHEDULE_INFO& schedule) {
  // Takes the fields before kDeleteData; that one and those after it are not copied. The call has
  // to come before the first show, since the fields are loaded only then.
  for (size_t i = 0; i < ST_SCHEDULE_INFO::kDeleteData; ++i) schedule_[i] = schedule[i];
}

void CDlgSchedular::showEvent(QShowEvent* event) {
  CReportBannerDialog::showEvent(event);
  // Later shows keep what the user has entered instead of loading the stored values again.
  if (initialised_) return;
  initialised_ = true;
  // An empty name means a new schedule, which keeps the defaults from OnInitDialog.
  if (!schedule_[ST_SCHEDULE_INFO::kName].empty()) LoadSchedule();
}

void CDlgSchedular::OnInitDialog() {
  every_->addItems(kEveryItems);
  every_->setCurrentIndex(0);
  for (const QString& m : kMonthNames) months_->AddString(m);
  for (const QString& d : kWeekdayNames) weekdays_->AddString(d);
  dayBox_->setText(QStringLiteral("1"));
  daySpin_->setValue(1);
  weekList_->addItems(kWeekNames);
  weekList_->setCurrentIndex(0);
  weekdayList_->addItems(kWeekdayNames);
  weekdayList_->setCurrentIndex(0);
  dayRadio_->setChecked(true);
  // Reads the state of the "Day" button, so it follows the line that checks it.
  OnMonthDayOrWeekday();
  format_->addItems(kFormats);
  format_->setCurrentIndex(0);
  isData_->setChecked(false);
  ShowFrequency(ScheduleFrequency::kFrequently);
  emailReport_->setChecked(true);
  saveToDisk_->setChecked(true);
  // Called directly as well, because toggled is sent only when a box changes its state.
  OnEmailReport();
  OnSaveToDisk();
}

// Replaces the whole list and selects its first item, so an earlier choice of duration does not
// survive a change of frequency.
void CDlgSchedular::FillDuration(const QStringList& items) {
  duration_->clear();
  duration_->addItems(items);
  duration_->setCurrentIndex(0);
}

// Sets all five buttons and the visibility of each dependent control from the one argument, so the
// result does not depend on what was shown before. Hidden controls keep their values, and Entries
// still copies them along with the frequency.
void CDlgSchedular::ShowFrequency(ScheduleFrequency f) {
  using F = ScheduleFrequency;
  frequently_->setChecked(f == F::kFrequently);
  daily_->setChecked(f == F::kDaily);
  weekly_->setChecked(f == F::kWeekly);
  monthly_->setChecked(f == F::kMonthly);
  oneTime_->setChecked(f == F::kOneTime);
  const bool monthly = f == F::kMonthly, oneTime = f == F::kOneTime;
  // Daily and one-time schedules share the start date; the other frequencies do without it.
  startDateLabel_->setVisible(f == F::kDaily || oneTime);
  startDate_->setVisible(f == F::kDaily || oneTime);
  everyLabel_->setVisible(f == F::kFrequently || f == F::kWeekly);
  every_->setVisible(f == F::kFrequently);
  weekdays_->setVisible(f == F::kWeekly);
  durationLabel_->setVisible(f == F::kDaily || f == F::kWeekly || monthly);
  duration_->setVisible(f == F::kDaily || f == F::kWeekly || monthly);
  for (QWidget* w : std::initializer_list<QWidget*>{dayRadio_, dayBox_, daySpin_, theRadio_, weekList_, weekdayList_,
                                                    ofLabel_, months_}) {
    w->setVisible(monthly);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{fromLabel_, fromDate_, fromTime_, toLabel_, toDate_, toTime_}) {
    w->setVisible(oneTime);
  }
  switch (f) {
    case F::kDaily: FillDuration(kDailySpans); break;
    case F::kWeekly: FillDuration(kWeeklySpans); break;
    // Hiding the weekly and monthly groups leaves the monthly spans.
    default: FillDuration(kMonthlySpans); break;
  }
}

void CDlgSchedular::OnMonthDayOrWeekday() {
  // Exactly one of the two ways to name a day can be edited. The disabled controls keep their
  // values, so switching back loses nothing.
  const bool byDay = dayRadio_->isChecked();
  dayBox_->setEnabled(byDay);
  daySpin_->setEnabled(byDay);
  weekList_->setEnabled(!byDay);
  weekdayList_->setEnabled(!byDay);
}

void CDlgSchedular::OnEmailReport() {
  const bool on = emailReport_->isChecked();
  // Disabling leaves the addresses and the subject in place, and Entries returns them even while
  // the box is off, together with its state.
  for (QWidget* w : std::initializer_list<QWidget*>{addresses_, subject_, add_, remove_}) w->setEnabled(on);
}

void CDlgSchedular::OnSaveToDisk() {
  const bool on = saveToDisk_->isChecked();
  folder_->setEnabled(on);
  browse_->setEnabled(on);
}

void CDlgSchedular::OnAddEmail() {
  CDlgEmailAddress dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (int i = 0; i < addresses_->topLevelItemCount(); ++i) {
    if (addresses_->topLevelItem(i)->text(0).compare(dialog.m_strAddress, Qt::CaseInsensitive) == 0) return;
  }
  addresses_->addTopLevelItem(new QTreeWidgetItem(QStringList{dialog.m_strAddress}));
}

void CDlgSchedular::OnRemoveEmail() {
  QTreeWidgetItem* item = addresses_->currentItem();
  // Deleting a QTreeWidgetItem also takes it out of its tree. With no current item there is
  // nothing to remove.
  if (item != nullptr) delete item;
}

void CDlgSchedular::OnBrowse() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Destination Path"),
                                                           folder_->text(), QFileDialog::ShowDirsOnly);
  // A cancelled folder dialog returns an empty text, and the folder entered before stays.
  if (!folder.isEmpty()) folder_->setText(folder);
}

// Puts the stored texts into the controls. A text that cannot be matched or parsed generally
// leaves its control at the value it had, so the defaults must already be set. The frequency is
// shown before the controls that belong to it are filled.
void CDlgSchedular::LoadSchedule() {
  using I = ST_SCHEDULE_INFO;
  // A name in scheduleName_ takes precedence over the one stored in the schedule.
  scheduleNameBox_->setText(Q(scheduleName_.empty() ? schedule_[I::kName] : scheduleName_));
  description_->setText(Q(schedule_[I::kDescriptionOrArchiveNow]));
  for (int i = 0; i < format_->count(); ++i) {
    // The empty check is needed because an empty text counts as the start of any item and would
    // select the first format.
    if (format_->itemText(i).startsWith(Q(schedule_[I::kReportFormat]), Qt::CaseInsensitive) &&
        !schedule_[I::kReportFormat].empty()) {
      format_->setCurrentIndex(i);
      break;
    }
  }
  subject_->setText(Q(schedule_[I::kSubjectOrOlderThan]));
  account_->setText(Q(schedule_[I::kAccount]));
  // No password is stored: editing a schedule asks for it again.
  password_->clear();
  addresses_->clear();
  for (const std::string& a : SplitAddressList(schedule_[I::kEmailOrScheduleArchive])) {
    addresses_->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(a)}));
  }
  const ScheduleMoment now = MomentOf(QDateTime::currentDateTime());
  // A start time that cannot be parsed leaves the picker at the time the dialog was created.
  if (auto t = ParseScheduleMoment(schedule_[I::kStartTime], now)) startTime_->setDateTime(DateTimeOf(*t));
  const auto setDate = [&](QDateEdit* picker, const std::string& text) {
    // Only the date part is taken over, since the time has a picker of its own.
    if (auto d = ParseScheduleMoment(text, MomentOf(picker->dateTime()))) picker->setDate(DateTimeOf(*d).date());
  };
  const auto setTime = [&](QDateTimeEdit* picker, const std::string& text) {
    if (auto t = ParseScheduleMoment(text, MomentOf(picker->dateTime()))) picker->setDateTime(DateTimeOf(*t));
  };
  // The stored words are compared exactly. With any other type no branch runs, and the frequency
  // chosen before stays.
  const std::string& type = schedule_[I::kScheduleType];
  if (type == "Frequently") {
    ShowFrequency(ScheduleFrequency::kFrequently);
    const int i = every_->findText(Q(schedule_[I::kEveryTime]));
    if (i >= 0) every_->setCurrentIndex(i);
  } else if (type == "Daily") {
    ShowFrequency(ScheduleFrequency::kDaily);
    setDate(startDate_, schedule_[I::kStartDate]);
  } else if (type == "Weekly") {
    ShowFrequency(ScheduleFrequency::kWeekly);
    weekdays_->SetCheckedText(Q(schedule_[I::kWeekdays]));
  } else if (type == "Monthly") {
    ShowFrequency(ScheduleFrequency::kMonthly);
    // Any month type other than this one is treated as the "The" form, for example "First" and
    // "Monday".
    if (schedule_[I::kMonthType] == "Month Set Day") {
      dayRadio_->setChecked(true);
      theRadio_->setChecked(false);
      // Setting the text also moves the spin through the box's change signal when the day is
      // between 1 and 31.
      dayBox_->setText(Q(schedule_[I::kMonthSetDay]));
    } else {
      theRadio_->setChecked(true);
      dayRadio_->setChecked(false);
      const int w = weekList_->findText(Q(schedule_[I::kMonthDayCount]));
      if (w >= 0) weekList_->setCurrentIndex(w);
      const int d = weekdayList_->findText(Q(schedule_[I::kMonthWeekdayName]));
      if (d >= 0) weekdayList_->setCurrentIndex(d);
    }
    // Runs after the radio buttons are set, because it enables the day or the weekday controls by
    // their state.
    OnMonthDayOrWeekday();
    months_->SetCheckedText(Q(schedule_[I::kMonths]));
  } else if (type == "One Time") {
    ShowFrequency(ScheduleFrequency::kOneTime);
    setDate(startDate_, schedule_[I::kStartDate]);
    setDate(fromDate_, schedule_[I::kFromDateOrArchiveDatabase]);
    setDate(toDate_, schedule_[I::kToDateOrAuthentication]);
    setTime(fromTime_, schedule_[I::kFromTimeOrLogin]);
    setTime(toTime_, schedule_[I::kToTimeOrArchivePassword]);
  }
  duration_->setCurrentIndex(0);
  // Only the exact text "TRUE" ticks the box; an empty or differently written value clears it.
  saveToDisk_->setChecked(schedule_[I::kSaveReport] == "TRUE");
  emailReport_->setChecked(schedule_[I::kSendMail] == "TRUE");
  folder_->setText(Q(schedule_[I::kSavePath]));
  OnEmailReport();
  OnSaveToDisk();
}

// Turns the five independent buttons back into one value. The first checked one in this order
// wins, and kNone is returned if none is checked.
ScheduleFrequency CDlgSchedular::CheckedFrequency() const {
  if (frequently_->isChecked()) return ScheduleFrequency::kFrequently;
  if (daily_->isChecked()) return ScheduleFrequency::kDaily;
  if (weekly_->isChecked()) return ScheduleFrequency::kWeekly;
  if (monthly_->isChecked()) return ScheduleFrequency::kMonthly;
  if (oneTime_->isChecked()) return ScheduleFrequency::kOneTime;
  return ScheduleFrequency::kNone;
}

// Copies the controls as they stand, without checking them, and adds the report's context. The
// result holds plain values, so the controller's work does not have to read widgets.
ReportScheduleEntries CDlgSchedular::Entries() const {
  ReportScheduleEntries e;
  e.reportName = reportName_;
  e.scheduleName = S(scheduleNameBox_->text());
  e.description = S(description_->text());
  e.format = S(format_->currentText());
  e.isData = isData_->isChecked();
  e.frequency = CheckedFrequency();
  e.startTime = MomentOf(startTime_->dateTime());
  // The date pickers supply only a day, so midnight fills the time; the clock time travels
  // separately in startTime, fromTime or toTime.
  e.startDate = MomentOf(startDate_->date(), QTime(0, 0));
  e.everyText = S(every_->currentText());
  e.durationText = S(duration_->currentText());
  // The ticked rows are passed both as positions and as the text shown in the box; LoadSchedule
  // restores the ticks from such a text, not from positions.
  e.weekdays = CheckedRows(*weekdays_);
  e.weekdaysText = S(weekdays_->GetWindowText());
  e.months = CheckedRows(*months_);
  e.monthsText = S(months_->GetWindowText());
  e.monthByDay = dayRadio_->isChecked();
  e.monthDayText = S(dayBox_->text());
  // This and the weekday are list positions, so 0 and 0 mean the first Monday.
  e.weekIndex = weekList_->currentIndex();
  e.weekdayIndex = weekdayList_->currentIndex();
  e.fromDate = MomentOf(fromDate_->date(), QTime(0, 0));
  e.fromTime = MomentOf(fromTime_->dateTime());
  e.toDate = MomentOf(toDate_->date(), QTime(0, 0));
  e.toTime = MomentOf(toTime_->dateTime());
  e.account = S(account_->text());
  e.password = S(password_->text());
  e.sendMail = emailReport_->isChecked();
  for (int i = 0; i < addresses_->topLevelItemCount(); ++i) e.addresses.push_back(S(addresses_->topLevelItem(i)->text(0)));
  e.subject = S(subject_->text());
  e.saveToDisk = saveToDisk_->isChecked();
  e.savePath = S(folder_->text());
  e.users = context_.users;
  e.fileServers = context_.fileServers;
  e.events = context_.events;
  e.directories = context_.directories;
  e.fileNames = context_.fileNames;
  e.processes = context_.processes;
  e.reportType = context_.reportType;
  e.groupColumns = context_.groupColumns;
  e.programPath = context_.programPath;
  e.workingFolder = context_.workingFolder;
  return e;
}

void CDlgSchedular::OnOK() {
  // A second OK during a run is ignored, so two controllers do not work on the same schedule at
  // once.
  if (Busy()) return;
  // Taken before RunBusy, while this is still the dialog's own thread; the work inside uses only
  // this copy.
  const ReportScheduleEntries entries = Entries();
  GuiSchedulePrompter prompter(Prompter());
  bool done = false;
  // The lambda refers to prompter, entries and done on this stack frame, and done is read right
  // after the call, so RunBusy must not return before the work has ended.
  RunBusy([&] {
    ReportScheduleController controller(prompter);
    // A check that was supplied replaces the account check in the controller; without one the
    // controller is left as constructed.
    if (check_) controller.SetAccountCheck(check_);
    done = controller.RunOk(entries);
  });
  // If the controller did not finish, the dialog stays open with the entries intact.
  if (done) accept();
}
