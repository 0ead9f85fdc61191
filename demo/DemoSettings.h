#pragma once
// The "settings" step of varnel-demo-config: what the settings console and
// the database wizard store for one audited filer, through their own classes.
//
//   registry      agent port, console address, modem, mail certificate check
//   FSDB.db       CreateSettingsDatabase, then through CSettingDBManagement:
//                 the filer with its account and agent system, the event
//                 list and policy kDemoPolicy, the alert query, the e-mail
//                 and SMS recipients, the e-mail account and the rule
//   audit db      CTovikSettingsIntermediate::CreateAuditDatabase on the
//                 private cluster, AuditDbInfoFile's section of the filer
//   marker        WriteAlertChangeMarker
//
// The rule audits every user's changes (create, delete, modify, move,
// rename) on the filer and not their reads; a file deleted in a folder named
// "finance" raises the alert by e-mail and SMS.
#include <cstdio>
#include <string>
#include <vector>

#include "demo/DemoOptions.h"

inline constexpr const char* kDemoEventList = "Changes";
inline constexpr const char* kDemoObjectList = "Changed objects";
inline constexpr const char* kDemoPolicy = "Changes only";
inline constexpr const char* kDemoQuery = "Finance deletions";
inline constexpr const char* kDemoQueryValue = "Path Name Contains \"finance\" AND Event Name Equals to \"File Delete\"";
inline constexpr const char* kDemoMailSubject = "File deleted in finance";
inline constexpr const char* kDemoRule = "Finance watch";
inline constexpr const char* kDemoEmailRecipient = "Security desk";
inline constexpr const char* kDemoSmsRecipient = "Duty phone";

// The events of kDemoEventList.
std::vector<std::string> DemoFileEvents();
std::vector<std::string> DemoFolderEvents();

// The agent system: the option, else this computer's short name.
std::string DemoAgentSystem(const DemoOptions& options);
// The agent system's account as the console stores it: this computer's
// domain or workgroup, a backslash, and no user (the console's own logon).
std::string DemoAgentSystemAccount();

// Runs the step; progress lines go to `out`. False with *error set at the
// first failure.
bool ConfigureDemoSettings(const DemoOptions& options, std::string& error, std::FILE* out);
