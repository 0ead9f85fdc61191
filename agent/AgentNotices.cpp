/*
 * Builds zero-padded control payloads and hands them to a CTovikSocketManager created for each
 * call, whose settings are read before it sends.
 */
#include "agent/AgentNotices.h"

#include "platform/paths/Paths.h"
#include "platform/text/FileReplace.h"
#include "platform/text/Text.h"

std::string BuildNoticePayload(bool start) {
  std::string payload = start ? "STAT//AGNT" : "STOP//AGNT";
  // Either text is ten characters long, so 40 zero bytes follow it.
  payload.resize(kNoticePayloadBytes, '\0');
  return payload;
}

std::string BuildFilerStatusPayload(const std::string& status) {
  const std::string narrow = platform::text::NarrowLowByte(status);
  std::string payload = "FILER_INFO//" + narrow;
  // The total grows with the status: two narrowed bytes give 52, made of 12 of prefix, 2 of status
  // and 38 zeros.
  payload.resize(narrow.size() + kNoticePayloadBytes, '\0');
  return payload;
}

bool SendAgentNotice(const AgentExchangeContext& context, bool start) {
  CTovikSocketManager sender(context);
  sender.ReadServerSettings();  // a missing file leaves the texts empty: both exchanges fail
  std::string error;
  const bool delivered = sender.SendControlToServers(BuildNoticePayload(start), error);

  const AgentServerSettings& s = sender.ServerSettings();
  // Composed after the send whatever its outcome, so a failed delivery leaves a record too, with
  // "0" in the fourth line.
  const std::string record = s.secondAddress + "\n" + s.firstAddress + "\n" + s.port + "\n" +
                             (delivered ? "1" : "0") + "\n" + error + "\n";
  if (!context.agentFolder.empty()) {
    platform::text::ReplaceFileContents(platform::paths::Join(context.agentFolder, kAgentNoticeRecordFileName),
                                        record);
  }
  return delivered;
}

int SendFilerStatus(const AgentExchangeContext& context, const std::string& status) {
  CTovikSocketManager sender(context);
  // Unlike a notice, a status is dropped here without any exchange.
  if (!sender.ReadServerSettings()) return 0;
  std::string error;
  sender.SendControlToServers(BuildFilerStatusPayload(status), error);
  return 0;
}
