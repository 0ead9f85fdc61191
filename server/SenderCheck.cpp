/*
 * Splits the third header text into a domain and the agent's details, and decides whether a
 * connecting address may deliver for the sender it names. ParseSenderField fills the SenderField
 * that both checks read. Name and address lookups go through the functions held in AddressFacts,
 * so a caller can supply others than the system's.
 */
#include "server/SenderCheck.h"

#include <algorithm>

#include "platform/net/HostInfo.h"
#include "platform/text/Text.h"

SenderField ParseSenderField(const std::string& third) {
  SenderField out;
  out.hasNA = third.find("N/A") != std::string::npos;
  if (!out.hasNA) {
    out.domain = third;
    return out;
  }
  const size_t open = third.find('(');
  if (open == std::string::npos) return out;  // "N/A" alone: no agent details
  out.domain = third.substr(0, open);
  const std::string rest = third.substr(open + 1);
  const size_t tilde = rest.find('~');
  if (tilde == std::string::npos) {
    out.agentAddress = rest;
  } else {
    out.agentName = rest.substr(0, tilde);
    out.agentAddress = rest.substr(tilde + 1);
  }
  return out;
}

AddressFacts AddressFacts::System() {
  AddressFacts facts;
  facts.resolve = [](const std::string& name) { return platform::net::ResolveAllIPv4(name); };
  facts.localAddresses = [] { return platform::net::LocalIPv4Addresses(); };
  facts.localName = [] { return platform::net::ShortHostName(); };
  return facts;
}

bool IsLoopbackAddress(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool IsPeerOfSender(const std::string& peer, const std::string& host, const std::string& address,
                    const SenderField& sender, const AddressFacts& facts) {
  if (peer.empty()) return false;
  const std::string agentAddress = platform::text::TrimWhite(sender.agentAddress);
  if (!agentAddress.empty() && agentAddress == peer) return true;

  // Names whose addresses may deliver: the agent computer, then the file
  // server under either header text. Cheap literal checks come before any
  // lookup.
  std::vector<std::string> names;
  for (const std::string& n : {sender.agentName, host, address}) {
    const std::string trimmed = platform::text::TrimWhite(n);
    // Duplicates are dropped so that no name is resolved twice.
    if (!trimmed.empty() && !Contains(names, trimmed)) names.push_back(trimmed);
  }
  std::vector<std::string> candidates;
  if (!agentAddress.empty()) candidates.push_back(agentAddress);
  for (const std::string& name : names) {
    for (const std::string& a : facts.resolve(name)) {
      if (a == peer) return true;
      // Kept for the loopback case below, where the peer's own address cannot match.
      if (!Contains(candidates, a)) candidates.push_back(a);
    }
  }
  if (!IsLoopbackAddress(peer)) return false;

  // A loopback peer is this machine: the agent must be here too.
  const std::string here = facts.localName();
  if (!here.empty() && !sender.agentName.empty() && platform::text::EqualsNoCaseAscii(sender.agentName, here)) {
    return true;
  }
  const std::vector<std::string> local = facts.localAddresses();
  for (const std::string& a : candidates) {
    if (IsLoopbackAddress(a) || Contains(local, a)) return true;
  }
  return false;
}

// Needs both the agent's name to be this machine's and the peer to be one of its addresses. An
// unset function in facts counts as nothing known and gives false.
bool IsAgentOnThisMachine(const SenderField& sender, const std::string& peer, const AddressFacts& facts) {
  const std::string here = facts.localName ? facts.localName() : std::string();
  const std::string name = platform::text::TrimWhite(sender.agentName);
  if (here.empty() || peer.empty() || !platform::text::EqualsNoCaseAscii(name, here)) return false;
  if (IsLoopbackAddress(peer)) return true;
  return facts.localAddresses && Contains(facts.localAddresses(), peer);
}
