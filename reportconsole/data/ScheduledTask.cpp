/*
 * CScheduledTask gathers the parts of one job through its setters, and Create checks the name and
 * hands a copy of them to the job store. Every trigger setter goes through BeginTrigger, which
 * resets the trigger and converts times in Zone(), so a zone given with SetZone must be set before
 * the trigger. The free functions at the end work on stored jobs by name and turn down an invalid
 * name before they touch the store.
 */
#include "reportconsole/data/ScheduledTask.h"

#include "platform/scheduler/JobStore.h"
#include "reportconsole/data/ScheduleName.h"

namespace sch = platform::scheduler;

namespace {

// One pair is removed, and only when both ends have a quote. The length test keeps a lone quote
// from counting as both ends.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

void Wipe(std::string& s) {
  // The volatile pointer keeps the compiler from dropping the writes as dead stores; they must
  // come before clear(), which sets the size to 0.
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

std::vector<std::string> SplitWindowsParameters(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false, quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    // Set before the quote is looked at, so that "" yields an empty argument instead of none.
    inArgument = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < text.size() && text[i] == '\\') ++n, ++i;
      if (i < text.size() && text[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Quotes only switch grouping and do not end the argument: a"b c"d gives the single argument
      // ab cd.
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  // The last argument has no blank behind it to push it; an unclosed quote simply runs to the end
  // of the text.
  if (inArgument) out.push_back(current);
  return out;
}

std::vector<std::string> ScheduledRunArguments(bool archive, const std::string& scheduleName) {
  return {archive ? "\\a" : "\\s", "\\" + scheduleName};
}

CScheduledTask::CScheduledTask() = default;
CScheduledTask::~CScheduledTask() { Wipe(m_password); }

void CScheduledTask::SetProgram(std::string program) { m_program = Unquoted(std::move(program)); }
// Replaces the whole argument list, as SetArguments does, so the later call of the two wins.
void CScheduledTask::SetParameters(const std::string& parameters) { m_arguments = SplitWindowsParameters(parameters); }
void CScheduledTask::SetWorkingDirectory(std::string folder) { m_workingDirectory = Unquoted(std::move(folder)); }

void CScheduledTask::SetPassword(std::string password) {
  // The old password is zeroed first, since the assignment alone could leave its characters in
  // memory.
  Wipe(m_password);
  m_password = std::move(password);
}

// A zone from SetZone wins; otherwise the local one is made at first use and kept for later calls.
const sch::ZoneClock& CScheduledTask::Zone() const {
  if (m_zone) return *m_zone;
  auto* self = const_cast<CScheduledTask*>(this);
  if (!self->m_localZone) self->m_localZone = sch::ZoneClock::Local();
  return *m_localZone;
}

// Starting from a fresh Trigger keeps fields of an earlier type from leaking in. The day comes
// from date alone and the hour and minute from time alone; seconds are dropped, so 09:15:40 starts
// at 09:15.
void CScheduledTask::BeginTrigger(sch::TriggerType type, std::time_t date, std::time_t time) {
  m_trigger = sch::Trigger();
  m_trigger.type = type;
  // A negative time value is the one the conversion cannot take.
  if (date >= 0) {
    const sch::CivilTime d = Zone().ToCivil(date);
    m_trigger.beginYear = static_cast<std::uint16_t>(d.year);
    m_trigger.beginMonth = static_cast<std::uint16_t>(d.month);
    m_trigger.beginDay = static_cast<std::uint16_t>(d.day);
  }
  if (time >= 0) {
    const sch::CivilTime t = Zone().ToCivil(time);
    m_trigger.startHour = static_cast<std::uint16_t>(t.hour);
    m_trigger.startMinute = static_cast<std::uint16_t>(t.minute);
  } else {
    // Marked explicitly, because hour 0 and minute 0 would mean midnight.
    m_trigger.startHour = sch::kNoStartTime;
    m_trigger.startMinute = sch::kNoStartTime;
  }
}

void CScheduledTask::SetOneTimeTrigger(std::time_t date, std::time_t time) {
  BeginTrigger(sch::TriggerType::Once, date, time);
}

void CScheduledTask::SetFrequentTrigger(std::time_t date, std::time_t time, int intervalMinutes) {
  // Every day from the start, repeating within the day's 1440 minutes.
  BeginTrigger(sch::TriggerType::Daily, date, time);
  m_trigger.daysInterval = 1;
  m_trigger.minutesDuration = 1440;
  // A zero or negative interval becomes 0; a plain cast would turn -1 into a huge unsigned number.
  m_trigger.minutesInterval = intervalMinutes > 0 ? static_cast<std::uint32_t>(intervalMinutes) : 0;
}

void CScheduledTask::SetDailyTrigger(std::time_t date, std::time_t time) {
  BeginTrigger(sch::TriggerType::Daily, date, time);
  m_trigger.daysInterval = 1;
}

void CScheduledTask::SetWeeklyTrigger(std::time_t start, std::uint16_t daysOfWeek) {
  BeginTrigger(sch::TriggerType::Weekly, start, start);
  m_trigger.weeksInterval = 1;
  m_trigger.daysOfWeek = daysOfWeek;
}

void CScheduledTask::SetMonthlyDateTrigger(std::time_t start, std::uint16_t months, int day) {
  BeginTrigger(sch::TriggerType::MonthlyDate, start, start);
  // Day n is bit n-1: day 1 gives 1, day 15 gives 16384. A day outside 1 to 31 selects no day and
  // never reaches the shift.
  m_trigger.days = day >= 1 && day <= 31 ? (1u << (day - 1)) : 0;
  m_trigger.months = months;
}

void CScheduledTask::SetMonthlyWeekdayTrigger(std::time_t start, std::uint16_t months, std::uint16_t daysOfWeek,
                                              std::uint16_t week) {
  BeginTrigger(sch::TriggerType::MonthlyDow, start, start);
  m_trigger.whichWeek = week;
  m_trigger.daysOfWeek = daysOfWeek;
  m_trigger.months = months;
}

int CScheduledTask::Create() {
  m_errorText.clear();
  if (!IsValidScheduleName(m_taskName)) {
    m_errorText = kMsgInvalidScheduleName;
    return 1;
  }
  sch::Job job;
  job.name = m_taskName;
  job.program = m_program;
  job.arguments = m_arguments;
  job.workingDirectory = m_workingDirectory;
  job.account = m_account;
  job.trigger = m_trigger;
  sch::JobStore store;
  const std::int64_t now = m_now != 0 ? m_now : static_cast<std::int64_t>(std::time(nullptr));
  // The store gets the same moment and zone the object works with; its error text is passed on
  // unchanged.
  if (auto r = store.Create(std::move(job), now, Zone()); !r) {
    m_errorText = r.error();
    return 1;
  }
  return 0;
}

int GetScheduledTaskApplication(CScheduledTask* task, const std::string& name) {
  if (task) task->SetErrorText(std::string());
  if (!IsValidScheduleName(name)) {
    if (task) task->SetErrorText(kMsgInvalidScheduleName);
    return 1;
  }
  sch::Job job;
  // A stored job without a program counts as missing. The error text stays empty here, which tells
  // this case from a refused name.
  if (!sch::JobStore().Read(name, job) || job.program.empty()) return 1;
  return 0;
}

int DeleteScheduledTask(const std::string& name) {
  // A refused name and a failed deletion both return 1, without a reason.
  if (!IsValidScheduleName(name)) return 1;
  return sch::JobStore().Delete(name) ? 0 : 1;
}
