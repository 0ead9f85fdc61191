/*
 * Builds the record deletion dialog, fills its lists and turns its controls into a checked choice
 * for the parent window to carry out. The caller sets the two name vectors before the first show,
 * because showEvent runs OnInitDialog once and the vectors are read there. OnOK gathers the
 * controls into a form, has CheckDeleteRecordsForm judge it, asks for confirmation and sends the
 * dialog's own address to the parent. From then until DeletionEnded, deleting_ turns away a second
 * OK and a reject.
 */
#include "reportconsole/data/dialogs/TovikDlgDeleteRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimeEdit>

#include "gui/HelpPages.h"
#include "gui/UserMessage.h"
#include "platform/paths/Paths.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"
#include "reportconsole/data/dialogs/TovikDatabaseSetting.h"

namespace {

constexpr int kHelpTopic = 118;

// A day without a time zone, as picked in the calendar: 2024, 1, 4 gives the local day 2024-01-04.
// The time of day travels separately, in seconds.
std::chrono::local_days DayOf(const QDate& date) {
  return std::chrono::local_days{std::chrono::year{date.year()} / date.month() / date.day()};
}

// Seconds since midnight, with milliseconds dropped: 02:30:15 gives 2*3600 + 30*60 + 15 = 9015.
int SecondsOf(const QTime& time) { return time.hour() * 3600 + time.minute() * 60 + time.second(); }

}  // namespace

CTovikDlgDeleteRecords::CTovikDlgDeleteRecords(QWidget* parent)
    : CReportBannerDialog(parent, 345, QString::fromUtf8(kDeleteRecordsCaption), 260, 214) {
  auto* allGroup = new QGroupBox(QString(), this);
  Place(allGroup, 7, 4, 246, 34);
  allRadio_ = new QRadioButton(QStringLiteral("Delete All Records"), this);
  allRadio_->setObjectName("id1083");
  Place(allRadio_, 12, 2, 100, 10);
  allCheck_ = new QCheckBox(QStringLiteral("Delete all records from database"), this);
  allCheck_->setObjectName("id1082");
  Place(allCheck_, 20, 18, 200, 10);

  auto* selectedGroup = new QGroupBox(QString(), this);
  Place(selectedGroup, 7, 44, 246, 144);
  // Both radios have the dialog as parent, and Qt makes radios of one parent exclude each other.
  // Parented to their two group boxes, they could both be on.
  selectedRadio_ = new QRadioButton(QStringLiteral("Delete Selected Records"), this);
  selectedRadio_->setObjectName("id1084");
  Place(selectedRadio_, 12, 42, 110, 10);
  byServer_ = new QCheckBox(QStringLiteral("Delete records by file server :"), this);
  byServer_->setObjectName("id1021");
  Place(byServer_, 20, 58, 160, 10);
  servers_ = new QComboBox(this);
  servers_->setObjectName("id1058");
  Place(servers_, 30, 71, 210, 13);
  byUser_ = new QCheckBox(QStringLiteral("Delete records by user name :"), this);
  byUser_->setObjectName("id1056");
  Place(byUser_, 20, 91, 160, 10);
  users_ = new QComboBox(this);
  users_->setObjectName("id1059");
  Place(users_, 30, 104, 210, 13);
  byTime_ = new QCheckBox(QStringLiteral("Delete records by date/time :"), this);
  byTime_->setObjectName("id1057");
  Place(byTime_, 20, 124, 160, 10);
  auto label = [&](const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    Place(l, x, y, 42, 10);
  };
  label("From Date : ", 30, 140);
  fromDate_ = new QDateEdit(QDate::currentDate(), this);
  fromDate_->setObjectName("id1008");
  fromDate_->setCalendarPopup(true);
  Place(fromDate_, 74, 138, 70, 13);
  label("To Date : ", 30, 158);
  toDate_ = new QDateEdit(QDate::currentDate(), this);
  toDate_->setObjectName("id1011");
  toDate_->setCalendarPopup(true);
  Place(toDate_, 74, 156, 70, 13);
  label("From Time :", 150, 140);
  fromTime_ = new QTimeEdit(QTime(0, 0, 0), this);
  fromTime_->setObjectName("id1062");
  fromTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  Place(fromTime_, 194, 138, 50, 13);
  label("To Time : ", 150, 158);
  toTime_ = new QTimeEdit(QTime::currentTime(), this);
  toTime_->setObjectName("id1063");
  toTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  Place(toTime_, 194, 156, 50, 13);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("IDOK");
  ok_->setDefault(true);
  Place(ok_, 93, 194, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName("IDCANCEL");
  // A push button in a dialog is auto-default unless told otherwise and would take Enter from OK
  // while it has the focus.
  cancel_->setAutoDefault(false);
  Place(cancel_, 148, 194, 50, 14);
  help_ = new QPushButton(QStringLiteral("Help"), this);
  help_->setObjectName("id1079");
  help_->setAutoDefault(false);
  Place(help_, 203, 194, 50, 14);
  // The frames are siblings of the controls drawn inside them, so they go to the bottom of the
  // stacking order and cannot cover them.
  allGroup->lower();
  selectedGroup->lower();

  // clicked comes from the user and not from setChecked, which is why OnInitDialog calls the
  // handler itself. The check boxes below use toggled, which setChecked does emit.
  connect(allRadio_, &QRadioButton::clicked, this, &CTovikDlgDeleteRecords::OnDeleteAllRadio);
  connect(selectedRadio_, &QRadioButton::clicked, this, &CTovikDlgDeleteRecords::OnSelectedRadio);
  connect(byServer_, &QCheckBox::toggled, servers_, &QWidget::setEnabled);
  connect(byUser_, &QCheckBox::toggled, users_, &QWidget::setEnabled);
  connect(byTime_, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : {static_cast<QWidget*>(fromDate_), static_cast<QWidget*>(toDate_),
                       static_cast<QWidget*>(fromTime_), static_cast<QWidget*>(toTime_)}) {
      w->setEnabled(on);
    }
  });
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgDeleteRecords::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &CTovikDlgDeleteRecords::reject);
  connect(help_, &QPushButton::clicked, this, &CTovikDlgDeleteRecords::OnHelp);
  SetBanner(style()->standardIcon(QStyle::SP_TrashIcon), QString::fromUtf8(kDeleteRecordsBanner));
}

