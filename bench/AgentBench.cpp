/*
 * Makes the input for the agent benchmarks and takes their readings. HundredRuleSet and EventMix
 * both name folders through DepartmentName, which is what lets a generated event meet its rule.
 * Apart from its time, an event follows from its index, the filer name and readShare, so two runs
 * over the same indexes screen the same objects. CPU time and memory come from /proc, so they need
 * Linux.
 */
#include "bench/AgentBench.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "agent/EventTime.h"
#include "platform/net/TcpListener.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace bench {

// Two digits keep the names equally long for 0 to 99, so none is the beginning of another, as
// Dept1 would be of Dept10.
std::string DepartmentName(int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Dept%02d", k);
  return buf;
}

CRulesSet HundredRuleSet() {
  CRulesSet set;
  for (int k = 0; k < kRuleCount; ++k) {
    CUserPolicy* p = set.AddRules()->AddUserPolicy();
    p->userName = "Any Live User";
    p->usersMode = 2;
    p->policyName = DepartmentName(k) + " documents";
    p->ruleId = std::to_string(k + 1);
    ST_POLICY_RULES* r = p->AddPolicyRules();
    r->objectListName = "All Objects";
    if (k % 2 == 0) {
      r->time.listName = "Default Monitoring Time List";
    } else {
      r->time.listName = "Office week";
      r->time.type = ST_RULE_TIME::kWeekly;
      r->time.startTime = "00:00:00";
      r->time.endTime = "23:59:59";
      r->time.days = "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday";
    }
    r->fileNames.listName = "Office files";
    r->fileNames.include = 1;
    r->fileNames.masks = {"*.docx", "*.xlsx", "*.pptx", "*.pdf", "*.txt", "*.csv"};
    r->fileTypes.listName = "Default File Type List";
    r->fileTypes.include = 1;
    r->processes.listName = "Default Process List";
    r->processes.include = 1;
    r->drives.listName = "Default Drive List";
    r->drives.include = 1;
    r->directories.listName = DepartmentName(k) + " folders";
    r->directories.include = 1;
    r->directories.items = {DepartmentName(k)};
    r->events.listName = "File events";
    r->events.include = 1;
    r->events.fileEvents = {"Create", "Delete", "Move", "Rename", "Read", "Modify", "Open/Modify (Fail)",
                            "Security Change (Permissions)", "Security Change (Owner)", "Copy"};
    r->events.folderEvents = {"Create", "Delete", "Move", "Rename", "Open (Fail)"};
  }
  return set;
}

int32_t EventMix::Operation(uint64_t i) {
  // With readShare 40 the limit is 8, so indexes 0 to 7 of every 20 are reads. The division drops
  // remainders: 42 acts like 40.
  if (static_cast<int>(i % 20) < readShare / 5) return EventOperation::kRead;
  static constexpr int32_t kOthers[] = {EventOperation::kModify, EventOperation::kModify, EventOperation::kCreate,
                                        EventOperation::kModify, EventOperation::kDelete, EventOperation::kRename,
                                        EventOperation::kModify, EventOperation::kCreate, EventOperation::kModify,
                                        EventOperation::kDelete, EventOperation::kCreate, EventOperation::kRename};
  // The added i / 20 moves the starting place in the table by one for each block of 20. Index 28
  // is no read, as 28 % 20 is 8, and takes entry (1 + 28) % 12 = 5, a rename.
  return kOthers[(i / 20 + i) % 12];
}

std::string EventMix::Folder(uint64_t i) {
  // 37 shares no factor with 100, so neighbouring events jump between departments: indexes 0, 1, 2
  // and 3 give 0, 37, 74 and 11.
  const int dept = static_cast<int>((i * 37) % kRuleCount);
  return (Kept(i) ? DepartmentName(dept) : std::string("Scratch")) + "\\projects\\p" + std::to_string(i % 53);
}

std::string EventMix::Name(uint64_t i) {
  // Each extension has a mask in HundredRuleSet; one added here alone would fall outside the
  // rules' file-name lists.
  static constexpr const char* kExtensions[] = {".docx", ".xlsx", ".pdf", ".txt", ".pptx", ".csv"};
  return "report " + std::to_string(i) + kExtensions[i % 6];
}

TmpEventNode EventMix::Make(uint64_t i, const std::string& filer) {
  static constexpr const char* kProcesses[] = {"winword.exe", "excel.exe", "explorer.exe", "system", "acrord32.exe"};
  TmpEventNode n;
  n.operation = Operation(i);
  n.eventTime = CurrentFileTime();
  n.isFile = 1;
  n.result = EventResult::kAllowed;
  const std::string folder = "\\\\" + filer + "\\vol\\vol0\\" + Folder(i);
  n.path = folder + "\\" + Name(i);
  if (n.operation == EventOperation::kRename) n.newPath = folder + "\\renamed " + Name(i);
  n.processName = kProcesses[i % 5];
  n.userName = "CORP\\user" + std::to_string(i % 500);
  n.clientHost = "10.1." + std::to_string((i / 250) % 250) + "." + std::to_string(i % 250);
  return n;
}

std::string CommSettBytes(const std::string& console, const std::string& address, const std::string& port,
                          int32_t hold) {
  // The fields carry no names, so their order and widths are the format.
  std::string out;
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(console));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(address));
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(port));
  platform::text::AppendInt32(out, hold);
  platform::text::AppendInt32(out, 0);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint16_t ClosedPort() {
  platform::net::TcpListener l;
  // Port 0 lets the system choose a free port; 9 is the fallback when listening fails.
  if (!l.Listen("127.0.0.1", 0, 1).ok()) return 9;
  return l.LocalPort();
}

double ThreadCpuSeconds(const std::string& name) {
  double seconds = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm");
    std::string threadName;
    std::getline(comm, threadName);
    // The kernel keeps at most 15 characters of a thread name, so a longer argument matches no
    // thread.
    if (threadName != name) continue;
    std::ifstream stat(base + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
    const size_t close = line.rfind(')');
    // The last parenthesis is sought because a thread name may hold some itself. A thread that
    // ended meanwhile leaves an empty line and is skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int f = 3; f <= 15 && rest >> field; ++f) {
      if (f == 14) utime = std::atof(field.c_str());
      if (f == 15) stime = std::atof(field.c_str());
    }
    seconds += (utime + stime) / ticks;
  }
  ::closedir(dir);
  return seconds;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts pages: 2560 resident ones of 4096 bytes make 10485760. The result is 0 if the
  // file cannot be read.
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace bench
