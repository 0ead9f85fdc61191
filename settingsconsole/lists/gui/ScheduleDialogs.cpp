/*
 * Lets the user edit when a monitoring-time list applies, in two dialogs built on one shared set
 * of schedule controls. Stored texts are turned into a ScheduleChoice, which is loaded into the
 * controls; on OK the controls are read back into a choice and BuildScheduleFields turns it into
 * texts or returns a refusal that keeps the dialog open. One dialog then hands its texts to the
 * main frame by message, the other saves them to the store itself. They also differ in how they
 * treat controls that do not fit the type: the first disables them, the second hides them.
 */
#include "settingsconsole/lists/gui/ScheduleDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "gui/UserMessage.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

using lists::ScheduleType;

namespace {

// Twelve-hour display, so 13:05:00 is shown as 01:05:00 PM; the pickers still hold a plain QTime.
constexpr const char* kTimeFormat = "hh:mm:ss AP";

QTimeEdit* MakeTimePicker(QWidget* parent, int id) {
  auto* picker = CEntryDialogBase::Named(new QTimeEdit(parent), id);
  picker->setDisplayFormat(kTimeFormat);
  picker->setTime(QTime(0, 0, 0));
  return picker;
}

// The label sits 3 pixels below the given y, so a caller can pass the same y as for the 22-pixel
// control beside it: with y 12 the label covers 15 to 33 and the control 12 to 34. A negative id
// leaves the label without one.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int id = -1) {
  auto* label = new QLabel(text, parent);
  if (id >= 0) CEntryDialogBase::Named(label, id);
  label->setGeometry(x, y + 3, w, 18);
  return label;
}

// Indexed by month from 0. The ids do not rise with the month (index 1 has 1036, index 4 has
// 1032), so they cannot be computed from a base as the week-day ids are.
constexpr std::array<int, 12> kMonthIds = {1031, 1036, 1035, 1034, 1032, 1033, 1037, 1038, 1039, 1040, 1041, 1042};

}  // namespace

// ------------------------------------------------------------ shared controls

