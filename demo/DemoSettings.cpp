/*
 * Carries out the settings step: registry values, settings database, audit database and the alert
 * change marker, in that order. ConfigureDemoSettings drives the helpers, which share one open
 * CSettingDBManagement and refer to each other's records by the kDemo names, so the policy, query
 * and recipients are stored before the rule that names them. The first failure ends the step with
 * its reason in error, and what the earlier helpers wrote stays in place.
 */
#include "demo/DemoSettings.h"

#include <fstream>
#include <map>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "mail/TovikSendEmail.h"
#include "platform/net/HostInfo.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/RemoteHost.h"
#include "settingsconsole/shell/AgentSettingsFiles.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/LocalHostAddress.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

namespace {

using platform::registry::kProductKey;

// KEY=value lines of scripts/pg-local's env file.
std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  // A line is split at its first '=', so a value may hold further ones; lines without '=' are
  // skipped and a repeated key keeps its last value. Nothing is trimmed or unquoted. A file that
  // cannot be opened gives an empty map, which CreateAuditDatabase reports as "no cluster in" that
  // file.
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Hands ok back so that a caller can test and report in one expression. error is written only on
// failure.
bool Check(bool ok, const std::string& what, const std::string& why, std::string& error) {
  if (!ok) error = what + ": " + why;
  return ok;
}

bool WriteRegistry(const DemoOptions& o, std::string& error) {
  using platform::registry::WriteDword;
  using platform::registry::WriteString;
  // These values are stored as text, the numeric ones too; the loop stops at the first that cannot
  // be written, and those before it remain.
  const std::vector<std::pair<const char*, std::string>> strings{
      {kAgentPortValue, std::to_string(o.serverPort)},
      {kConsoleAddressValue, o.serverAddress},
      // The modem: COM<n> at 9600 bit/s, 20 s for each answer.
      {"1PortSpeed", "9600"},
      {"2PortNumber", std::to_string(o.modemPort)},
      {"3TimeOut", "20"},
      {"4BaudRate", "9600"},
  };
  for (const auto& [name, value] : strings) {
    const platform::Result r = WriteString(kProductKey, name, value);
    if (!Check(r.ok(), std::string("registry value ") + name, r.error(), error)) return false;
  }
  if (!o.smtpCaFile.empty()) {
    platform::Result r = WriteString(kProductKey, CTovikSendEmail::kCaFileValue, o.smtpCaFile);
    // The second write runs only after the first succeeded, so r holds the first failure for the
    // check below. Without a CA file neither mail value is touched.
    if (r) r = WriteDword(kProductKey, CTovikSendEmail::kVerifyCertificateValue, 1);
    if (!Check(r.ok(), "mail certificate settings", r.error(), error)) return false;
  }
  return true;
}

// The file-server wizard: the filer, its account, its agent system, and the
// console's folder for the filer's agent info file.
bool AddFiler(CSettingDBManagement& store, const DemoOptions& o, std::string& error) {
  if (!Check(store.AddHosts({o.filer}, {o.filerDomain}), "adding the file server", store.GetErrorText(), error))
    return false;
  if (!Check(store.SetHostCredentials(o.filer, o.filerDomain, o.filerUser, o.filerPassword),
             "the file server's account", store.GetErrorText(), error))
    return false;
  // Host type 1: a NetApp filer served by an agent system; connection type 0:
  // synchronous screening. The agent system's account names its domain, which
  // the console checks before it starts or stops auditing there.
  if (!Check(store.SaveAgentHostInfo(o.filer, 1, DemoAgentSystem(o), 0, DemoAgentSystemAccount(), "", ""),
             "the filer's agent system", store.GetErrorText(), error))
    return false;
  const std::string folder =
      platform::paths::Join(platform::paths::NetAppsFolder(), FilerFolderName(o.filer));
  const platform::Result made = platform::paths::EnsureProgramFolder(folder);
  return Check(made.ok(), "the filer's folder", made.error(), error);
}

// Saves the event list first, then the policy that refers to it by name.
bool AddPolicy(CSettingDBManagement& store, std::string& error) {
  if (!Check(store.SaveEventList(kDemoEventList, "Changes to files and folders", DemoFileEvents(),
                                 DemoFolderEvents()),
             "the event list", store.GetErrorText(), error))
    return false;
  ST_POLICY_INFO policy;
  policy.name = kDemoPolicy;
  policy.description = "Changes, not reads";
  policy.arrays[ST_POLICY_INFO::kObjectLists] = {kDemoObjectList};
  // lists and states run in parallel: the entry at an index in one belongs to the same index in
  // the other, so a change to one array needs the same change in the other.
  const char* lists[] = {"Default File Type List", "Default File Name List", "Default Process List",
                         "Default Monitoring Time List", "Default Drive List", "Default Directory List",
                         kDemoEventList};
  // The agent lets every name through the default file-name list only when
  // it is excluded; the other default lists cover everything when included.
  const char* states[] = {"Include", "Exclude", "Include", "Include", "Include", "Include", "Include"};
  // Relies on the seven list slots following kFileTypeLists in the order of lists, and the status
  // slots following kFileTypeStatus likewise. For k = 1, "Default File Name List" goes to
  // kFileTypeLists + 1 and "Exclude" to kFileTypeStatus + 1; k = 6 places the demo's own event
  // list.
  for (size_t k = 0; k < 7; ++k) {
    policy.arrays[ST_POLICY_INFO::kFileTypeLists + k] = {lists[k]};
    policy.arrays[ST_POLICY_INFO::kFileTypeStatus + k] = {states[k]};
  }
  return Check(store.SavePolicy(policy), "the policy", store.GetErrorText(), error);
}

bool AddAlerting(CSettingDBManagement& store, const DemoOptions& o, std::string& error) {
  if (!Check(store.SaveQuery(kDemoQuery, kDemoMailSubject, "Deletions in the finance folders", kDemoQueryValue),
             "the alert query", store.GetErrorText(), error))
    return false;
  if (!Check(store.SaveEmailRecipient(kDemoEmailRecipient, "", o.mailTo), "the e-mail recipient",
             store.GetErrorText(), error))
    return false;
  if (!Check(store.SaveSmsRecipient(kDemoSmsRecipient, "", o.smsTo), "the SMS recipient", store.GetErrorText(),
             error))
    return false;
  // Authentication mode 1 asks for TLS (STARTTLS on this port).
  const int tls = o.smtpCaFile.empty() ? 0 : 1;
  // The mail server is fixed to this machine; only its port comes from the options. The same
  // smtpCaFile that sets tls here makes WriteRegistry store the CA file and switch on the
  // certificate check, so the two places must keep testing the same field.
  return Check(store.SaveEmailServerSettings("127.0.0.1", std::to_string(o.smtpPort), tls, "", "", o.mailFrom,
                                             "VarnelAuditor"),
               "the e-mail account", store.GetErrorText(), error);
}

// Ties the earlier records together by name: the policy from AddPolicy, the query and both
// recipients from AddAlerting. The mail address and phone number are carried in the rule as well,
// next to the recipient names, so both must come from the same options as the recipients.
bool AddRule(CSettingDBManagement& store, const DemoOptions& o, std::string& error) {
  ST_RULE_INFO rule;
  rule.ruleName = kDemoRule;
  rule.fileServers = o.filer;
  rule.usersMode = 2;   // everyone
  rule.policyMode = 2;  // the named policy
  rule.policyName = kDemoPolicy;
  rule.queryName = kDemoQuery;
  rule.ruleStatus = 1;
  rule.alertStatus = 1;
  rule.throughEmail = 1;
  rule.emailRecipientNames = {kDemoEmailRecipient};
  rule.emailAddresses = {o.mailTo};
  rule.throughSms = 1;
  rule.smsRecipientNames = {kDemoSmsRecipient};
  rule.smsNumbers = {o.smsTo};
  if (!Check(store.AddRule(rule), "the rule", store.GetErrorText(), error)) return false;
  // The rule is linked to the filer in a second call, made only once the rule itself is stored.
  return Check(store.AddRuleHostStatus(rule, {o.filer}), "the rule's file server", store.GetErrorText(), error);
}

// The database wizard: a new audit database on the cluster, reached over its
// socket with the operating-system identity, and the filer's section of the
// connection file.
bool CreateAuditDatabase(const DemoOptions& o, std::string& error, std::FILE* out) {
  const auto env = ReadEnvFile(o.pgEnvFile);
  const auto dir = env.find("VARNEL_PG_SOCKET_DIR");
  const auto port = env.find("VARNEL_PG_PORT");
  // Both keys are needed, since the server is written as directory, colon, port: /tmp/pg and 5433
  // become "/tmp/pg:5433".
  if (dir == env.end() || port == env.end()) {
    error = "no cluster in " + o.pgEnvFile;
    return false;
  }
  ST_DATABASE_TASK task;
  task.server = dir->second + ":" + port->second;
  task.database = o.database;
  // 0 selects the operating-system identity, so no user or password is set; the connection entry
  // below repeats this with its empty fields and the authentication "0".
  task.sqlAuth = 0;
  CTovikSettingsIntermediate wizard;
  // The schema script lies beside the programs.
  if (!o.programFolder.empty()) wizard.SetProgramFolder(o.programFolder);
  if (!Check(wizard.CreateAuditDatabase(task), "creating the audit database", wizard.GetLastErrorText(), error))
    return false;
  wizard.Disconnect();
  std::fprintf(out, "  audit database %s on %s\n", task.database.c_str(), task.server.c_str());
  AuditDbInfoFile info(o.filer);
  // Written only after the database was created, so a failed creation adds no entry for the filer.
  return Check(info.WriteConnection({task.server, task.database, "", "", "0"}), "AuditDbInfoFile",
               info.GetErrorText(), error);
}

}  // namespace

