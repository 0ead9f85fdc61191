#pragma once
// What the agent benchmarks share: the 100-rule set as the settings console
// assembles it for one file server, the mix of screened operations, the
// agent's files, and readings of this process's threads and memory.
#include <cstdint>
#include <string>

#include "agent/EventRecords.h"
#include "agent/RulesSet.h"

namespace bench {

constexpr int kRuleCount = 100;

// "Dept07": the folder of rule 8.
std::string DepartmentName(int k);

// One user-made policy per department folder, applying to every user, with
// a directory list, a file-name list, the events it audits and, for every
// other rule, a weekly monitoring time (all day, every day, so it always
// lets through).
CRulesSet HundredRuleSet();

// The i-th screened operation: every object a different one, so nothing is
// dropped as a repeat and no read merges; a tenth lie in a folder no rule
// names and are dropped after all 100 rules were tried. Reads take
// readShare percent (in steps of 5); the rest are, in turn, modify 5,
// create 3, delete 2 and rename 2 of every 12.
struct EventMix {
  static inline int readShare = 40;
  static int32_t Operation(uint64_t i);
  static bool Kept(uint64_t i) { return i % 10 != 9; }
  // The object's folder below the volume ("Dept37\projects\p12") and name.
  static std::string Folder(uint64_t i);
  static std::string Name(uint64_t i);
  static TmpEventNode Make(uint64_t i, const std::string& filer);
};

// "CommSett.txt": the console's address, the server address and port, the
// hold time ("Duplicate Entry") and 0 for the Office save handling.
std::string CommSettBytes(const std::string& console, const std::string& address, const std::string& port,
                          int32_t hold);
void WriteFile(const std::string& path, const std::string& bytes);

// A port on 127.0.0.1 where nothing listens: notices and uploads are
// refused at once instead of waiting for a server.
uint16_t ClosedPort();

// CPU seconds (user and system) the threads of this process named `name`
// have used, from /proc; 0 when there is none.
double ThreadCpuSeconds(const std::string& name);
// This process's resident memory, from /proc.
size_t ResidentBytes();

}  // namespace bench
