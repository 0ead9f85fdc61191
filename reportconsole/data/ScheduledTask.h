#pragma once
// CScheduledTask: the parameter block and creator of one scheduled job that
// starts the report console with a schedule name, and the two operations on
// existing jobs. The jobs live in the platform's job store
// (platform/scheduler); a tick started each minute runs them.
//
// Differences from the Task Scheduler they replace:
// - "Frequently" repeats every day: its trigger is a daily one with the
//   repetition (every `interval` minutes for 1440 minutes), not a one-time
//   trigger that stopped after its first 1440 minutes.
// - The error text is cleared by every call that can set it, so a caller
//   never shows a reason left by an earlier call.
// - The password is taken and never stored: the tick runs as root, which
//   needs none, or as the account itself. SetArguments passes names as
//   separate arguments; SetParameters' text is split as Windows did.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/scheduler/Trigger.h"
#include "platform/scheduler/ZoneClock.h"

class CScheduledTask {
 public:
  CScheduledTask();
  ~CScheduledTask();
  CScheduledTask(const CScheduledTask&) = delete;
  CScheduledTask& operator=(const CScheduledTask&) = delete;

  void SetTaskName(std::string name) { m_taskName = std::move(name); }
  // The program; surrounding double quotes are dropped.
  void SetProgram(std::string program);
  // Windows-style parameter text: split into arguments as the Windows
  // command line was (blanks part them, double quotes group, backslashes
  // are literal unless they precede a quote).
  void SetParameters(const std::string& parameters);
  void SetArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
  // The start folder; surrounding double quotes are dropped.
  void SetWorkingDirectory(std::string folder);
  void SetAccount(std::string account) { m_account = std::move(account); }
  // Kept only in memory (wiped on destruction); never written anywhere.
  void SetPassword(std::string password);

  // Trigger setters; "date", "time" and "start" are seconds since 1970 (UTC)
  // read in local time. Each clears the trigger first.
  void SetOneTimeTrigger(std::time_t date, std::time_t time);
  void SetFrequentTrigger(std::time_t date, std::time_t time, int intervalMinutes);
  void SetDailyTrigger(std::time_t date, std::time_t time);
  void SetWeeklyTrigger(std::time_t start, std::uint16_t daysOfWeek);
  void SetMonthlyDateTrigger(std::time_t start, std::uint16_t months, int day);
  void SetMonthlyWeekdayTrigger(std::time_t start, std::uint16_t months, std::uint16_t daysOfWeek,
                                std::uint16_t week);

  // 0 when the job was created, 1 on failure with the reason in the error
  // text ("Please enter valid schedule name." for a refused name).
  int Create();

  const std::string& GetErrorText() const { return m_errorText; }
  void SetErrorText(std::string text) { m_errorText = std::move(text); }
  const platform::scheduler::Trigger& GetTrigger() const { return m_trigger; }
  const std::vector<std::string>& GetArguments() const { return m_arguments; }

  // Tests: the zone the trigger setters and the first run use (default:
  // the machine's), and the clock of Create (0: now).
  void SetZone(const platform::scheduler::ZoneClock* zone) { m_zone = zone; }
  void SetNow(std::int64_t nowUtc) { m_now = nowUtc; }

 private:
  const platform::scheduler::ZoneClock& Zone() const;
  void BeginTrigger(platform::scheduler::TriggerType type, std::time_t date, std::time_t time);

  std::string m_taskName;
  std::string m_program;
  std::vector<std::string> m_arguments;
  std::string m_workingDirectory;
  platform::scheduler::Trigger m_trigger;
  std::string m_account;
  std::string m_password;
  std::string m_errorText;
  const platform::scheduler::ZoneClock* m_zone = nullptr;
  std::unique_ptr<platform::scheduler::ZoneClock> m_localZone;
  std::int64_t m_now = 0;
};

// 0 when a job of that name exists, 1 otherwise; a name the check refuses
// sets the task's error text to "Please enter valid schedule name.", any
// other outcome clears it.
int GetScheduledTaskApplication(CScheduledTask* task, const std::string& name);

// 0 when the job was deleted (a running one is ended first), 1 otherwise.
int DeleteScheduledTask(const std::string& name);

// The two arguments of a scheduled run: "\s" (report) or "\a" (archive),
// then a backslash and the schedule name.
std::vector<std::string> ScheduledRunArguments(bool archive, const std::string& scheduleName);

// Windows command-line splitting of a parameter text.
std::vector<std::string> SplitWindowsParameters(const std::string& parameters);
