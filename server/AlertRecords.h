#pragma once
// The records of the server's alert path: the e-mail account and the alert
// rules as read from the settings database, the rule set in force, and one
// alert job on its way to the recipients.
#include <map>
#include <memory>
#include <string>
#include <vector>

// The message-service account (Settings_EmailsAccount), password in the clear.
struct ST_EMAIL_ACCOUNT {
  std::string server;             // HostName
  std::string port;               // Port
  std::string user;               // User_Name
  std::string password;           // Password, unscrambled
  std::string senderAddress;      // Sender_E_Mail_Add
  std::string senderDisplayName;  // Sender_Display_Name
  std::string authMode;           // AUTH_MODE: "ON" or "1" means SSL
};

// One alert-enabled rule of Settings_RulesManagement with its query and
// recipients.
struct ST_ALERT_RULE {
  std::vector<std::string> hosts;  // Host_Name split as the rule pages store it
  std::string hostText;            // Host_Name as stored, for the server test
  std::string query;               // Query_Value
  std::string subject;             // Query_Subject
  std::string ruleId;              // Rules_ID
  std::vector<std::string> emailAddresses;
  std::vector<std::string> smsNumbers;
  std::vector<std::string> networkAccounts;
  std::vector<std::string> networkAccountTypes;  // parallel to networkAccounts
};

// The rules, the e-mail account and the rule names of one reload. A snapshot
// is never changed once published: a reload builds a new one and swaps it in,
// so matching and delivery never wait for a reload and a job always sees the
// names and the account of the rules it matched.
struct AlertRuleSnapshot {
  std::vector<ST_ALERT_RULE> rules;  // queries already normalised
  ST_EMAIL_ACCOUNT account;
  std::map<std::string, std::string> ruleNames;  // Rules_ID -> Rule_Name

  // Empty when the id is empty or unknown.
  std::string RuleName(const std::string& ruleId) const;
};

// One stored event on its way to alert delivery. The texts are the names the
// event was stored with, never looked up again by id.
struct ST_ALERT_JOB {
  std::string fileServer;         // the sender's host name
  std::string fileServerAddress;  // the sender's address
  std::string user;
  std::string process;
  std::string path;
  std::string eventText;  // the event code; its description once a rule matched
  std::string ruleId;     // field 7 of the record
  std::string time;       // as received, quotes included
  std::string clientHost;
  std::string securityInfo;
  std::vector<std::string> networkRecipients;
  std::vector<std::string> networkAccountTypes;  // parallel to networkRecipients
  std::vector<std::string> smsNumbers;
  std::vector<std::string> emailAddresses;
  std::string mailSubject;
  int folderFlag = 0;
  // The rule set the job matched; delivery takes rule names and the e-mail
  // account from it.
  std::shared_ptr<const AlertRuleSnapshot> rules;
};
