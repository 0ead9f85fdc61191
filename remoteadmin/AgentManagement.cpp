// CAgentManagement: target, progress, connections, checks and the state
// probe. The services, files and flows are in AgentManagement*.cpp.
#include "remoteadmin/AgentManagement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/common/AccountName.h"
#include "platform/ontapi/CertificateTrust.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"
#include "platform/text/Text.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/IcmpEcho.h"
#include "remoteadmin/LoginRequest.h"
#include "remoteadmin/TovikADManagement.h"

namespace {

// Writes the filer's certificate as its FilerCert.pem: a new file only, so
// a kept certificate is never replaced by another.
platform::Result KeepFilerCertificate(const std::string& path, const std::string& pem) {
  // An empty certificate is refused before the folder or the file is touched, so no empty
  // FilerCert.pem can come to stand as the kept one.
  if (pem.empty()) return platform::Result::Fail("no certificate");
  // The filer's folder travels to the agent host's filer folder, where the
  // coordinator runs as root and trusts this certificate.
  const platform::Result folder =
      platform::paths::EnsureProgramFolder(std::filesystem::path(path).parent_path().string());
  if (!folder) return folder;
  // O_EXCL makes the open fail with EEXIST when a file is already there; the caller sees that as a
  // failure and the older certificate stays as it was.
  platform::text::UniqueFd fd(platform::text::OpenWithMode(path, O_WRONLY | O_CREAT | O_EXCL, 0644));
  if (!fd.valid()) return platform::Result::Fail(path + ": " + std::strerror(errno));
  const bool written = platform::text::WriteAll(fd.get(), pem);
  // Close comes first in the condition so that the descriptor is closed even after a failed write,
  // and so that an error reported only on closing counts too. The partial file is then removed:
  // left behind, it would be taken for the kept certificate by the next logon test and would block
  // every later O_EXCL open.
  if (!fd.Close() || !written) {
    ::unlink(path.c_str());
    return platform::Result::Fail(path + " was not written");
  }
  return platform::Result::Ok();
}

}  // namespace

namespace {

constexpr const char* kLogonFailureText = "Logon failure: unknown user name or bad password.";

// The part of an account after its first backslash; all of it without one.
std::string BareUser(const std::string& user) {
  // "CORP\alice" gives "alice" and "CORP\" gives "". ConnectHost relies on the second case: a
  // domain without a user counts as no account.
  const size_t backslash = user.find('\\');
  return backslash == std::string::npos ? user : user.substr(backslash + 1);
}

// Host names and addresses reach the resolver and the echo narrowed to
// their low bytes, as the original handed them over.
std::string Narrowed(const std::string& text) {
  // The conversion works per UTF-16 unit and loses information: ASCII passes unchanged, but U+0141
  // becomes 0x41, "A", and a character above U+FFFF turns into two bytes. Use the result for
  // lookups and echoes, not for display or as a stored name.
  std::string out;
  for (char16_t c : platform::text::Utf8ToUtf16(text)) out += static_cast<char>(c & 0xFF);
  return out;
}

}  // namespace

CAgentManagement::CAgentManagement() = default;

CAgentManagement::CAgentManagement(AgentManagementTimings timings, RemoteHostOpener opener)
    : timings_(std::move(timings)), opener_(std::move(opener)) {
  // One pause hook also covers the waits of the agent info writer unless that has its own. The
  // member is read here because the parameter has already been moved from.
  if (!timings_.filerInfo.pause) timings_.filerInfo.pause = timings_.pause;
}

CAgentManagement::~CAgentManagement() = default;

// Opens the host on first use and keeps it while the name behind m_uncRoot stays the same. A
// changed name replaces the object, so a reference from an earlier call must not be held across
// anything that may change m_uncRoot, such as SetTarget or RefreshResolvedName.
IRemoteHost& CAgentManagement::Host() {
  const std::string name = m_uncRoot.size() > 2 ? m_uncRoot.substr(2) : std::string();
  if (!host_ || hostFor_ != name) {
    host_ = opener_ ? opener_(name, timings_.host) : OpenRemoteHost(name, timings_.host);
    hostFor_ = name;
  }
  return *host_;
}

void CAgentManagement::Pause(std::chrono::milliseconds wait) {
  // A hook receives every wait, zero included; only the real sleep leaves out waits that are not
  // positive.
  if (timings_.pause) {
    timings_.pause(wait);
  } else if (wait.count() > 0) {
    std::this_thread::sleep_for(wait);
  }
}

