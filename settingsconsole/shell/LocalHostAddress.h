#pragma once
// The console computer's name and address as the agents are told them in
// CommSett.txt: the agents connect to that address (the central server runs
// on the console's computer) and compare the name with their owner's.
//
// Debian resolves the host's own name to 127.0.1.1, which no other machine
// can reach, so the address is chosen: the product key's REG_SZ value
// "Central Server Address" when it holds a dotted IPv4 address; else the
// first address of the host name when it is not a loopback address; else the
// first non-loopback address of the interfaces that are up; else whatever the
// host name gave (a loopback address serves agents on this machine).
#include <string>
#include <vector>

inline constexpr const char* kConsoleAddressValue = "Central Server Address";

std::string ChooseConsoleAddress(const std::string& configured, const std::string& resolved,
                                 const std::vector<std::string>& interfaceAddresses);

// name: this computer's host name (up to its first "."); address as above.
// Both are left as they were when the host name cannot be read.
void GetLocalHostAddress(std::string& address, std::string& name);