CScheduleControls::CScheduleControls(QWidget* dialog, const std::array<ScheduleType, 5>& typeOrder,
                                     QWidget* dayParent, QWidget* dateParent) {
  type = CEntryDialogBase::Named(new QComboBox(dialog), 1351);
  for (ScheduleType t : typeOrder) type->addItem(lists::ScheduleTypeText(t), static_cast<int>(t));
  start = MakeTimePicker(dialog, 1029);
  end = MakeTimePicker(dialog, 1030);
  startLabel = nullptr;
  endLabel = nullptr;
  dateLabel = nullptr;
  date = CEntryDialogBase::Named(new QDateEdit(dateParent), 1056);
  date->setCalendarPopup(true);
  // The locale's short form, with the whole year so that no century is guessed.
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  // "M/d/yy" becomes "M/d/yyyy". The check is needed because replacing "yy" in a format that
  // already has "yyyy" would double it to eight letters.
  if (!format.contains("yyyy")) format.replace("yy", "yyyy");
  date->setDisplayFormat(format);
  date->setDate(QDate::currentDate());

  monthGroup = CEntryDialogBase::Named(new QGroupBox("Select Month", dialog), 1336);
  for (std::size_t k = 0; k < months.size(); ++k) {
    months[k] = CEntryDialogBase::Named(new QCheckBox(lists::kMonths[k], monthGroup), kMonthIds[k]);
    // Two rows of six: index 7 lands in column 1 of row 1, at x 87 and y 44.
    months[k]->setGeometry(15 + static_cast<int>(k % 6) * 72, 22 + static_cast<int>(k / 6) * 22, 60, 20);
  }
  // Without a parent of their own the week-day boxes share the month group and cover the same area
  // as the month boxes, so such a dialog must show only one of the two sets at a time.
  QWidget* dayHost = dayParent != nullptr ? dayParent : monthGroup;
  for (std::size_t k = 0; k < days.size(); ++k) {
    days[k] = CEntryDialogBase::Named(new QCheckBox(lists::kWeekDays[k], dayHost), 1047 + static_cast<int>(k));
    days[k]->setGeometry(15 + static_cast<int>(k % 4) * 110, 22 + static_cast<int>(k / 4) * 22, 100, 20);
  }
  setDay = CEntryDialogBase::Named(new QRadioButton("Set Day : ", monthGroup), 1043);
  setDay->setGeometry(15, 72, 80, 22);
  dayField = CEntryDialogBase::Named(new QLineEdit("1", monthGroup), 1054);
  dayField->setMaxLength(2);
  dayField->setGeometry(97, 72, 32, 22);
  spin = CEntryDialogBase::Named(new QSpinBox(monthGroup), 1055);
  spin->setRange(1, 31);
  spin->setValue(1);
  spin->setGeometry(130, 72, 18, 22);
  // Shares its parent with "Set Day", which makes Qt treat the two radio buttons as exclusive:
  // checking one unchecks the other.
  the = CEntryDialogBase::Named(new QRadioButton("The", monthGroup), 1044);
  the->setGeometry(165, 72, 50, 22);
  ordinal = CEntryDialogBase::Named(new QComboBox(monthGroup), 1045);
  for (const char* o : lists::kOrdinals) ordinal->addItem(o);
  ordinal->setGeometry(218, 72, 85, 22);
  weekDay = CEntryDialogBase::Named(new QComboBox(monthGroup), 1046);
  for (const char* d : lists::kWeekDays) weekDay->addItem(d);
  weekDay->setGeometry(308, 72, 110, 22);
  setDay->setChecked(true);

  // Field and spin box follow each other without a loop: textEdited fires only for the user's
  // typing, not for setText, and the spin handler leaves a text that already matches alone, which
  // keeps the caret in place. Both lambdas hold `this`, so the object must keep its address; the
  // dialogs hold it through a unique_ptr.
  QObject::connect(dayField, &QLineEdit::textEdited, dialog, [this](const QString& text) { OnDayEdited(text); });
  QObject::connect(spin, &QSpinBox::valueChanged, dialog, [this](int value) {
    if (dayField->text() != QString::number(value)) dayField->setText(QString::number(value));
  });
}

void CScheduleControls::OnDayEdited(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // Runs on each edit, so an emptied field, "0" or "32" turns into "1" at once. The "1" is left
  // selected so that the next digit replaces it instead of being appended.
  if (!ok || value < 1 || value > 31) {
    dayField->setText("1");
    dayField->setSelection(0, 1);  // all selected, the caret at the end
    spin->setValue(1);
    return;
  }
  spin->setValue(value);
}

// Disables all four controls when enabledGroup is false; otherwise exactly one pair is enabled,
// chosen by the "Set Day" radio button.
void CScheduleControls::ApplyMonthRule(bool enabledGroup) {
  const bool byDay = setDay->isChecked();
  dayField->setEnabled(enabledGroup && byDay);
  spin->setEnabled(enabledGroup && byDay);
  ordinal->setEnabled(enabledGroup && !byDay);
  weekDay->setEnabled(enabledGroup && !byDay);
}

ScheduleType CScheduleControls::SelectedType() const {
  if (type->currentIndex() < 0) return ScheduleType::Unknown;
  return static_cast<ScheduleType>(type->currentData().toInt());
}

void CScheduleControls::SelectType(ScheduleType t) {
  // Looks the entry up by its data because the two dialogs order the types differently. Setting
  // the index from code does not emit activated, so the caller has to apply its own type rule
  // afterwards.
  type->setCurrentIndex(t == ScheduleType::Unknown ? -1 : type->findData(static_cast<int>(t)));
}