void CTovikDlgDeleteRecords::showEvent(QShowEvent* event) {
  CReportBannerDialog::showEvent(event);
  if (!initialised_) OnInitDialog();
}

// The filter boxes are ticked first because their toggled signals enable the fields;
// OnDeleteAllRadio then disables that half again. In the other order the fields could end up
// enabled under "Delete All Records".
void CTovikDlgDeleteRecords::OnInitDialog() {
  initialised_ = true;
  byServer_->setChecked(true);
  byUser_->setChecked(true);
  byTime_->setChecked(true);
  servers_->clear();
  for (const std::string& name : DistinctDeleteNames(m_fileServerNames, false)) {
    servers_->addItem(QString::fromStdString(name));
  }
  users_->clear();
  for (const std::string& name : DistinctDeleteNames(m_userNames, true)) {
    users_->addItem(QString::fromStdString(name));
  }
  // With no names the index is -1, so currentText gives OnOK an empty string.
  servers_->setCurrentIndex(servers_->count() > 0 ? 0 : -1);
  users_->setCurrentIndex(users_->count() > 0 ? 0 : -1);
  allRadio_->setChecked(true);
  OnDeleteAllRadio();
  allCheck_->setChecked(true);
}

// A filter's field needs both the "Selected" half and its own box. With byUser_ unticked,
// switching back to "Selected" leaves users_ disabled.
void CTovikDlgDeleteRecords::EnableSelected(bool enable) {
  for (QWidget* w : {static_cast<QWidget*>(byServer_), static_cast<QWidget*>(byUser_),
                     static_cast<QWidget*>(byTime_)}) {
    w->setEnabled(enable);
  }
  servers_->setEnabled(enable && byServer_->isChecked());
  users_->setEnabled(enable && byUser_->isChecked());
  for (QWidget* w : {static_cast<QWidget*>(fromDate_), static_cast<QWidget*>(toDate_),
                     static_cast<QWidget*>(fromTime_), static_cast<QWidget*>(toTime_)}) {
    w->setEnabled(enable && byTime_->isChecked());
  }
  allCheck_->setEnabled(!enable);
}

