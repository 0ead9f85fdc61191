/*
 * Collects the sizes and, if wanted, the folders of a new database. The size boxes take digits and
 * are clamped on each change; the folder boxes are usable while the check box is on. Browsing
 * first asks for the server's machine name in a RunBusy job, then opens the folder picker for that
 * machine in the function the job returns. Next checks and stores the values, and with custom
 * folders runs one more job before the page changes.
 */
#include "dbwizard/TovikDBSizeCreatePage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/TovikDlgSelectPath.h"
#include "remoteadmin/RemoteHost.h"

namespace {

constexpr const char* kStartSize = "50";

// Carries just what is needed to log in to the server; the database is left unnamed because it is
// yet to be created.
ST_DATABASE_TASK ServerTask(const ST_DATABASE_SETTINGS& s) {
  ST_DATABASE_TASK task;
  task.server = s.server;
  task.sqlAuth = s.authentication;
  task.user = s.login;
  task.password = s.password;
  return task;
}

QLineEdit* NumberBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  // The pattern lets digits or nothing be typed; limiting the value is left to OnSizeChanged, and
  // Next passes an empty box to CheckCreatePage.
  box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
  box->setMaximumWidth(110);
  return box;
}

}  // namespace

CTovikDBSizeCreatePage::CTovikDBSizeCreatePage(CTovikPropertySheetCommonHandler* sheet)
    : WizardPageBase(sheet, 141, "Database Settings", "Define new database size and path, and click \"Next\".") {
  auto* sizes = new QGroupBox("Database size settings", this);
  auto* sizesLayout = new QGridLayout(sizes);
  sizesLayout->addWidget(new QLabel("Initial Database Size:", sizes), 0, 0);
  dataSize_ = NumberBox(sizes, "id1033");
  sizesLayout->addWidget(dataSize_, 0, 1);
  sizesLayout->addWidget(new QLabel("MB", sizes), 0, 2);
  sizesLayout->addWidget(new QLabel("Initial Log File Size:", sizes), 1, 0);
  logSize_ = NumberBox(sizes, "id1032");
  sizesLayout->addWidget(logSize_, 1, 1);
  sizesLayout->addWidget(new QLabel("MB", sizes), 1, 2);
  sizesLayout->setColumnStretch(3, 1);
  Body()->addWidget(sizes);

  customPaths_ = new QCheckBox(" Check if you want to change default database location", this);
  customPaths_->setObjectName("id1034");
  Body()->addWidget(customPaths_);

  auto* paths = new QGroupBox("Database and log file paths", this);
  auto* pathsLayout = new QGridLayout(paths);
  pathsLayout->addWidget(new QLabel("Data File Path:", paths), 0, 0);
  dataPath_ = new QLineEdit(paths);
  dataPath_->setObjectName("id1035");
  pathsLayout->addWidget(dataPath_, 0, 1);
  browseData_ = new QPushButton("...", paths);
  browseData_->setObjectName("id1037");
  browseData_->setMaximumWidth(32);
  pathsLayout->addWidget(browseData_, 0, 2);
  pathsLayout->addWidget(new QLabel("Log File Path:", paths), 1, 0);
  logPath_ = new QLineEdit(paths);
  logPath_->setObjectName("id1036");
  pathsLayout->addWidget(logPath_, 1, 1);
  browseLog_ = new QPushButton("...", paths);
  browseLog_->setObjectName("id1038");
  browseLog_->setMaximumWidth(32);
  pathsLayout->addWidget(browseLog_, 1, 2);
  Body()->addWidget(paths);
  Body()->addStretch(1);

  connect(customPaths_, &QCheckBox::toggled, this, &CTovikDBSizeCreatePage::OnCustomPaths);
  connect(dataSize_, &QLineEdit::textChanged, this, [this] { OnSizeChanged(dataSize_); });
  connect(logSize_, &QLineEdit::textChanged, this, [this] { OnSizeChanged(logSize_); });
  connect(browseData_, &QPushButton::clicked, this, [this] { OnBrowse(dataPath_); });
  connect(browseLog_, &QPushButton::clicked, this, [this] { OnBrowse(logPath_); });
}

void CTovikDBSizeCreatePage::OnInitDialog() {
  if (Sheet()->GetTaskName() == kTaskCreate) {
    ResetPage();
    MakeTitleBold();
  } else {
    // Other tasks do not use the start sizes, so their boxes begin empty.
    dataSize_->clear();
    logSize_->clear();
  }
}