// Reads every control whatever the type is, including disabled or hidden ones; the type in the
// result tells which values matter. The day comes from the text field, not from the spin box.
lists::ScheduleChoice CScheduleControls::Choice() const {
  lists::ScheduleChoice choice;
  choice.type = SelectedType();
  choice.start = start->time();
  choice.end = end->time();
  for (std::size_t k = 0; k < days.size(); ++k) choice.days[k] = days[k]->isChecked();
  for (std::size_t k = 0; k < months.size(); ++k) choice.months[k] = months[k]->isChecked();
  choice.setDay = setDay->isChecked();
  choice.day = dayField->text().toInt();
  choice.ordinal = ordinal->currentIndex();
  choice.weekDay = weekDay->currentIndex();
  choice.date = date->date();
  return choice;
}

// Sets only the controls that belong to the type, and the others keep what they had. Boxes are
// checked here but not cleared, so the controls are expected to be in their initial state.
void CScheduleControls::Load(const lists::ScheduleChoice& choice, bool knownType) {
  SelectType(knownType ? choice.type : ScheduleType::Unknown);
  if (!knownType) return;
  if (choice.type != ScheduleType::Always) {
    start->setTime(choice.start);
    end->setTime(choice.end);
  }
  if (choice.type == ScheduleType::Weekly) {
    for (std::size_t k = 0; k < days.size(); ++k) {
      if (choice.days[k]) CheckWeekDay(static_cast<int>(k));
    }
  }
  if (choice.type == ScheduleType::Monthly) {
    for (std::size_t k = 0; k < months.size(); ++k) {
      if (choice.months[k]) CheckMonth(static_cast<int>(k));
    }
    if (choice.setDay) {
      setDay->setChecked(true);
      // setText does not emit textEdited, so the spin box needs its own update. With the text set
      // first, the spin handler finds it already equal.
      dayField->setText(QString::number(choice.day));
      spin->setValue(choice.day);
    } else {
      the->setChecked(true);
      ordinal->setCurrentIndex(choice.ordinal);
      weekDay->setCurrentIndex(choice.weekDay);
    }
  }
  // An invalid stored date leaves the picker on the date it has, which is today in a new dialog.
  if (choice.type == ScheduleType::OneTime && choice.date.isValid()) date->setDate(choice.date);
}

void CScheduleControls::CheckWeekDay(int index) { days[static_cast<std::size_t>(index)]->setChecked(true); }
void CScheduleControls::CheckMonth(int index) { months[static_cast<std::size_t>(index)]->setChecked(true); }

// ------------------------------------------------------------------- dialog 318