void CAgentManagement::SetTarget(IAgentProgressOwner* owner, const std::string& hostIn, const std::string& domain,
                                 const std::string& user, const std::string& password) {
  // The owner has to be set before ReportProgress below, which drops the value when there is none.
  m_progressOwner = owner;
  const std::string host = platform::text::TrimWhite(hostIn);
  const bool isAddress = IsIpAddress(Narrowed(host));
  ReportProgress(2);
  CTovikADManagement directory;
  m_resolved = directory.ResolveHostName(Narrowed(host));
  m_pingAddress = isAddress ? host : m_resolved;
  m_uncRoot = "\\\\" + (IsIpAddress(m_resolved) ? m_resolved : host);
  m_host = host;
  m_domain = domain;
  m_user = user;
  m_password = password;
}

bool CAgentManagement::IsCancelled() const {
  return m_progressOwner != nullptr && m_progressOwner->IsCancelRequested();
}

void CAgentManagement::ReportProgress(int percent) {
  if (m_progressOwner != nullptr && !m_progressOwner->IsCancelRequested()) m_progressOwner->OnAgentProgress(percent);
}

// Looks the host up again only when SetTarget found nothing. A late result goes to the caller and,
// if it is an address, into m_uncRoot; m_resolved stays empty, so the next call repeats the
// lookup.
void CAgentManagement::RefreshResolvedName(std::string& resolved) {
  if (!m_resolved.empty()) {
    resolved = m_resolved;
    return;
  }
  CTovikADManagement directory;
  resolved = directory.ResolveHostName(Narrowed(m_uncRoot.size() > 2 ? m_uncRoot.substr(2) : std::string()));
  if (IsIpAddress(resolved)) m_uncRoot = "\\\\" + resolved;
}

// Words the numeric codes that the checks here also compare directly (5, 53, 1326 and so on). A
// code without an entry still yields a text: 1234 gives "System error 1234.".
std::string CAgentManagement::FormatSystemError(int code) {
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case 2:
      return "The system cannot find the file specified.";
    case 5:
      return "Access is denied.";
    case 53:
      return "The network path was not found.";
    case 67:
      return "The network name cannot be found.";
    case 86:
      return "The specified network password is not correct.";
    case 1053:
      return "The service did not respond to the start or control request in a timely fashion.";
    case 1056:
      return "An instance of the service is already running.";
    case 1057:
      return "The account name is invalid or does not exist, or the password is invalid for the account name "
             "specified.";
    case 1058:
      return "The service cannot be started, either because it is disabled or because it has no enabled devices "
             "associated with it.";
    case 1060:
      return "The specified service does not exist as an installed service.";
    case 1061:
      return "The service cannot accept control messages at this time.";
    case 1062:
      return "The service has not been started.";
    case 1069:
      return "The service did not start due to a logon failure.";
    case 1072:
      return "The specified service has been marked for deletion.";
    case 1073:
      return "The specified service already exists.";
    case 1222:
      return "The network is not present or not started.";
    case 1326:
      return kLogonFailureText;
    case 1355:
      return "The specified domain either does not exist or could not be contacted.";
    case 1396:
      return "Logon Failure: The target account name is incorrect.";
    default:
      return "System error " + std::to_string(code) + ".";
  }
}

void CAgentManagement::SetFailure(const platform::Result& r) {
  // The host's own error text wins; the code is worded only when that text is empty.
  m_resultText = platform::text::TrimWhite(r.error().empty() ? FormatSystemError(r.code()) : r.error());
}

namespace {

// This machine (a loopback address, one of its own) answers by definition;
// the echo is asked only for others, since this machine may not be allowed
// to send ICMP and may serve no SSH port to fall back on.
// filer: the host is a filer, whose TCP fallback is its ONTAPI port.
bool Answers(const std::string& host, bool filer = false) {
  const std::string narrow = Narrowed(host);
  // An empty name, which is what an unresolved host leaves in m_pingAddress, counts as not
  // answering and sends nothing.
  if (narrow.empty()) return false;
  if (IsThisHost(narrow)) return true;
  CIcmpEcho echo;
  return filer ? echo.Ping(narrow.c_str(), OntapiPortSetting()) : echo.Ping(narrow.c_str());
}

}  // namespace

bool CAgentManagement::PingHost() { return Answers(m_pingAddress); }

bool CAgentManagement::IsFilerReachable(const std::string& filer) {
  if (Answers(filer, true)) return true;
  m_resultText = "Selected file server is not available.";
  return false;
}