void CTovikDBSizeCreatePage::ResetPage() {
  dataSize_->setText(kStartSize);
  logSize_->setText(kStartSize);
  customPaths_->setChecked(false);
  dataPath_->clear();
  logPath_->clear();
  // Called directly because setChecked(false) emits toggled only when the state changes; with a
  // check box that is already off, the path fields would stay enabled when the page first shows.
  OnCustomPaths(false);
}

void CTovikDBSizeCreatePage::OnSetActive() {
  if (Sheet()->GetTaskName() != kTaskCreate) {
    dataSize_->clear();
    logSize_->clear();
  }
}

void CTovikDBSizeCreatePage::OnCustomPaths(bool on) {
  // Switching off disables the fields but keeps their text, so switching on again brings back what
  // was entered.
  for (QWidget* w : std::initializer_list<QWidget*>{dataPath_, logPath_, browseData_, browseLog_}) {
    w->setEnabled(on);
  }
}

void CTovikDBSizeCreatePage::OnSizeChanged(QLineEdit* box) {
  const QString clamped = Q(WizardInputChecks::ClampSize(S(box->text())));
  // setText emits textChanged and so calls this method again; the comparison ends that once
  // ClampSize has nothing left to change. It also spares the cursor during ordinary typing, since
  // setText moves it to the end.
  if (clamped != box->text()) box->setText(clamped);
}

void CTovikDBSizeCreatePage::OnBrowse(QLineEdit* target) {
  ST_DATABASE_TASK task = ServerTask(Sheet()->GetSettings());
  CTovikSettingsIntermediate* access = &Sheet()->GetAccess();
  // The machine name has to be asked from the server, so it is fetched in the job. The job holds
  // its own copy of task, and mutable lets the call receive it as a changeable object.
  Sheet()->RunBusy([this, access, task, target]() mutable -> std::function<void()> {
    std::string machine;
    const bool ok = access->GetServerMachineName(task, machine);
    const std::string error = ok ? std::string() : access->GetLastErrorText();
    return [this, ok, machine, error, target] {
      if (!ok) {
        // A failure for which the access object has no text still yields a message.
        ShowInformation(error.empty() ? QString(kMsgBrowseFailed) : Q(error));
        return;
      }
      CTovikDlgSelectPath picker(this);
      picker.SetServerName(Q(machine));
      // Leaving the picker without OK keeps the path already in the box.
      if (picker.exec() != kIdOk) return;
      QString path;
      picker.GetSelectedPath(path);
      target->setText(path);
    };
  });
}

bool CTovikDBSizeCreatePage::OnWizardNext() {
  const bool custom = customPaths_->isChecked();
  std::string dataPath = S(dataPath_->text());
  std::string logPath = S(logPath_->text());
  const std::string message = WizardInputChecks::CheckCreatePage(S(dataSize_->text()), S(logSize_->text()),
                                                                 custom, dataPath, logPath);
  if (!message.empty()) {
    ShowInformation(Q(message));
    return false;
  }
  CTovikPropertySheetCommonHandler* sheet = Sheet();
  // Stored after the check has passed, so refused input leaves the sheet's former values in place.
  sheet->SetSize(S(dataSize_->text()));
  sheet->SetLogSize(S(logSize_->text()));
  sheet->SetDataLocation(dataPath);
  sheet->SetLogLocation(logPath);
  // Without custom folders there is no job to wait for, so the page may change at once.
  if (!custom) return true;

  // Connections to the server's machine that the folder picker opened are
  // let go before the database is made there.
  ST_DATABASE_TASK task = ServerTask(sheet->GetSettings());
  CTovikSettingsIntermediate* access = &sheet->GetAccess();
  sheet->RunBusy([this, access, task]() mutable -> std::function<void()> {
    std::string machine;
    // Failures are passed over here: when the name cannot be had or no host is opened, the wizard
    // advances all the same.
    if (access->GetServerMachineName(task, machine)) {
      if (auto host = OpenRemoteHost(machine)) host->CancelConnections();
    }
    return [this] { Advance(); };
  });
  // Returning true here would change the page before the job has released the connections; its
  // returned function advances instead.
  return false;
}
