#pragma once
// Control messages of the filer agent: the start and stop notices, which the
// central server mails on, and the filer status text.
#include <string>

#include "agent/TovikSocketComm.h"

inline constexpr const char* kAgentNoticeRecordFileName = "myTempEmail.txt";
inline constexpr size_t kNoticePayloadBytes = 50;

// "STAT//AGNT" or "STOP//AGNT", zero-filled to 50 bytes.
std::string BuildNoticePayload(bool start);

// "FILER_INFO//" and the status narrowed to single bytes, then 50 zero bytes
// minus the prefix: length = status units + 50.
std::string BuildFilerStatusPayload(const std::string& status);

// Sends the notice to the second server address, then the first, and writes
// the notice record "myTempEmail.txt" in the agent folder (second address,
// first address, port, "1"/"0", error text of the last exchange). Whether to
// send at all (the update marker) is the caller's decision. True when
// delivered.
bool SendAgentNotice(const AgentExchangeContext& context, bool start);

// Sends "FILER_INFO//" + status by the same server choice; nothing when
// "CommSett.txt" cannot be read. Always 0.
int SendFilerStatus(const AgentExchangeContext& context, const std::string& status);
