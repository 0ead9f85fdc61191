#pragma once
// CAlertDelivery: the alert workers. Matched jobs are queued; each of the
// workers takes one at a time and sends the alert to the job's recipients:
// network messages with the full text, SMS with the short text through the
// server's one modem (one job's SMS round at a time), e-mail with the full
// text, one message per address. A recipient that cannot be reached is
// logged and the others still get theirs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mail/TovikSendEmail.h"
#include "server/AlertRecords.h"
#include "server/NetMessageSender.h"
#include "server/Sms.h"
#include "settingsstore/AlertNotifyFile.h"

class CAlertDelivery {
 public:
  static constexpr int kWorkerCount = 10;

  struct Options {
    int workers = kWorkerCount;
    CTovikSendEmail::Constants mail;
    // Where failures of network messages and SMS go (the error log).
    std::function<void(const std::string& line)> errorLog;
    // A sender per job; by default the terminal writer of this host.
    std::function<std::unique_ptr<INetMessageSender>()> netSenderFactory;
  };

  explicit CAlertDelivery(CSms& sms);
  CAlertDelivery(CSms& sms, Options options);
  ~CAlertDelivery();  // Stop()
  CAlertDelivery(const CAlertDelivery&) = delete;
  CAlertDelivery& operator=(const CAlertDelivery&) = delete;

  void Start();
  // Jobs posted before are delivered first; then the workers end.
  void Stop();
  // The workers own the job from here. False (job dropped) after Stop.
  bool Post(std::unique_ptr<ST_ALERT_JOB> job);

  // One job, on the calling thread (what a worker does with it).
  void Deliver(const ST_ALERT_JOB& job);

 private:
  void Worker();
  void SendNetworkMessages(const ST_ALERT_JOB& job, const std::string& text);
  void SendSms(const ST_ALERT_JOB& job, const std::string& text);
  void SendMail(const ST_ALERT_JOB& job, const std::string& text);
  void Log(const std::string& line);

  CSms& sms_;
  Options options_;
  std::mutex modemMutex_;  // the modem lock: one SMS round at a time

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::unique_ptr<ST_ALERT_JOB>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The modem settings of the product key ("1PortSpeed", "2PortNumber",
// "3TimeOut", "4BaudRate"), read in that order; false at the first one
// missing (those read so far are kept).
bool ReadModemSettings(std::string& portSpeed, std::string& portNumber, std::string& timeOut, std::string& baudRate);

// The audit status notification file ("Alt.ndr") is read with the settings
// console's codec: LoadAlertNotifyAddress (settingsstore/AlertNotifyFile.h).