bool CAgentManagement::ConnectHost() {
  // For targets other than kind 1 an empty user, or "CORP\" with nothing after the backslash,
  // succeeds without calling Connect. True therefore does not prove here that the host accepted a
  // logon. Kind 1 goes on to Connect even with an empty user.
  if (m_targetKind != 1 && BareUser(m_user).empty()) return true;  // the console's own logon
  platform::Result r = Host().Connect(m_user, m_password);
  // A person running a wizard may give another account when the host
  // refuses this one; the probe and unattended callers never ask.
  while (!r && r.code() == 1326 && askForLogin_ && m_progressOwner != nullptr && !IsCancelled()) {
    std::string user, password;
    if (!RequestLogin(m_host, user, password)) break;
    m_user = user;
    m_password = password;
    r = Host().Connect(m_user, m_password);
  }
  if (r) return true;
  // Set on failure only; after a success it still holds the code of an earlier failure, so read it
  // only when this method returned false.
  m_lastConnectError = r.code();
  SetFailure(r);
  return false;
}

// Goes through Host(), so the host object is created here if none exists yet.
void CAgentManagement::CancelConnections() { Host().CancelConnections(); }

bool CAgentManagement::CheckDomain(int& netStatus) {
  std::string workgroup;
  const platform::Result r = Host().QueryWorkgroup(workgroup);
  // netStatus 0 means the host answered, so false with 0 is a plain domain mismatch. A failure
  // that carries no code becomes 53 to keep 0 free for that meaning.
  netStatus = r ? 0 : (r.code() != 0 ? r.code() : 53);
  if (!r) return false;
  m_workgroup = workgroup;
  return platform::text::EqualsNoCaseAscii(m_domain, m_workgroup);
}

bool CAgentManagement::CheckDomainWorded(bool agentServer, int& status) {
  int netStatus = 0;
  if (CheckDomain(netStatus)) return true;
  // Only code 5 is reported as no access. A mismatch and the other failures, 53 among them, get
  // the domain wording and kProbeWrongDomain.
  if (netStatus == 5) {
    m_resultText = AccessText(agentServer);
    status = kProbeUnavailable;
  } else {
    m_resultText = DomainText(agentServer);
    status = kProbeWrongDomain;
  }
  return false;
}

bool CAgentManagement::UseAgentServerWording() const { return m_targetKind == 1 && m_agentServerWording != 0; }

std::string CAgentManagement::AccessText(bool agentServer) const {
  return agentServer ? "The agent server is unavailable or access denied."
                     : "The file server is unavailable or access denied.";
}

std::string CAgentManagement::DomainText(bool agentServer) const {
  return agentServer ? "The agent server is not a member of given Domain."
                     : "The file server is not a member of given Domain or Workgroup.";
}

