/*
 * Decides what a change of the service's log-on account leads to, without any window. An entered
 * account passes three gates in turn: the form of the text, a PAM log-on and a separate tester
 * program. The first gate that refuses supplies the message; what passes goes to ApplyAccount,
 * which restarts the service under the new account. The last two gates come in through
 * LogOnChecks, so a caller can replace them.
 */
#include "settingsconsole/agents/ServiceLogOn.h"

#include <QString>
#include <QStringList>

#include <chrono>

#include "platform/paths/Paths.h"
#include "platform/service/Account.h"
#include "platform/service/ChildProcess.h"
#include "platform/service/ServiceManager.h"
#include "remoteadmin/HostControl/PamLogon.h"
#include "remoteadmin/WinServiceControl.h"
#include "settingsconsole/shell/ConsoleCommands.h"
#include "settingsconsole/shell/ServerService.h"
#include "tools/common/CredentialTesterCodes.h"

namespace servicelogon {

namespace {

constexpr int kLogonFailure = 1326;
// A password longer than this never reaches the tester (it must fit the
// pipe before the tester starts, and far more than a person types).
constexpr size_t kMaxPassword = 1024;

std::string Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

std::string CheckAccountInput(const std::string& user, const std::string& password) {
  if (user.empty()) return kEnterUserText;
  const size_t slash = user.find('\\');
  if (slash == std::string::npos || slash == 0) return kUserFormatText;
  if (password.empty()) return kEnterPasswordText;
  return {};
}

std::string SystemErrorText(int code) {
  // The leading :: picks the global function. Without it the name would find this one, and the
  // call would recurse without end.
  const std::string known = ::SystemErrorText(static_cast<uint32_t>(code));
  return "Error: " + std::to_string(code) + " " + known;
}

std::string TesterExitText(int code) {
  return "Error: " + std::to_string(code) + " " + credential_tester::ExitCodeText(code);
}

int RunCredentialTester(const std::string& account, const std::string& password) {
  // The tester gets the password as one line, so a newline inside it would cut it short. Such a
  // password, like one over the limit, gives -1 before anything is started.
  if (password.size() > kMaxPassword || password.find('\n') != std::string::npos) return -1;
  platform::service::SpawnOptions options;
  options.program = platform::paths::Join(console::ProgramFolder(), kTesterProgram);
  options.arguments = {account};
  // The password is in the pipe before the tester runs, so a tester that
  // ends early can never make the hand-over fail.
  options.standardInput = password + "\n";
  platform::service::ChildProcess tester;
  if (!platform::service::ChildProcess::Spawn(options, tester)) return -1;
  tester.WaitForExit(std::chrono::milliseconds(-1));
  // The tester's own codes are small; 128 and above is a signal that ended it.
  const int code = tester.ExitCode().value_or(-1);
  return code >= 128 ? -1 : code;
}

LogOnChecks DefaultChecks() {
  LogOnChecks checks;
  checks.logon = [](const std::string& user, const std::string& domain, const std::string& password) {
    std::string linuxName;
    if (!platform::service::ResolveAccount(user, domain, linuxName)) return kLogonFailure;
    const platform::Result checked = hostcontrol::CheckPassword(linuxName, password);
    // 0 must mean an accepted password. A failure that carries code 0 is therefore turned into
    // 1326, or ApplyThisUser would take it for a success.
    return checked ? 0 : (checked.code() != 0 ? checked.code() : kLogonFailure);
  };
  checks.tester = [](const std::string& account, const std::string& password) {
    return RunCredentialTester(account, password);
  };
  return checks;
}

// An error from setting the account decides the message and keeps the dialog open; an error from
// the start is then not shown. Once the account is set, close is true even if the start failed,
// because the change itself has been made.
LogOnOutcome ApplyAccount(const std::string& account, const std::string& password) {
  LogOnOutcome outcome;
  StopServiceAndWait(kServerServiceName);
  const uint32_t set = SetServiceLogOnAccount(kServerServiceName, account, password);
  // Every path that stopped the service starts it again.
  const uint32_t started = StartServiceAndWait(kServerServiceName);
  if (set != 0) {
    outcome.message = SystemErrorText(static_cast<int>(set));
    return outcome;
  }
  outcome.close = true;
  outcome.message = kChangedText;
  if (started != 0) outcome.message += "\n" + SystemErrorText(static_cast<int>(started));
  return outcome;
}

LogOnOutcome ApplyLocalSystem() { return ApplyAccount(std::string(), std::string()); }

LogOnOutcome ApplyThisUser(const std::string& enteredUser, const std::string& enteredPassword,
                           const LogOnChecks& checks) {
  const std::string user = Trimmed(enteredUser);
  const std::string password = Trimmed(enteredPassword);
  LogOnOutcome outcome;
  outcome.message = CheckAccountInput(user, password);
  if (!outcome.message.empty()) return outcome;
  const size_t slash = user.find('\\');
  // CheckAccountInput has made sure that a backslash exists and is not first. For CORP\alice it is
  // at 4, so the log-on gets alice and CORP apart, while the tester below gets the whole text.
  const int logon = checks.logon(user.substr(slash + 1), user.substr(0, slash), password);
  // Every account PAM accepts may run a service here, so the right is never
  // missing and never granted.
  if (logon != 0) {
    outcome.message = SystemErrorText(logon);
    return outcome;
  }
  const int code = checks.tester(user, password);
  if (code == credential_tester::kUsable) return ApplyAccount(user, password);
  outcome.message = code == credential_tester::kAccessDenied ? kInsufficientRightsText : TesterExitText(code);
  return outcome;
}

std::string BrowsedAccount(const std::string& name, const std::string& path) {
  const QString text = QString::fromStdString(path);
  if (!text.startsWith("WinNT://", Qt::CaseInsensitive)) return name;
  // What follows the prefix is cut at the slashes and the last part but one is taken.
  // CORP/PC1/alice gives PC1 and CORP/alice gives CORP; a single part names no owner, so the name
  // stays alone.
  const QStringList parts = text.mid(8).split('/', Qt::SkipEmptyParts);
  if (parts.size() < 2) return name;
  return parts[parts.size() - 2].toStdString() + "\\" + name;
}

bool ReadServiceAccount(std::string& account) {
  std::unique_ptr<platform::service::ServiceManager> manager = platform::service::OpenServiceManager();
  if (!manager) return false;
  platform::service::ServiceConfig config;
  if (!manager->QueryConfig(kServerServiceName, config)) return false;
  account = config.account;
  return true;
}

ServiceConfigRow ChooseServiceConfigRow(const std::string& record1, const std::string& record2,
                                        const std::vector<std::string>& configured) {
  ServiceConfigRow row;
  const size_t open = record1.find('(');
  const size_t close = record1.find(')');
  // The first closing bracket must be the last character, and something must stand before the
  // opening one. FS1(PC2) has them at 3 and 7 with size 8 and matches; (PC2) and FS1(PC2)x do not.
  if (open != std::string::npos && open >= 1 && close != std::string::npos && close == record1.size() - 1) {
    row.text = record1;
    row.agentSystemForm = true;
    return row;
  }
  auto known = [&](const std::string& name) {
    for (const std::string& server : configured) {
      if (QString::fromStdString(server).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  };
  if (!configured.empty() && known(record1)) {
    row.text = record1;
    row.knownServer = true;
  } else if (!configured.empty() && known(record2)) {
    row.text = record2;
    row.knownServer = true;
  } else {
    // Neither record names a configured server. The first one is still shown, but with both flags
    // false, which CServiceConfgDlg answers with its text about stopped auditing.
    row.text = record1;
  }
  return row;
}

}  // namespace servicelogon
