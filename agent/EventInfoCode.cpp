/*
 * Turns an event's numeric operation, result and flags into its short text code, and picks the
 * security text that goes with it.
 */
#include "agent/EventInfoCode.h"

#include "agent/EventRecords.h"

std::string OperationLetters(int32_t operation) {
  switch (operation) {
    case 1: return "CR";
    case 2: return "DE";
    case 3: return "MV";
    case 4: return "RE";
    case 5: return "RD";
    case 6: return "MD";
    case 7: return "OP";
    case 8: return "MS";
    case 9: return "DS";
    case 10: return "GS";
    case 11: return "OS";
    case 12: return "SS";
    case 13: return "SC";
    case 14: return "SD";
    case 15: return "CP";
    case 16: return "RB";
    case 18: return "RU";
    // Code 17 has no case and lands here too, so its event code consists of marks alone.
    default: return std::string();
  }
}

std::string BuildEventInfoCode(int32_t operation, int32_t result, int32_t isFolder, int32_t isShared) {
  // The order of the parts is fixed: a denied delete (2) of a shared folder becomes "!FDEZ".
  std::string code;
  if (result == EventResult::kDenied) code += '!';
  if (isFolder == 1) code += 'F';
  code += OperationLetters(operation);
  if (isShared == 1) code += 'Z';
  return code;
}

std::string BuildEventInfoCode(const ST_EVENT_NODE& node) {
  return BuildEventInfoCode(node.operation, node.result, node.isFolder, node.isShared);
}

std::string SecurityInformationText(const ST_EVENT_NODE& node) {
  if (node.operation == EventOperation::kSecurityPermissions || node.operation == EventOperation::kSecurityOwner) {
    // Only an absent text is replaced; one that is present but empty stays empty.
    return node.securityText.value_or("(null)");
  }
  return "(null)";
}