// Returns 0 when the filer accepts the account, 1326 when it refuses it, 53 when no reply came or
// the ONTAPI library did not start, kUntrustedCertificate for a refused certificate, and otherwise
// 5. text is set for every result but 0.
int CAgentManagement::TestOntapiLogon(const std::string& filer, const std::string& user, const std::string& password,
                                      std::string& text) {
  std::string error;
  if (!platform::ontapi::OntapiStartup(error)) {
    text = error;
    return 53;
  }
  platform::ontapi::OntapiConnectionOptions options;
  options.host = filer;
  options.port = OntapiPortSetting();
  options.user = AccountWithoutDomain(user);
  options.password = password;
  options.connectTimeout = timings_.ontapiConnect;
  options.readTimeout = timings_.ontapiRead;
  // The filer's own certificate, when the console keeps one beside the
  // filer's agent info file; a question's Yes writes it there.
  std::string pinPath;
  for (const std::string& name : {m_filerName, m_host}) {
    if (FilerFolderName(name).empty()) continue;
    const std::string pin = platform::paths::Join(
        platform::paths::Join(platform::paths::NetAppsFolder(), FilerFolderName(name)), kFilerCertFile);
    if (pinPath.empty()) pinPath = pin;
    struct stat st {};
    if (::stat(pin.c_str(), &st) == 0) {
      options.pinnedCertFile = pin;
      break;
    }
  }
  std::optional<platform::ontapi::OntapiReply> reply;
  // The second round exists only for a certificate just accepted and kept: it connects again with
  // that file pinned. A refusal in that round ends in the branch for a pinned certificate, so the
  // question comes up at most once per call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::ontapi::OntapiConnection connection(options);
    reply = connection.Invoke({"system-get-version", {}});
    // A failure that has nothing to do with the certificate leaves the loop with an empty reply,
    // which becomes 53 below.
    if (reply || !connection.RefusedCertificate()) break;
    // The filer answered with a certificate this system does not trust.
    platform::ontapi::CertificatePrompt prompt;
    prompt.host = filer;
    prompt.presented = *connection.RefusedCertificate();
    // A kept certificate exists and the connection was still refused. This is never turned into a
    // question, and the kept file is not replaced.
    if (!options.pinnedCertFile.empty()) {
      const std::vector<platform::ontapi::PeerCertificate> kept =
          platform::ontapi::ReadCertificates(options.pinnedCertFile);
      prompt.storedFingerprint = kept.empty() ? std::string("(none)") : kept.front().fingerprint;
      // Refused without a question: the caller shows or logs the text.
      text = platform::ontapi::ChangedCertificateText(prompt, options.pinnedCertFile);
      if (!platform::ontapi::HasCertificateQuestion()) platform::ontapi::LogCertificate(text);
      return kUntrustedCertificate;
    }
    text = platform::ontapi::UntrustedCertificateText(prompt);
    if (!platform::ontapi::HasCertificateQuestion()) {
      platform::ontapi::LogCertificate(text + "\nRefused: add the filer in the settings console first, which asks "
                                              "whether to trust its certificate.");
      return kUntrustedCertificate;
    }
    // Without a folder to keep the certificate in, a Yes could not be stored, so the question is
    // not asked. text already holds the explanation.
    if (attempt > 0 || pinPath.empty() || !platform::ontapi::AskCertificateQuestion(prompt)) {
      return kUntrustedCertificate;
    }
    // The file must be written before the next round, because the connection options pass the
    // certificate by its path.
    if (const platform::Result kept = KeepFilerCertificate(pinPath, prompt.presented.pem); !kept) {
      text = "The certificate of the filer " + filer + " cannot be kept: " + kept.error();
      return kUntrustedCertificate;
    }
    options.pinnedCertFile = pinPath;
  }
  // TestFilerLogon takes 53 as the sign to try the filer's other name.
  if (!reply) {
    text = FormatSystemError(53);
    return 53;
  }
  if (reply->passed) return 0;
  // The filer refuses the account with HTTP 401, which arrives as a failed
  // reply without a filer errno.
  if (reply->errnoValue == 0 && (reply->reason == "Unauthorized" || reply->reason == "HTTP 401")) {
    text = kLogonFailureText;
    return 1326;
  }
  text = reply->reason.empty() ? FormatSystemError(5) : reply->reason;
  return 5;
}

bool CAgentManagement::CheckLogon(int& status) {
  // The filer itself is reached on its ONTAPI port, an agent host over SSH.
  if (m_targetKind == 1 ? !Answers(m_pingAddress.empty() ? m_host : m_pingAddress, true) : !PingHost()) {
    m_resultText = AccessText(false);
    status = kProbeUnavailable;
    return false;
  }
  CancelConnections();
  // An empty user has to be caught before ConnectHost, which would accept it as the console's own
  // logon.
  if (m_user.empty()) {
    m_resultText = kLogonFailureText;
    status = kProbeNoAgent;
    return false;
  }
  if (m_targetKind == 1) {
    // The filer itself: its account is tested on its management interface.
    std::string text;
    const int code = TestOntapiLogon(m_pingAddress.empty() ? m_host : m_pingAddress, m_user, m_password, text);
    if (code == 0) return true;
    m_lastConnectError = code;
    m_resultText = text;
    status = kProbeNoAgent;
    return false;
  }
  // This only tests the account: the connection is dropped again, and whatever follows has to
  // connect for itself.
  if (ConnectHost()) {
    CancelConnections();
    return true;
  }
  status = kProbeNoAgent;
  return false;
}

bool CAgentManagement::CheckHostAccess(int& status) {
  const bool agentServer = m_targetKind == 4;
  if (!PingHost()) {
    m_resultText = AccessText(agentServer);
    status = kProbeUnavailable;
    return false;
  }
  CancelConnections();
  // status is left as the caller set it when the logon fails; only the ping and the domain check
  // write it. On success the connection stays open.
  if (!ConnectHost()) {
    if (agentServer) m_resultText = "Agent server: " + m_resultText;
    return false;
  }
  return CheckDomainWorded(agentServer, status);
}

