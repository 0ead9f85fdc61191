#pragma once
// The texts of an alert: the full text (network message and e-mail body), the
// short SMS text, and the description of a permission or owner change that
// the full text carries for security events.
#include <string>

#include "server/AlertRecords.h"

// Lines "Rule Name: ", "Who changed: ", "File Server: ", "File/Folder: ",
// "What changed: ", "Process Name: ", "Path: ", "Where(Workstation): ",
// "When changed: ", each ended by "\n"; for a security event other than an
// auditing change, "Security changed: " and the change.
std::string ComposeAlertText(const ST_ALERT_JOB& job, const std::string& ruleName);
// The first five lines of the full text ("What changed:  " with two blanks).
std::string ComposeSmsText(const ST_ALERT_JOB& job, const std::string& ruleName);

// securityInfo: an owner change "old|*O*|new", or items
// "trustee|change|mask|flags" separated by ","; objectKind "Folder " or "File ".
std::string FormatSecurityChange(const std::string& securityInfo, const std::string& objectKind);
// One item: trustee, change, rights and scope separated by two blanks, "\n".
std::string FormatAceChange(const std::string& item, const std::string& objectKind);
