#pragma once
// The filer agent page of the "Add File Server" wizard: the agent system
// that runs a NetApp filer's agent, its account and the connection type.
// Next checks them and, while "Automatically change required agent server
// settings" is ticked, prepares the agent system's local security settings.
#include <functional>
#include <memory>
#include <string>

#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/agents/FilerAgentSetup.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class CAgentSystemServices;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CNetAgentPage : public CAgentWizardPage {
  Q_OBJECT

 public:
  // What the page reaches outside; tests replace single entries.
  struct Services {
    std::function<bool(std::string& error, const std::string& host, const std::string& domain,
                       const std::string& user, const std::string& password)>
        validateAgentServer;
    std::function<bool(const std::string& host, const std::string& user, const std::string& password,
                       std::string& error)>
        testAdminShareWrite;
    std::function<std::unique_ptr<CAgentSystemServices>()> agentSystemServices;
    std::function<std::unique_ptr<IRemoteHost>(const std::string& host)> openHost;
    std::function<std::string(const std::string&)> resolveHostName;
    // The status page's m_bFilerAgentInstalled.
    std::function<bool()> filerAgentInstalled;
    LocalSettingsTimings timings;
  };
  static Services& DefaultServices();

  static constexpr int kHelpTopic = 123;

  explicit CNetAgentPage(CProSheetAgentInstall& sheet);

  void initializePage() override;
  void OnSetActive() override;
  bool validatePage() override;
  bool OnQueryCancel() override;

  // Both icon buttons: WM_USER+106 with the page's help topic to the main window.
  void OnHelpButton();
  // Next: false keeps the page.
  bool OnWizardNext();

  QLineEdit* AgentServerEdit() const { return server_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QRadioButton* Asynchronous() const { return async_; }
  QRadioButton* Synchronous() const { return sync_; }
  QCheckBox* AutoChange() const { return autoChange_; }

  std::string m_strPrevAgentServer, m_strPrevAgentUser, m_strPrevAgentPassword;
  std::string m_strLastError;
  std::string m_strAgentServerUnc;
  int m_bBusy = 0;

 private:
  bool Keep(const std::string& text, bool error);

  QLineEdit* server_;
  QLineEdit* user_;
  QLineEdit* password_;
  QRadioButton* async_;
  QRadioButton* sync_;
  QCheckBox* autoChange_;
  bool initialised_ = false;
};

void RegisterNetAgentPage();
