/*
 * Both methods rewrite node.securityText in place, and both probe the object first, so an
 * unreachable one costs neither the delay nor a DACL read. The permission path then waits, reads
 * the present DACL, builds per-account vectors from the old and new texts and stores their
 * difference.
 */
#include "agent/PermissionChangeCoder.h"

#include <thread>

#include "agent/EventRecords.h"
#include "agent/PermissionVector.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace sec = platform::security;

CPermissionChangeCoder::CPermissionChangeCoder(sec::ObjectProbe& objects, sec::DaclReader& dacls,
                                               sec::AccountResolver& accounts,
                                               std::chrono::milliseconds daclSettleDelay)
    : objects_(objects), dacls_(dacls), accounts_(accounts), daclSettleDelay_(daclSettleDelay) {}

bool CPermissionChangeCoder::CodeOwnerChange(TmpEventNode& node) {
  if (objects_.Probe(node.path) == sec::ObjectKind::kUnreachable) return false;
  // Tested before the append, so a dropped event keeps its texts as they came.
  if (node.securityText2.empty() || node.securityText2 == node.securityText) return false;
  node.securityText += "|*O*|";
  node.securityText += node.securityText2;
  return true;
}

bool CPermissionChangeCoder::CodePermissionChange(TmpEventNode& node) {
  if (objects_.Probe(node.path) == sec::ObjectKind::kUnreachable) return false;

  const std::string systemName = node.securityText2;
  if (daclSettleDelay_.count() > 0) std::this_thread::sleep_for(daclSettleDelay_);
  // An unreadable DACL reads as empty, as the object security reader gives it.
  std::string current;
  uint32_t error = 0;
  // Clearing drops whatever a failed read left behind; the accounts of the old DACL are then
  // reported as gone.
  if (!dacls_.ReadDacl(node.path, &current, &error)) current.clear();

  const PermissionVectorList before = BuildPermissionVectors(node.securityText, systemName, accounts_);
  const PermissionVectorList after = BuildPermissionVectors(current, systemName, accounts_);
  node.securityText = ComparePermissionVectors(before, after, node.isFile == 1);
  node.securityText2.clear();
  return true;
}
