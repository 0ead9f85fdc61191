#include "dbwizard/TovikDatabaseConfigurationApp.h"

#include <QApplication>
#include <QIcon>

#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardPageBase.h"
#include "dbwizard/WizardTheme.h"
#include "platform/ipc/Sender.h"
#include "platform/ipc/qt/QtEndpoint.h"
#include "remoteadmin/gui/RemoteHostQuestions.h"

CTovikDatabaseConfigurationApp::CTovikDatabaseConfigurationApp() = default;

CTovikDatabaseConfigurationApp::~CTovikDatabaseConfigurationApp() {
  endpoint_.reset();
  sheet_.reset();
}

bool CTovikDatabaseConfigurationApp::InitInstance() {
  if (instance_.Acquire(kSingleInstanceMutex) && instance_.AlreadyExists()) {
    if (auto running = platform::ipc::FindEndpoint(kWizardCaption)) {
      platform::ipc::ActivateEndpoint(*running);
    }
    return false;
  }
  QCoreApplication::setOrganizationName("Varnel");
  QCoreApplication::setApplicationName("DbConfigWizard");
  ApplyTheme(ReadThemeNumber());
  // The folder picker reaches the database server's machine over SSH: its
  // host key is asked here, and so are the account and messages of the
  // remote-administration classes under it.
  InstallRemoteHostQuestions(LoginDialogResource{});

  sheet_ = std::make_unique<CTovikPropertySheetCommonHandler>();
  endpoint_ = std::make_unique<platform::ipc::QtEndpoint>();
  endpoint_->SetActivationWindow(sheet_.get());
  // Without the endpoint the wizard still works; a second start then just
  // ends without raising it.
  endpoint_->Open(kWizardCaption, [](const platform::ipc::IpcMessage&) -> int64_t { return 0; });
  sheet_->show();
  return true;
}

int CTovikDatabaseConfigurationApp::Run() {
  if (!sheet_) return 0;
  sheet_->exec();
  return 0;
}