bool CAgentManagement::TestFilerLogon() {
  if (m_filerUser.empty()) {
    m_resultText = kLogonFailureText;
    return false;
  }
  std::string text;
  int code = TestOntapiLogon(m_filerName, m_filerUser, m_filerPassword, text);
  // Only 53 is worth a second name. With 1326 or a refused certificate the filer did answer, and
  // another form of its name would not change that. If no other form is found, the first code and
  // text stand.
  if (code == 53) {
    // The name as entered did not lead to the filer: try its other form.
    CTovikADManagement directory;
    const std::string other = directory.ResolveHostName(Narrowed(m_filerName));
    if (!other.empty()) code = TestOntapiLogon(other, m_filerUser, m_filerPassword, text);
  }
  if (code == 0) return true;
  m_lastConnectError = code;
  m_resultText = text;
  return false;
}

// code carries the finding, and the return value separates a host with something installed (true)
// from one without an agent or out of reach (false). Read code even after true, since the last
// step can pair true with kProbeNoAgent. The exits after a successful connect drop the connection
// first.
bool CAgentManagement::QueryAgentState(std::string& resolved, unsigned& code, bool skipDomainCheck) {
  resolved = m_resolved;
  if (!PingHost()) {
    code = kProbeUnavailable;
    return false;
  }
  // Questions are off just for this connect and on again before any return, so a later flow on the
  // same object may still ask.
  askForLogin_ = false;
  const bool connected = ConnectHost();
  askForLogin_ = true;
  if (!connected) {
    // ConnectHost has just set this code. Codes not listed, such as 5, are reported as no agent.
    switch (m_lastConnectError) {
      case 53:
      case 1222:
      case 1396:
        code = kProbeUnavailable;
        break;
      case 1326:
      case 86:
        code = kProbeLogonFailure;
        break;
      default:
        code = kProbeNoAgent;
        break;
    }
    return false;
  }

  // A filer's agent system is judged by the filer's folder and state; skipDomainCheck plays no
  // part on this path.
  if (m_targetKind == 1) {
    Pause(timings_.probeSettle);
    RefreshResolvedName(resolved);
    const int s = QueryFilerAgentState(m_filerName);
    if (s == kProbeUnavailable) {
      ReportProgress(100);
      CancelConnections();
      code = kProbeUnavailable;
      return false;
    }
    // Ownership is looked at before the state, so a folder of another console is reported as
    // foreign even when the state says no agent.
    if (!CheckFolderCommSettOwner(FilerFolder())) {
      CancelConnections();
      code = kProbeForeignConsole;
      return true;
    }
    if (s != kProbeNoAgent) {
      m_resultText = "Agent already installed on selected file server.";
      ReportProgress(100);
      CancelConnections();
      code = static_cast<unsigned>(s);
      return true;
    }
    CancelConnections();
    code = kProbeNoAgent;
    return false;
  }

  if (!skipDomainCheck) {
    int netStatus = 0;
    if (!CheckDomain(netStatus)) {
      CancelConnections();
      // As in CheckDomainWorded, 5 means no access, and the rest, a failed query included, counts
      // as the wrong domain.
      code = netStatus == 5 ? kProbeUnavailable : kProbeWrongDomain;
      return false;
    }
  }
  RefreshResolvedName(resolved);
  const int state = QueryRemoteServiceState(kWindowsAgentService);
  if (state == 0) {
    CancelConnections();
    // State 0 says only that the service could not be opened; the code of that failed call tells
    // refused access (5) from a missing service.
    code = lastServiceError_ == 5 ? kProbeUnavailable : kProbeNoAgent;
    return false;
  }
  if (!CheckCommSettOwner()) {
    CancelConnections();
    code = kProbeForeignConsole;
    return true;
  }
  // A stopped service settles the answer before the version is read, so a stopped old agent shows
  // as stopped, not as old. Other states, paused included, go on to the version check.
  if (state == static_cast<int>(platform::service::ServiceState::kStopped)) {
    CancelConnections();
    code = kProbeStopped;
    return true;
  }
  // A missing file reads as "NotFound" and an unreadable one as empty; atoi makes both 0, which
  // differs from 8614, so both count as an old version.
  if (std::atoi(::ReadRemoteDriverVersion(Host()).c_str()) != kAgentDriverVersion) {
    CancelConnections();
    code = kProbeOldVersion;
    return true;
  }
  const std::optional<int32_t> drvStat = Host().ReadAgentInt32(kAgentDriverStateFileName);
  // The service runs here, so the state file decides: 1 is auditing, another value is stopped, and
  // an unreadable file gives kProbeNoAgent.
  code = !drvStat ? kProbeNoAgent : (*drvStat == 1 ? kProbeAuditing : kProbeStopped);
  CancelConnections();
  return true;
}
