/*
 * Lays out the import dialog, sets its defaults at first show and turns its controls into one set
 * of entries for the import. The server, login and database controls belong to logOn_, whose
 * Create has to run before they are placed or connected. The drop-down of the database combo
 * arrives as an event and ends in logOn_.FillDatabases. The Import button copies the control
 * values on the GUI thread, passes them to RunImportData through RunBusy and closes the dialog
 * only on success.
 */
#include "reportconsole/data/dialogs/ImportDbDlg.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "reportconsole/data/dialogs/DatabaseComboFill.h"
#include "reportconsole/data/dialogs/DlgTovikServersList.h"
#include "reportconsole/data/dialogs/ImportDataController.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"

namespace {
// Converts by year, month and day numbers, so no time zone is involved: 5 March 2024 becomes year
// 2024, month 3, day 5. The casts are there because QDate returns int while chrono's month and day
// take unsigned.
std::chrono::year_month_day DayOf(const QDate& date) {
  return std::chrono::year_month_day{std::chrono::year{date.year()}, std::chrono::month{static_cast<unsigned>(date.month())},
                                     std::chrono::day{static_cast<unsigned>(date.day())}};
}
}  // namespace

CImportDbDlg::CImportDbDlg(QWidget* parent) : CReportBannerDialog(parent, 393, QStringLiteral("Import Data"), 262, 212), logOn_(this) {
  auto group = [&](const char* text, int x, int y, int w, int h) {
    auto* box = new QGroupBox(QString::fromUtf8(text), this);
    Place(box, x, y, w, h);
    // Some controls exist before the box around them, so the box goes to the bottom of the
    // stacking order; otherwise it would lie over them and take their clicks.
    box->lower();
  };
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    Place(l, x, y, w, 10);
  };
  group("Configure Database", 7, 4, 248, 150);
  label("Server : ", 16, 19, 50);
  // The control pointers in logOn_ are null until this call, and the Place calls below use them.
  logOn_.Create();
  Place(logOn_.server, 70, 17, 150, 13);
  Place(logOn_.browse, 224, 17, 22, 13);
  group("Log on to the server", 14, 36, 234, 86);
  Place(logOn_.windowsAuth, 24, 49, 150, 10);
  Place(logOn_.sqlAuth, 24, 63, 150, 10);
  label("User Name : ", 34, 81, 50);
  Place(logOn_.user, 96, 79, 142, 13);
  label("Password : ", 34, 100, 50);
  Place(logOn_.password, 96, 98, 142, 13);
  label("Database : ", 16, 132, 50);
  Place(logOn_.database, 70, 130, 176, 13);
  group("Import records by date", 7, 158, 248, 30);
  label("From Date : ", 16, 171, 44);
  from_ = new QDateEdit(QDate::currentDate(), this);
  from_->setObjectName("id1008");
  from_->setCalendarPopup(true);
  Place(from_, 60, 169, 68, 13);
  label("To Date : ", 136, 171, 40);
  to_ = new QDateEdit(QDate::currentDate(), this);
  to_->setObjectName("id1011");
  to_->setCalendarPopup(true);
  Place(to_, 176, 169, 68, 13);
  import_ = new QPushButton(QStringLiteral("Import"), this);
  import_->setObjectName("IDOK");
  import_->setDefault(true);
  Place(import_, 150, 195, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName("IDCANCEL");
  cancel_->setAutoDefault(false);
  Place(cancel_, 205, 195, 50, 14);

  logOn_.Connect();
  connect(import_, &QPushButton::clicked, this, &CImportDbDlg::OnBnClickedImport);
  connect(cancel_, &QPushButton::clicked, this, &CImportDbDlg::reject);
  SetBanner(style()->standardIcon(QStyle::SP_ArrowDown),
            QStringLiteral("Please select the duration and database to import data from"));
}

void CImportDbDlg::showEvent(QShowEvent* event) {
  OnInitDialog();
  CReportBannerDialog::showEvent(event);
}

void CImportDbDlg::OnInitDialog() {
  // showEvent comes with every show; the flag keeps a later one from overwriting what the user
  // entered.
  if (initialised_) return;
  initialised_ = true;
  logOn_.Init();
  // Init disables the database combo. This call sets its state from the server text, even if that
  // text did not change and so sent no textChanged.
  logOn_.OnServerTextChanged();
}

bool CImportDbDlg::event(QEvent* e) {
  if (e->type() == kReportComboDropDownEvent) {
    OnCbnDropdownDatabase();
    return true;
  }
  return CReportBannerDialog::event(e);
}

void CImportDbDlg::OnCbnDropdownDatabase() { logOn_.FillDatabases(); }

void CImportDbDlg::OnBnClickedBrowse() { logOn_.Browse(); }

void CImportDbDlg::OnBnClickedImport() {
  // RunBusy keeps an event loop running, so this handler could be entered again during an import;
  // a second start is dropped.
  if (Busy()) return;
  ImportDataEntries e;
  e.serverText = logOn_.server->text().toStdString();
  e.databaseText = logOn_.database->currentText().toStdString();
  e.windowsAuthentication = logOn_.windowsAuth->isChecked();
  e.userName = logOn_.user->text().toStdString();
  e.password = logOn_.password->text().toStdString();
  e.fromDate = DayOf(from_->date());
  e.toDate = DayOf(to_->date());
  bool imported = false;
  // The worker reads the copied entries, not the widgets. Capturing locals by reference works
  // because RunBusy returns only after the worker has ended.
  RunBusy([&] { imported = RunImportData(e, Prompter()); });
  if (imported) done(1);
}
