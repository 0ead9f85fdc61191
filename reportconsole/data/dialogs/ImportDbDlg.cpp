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
std::chrono::year_month_day DayOf(const QDate& date) {
  return std::chrono::year_month_day{std::chrono::year{date.year()}, std::chrono::month{static_cast<unsigned>(date.month())},
                                     std::chrono::day{static_cast<unsigned>(date.day())}};
}
}  // namespace

CImportDbDlg::CImportDbDlg(QWidget* parent) : CReportBannerDialog(parent, 393, QStringLiteral("Import Data"), 262, 212) {
  auto group = [&](const char* text, int x, int y, int w, int h) {
    auto* box = new QGroupBox(QString::fromUtf8(text), this);
    Place(box, x, y, w, h);
    box->lower();
  };
  auto label = [&](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    Place(l, x, y, w, 10);
  };
  group("Configure Database", 7, 4, 248, 150);
  label("Server : ", 16, 19, 50);
  server_ = new CXEditPrompt(this);
  server_->setObjectName("id1095");
  Place(server_, 70, 17, 150, 13);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setObjectName("id1029");
  browse_->setAutoDefault(false);
  Place(browse_, 224, 17, 22, 13);
  group("Log on to the server", 14, 36, 234, 86);
  windowsAuth_ = new QRadioButton(QStringLiteral("Windows Authentication"), this);
  windowsAuth_->setObjectName("id1074");
  Place(windowsAuth_, 24, 49, 150, 10);
  sqlAuth_ = new QRadioButton(QStringLiteral("SQL Authentication"), this);
  sqlAuth_->setObjectName("id1075");
  Place(sqlAuth_, 24, 63, 150, 10);
  label("User Name : ", 34, 81, 50);
  user_ = new QLineEdit(this);
  user_->setObjectName("id1055");
  Place(user_, 96, 79, 142, 13);
  label("Password : ", 34, 100, 50);
  password_ = new QLineEdit(this);
  password_->setObjectName("id1033");
  password_->setEchoMode(QLineEdit::Password);
  Place(password_, 96, 98, 142, 13);
  label("Database : ", 16, 132, 50);
  database_ = new CTTComboBox(this, kReportComboDropDownEvent);
  database_->setObjectName("id1076");
  database_->setEditable(true);
  database_->setInsertPolicy(QComboBox::NoInsert);
  Place(database_, 70, 130, 176, 13);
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

  connect(windowsAuth_, &QRadioButton::clicked, this, &CImportDbDlg::OnAuthentication);
  connect(sqlAuth_, &QRadioButton::clicked, this, &CImportDbDlg::OnAuthentication);
  connect(server_, &QLineEdit::textChanged, this, &CImportDbDlg::OnServerTextChanged);
  connect(browse_, &QPushButton::clicked, this, &CImportDbDlg::OnBnClickedBrowse);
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
  if (initialised_) return;
  initialised_ = true;
  windowsAuth_->setChecked(true);
  user_->setEnabled(false);
  password_->setEnabled(false);
  database_->setEnabled(false);
  server_->SetPromptColor(QColor(192, 192, 192));
  server_->SetPromptText(QString::fromUtf8(kEnterSqlServerPrompt));
  server_->SetWindowText(QStringLiteral("(Local)"));
  database_->setEditText(QString::fromUtf8(kSelectDatabaseText));
  OnServerTextChanged();
}

bool CImportDbDlg::event(QEvent* e) {
  if (e->type() == kReportComboDropDownEvent) {
    OnCbnDropdownDatabase();
    return true;
  }
  return CReportBannerDialog::event(e);
}

void CImportDbDlg::OnAuthentication() {
  const bool sql = sqlAuth_->isChecked();
  if (!sql) {
    user_->clear();
    password_->clear();
  }
  user_->setEnabled(sql);
  password_->setEnabled(sql);
}

void CImportDbDlg::OnServerTextChanged() {
  const QString text = server_->text();
  database_->setEnabled(!text.isEmpty() && text != QString::fromUtf8(kEnterSqlServerPrompt));
}

void CImportDbDlg::OnCbnDropdownDatabase() {
  DatabaseComboSource source;
  source.serverText = server_->text();
  source.windowsAuthentication = windowsAuth_->isChecked();
  source.userName = user_->text();
  source.password = password_->text();
  FillDatabaseCombo(this, database_, source);
}

void CImportDbDlg::OnBnClickedBrowse() {
  const QString chosen = PickReportServer(this, server_->text());
  if (chosen.isEmpty()) return;
  server_->SetWindowText(chosen);
  database_->clear();
  database_->setEditText(QString::fromUtf8(kSelectDatabaseText));
}

void CImportDbDlg::OnBnClickedImport() {
  if (Busy()) return;
  ImportDataEntries e;
  e.serverText = server_->text().toStdString();
  e.databaseText = database_->currentText().toStdString();
  e.windowsAuthentication = windowsAuth_->isChecked();
  e.userName = user_->text().toStdString();
  e.password = password_->text().toStdString();
  e.fromDate = DayOf(from_->date());
  e.toDate = DayOf(to_->date());
  bool imported = false;
  RunBusy([&] { imported = RunImportData(e, Prompter()); });
  if (imported) done(1);
}