std::vector<std::string> DemoFileEvents() { return {"Create", "Delete", "Modify", "Move", "Rename"}; }
// Folders have no Modify event, the one difference from the file list.
std::vector<std::string> DemoFolderEvents() { return {"Create", "Delete", "Move", "Rename"}; }

std::string DemoAgentSystemAccount() {
  // The demo's agent runs on this computer under the console's own account:
  // the user part stays empty, so no other log-on is made.
  std::string workgroup;
  // If the query fails the domain part is emptied and the account is a lone backslash; a computer
  // in WORKGROUP gives "WORKGROUP\" with nothing after it.
  if (!OpenRemoteHost("localhost")->QueryWorkgroup(workgroup)) workgroup.clear();
  return workgroup + "\\";
}

std::string DemoAgentSystem(const DemoOptions& options) {
  return options.agentSystem.empty() ? platform::net::ShortHostName() : options.agentSystem;
}

bool ConfigureDemoSettings(const DemoOptions& o, std::string& error, std::FILE* out) {
  // The folders come first because FSDB.db is created inside the first of them.
  for (const std::string& folder : {platform::paths::DbSettingFolder(), platform::paths::SettingsConsoleFolder()}) {
    const platform::Result made = platform::paths::EnsureFolder(folder);
    if (!Check(made.ok(), folder, made.error(), error)) return false;
  }
  if (!WriteRegistry(o, error)) return false;
  std::fprintf(out, "  registry: agent port %d, modem on COM%d\n", o.serverPort, o.modemPort);

  const std::string dbPath = platform::paths::Join(platform::paths::DbSettingFolder(), "FSDB.db");
  // An existing settings database makes this fail, so the step runs once for each system root. By
  // then a repeated run has already written the registry values again.
  const platform::Result created = CreateSettingsDatabase(dbPath);
  if (!Check(created.ok(), "creating the settings database", created.error(), error)) return false;
  CSettingDBManagement store;
  if (!Check(store.OpenDatabase(dbPath), "opening the settings database", store.GetErrorText(), error)) return false;

  if (!AddFiler(store, o, error)) return false;
  std::fprintf(out, "  file server %s (domain %s), agent system %s (account %s)\n", o.filer.c_str(),
               o.filerDomain.c_str(), DemoAgentSystem(o).c_str(), DemoAgentSystemAccount().c_str());
  // The order matters and || keeps it: AddRule names what the two calls before it stored, and a
  // failure stops the calls after it.
  if (!AddPolicy(store, error) || !AddAlerting(store, o, error) || !AddRule(store, o, error)) return false;
  std::fprintf(out, "  rule \"%s\": policy \"%s\", alert \"%s\" by e-mail to %s and SMS to %s\n", kDemoRule,
               kDemoPolicy, kDemoQuery, o.mailTo.c_str(), o.smsTo.c_str());

  if (!CreateAuditDatabase(o, error, out)) return false;
  // Written last, so a run that fails earlier does not write the marker. The call gives no reason
  // of its own, hence the fixed text.
  if (!Check(WriteAlertChangeMarker(), "the alert change marker", "cannot be written", error)) return false;
  return true;
}
