/*
 * Builds the script that drives the simulated filer and reads back the journal it writes, so a
 * test can compare the two. The builder appends script text and, for each screen request, keeps a
 * record whose position gives its id. Read sorts the journal's lines into sets of those ids, which
 * Find turns back into the scripted operation.
 */
#include "e2e/testing/FilerGroundTruth.h"

#include <cstdlib>
#include <fstream>

namespace e2e {

void FilerScriptBuilder::Account(const std::string& sid, const std::string& name) {
  sidOfUser_[name] = sid;
  text_ += "account " + sid + " " + name + "\n";
}

int FilerScriptBuilder::Screen(const std::string& op, const std::string& path, const std::string& user, bool kept,
                               bool alert, const std::string& extra) {
  ScriptedOperation o;
  // Ids start at 1, so the first request gets 1 and sits at index 0; Find subtracts the 1 again.
  o.requestId = static_cast<int>(operations_.size()) + 1;
  o.op = op;
  o.path = path;
  o.kept = kept;
  o.alert = alert;
  o.user = user;
  operations_.push_back(o);
  text_ += "screen " + op + " " + path + " client=127.0.0.1 sid=" + sidOfUser_[user] +
           (extra.empty() ? "" : " " + extra) + "\n";
  return o.requestId;
}

void FilerScriptBuilder::Line(const std::string& line) { text_ += line + "\n"; }

const ScriptedOperation* FilerScriptBuilder::Find(int requestId) const {
  // Ids from a journal may lie outside the script, so they are checked before indexing.
  if (requestId < 1 || requestId > static_cast<int>(operations_.size())) return nullptr;
  return &operations_[static_cast<size_t>(requestId - 1)];
}

namespace {

// The number after "id=" at the start of the rest of a journal line.
int IdAfter(const std::string& line, const std::string& prefix) { return std::atoi(line.c_str() + prefix.size()); }

}  // namespace

FilerJournal FilerJournal::Read(const std::string& path) {
  FilerJournal j;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    j.lines.push_back(line);
    if (line.rfind("SCREEN id=", 0) == 0) {
      const int id = IdAfter(line, "SCREEN id=");
      // A fault outranks result=0, and a line with another result and no fault enters neither set.
      if (line.find(" result=0") != std::string::npos && line.find(" fault=") == std::string::npos) {
        j.answered.insert(id);
      } else if (line.find(" fault=") != std::string::npos) {
        j.faulted.insert(id);
      }
    } else if (line.rfind("COMPLETE id=", 0) == 0 && line.find(" unknown") == std::string::npos) {
      j.completed.insert(IdAfter(line, "COMPLETE id="));
    } else if (line.rfind("REGISTER id=", 0) == 0) {
      ++j.registrations;
    }
  }
  return j;
}

}  // namespace e2e