CTovikDlgLMMTModify::CTovikDlgLMMTModify(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMMTModify");
  setWindowTitle("Modify Monitoring Timing List");
  setFixedSize(480, 445);

  MakeLabel(this, "Monitoring Time List Name :", 10, 12, 178);
  name_ = Named(new QLineEdit(this), 1419);
  // The name identifies the stored list; OnOk sends it back unchanged.
  name_->setReadOnly(true);
  name_->setGeometry(190, 12, 280, 22);
  MakeLabel(this, "Description :", 10, 42, 178);
  description_ = Named(new QLineEdit(this), 1334);
  description_->setMaxLength(128);
  description_->setGeometry(190, 42, 280, 22);
  MakeLabel(this, "Monitoring Time List Type :", 10, 72, 178);

  weekGroup_ = new QGroupBox("Select Week", this);
  weekGroup_->setGeometry(10, 135, 460, 70);
  oneTimeGroup_ = new QGroupBox("One Time Only", this);
  oneTimeGroup_->setGeometry(10, 337, 460, 52);
  // Entries are inserted at the top, so the list reads bottom-up.
  controls_ = std::make_unique<CScheduleControls>(
      this,
      std::array<ScheduleType, 5>{ScheduleType::OneTime, ScheduleType::Monthly, ScheduleType::Weekly,
                                  ScheduleType::Daily, ScheduleType::Always},
      weekGroup_, oneTimeGroup_);
  CScheduleControls& c = *controls_;
  c.type->setGeometry(190, 72, 150, 22);
  c.startLabel = MakeLabel(this, "Start Time : ", 10, 102, 75);
  c.start->setGeometry(90, 102, 120, 22);
  c.endLabel = MakeLabel(this, "End Time : ", 250, 102, 70);
  c.end->setGeometry(325, 102, 120, 22);
  c.monthGroup->setGeometry(10, 212, 460, 112);
  c.dateLabel = MakeLabel(oneTimeGroup_, "Set Date : ", 15, 20, 70);
  c.date->setGeometry(90, 20, 140, 22);
  // A combo box selects its first entry as soon as one is added, so the selection is cleared to
  // show no type until a stored list is loaded.
  c.type->setCurrentIndex(-1);

  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(300, 405, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(390, 405, 80, 26);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMMTModify::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(c.type, &QComboBox::activated, this, [this] { ApplyTypeRule(); });
  // Watching "Set Day" alone is enough, since choosing "The" unchecks it and emits toggled too.
  connect(c.setDay, &QRadioButton::toggled, this, [this] { ApplyTypeRule(); });
  ApplyTypeRule();
}

void CTovikDlgLMMTModify::ApplyTypeRule() {
  CScheduleControls& c = *controls_;
  const ScheduleType t = c.SelectedType();
  // With no type selected the controls keep their current state.
  if (t == ScheduleType::Unknown) return;
  const bool times = t != ScheduleType::Always;
  const bool weekly = t == ScheduleType::Weekly;
  const bool monthly = t == ScheduleType::Monthly;
  const bool once = t == ScheduleType::OneTime;
  c.start->setEnabled(times);
  c.end->setEnabled(times);
  c.date->setEnabled(once);
  for (QCheckBox* box : c.days) box->setEnabled(weekly);
  // The group itself stays enabled because a disabled group box would disable its children as
  // well; they are switched one by one below.
  c.monthGroup->setEnabled(true);
  for (QCheckBox* box : c.months) box->setEnabled(monthly);
  c.setDay->setEnabled(monthly);
  c.the->setEnabled(monthly);
  c.ApplyMonthRule(monthly);
}

void CTovikDlgLMMTModify::SetMonitoringTime(const ST_MONITORING_TIME_INFO& info) {
  if (info.values[kMtListName].empty()) return;
  lists::ResetScheduleFields(fields_);
  name_->setText(QString::fromStdString(info.values[kMtListName]));
  // "-" stands for an empty description in the stored row. It is not shown, and OnOk writes it
  // again when the field is empty.
  if (info.values[kMtDescription] != "-") description_->setText(QString::fromStdString(info.values[kMtDescription]));
  const lists::ScheduleChoice choice = lists::ReadScheduleFields(info.values);
  controls_->Load(choice, choice.type != ScheduleType::Unknown);
  ApplyTypeRule();
}

// Returns the texts that the last OnOk built, not the current state of the controls.
void CTovikDlgLMMTModify::GetMonitoringTime(ST_MONITORING_TIME_INFO& info) const {
  lists::CopyScheduleFields(fields_, info);
}

void CTovikDlgLMMTModify::OnOk() {
  fields_[kMtListName] = name_->text().toStdString();
  const QString description = description_->text();
  fields_[kMtDescription] = description.isEmpty() ? "-" : description.toStdString();
  const std::string refusal =
      lists::BuildScheduleFields(controls_->Choice(), lists::kModifyDialogMessages, fields_);
  if (!refusal.empty()) {
    Info(QString::fromStdString(refusal), kCaption);
    return;
  }
  if (IConsoleFrame* frame = ConsoleFrame()) {
    // The receiver gets a bare integer, so the pointer is converted to ISettingsDialog first: with
    // two base classes that part of the object can lie at another address than the dialog itself.
    // The message goes out before accept, while the dialog is still open.
    auto* self = static_cast<console::ISettingsDialog*>(this);
    SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self));
  }
  accept();
}

void CTovikDlgLMMTModify::SetValues(const console::DialogValues& values) {
  // Values of another dialog kind are ignored.
  if (const auto* mt = std::get_if<console::MonitoringTimeDialogValues>(&values)) SetMonitoringTime(mt->info);
}