void CTovikDlgDeleteRecords::OnDeleteAllRadio() {
  if (!allRadio_->isChecked()) return;
  EnableSelected(false);
  // Provisional: OnOK replaces the whole of choice_ once the user has confirmed.
  choice_.deleteAll = 1;
}

void CTovikDlgDeleteRecords::OnSelectedRadio() {
  if (!selectedRadio_->isChecked()) return;
  EnableSelected(true);
  choice_.deleteAll = 0;
}

void CTovikDlgDeleteRecords::OnHelp() {
  const std::string page = FindHelpPage(platform::paths::ExecutableFolder(), std::to_string(kHelpTopic) + ".html", "");
  if (page.empty()) {
    Prompter().Show(kMsgRequiredComponentMissing, kDeleteRecordsCaption, DialogPrompter::Icon::kInformation);
    return;
  }
  ShowHelpPage(this, QString::fromStdString(page), QString::fromUtf8(kDeleteRecordsCaption));
}

// Nothing is kept until Yes: the check writes into a local choice, and its message is the reason
// for refusal when it returns false and the question to confirm when it returns true.
void CTovikDlgDeleteRecords::OnOK() {
  if (deleting_) return;
  DeleteRecordsForm form;
  form.selectedRecords = selectedRadio_->isChecked();
  // With the "All" radio on but its box unticked, both this flag and selectedRecords are false,
  // and the check decides on that form.
  form.deleteAllChecked = allRadio_->isChecked() && allCheck_->isChecked();
  form.byFileServer = byServer_->isChecked();
  form.byUser = byUser_->isChecked();
  form.byTime = byTime_->isChecked();
  form.fileServer = servers_->currentText().toStdString();
  form.userName = users_->currentText().toStdString();
  form.fromDay = DayOf(fromDate_->date());
  form.toDay = DayOf(toDate_->date());
  form.fromSeconds = SecondsOf(fromTime_->time());
  form.toSeconds = SecondsOf(toTime_->time());
  DeleteRecordsChoice choice;
  std::string message;
  if (!CheckDeleteRecordsForm(form, choice, message)) {
    Prompter().Show(message, kDeleteRecordsCaption, DialogPrompter::Icon::kInformation);
    return;
  }
  if (!Prompter().AskYesNo(message, kDeleteRecordsCaption, DialogPrompter::Icon::kQuestion)) return;
  choice_ = choice;
  // Set before the message goes out, so that a DeletionEnded arriving during the send is not
  // undone afterwards.
  deleting_ = true;
  for (QPushButton* b : {ok_, cancel_, help_}) b->setEnabled(false);
  // The receiver gets a raw pointer, so the dialog must stay alive until DeletionEnded has been
  // called.
  SendUserMessage(parentWidget(), kReportSettingsMessage, kDeleteRecordsMessageWParam,
                  reinterpret_cast<std::intptr_t>(this));
}

// With closeDialog false the dialog stays open and ready for another OK. Closing goes through
// done, not reject.
void CTovikDlgDeleteRecords::DeletionEnded(bool closeDialog) {
  deleting_ = false;
  for (QPushButton* b : {ok_, cancel_, help_}) b->setEnabled(true);
  if (closeDialog) done(QDialog::Accepted);
}

// Closing is refused while the deletion runs (the Close item of the old
// system menu was disabled).
void CTovikDlgDeleteRecords::reject() {
  // QDialog routes Escape and the window's close button here as well as Cancel, so one test covers
  // them.
  if (deleting_) return;
  CReportBannerDialog::reject();
}
