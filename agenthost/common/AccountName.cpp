/*
 * Strips the domain from a logon name with two backslash searches: one from the second character
 * decides, one from the start cuts.
 */
#include "agenthost/common/AccountName.h"

std::string AccountWithoutDomain(const std::string& user) {
  if (user.find('\\', 1) == std::string::npos) return user;
  return user.substr(user.find('\\') + 1);
}
