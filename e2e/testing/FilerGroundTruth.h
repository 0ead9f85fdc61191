#pragma once
// What the simulated filer screened, as the ground truth of the end-to-end
// tests. The test writes the filer's script through FilerScriptBuilder, which
// numbers the screen requests as the filer does (1, 2, ... in script order),
// so each request id of the filer's journal names one operation of the
// script; the journal's "COMPLETE id=<n>" lines tell which operations the
// agent completed, that is which ones it took over as events.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct ScriptedOperation {
  int requestId = 0;
  std::string op;      // the filer's operation word (create, delete, read, ...)
  std::string path;    // the filer's path, \vol\vol0\...
  bool kept = false;   // the rule set keeps it
  bool alert = false;  // it matches the alert query
  std::string user;    // DOMAIN\name of the client SID
};

class FilerScriptBuilder {
 public:
  // An account the filer answers for SID look-ups.
  void Account(const std::string& sid, const std::string& name);
  // A screen request of `user` (an account given before); returns its id.
  int Screen(const std::string& op, const std::string& path, const std::string& user, bool kept, bool alert = false,
             const std::string& extra = "");
  // Any other script line (wait-register, sleep, wait-complete, ...).
  void Line(const std::string& line);

  std::string Text() const { return text_; }
  const std::vector<ScriptedOperation>& Operations() const { return operations_; }
  const ScriptedOperation* Find(int requestId) const;

 private:
  std::string text_;
  std::map<std::string, std::string> sidOfUser_;
  std::vector<ScriptedOperation> operations_;
};

// The filer's journal.
struct FilerJournal {
  std::set<int> answered;   // SCREEN id=<n> ... result=0: the agent took the request
  std::set<int> faulted;    // SCREEN id=<n> ... fault=: the call failed (no agent)
  std::set<int> completed;  // COMPLETE id=<n>: the agent completed it
  int registrations = 0;    // REGISTER id=
  std::vector<std::string> lines;

  static FilerJournal Read(const std::string& path);
};

}  // namespace e2e
