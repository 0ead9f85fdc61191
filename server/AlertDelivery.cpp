/*
 * Queues matched alert jobs and sends them out on worker threads by network message, SMS and
 * e-mail. Post adds a job under queueMutex_, a Worker takes the oldest one, and Deliver composes
 * the texts and runs the channels one after another on that thread. Slow sends hold no queue lock;
 * SMS rounds alone are serialised, by modemMutex_. Stop lets the workers drain the queue before it
 * returns, and stopping_ is never reset, so a stopped object cannot be started again.
 */
#include "server/AlertDelivery.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "server/AlertText.h"
#include "server/ServerRegistry.h"

CAlertDelivery::CAlertDelivery(CSms& sms) : CAlertDelivery(sms, Options()) {}

CAlertDelivery::CAlertDelivery(CSms& sms, Options options) : sms_(sms), options_(std::move(options)) {
  if (!options_.netSenderFactory) {
    options_.netSenderFactory = [] { return std::make_unique<CNetMessageSender>(); };
  }
  // With no worker, posted jobs would stay in the queue for good, so 0 or a negative count becomes
  // 1.
  if (options_.workers < 1) options_.workers = 1;
}

CAlertDelivery::~CAlertDelivery() { Stop(); }

void CAlertDelivery::Start() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  if (stopping_ || !workers_.empty()) return;
  for (int i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { Worker(); });
}

void CAlertDelivery::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
    // The threads are moved out so that the joins below run without queueMutex_, which the workers
    // need to empty the queue; a second Stop finds none to join.
    workers.swap(workers_);
  }
  queueChanged_.notify_all();
  for (std::thread& t : workers) t.join();
}

bool CAlertDelivery::Post(std::unique_ptr<ST_ALERT_JOB> job) {
  if (!job) return false;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
  }
  queueChanged_.notify_one();
  return true;
}

void CAlertDelivery::Worker() {
  for (;;) {
    std::unique_ptr<ST_ALERT_JOB> job;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      // The condition also covers spurious wakeups and jobs posted before this worker ran, whose
      // notification it did not hear.
      queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to deliver
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Deliver(*job);
  }
}

void CAlertDelivery::Log(const std::string& line) {
  if (options_.errorLog) options_.errorLog(line);
}

void CAlertDelivery::Deliver(const ST_ALERT_JOB& job) {
  if (!job.rules || job.rules->rules.empty()) return;
  const std::string ruleName = job.rules->RuleName(job.ruleId);
  const std::string text = ComposeAlertText(job, ruleName);
  if (!job.networkRecipients.empty()) SendNetworkMessages(job, text);
  if (!job.smsNumbers.empty()) SendSms(job, ComposeSmsText(job, ruleName));
  if (!job.emailAddresses.empty()) SendMail(job, text);
}

void CAlertDelivery::SendNetworkMessages(const ST_ALERT_JOB& job, const std::string& text) {
  std::unique_ptr<INetMessageSender> sender = options_.netSenderFactory();
  for (const std::string& account : job.networkRecipients) {
    if (sender->SendToAccount("", account, text)) continue;
    std::istringstream lines(sender->GetLastErrorText());
    for (std::string line; std::getline(lines, line);) Log("Net Msg Err: " + line);
  }
}

void CAlertDelivery::SendSms(const ST_ALERT_JOB& job, const std::string& text) {
  // Held from reading the settings to DisConnect, so two workers cannot mix their rounds on the
  // one modem.
  std::lock_guard<std::mutex> modem(modemMutex_);
  std::string speed, port, timeOut, baud;
  ReadModemSettings(speed, port, timeOut, baud);
  const int speedValue = CServerRegistry::LeadingNumber(speed);
  // The settings are read for each job, so a registry change counts from the next round. Without a
  // positive speed InitSMSSettings is skipped and Connect works with what sms_ already holds.
  if (speedValue > 0) {
    sms_.InitSMSSettings(CServerRegistry::LeadingNumber(timeOut), speedValue, CServerRegistry::LeadingNumber(port),
                         CServerRegistry::LeadingNumber(baud));
  }
  const std::string state = sms_.Connect();
  // Any other text is the reason of the failure; it is logged once and no number is tried.
  if (state != "connected") {
    Log("SMS Err: " + state);
    return;
  }
  for (const std::string& number : job.smsNumbers) {
    const std::string to = platform::text::NarrowLowByte(number);
    // The text goes whole: the modem class picks a coding that carries every script.
    if (!sms_.SendSMS(to.c_str(), text.c_str())) Log("SMS Err: " + sms_.GetLastErrorText());
  }
  sms_.DisConnect();
}

void CAlertDelivery::SendMail(const ST_ALERT_JOB& job, const std::string& text) {
  const ST_EMAIL_ACCOUNT& account = job.rules->account;
  CTovikSendEmail mail;
  mail.SetConstants(options_.mail);
  mail.SetRecipients(job.emailAddresses);
  mail.SetServer(account.server);
  mail.SetPort(CServerRegistry::LeadingNumber(platform::text::TrimWhite(account.port)));
  mail.SetFrom(account.senderAddress);
  mail.SetUserName(account.user);
  mail.SetPassword(account.password);
  mail.SetSubject(job.mailSubject);
  mail.SetBody(text);
  // Only the exact texts "ON" and "1" turn SSL on; "on" gives 0.
  mail.SetSSL(account.authMode == "ON" || account.authMode == "1" ? 1 : 0);
  mail.SetAuthenticate(account.user.empty() ? 0 : 1);
  // Each failed recipient is logged by the sender ("Msg Err: ").
  mail.SendToEach();
}

// The && chain stops at the first value missing, so the outputs after it keep what the caller put
// in them.
bool ReadModemSettings(std::string& portSpeed, std::string& portNumber, std::string& timeOut, std::string& baudRate) {
  using platform::registry::kProductKey;
  using platform::registry::ReadString;
  return ReadString(kProductKey, "1PortSpeed", portSpeed) && ReadString(kProductKey, "2PortNumber", portNumber) &&
         ReadString(kProductKey, "3TimeOut", timeOut) && ReadString(kProductKey, "4BaudRate", baudRate);
}