console::DialogValues CTovikDlgLMMTModify::GetValues() const {
  console::MonitoringTimeDialogValues values;
  GetMonitoringTime(values.info);
  return values;
}

int CTovikDlgLMMTModify::RunModal() { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

// ------------------------------------------------------------------- dialog 610

CMonitoringTimeDlg::CMonitoringTimeDlg(QWidget* parent, CSettingDBManagement* store)
    : CEntryDialogBase(parent), store_(store) {
  setObjectName("CMonitoringTimeDlg");
  setWindowTitle("Monitoring Time");
  setFixedSize(480, 300);
  MakeLabel(this, "Audit Duration :", 10, 12, 110);
  // The week-day boxes lie over the month boxes in the one group.
  controls_ = std::make_unique<CScheduleControls>(
      this,
      std::array<ScheduleType, 5>{ScheduleType::Always, ScheduleType::Daily, ScheduleType::Weekly,
                                  ScheduleType::Monthly, ScheduleType::OneTime},
      nullptr, this);
  CScheduleControls& c = *controls_;
  c.type->setGeometry(125, 12, 150, 22);
  c.startLabel = MakeLabel(this, "Start Time : ", 10, 45, 75, 1471);
  c.start->setGeometry(90, 45, 120, 22);
  c.endLabel = MakeLabel(this, "End Time : ", 250, 45, 70, 1472);
  c.end->setGeometry(325, 45, 120, 22);
  c.dateLabel = MakeLabel(this, "Set Date : ", 10, 78, 75, 1473);
  c.date->setGeometry(90, 78, 140, 22);
  c.monthGroup->setGeometry(10, 110, 460, 112);
  // Entry 0 is Always in this order, so the dialog starts without time, date or month controls.
  c.type->setCurrentIndex(0);

  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(300, 262, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(390, 262, 80, 26);
  connect(ok, &QPushButton::clicked, this, &CMonitoringTimeDlg::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(c.type, &QComboBox::activated, this, [this] { ApplyShowRule(); });
  // Always true, since this dialog hides the month controls for other types and only has to choose
  // between the two pairs.
  connect(c.setDay, &QRadioButton::toggled, this, [this] { controls_->ApplyMonthRule(true); });
  ApplyShowRule();
}

// A store given to the constructor wins over the frame's. The result is null when there is neither
// a store nor a frame, so callers must check it.
CSettingDBManagement* CMonitoringTimeDlg::Store() const {
  if (store_ != nullptr) return store_;
  IConsoleFrame* frame = ConsoleFrame();
  return frame == nullptr ? nullptr : &frame->Store();
}

std::string CMonitoringTimeDlg::ListName() const {
  // The whole name is lowercased, not just the suffix: base name "Files" gives
  // "filesmonitoringtimelist".
  return QString::fromStdString(baseName_ + kListSuffix).toLower().toStdString();
}

void CMonitoringTimeDlg::ApplyShowRule() {
  CScheduleControls& c = *controls_;
  const ScheduleType t = c.SelectedType();
  const bool times = t != ScheduleType::Always && t != ScheduleType::Unknown;
  const bool weekly = t == ScheduleType::Weekly;
  const bool monthly = t == ScheduleType::Monthly;
  const bool once = t == ScheduleType::OneTime;
  for (QWidget* w : {static_cast<QWidget*>(c.start), static_cast<QWidget*>(c.end), static_cast<QWidget*>(c.startLabel),
                     static_cast<QWidget*>(c.endLabel)})
    w->setVisible(times);
  c.date->setVisible(once);
  c.dateLabel->setVisible(once);
  // Weekly and Monthly use the same group box, so its title changes with the type and only one set
  // of boxes inside it is visible.
  c.monthGroup->setVisible(weekly || monthly);
  if (weekly) c.monthGroup->setTitle("Select week day(s)      ");
  if (monthly) c.monthGroup->setTitle("Select month(s)      ");
  for (QCheckBox* box : c.days) box->setVisible(weekly);
  for (QCheckBox* box : c.months) box->setVisible(monthly);
  for (QWidget* w : {static_cast<QWidget*>(c.setDay), static_cast<QWidget*>(c.the), static_cast<QWidget*>(c.dayField),
                     static_cast<QWidget*>(c.spin), static_cast<QWidget*>(c.ordinal), static_cast<QWidget*>(c.weekDay)})
    w->setVisible(monthly);
  c.ApplyMonthRule(true);
}

void CMonitoringTimeDlg::showEvent(QShowEvent* event) {
  // Loads on the first show only; loading again on a later show would overwrite what the user has
  // changed.
  if (!loaded_) {
    loaded_ = true;
    LoadStored();
  }
  CEntryDialogBase::showEvent(event);
}

void CMonitoringTimeDlg::LoadStored() {
  // Set here too, so that a direct call before the dialog is shown is not repeated by showEvent.
  loaded_ = true;
  if (!load_) return;
  CSettingDBManagement* store = Store();
  ST_MONITORING_TIME_ROWS rows;
  // When the list cannot be read or has no row, the controls keep their initial state. The column
  // test comes last because rows is filled by the call before it.
  if (store == nullptr || !store->GetMonitoringTimeList(loadName_, rows) || rows.columns[kMtListName].empty()) return;
  lists::ScheduleFields stored;
  // The store returns one vector per column; the first entry of each makes up the row.
  for (std::size_t k = 0; k < stored.size(); ++k) stored[k] = rows.columns[k].front();
  lists::ResetScheduleFields(fields_);
  const lists::ScheduleChoice choice = lists::ReadScheduleFields(stored);
  controls_->Load(choice, choice.type != ScheduleType::Unknown);
  ApplyShowRule();
}

bool CMonitoringTimeDlg::StoreOneTimeDate() {
  for (std::size_t k = kMtWeeklyWeekDetails; k < kMtOneTimeDate; ++k) fields_[k] = "-";
  fields_[kMtOneTimeDate] = lists::ScheduleDateText(controls_->date->date());
  return true;
}

void CMonitoringTimeDlg::OnOk() {
  fields_[kMtListName] = ListName();
  fields_[kMtDescription] = "-";
  lists::ScheduleChoice choice = controls_->Choice();
  const std::string refusal = lists::BuildScheduleFields(choice, lists::kScheduleDialogMessages, fields_);
  if (!refusal.empty()) {
    Info(QString::fromStdString(refusal), QString());
    return;
  }
  // Must follow BuildScheduleFields, because it overwrites part of the texts built there: the date
  // is taken straight from the picker and the weekly and monthly texts before it become "-".
  if (choice.type == ScheduleType::OneTime) StoreOneTimeDate();
  ST_MONITORING_TIME_INFO info;
  lists::CopyScheduleFields(fields_, info);
  CSettingDBManagement* store = Store();
  if (store == nullptr || !info.Save(*store)) {
    // The policy editor goes on with this schedule's name: a list that was
    // not stored must not pass for saved.
    const QString error = store == nullptr ? QString("The settings database is not open.")
                                           : QString::fromStdString(store->GetErrorText());
    ShowMessageBox(this, error, kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  // Reached only after a successful save, so a refused or failed list is neither logged nor
  // announced.
  console::WriteActivityLog("Time list added", fields_[kMtListName]);
  if (IConsoleFrame* frame = ConsoleFrame()) frame->ShowAgentUpdateNotice(true, false);
  accept();
}

void RegisterScheduleDialogs(console::DialogRegistry& dialogs, QWidget* owner) {
  // Each request builds a new dialog that the caller owns through the unique_ptr. The owner
  // pointer is kept in the registry, so that widget must still exist whenever a dialog is
  // requested.
  dialogs.Register(console::dialog::kMonitoringTime, [owner] { return std::make_unique<CTovikDlgLMMTModify>(owner); });
}
