#pragma once
// This machine as the agent system of a filer added through the console's
// add-file-server wizard in a test: the wizard's checks of the agent system
// and the status page's real engine reach this machine through a host that
// knows the test's password for the running user (PAM cannot be asked for
// it), the engine's pauses cut down, and the network checks answered for
// this machine; and a wizard a failed step left open is closed.
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include <QDialog>
#include <QWizard>

#include <pwd.h>
#include <unistd.h>

#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/RemoteHost.h"
#include "remoteadmin/tests/ForwardingHost.h"
#include "settingsconsole/agents/AddFileServerChecks.h"
#include "settingsconsole/agents/AgentStatusRun.h"
#include "settingsconsole/agents/AgentSystemServices.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AgentStatusPage.h"
#include "settingsconsole/agents/gui/NetAgentPage.h"
#include "settingsconsole/shell/HostAccess.h"

namespace e2etest {

inline std::string ThisUser() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "root";
}

inline std::string RandomPassword() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 16; ++i) out += "0123456789abcdef"[random() % 16];
  return out;
}

inline std::string BareUser(const std::string& account) {
  const size_t slash = account.find('\\');
  return slash == std::string::npos ? account : account.substr(slash + 1);
}

// This machine, with the one PAM check a test cannot pass (the running
// user's system password is not known) answered for the test's password;
// every other call goes to the real host.
class KnownPasswordHost : public remoteadmintest::ForwardingHost {
 public:
  KnownPasswordHost(std::unique_ptr<IRemoteHost> inner, std::string password)
      : ForwardingHost(std::move(inner)), password_(std::move(password)) {}
  platform::Result Connect(const std::string& user, const std::string& password) override {
    if (BareUser(user) == ThisUser()) {
      return password == password_ ? platform::Result::Ok()
                                   : platform::Result::Fail("Logon failure: unknown user name or bad password.", 1326);
    }
    return ForwardingHost::Connect(user, password);
  }

 private:
  std::string password_;
};

// The engine's pauses, cut down; the waits for the agent's markers poll
// often and give up late.
inline AgentManagementTimings ShortTimings() {
  using std::chrono::milliseconds;
  AgentManagementTimings t;
  t.probeSettle = milliseconds(0);
  t.driverSettle = milliseconds(100);
  t.managerRetry = milliseconds(50);
  t.afterStop = milliseconds(0);
  t.startSettle = milliseconds(0);
  t.oldFolderPause = milliseconds(0);
  t.accessPoll = milliseconds(100);
  t.accessPolls = 900;
  t.ontapiConnect = milliseconds(5000);
  t.ontapiRead = milliseconds(20000);
  t.filerInfo.afterInstallWrite = milliseconds(0);
  t.filerInfo.resultReread = milliseconds(200);
  t.host.serviceStopWait = milliseconds(30000);
  return t;
}

// The status page runs the real engine, opening hosts through `opener`
// (unset: the real ones).
inline void UseRealEngine(RemoteHostOpener opener = nullptr) {
  CTovikPageAgentInstallStatus::SetRunnerFactory([opener](CSettingDBManagement* store) {
    return std::unique_ptr<IServerOperationRunner>(new CAgentEngineRunner(store, ShortTimings(), opener));
  });
}

// The add-file-server pages' network, with this machine answering the echo
// (where ICMP is refused it falls back to the SSH port, which a test machine
// need not serve).
inline addserver::Network ThisMachineNetwork() {
  addserver::Network net = addserver::DefaultNetwork();
  net.pause = [](std::chrono::milliseconds) {};
  net.ping = [](const std::string& host, bool) { return IsThisHost(host); };
  return net;
}

// For its life, the wizard's agent-system page and status page reach this
// machine through KnownPasswordHost with `password`; `validate` stands for
// the page's check of the agent system's account (unset: the real check).
class ThisMachineAgentSystem {
 public:
  using Validate = std::function<bool(std::string& error, const std::string& host, const std::string& domain,
                                      const std::string& user, const std::string& password)>;

  ThisMachineAgentSystem(std::string password, Validate validate)
      : saved_(CNetAgentPage::DefaultServices()),
        opener_([password = std::move(password)](const std::string& host, const RemoteHostTimings& timings) {
          return std::unique_ptr<IRemoteHost>(new KnownPasswordHost(OpenRemoteHost(host, timings), password));
        }) {
    using std::chrono::milliseconds;
    UseRealEngine(opener_);
    CNetAgentPage::Services& s = CNetAgentPage::DefaultServices();
    const RemoteHostOpener opener = opener_;
    if (!validate) {
      validate = [opener](std::string& error, const std::string& host, const std::string& domain,
                          const std::string& user, const std::string& password) {
        return ValidateAgentServer(error, nullptr, host, domain, user, password, opener);
      };
    }
    s.validateAgentServer = std::move(validate);
    // The admin share test and the agent system's services reach this
    // machine through the same host.
    s.testAdminShareWrite = [opener](const std::string& host, const std::string& user, const std::string& password,
                                     std::string& error) {
      const platform::Result logon = opener(host, {})->Connect(user, password);
      if (!logon) {
        error = logon.error();
        return false;
      }
      return TestAdminShareWrite(host, "", "", error);
    };
    s.openHost = [opener](const std::string& host) { return opener(host, {}); };
    s.agentSystemServices = [opener] {
      AgentSystemServiceTimings timings;
      timings.stopPollPause = milliseconds(50);
      timings.afterStop = milliseconds(10);
      return std::make_unique<CAgentSystemServices>(timings, opener);
    };
    s.timings.reportPoll = milliseconds(50);
    s.timings.afterReport = milliseconds(10);
    s.timings.reportLimit = milliseconds(20000);
  }
  ~ThisMachineAgentSystem() {
    CNetAgentPage::DefaultServices() = saved_;
    CTovikPageAgentInstallStatus::SetRunnerFactory(nullptr);
  }
  ThisMachineAgentSystem(const ThisMachineAgentSystem&) = delete;
  ThisMachineAgentSystem& operator=(const ThisMachineAgentSystem&) = delete;

  const RemoteHostOpener& opener() const { return opener_; }

 private:
  CNetAgentPage::Services saved_;
  RemoteHostOpener opener_;
};

// Closes a wizard that a failed step left open, so that the frame's modal
// run returns and the test reports instead of waiting.
class CloseWhenLeft {
 public:
  explicit CloseWhenLeft(QWizard* sheet) : sheet_(sheet) {}
  ~CloseWhenLeft() {
    // QDialog::done: not the sheet's Cancel, which would ask first.
    if (sheet_ != nullptr && sheet_->isVisible()) static_cast<QDialog*>(sheet_)->done(QDialog::Rejected);
  }
  CloseWhenLeft(const CloseWhenLeft&) = delete;
  CloseWhenLeft& operator=(const CloseWhenLeft&) = delete;

 private:
  QWizard* sheet_;
};

}  // namespace e2etest
