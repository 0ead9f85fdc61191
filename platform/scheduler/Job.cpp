/*
 * Turns a job into "key=value" lines and back, tells whether a recorded process still runs, and
 * carries job errors through a program's output. FormatJobFile and ParseJobFile must agree on
 * every key and on the escaping of free text. A process is recorded by pid, start time and boot
 * id; Alive reads these anew and compares. ReportJobError and LastJobError meet in a prefix at the
 * start of a line.
 */
#include "platform/scheduler/Job.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace platform::scheduler {

namespace {

// Reads to the end without asking for the size, which /proc files report as 0. A file that cannot
// be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Read once and kept, since the id cannot change while this process lives.
std::string BootId() {
  static const std::string id = [] {
    std::string s = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }();
  return id;
}

std::string Escape(const std::string& v) {
  std::string out;
  for (unsigned char c : v) {
    // A line break becomes %0A and a percent sign %25, so a value stays on one line. "=" needs no
    // escape, because the parser splits at the first one. As c is unsigned, UTF-8 bytes do not
    // count as below 0x20.
    if (c == '%' || c < 0x20 || c == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescape(const std::string& v, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '%') {
      out += v[i];
      continue;
    }
    // Two characters must follow: for "%4", i + 2 is 2 and so is the size, and the text is
    // refused.
    if (i + 2 >= v.size()) return false;
    unsigned value = 0;
    auto r = std::from_chars(v.data() + i + 1, v.data() + i + 3, value, 16);
    // from_chars stops at the first character that is no hex digit, so "%4G" ends one short and is
    // refused.
    if (r.ec != std::errc() || r.ptr != v.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Takes the text whole or not at all: "12x", " 12" and a number too big for T fail and leave out
// as it was.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Gives an empty mark when the process is gone or has ended as a zombie (Z) or dead (X). The
// fields are set together at the end, so no half-filled mark gets out.
ProcessMark ProcessMark::Of(pid_t pid) {
  ProcessMark mark;
  if (pid <= 0) return mark;
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold spaces and ")", so fields can be
  // counted only after the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return mark;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  fields >> state;
  if (state.empty() || state == "Z" || state == "X") return mark;
  // Fields 4 to 21 lie between the state (3) and the start time (22).
  std::string skip;
  for (int i = 4; i <= 21; ++i) fields >> skip;
  std::uint64_t start = 0;
  if (!(fields >> start)) return mark;
  mark.pid = pid;
  mark.startTicks = start;
  mark.bootId = BootId();
  return mark;
}

// A reused pid has another start time. Start times count from boot, so after a restart they could
// match by chance; the boot id rules that out.
bool ProcessMark::Alive() const {
  if (Empty()) return false;
  const ProcessMark now = Of(pid);
  return !now.Empty() && now.startTicks == startTicks && now.bootId == bootId;
}

std::string Job::StateText() const {
  if (running) return "Running";
  return nextRun ? "Ready" : "Not Scheduled";
}

std::string Job::ParametersText() const {
  std::string out;
  for (const auto& a : arguments) {
    if (!out.empty()) out += ' ';
    out += '"' + a + '"';
  }
  return out;
}

std::string FormatJobFile(const Job& j) {
  std::ostringstream o;
  auto line = [&](const char* key, const std::string& value) { o << key << '=' << Escape(value) << '\n'; };
  // The plus widens small integer types to int; a one-byte field would otherwise print as a
  // character.
  auto number = [&](const char* key, auto value) { o << key << '=' << +value << '\n'; };
  // An unset value leaves nothing after "=", which the parser reads back as unset.
  auto optional = [&](const char* key, const auto& value) {
    o << key << '=';
    if (value) o << *value;
    o << '\n';
  };
  auto mark = [&](const char* prefix, const ProcessMark& m) {
    o << prefix << "Pid=" << (m.Empty() ? 0 : m.pid) << '\n';
    o << prefix << "Start=" << m.startTicks << '\n';
    o << prefix << "Boot=" << m.bootId << '\n';
  };
  line("Name", j.name);
  line("Program", j.program);
  for (const auto& a : j.arguments) line("Argument", a);
  line("WorkingDirectory", j.workingDirectory);
  line("Account", j.account);
  const Trigger& t = j.trigger;
  number("TriggerType", static_cast<std::uint32_t>(t.type));
  number("BeginYear", t.beginYear);
  number("BeginMonth", t.beginMonth);
  number("BeginDay", t.beginDay);
  number("StartHour", t.startHour);
  number("StartMinute", t.startMinute);
  number("MinutesDuration", t.minutesDuration);
  number("MinutesInterval", t.minutesInterval);
  number("DaysInterval", t.daysInterval);
  number("WeeksInterval", t.weeksInterval);
  number("DaysOfTheWeek", t.daysOfWeek);
  number("Days", t.days);
  number("Months", t.months);
  number("WhichWeek", t.whichWeek);
  // The parser takes back just whether this says "Running"; the other two texts follow from
  // NextRun.
  line("State", j.StateText());
  optional("NextRun", j.nextRun);
  optional("LastRun", j.lastRun);
  optional("LastExitStatus", j.lastExitStatus);
  line("LastError", j.lastError);
  line("RunId", j.runId);
  mark("Runner", j.runner);
  mark("Process", j.process);
  return o.str();
}

platform::Result ParseJobFile(const std::string& text, Job& out) {
  // Filled aside and moved to out at the end, so a damaged file leaves the caller's job untouched.
  Job j;
  std::istringstream in(text);
  std::string raw;
  bool sawName = false;
  while (std::getline(in, raw)) {
    if (raw.empty()) continue;
    const auto eq = raw.find('=');
    if (eq == std::string::npos) return platform::Result::Fail("Damaged job file: a line without \"=\".");
    const std::string key = raw.substr(0, eq);
    std::string value;
    if (!Unescape(raw.substr(eq + 1), value)) return platform::Result::Fail("Damaged job file: bad escape in " + key + ".");
    // A field may be set even when its number is bad, such as a TriggerType of 5, but ok is then
    // false and j is dropped.
    bool ok = true;
    Trigger& t = j.trigger;
    std::uint32_t type = 0;
    std::int64_t n64 = 0;
    int n = 0;
    if (key == "Name") { j.name = value; sawName = true; }
    else if (key == "Program") j.program = value;
    else if (key == "Argument") j.arguments.push_back(value);
    else if (key == "WorkingDirectory") j.workingDirectory = value;
    else if (key == "Account") j.account = value;
    else if (key == "TriggerType") { ok = ParseNumber(value, type) && type <= 4; t.type = static_cast<TriggerType>(type); }
    else if (key == "BeginYear") ok = ParseNumber(value, t.beginYear);
    else if (key == "BeginMonth") ok = ParseNumber(value, t.beginMonth);
    else if (key == "BeginDay") ok = ParseNumber(value, t.beginDay);
    else if (key == "StartHour") ok = ParseNumber(value, t.startHour);
    else if (key == "StartMinute") ok = ParseNumber(value, t.startMinute);
    else if (key == "MinutesDuration") ok = ParseNumber(value, t.minutesDuration);
    else if (key == "MinutesInterval") ok = ParseNumber(value, t.minutesInterval);
    else if (key == "DaysInterval") ok = ParseNumber(value, t.daysInterval);
    else if (key == "WeeksInterval") ok = ParseNumber(value, t.weeksInterval);
    else if (key == "DaysOfTheWeek") ok = ParseNumber(value, t.daysOfWeek);
    else if (key == "Days") ok = ParseNumber(value, t.days);
    else if (key == "Months") ok = ParseNumber(value, t.months);
    else if (key == "WhichWeek") ok = ParseNumber(value, t.whichWeek);
    else if (key == "State") j.running = value == "Running";
    else if (key == "NextRun") { if (!value.empty()) { ok = ParseNumber(value, n64); j.nextRun = n64; } }
    else if (key == "LastRun") { if (!value.empty()) { ok = ParseNumber(value, n64); j.lastRun = n64; } }
    else if (key == "LastExitStatus") { if (!value.empty()) { ok = ParseNumber(value, n); j.lastExitStatus = n; } }
    else if (key == "LastError") j.lastError = value;
    else if (key == "RunId") j.runId = value;
    else if (key == "RunnerPid") ok = ParseNumber(value, j.runner.pid);
    else if (key == "RunnerStart") ok = ParseNumber(value, j.runner.startTicks);
    else if (key == "RunnerBoot") j.runner.bootId = value;
    else if (key == "ProcessPid") ok = ParseNumber(value, j.process.pid);
    else if (key == "ProcessStart") ok = ParseNumber(value, j.process.startTicks);
    else if (key == "ProcessBoot") j.process.bootId = value;
    // Unknown keys are passed over: a later version may add some.
    if (!ok) return platform::Result::Fail("Damaged job file: bad value of " + key + ".");
  }
  // An empty file has no bad line and would otherwise pass as an empty job.
  if (!sawName) return platform::Result::Fail("Damaged job file: no name.");
  out = std::move(j);
  return platform::Result::Ok();
}

// Line breaks become spaces because LastJobError reads a message to the end of its line and would
// lose the rest.
void ReportJobError(const std::string& text) {
  std::string line = kJobErrorPrefix + text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << line << std::endl;
}

// A later match replaces an earlier one, so the last error wins. No match gives an empty string,
// and so does an error without text.
std::string LastJobError(const std::string& output) {
  std::string found;
  const std::string prefix = kJobErrorPrefix;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last line may lack a line end; end + 1 then lies past the size and stops the loop.
    if (end == std::string::npos) end = output.size();
    if (output.compare(start, prefix.size(), prefix) == 0) found = output.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return found;
}

}  // namespace platform::scheduler
