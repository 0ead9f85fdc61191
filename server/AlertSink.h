#pragma once
// Where the event intake hands over to alerting and to the agent watch.
// The intake calls an AlertSink; the alert side implements it (rule
// matching, delivery, agent notices, host times). Calls come from the
// serving threads and the replay, several at once; no lock of the intake
// is held during a call.
#include <cstdint>
#include <string>
#include <vector>

// One event that is stored in the audit database (its transaction
// committed), with the names it was stored under.
struct StoredEvent {
  std::string fileServer;         // the sender's host name (first header text)
  std::string fileServerAddress;  // the sender's address (second header text)
  std::string user;
  std::string process;
  std::string clientHost;
  std::string path;
  std::string parentPath;
  std::string renamePath;
  std::string eventCode;  // EventInfoCode, e.g. "!FDE"
  std::string status;     // "0" denied, "1" allowed
  std::string ruleId;     // Rules_ID of the agent rule that recorded it (field 7)
  std::string time;       // field 1 as received, quotes included
  std::string security;   // field 9; "(null)" when the event has none
  int32_t folderFlag = 0;  // 1 when the code contains "F"
};

enum class AgentNoticeKind {
  kStarted,     // "STAT//AGNT"
  kStopped,     // "STOP//AGNT"
  kFilerStatus  // "FILER_INFO//..."
};

struct AgentNotice {
  AgentNoticeKind kind = AgentNoticeKind::kStarted;
  std::string host;     // first header text
  std::string address;  // second header text
  std::string domain;   // third header text
  std::string text;     // the payload text ("FILER_INFO//" and the status for a status)
  bool statusStored = false;  // kFilerStatus: FilerErr.db was written
};

class AlertSink {
 public:
  virtual ~AlertSink() = default;

  // A batch that arrived over the network passed the sender check and is
  // about to be stored (replays of saved batches do not come here).
  virtual void OnBatchAccepted(const std::string& host) = 0;

  // After the commit of a batch: the events it stored, in storage order.
  // Duplicates and events kept for another try are not among them. Never
  // called with an empty list.
  virtual void OnEventsStored(const std::vector<StoredEvent>& events) = 0;

  // An agent's start or stop notice or a filer status, after the
  // connection closed.
  virtual void OnAgentNotice(const AgentNotice& notice) = 0;
};

class CServerErrorLog;

// The sink of a server without alerting: one error-log line per call.
class CLogOnlyAlertSink : public AlertSink {
 public:
  explicit CLogOnlyAlertSink(CServerErrorLog& log) : log_(log) {}
  void OnBatchAccepted(const std::string& host) override;
  void OnEventsStored(const std::vector<StoredEvent>& events) override;
  void OnAgentNotice(const AgentNotice& notice) override;

 private:
  CServerErrorLog& log_;
};
