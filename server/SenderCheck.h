#pragma once
// Who may deliver event batches. The third header text of a batch names the
// sender: a filer agent sends "N/A(" + its computer name + "~" + its reported
// address; an agent on a file server sends its domain (or "N/A"). A batch is
// taken only from a file server of the settings (CSettingDBManagement::
// CheckAgentHost) and only over a connection whose peer address belongs to
// that sender.
#include <functional>
#include <string>
#include <vector>

// The parts of the third header text.
struct SenderField {
  bool hasNA = false;        // the text contains "N/A"
  std::string domain;        // before the first "(" (the whole text without "N/A")
  std::string agentName;     // between "(" and the first "~"
  std::string agentAddress;  // after that "~"
};
SenderField ParseSenderField(const std::string& third);

// Name resolution and this machine's addresses, replaceable in tests.
struct AddressFacts {
  std::function<std::vector<std::string>(const std::string&)> resolve;  // every IPv4 address of a name
  std::function<std::vector<std::string>()> localAddresses;             // this machine, loopback excluded
  std::function<std::string()> localName;                               // this machine's short name
  static AddressFacts System();
};

// Whether the connection's peer address fits the sender: the reported agent
// address, an address of the agent name or of the file server (host or
// address header text), or loopback when the agent runs on this machine.
bool IsPeerOfSender(const std::string& peer, const std::string& host, const std::string& address,
                    const SenderField& sender, const AddressFacts& facts);

bool IsLoopbackAddress(const std::string& address);

// Whether the sender is an agent on this machine: it names this machine and
// its connection comes from one of this machine's addresses (a name and a
// reported address alone could be anybody's).
bool IsAgentOnThisMachine(const SenderField& sender, const std::string& peer, const AddressFacts& facts);
