/*
 * Turns script text into calls on a FilerPeer, one line at a time. Run hands each line to RunLine,
 * stops at the first failure or at "exit", and puts the line number before the error. RunLine cuts
 * off the comment, splits the rest at white space and tries the commands in turn; several of these
 * conditions also test the word count or an argument, so a known command with the wrong arguments
 * can fall through to "unknown command". Commands that wait block the caller, so a later line can
 * rely on what an earlier one waited for.
 */
#include "peers/filer/FilerScript.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace filerpeer {

namespace fp = platform::fpolicy;

namespace {

// Base 0 makes strtoll take decimal, 0x hex and, with a leading zero, octal: "010" is 8. The whole
// text must be a number, so "12x" fails, and *value is written only on success.
bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success; a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *value = v;
  return true;
}

// Names are tried first, then the text as a number, so "delete" and "0x10" give the same code. A
// text that is neither fails.
bool OperationCode(const std::string& name, uint32_t* code) {
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"open", 0x1},         {"create", 0x2},          {"create-folder", 0x80}, {"rename", 0x4},
      {"rename-folder", 0x40}, {"delete", 0x10},       {"delete-folder", 0x20}, {"setattr", 0x200},
      {"read", 0x2000},      {"write", 0x4000},
  };
  for (const auto& n : kNames) {
    if (name == n.first) {
      *code = n.second;
      return true;
    }
  }
  long long v = 0;
  if (!ParseNumber(name, &v)) return false;
  *code = static_cast<uint32_t>(v);
  return true;
}

// Takes the whole command line, with w[0] the command itself. "probe return 1722 2" gives mode
// kReturn, code 1722 and 2 calls. *rule is written only on success.
bool ParseRule(const std::vector<std::string>& w, AnswerRule* rule, std::string* error) {
  AnswerRule r;
  long long n = 0;
  if (w.size() >= 2 && w[1] == "normal") {
    *rule = r;
    return true;
  }
  // Index of the optional call count: 3 after "return" or "fault", which carry a code, and 2 after
  // "silent", which has none.
  size_t countAt = 0;
  if (w.size() >= 3 && (w[1] == "return" || w[1] == "fault")) {
    if (!ParseNumber(w[2], &n)) {
      *error = "bad code " + w[2];
      return false;
    }
    r.mode = w[1] == "return" ? AnswerRule::Mode::kReturn : AnswerRule::Mode::kFault;
    r.code = static_cast<uint32_t>(n);
    countAt = 3;
  } else if (w.size() >= 2 && w[1] == "silent") {
    r.mode = AnswerRule::Mode::kSilent;
    countAt = 2;
  } else {
    *error = "expected normal, return, fault or silent";
    return false;
  }
  // Without a count the rule gets 1,073,741,824 calls, in practice all of them, and the number
  // still fits an int.
  r.remaining = 1 << 30;
  if (w.size() > countAt) {
    if (!ParseNumber(w[countAt], &n) || n <= 0) {
      *error = "bad count " + w[countAt];
      return false;
    }
    r.remaining = static_cast<int>(n);
  }
  *rule = r;
  return true;
}

}  // namespace

// Blank and comment lines are counted too, so the number in the error is that of the line in the
// text. Each call of Run starts again at 1.
bool FilerScript::Run(std::istream& in, bool* exitRequested, std::string* error) {
  std::string line;
  int number = 0;
  *exitRequested = false;
  while (std::getline(in, line)) {
    ++number;
    if (!RunLine(line, exitRequested, error)) {
      *error = "line " + std::to_string(number) + ": " + *error;
      return false;
    }
    // "exit" counts as success, and the lines after it are not read.
    if (*exitRequested) return true;
  }
  return true;
}

bool FilerScript::RunLine(const std::string& rawLine, bool* exitRequested, std::string* error) {
  std::string line = rawLine;
  // The first '#' starts the comment wherever it stands, also inside a word, so no argument can
  // contain one.
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  std::istringstream words(line);
  std::vector<std::string> w;
  for (std::string word; words >> word;) w.push_back(word);
  // A blank or comment-only line succeeds; after this check w[0] exists.
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  long long n = 0;

  if (cmd == "account" && w.size() == 3) {
    // Split at the first backslash: "CORP\alice" gives domain "CORP" and name "alice". Without one
    // the domain is empty.
    const size_t slash = w[2].find('\\');
    if (slash == std::string::npos) {
      peer_.SetAccount(w[1], "", w[2]);
    } else {
      peer_.SetAccount(w[1], w[2].substr(0, slash), w[2].substr(slash + 1));
    }
    return true;
  }
  if (cmd == "object" && (w.size() == 3 || w.size() == 4) && (w[2] == "file" || w[2] == "folder")) {
    peer_.SetObject(w[1], w[2] == "folder", w.size() == 4 ? w[3] : "");
    return true;
  }
  if (cmd == "share-user" && w.size() == 3) {
    peer_.SetShareUser(w[1], w[2]);
    return true;
  }
  if (cmd == "share-answer" && w.size() == 2) {
    if (w[1] == "normal") {
      // No value rather than 0, because "share-answer 0" is a scripted answer of its own.
      peer_.SetShareAnswer(std::nullopt);
      return true;
    }
    if (!ParseNumber(w[1], &n)) {
      *error = "bad code " + w[1];
      return false;
    }
    peer_.SetShareAnswer(static_cast<uint32_t>(n));
    return true;
  }
  if (cmd == "clock-offset" && w.size() == 2 && ParseNumber(w[1], &n)) {
    peer_.SetClockOffset(std::chrono::seconds(n));
    return true;
  }
  if (cmd == "probe" || cmd == "register") {
    AnswerRule rule;
    if (!ParseRule(w, &rule, error)) return false;
    if (cmd == "probe") {
      peer_.SetProbeRule(rule);
    } else {
      peer_.SetRegisterRule(rule);
    }
    return true;
  }
  if (cmd == "wait-register") {
    // The count is of all registrations accepted so far, not of new ones: after a first agent has
    // registered, "wait-register 2" waits for one more.
    long long count = 1;
    if (w.size() == 2 && !ParseNumber(w[1], &count)) {
      *error = "bad count";
      return false;
    }
    if (!peer_.WaitRegistrations(static_cast<int>(count), waitTimeout_)) {
      *error = "no registration number " + std::to_string(count);
      return false;
    }
    peer_.Journal("REGISTERED count=" + std::to_string(peer_.RegistrationCount()));
    return true;
  }
  if (cmd == "screen" && w.size() >= 3) {
    uint32_t code = 0;
    if (!OperationCode(w[1], &code)) {
      *error = "unknown operation " + w[1];
      return false;
    }
    // The filer path starts with a backslash of its own, so "\\FAS01" and "\vol\vol0\a.txt" join
    // without a separator.
    const std::string display = "\\\\" + peer_.Name();
    fp::ScreenRequestV2Params p;
    p.path = w[2];
    p.displayPath = display + w[2];
    p.clientAddress = "";
    // The request p is what the agent gets to see; the change is what the filer does to its own
    // objects on completion. A rename goes into both, while newdacl and newowner go into the
    // change only.
    PendingChange change;
    change.path = w[2];
    bool v1 = false;
    uint32_t kind = 0;
    // Options may come in any order; "v1" is the one that has no value.
    for (size_t i = 3; i < w.size(); ++i) {
      if (w[i] == "v1") {
        v1 = true;
        continue;
      }
      // Only the first '=' separates, so a value may contain more of them.
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) {
        *error = "expected key=value: " + w[i];
        return false;
      }
      const std::string key = w[i].substr(0, eq);
      const std::string value = w[i].substr(eq + 1);
      if (key == "client") {
        p.clientAddress = value;
      } else if (key == "sid") {
        p.clientSid = {static_cast<int32_t>(value.size()), value};
      } else if (key == "rename") {
        p.renamePath = value;
        p.renameDisplayPath = display + value;
        // A value that is no number fails this condition, matches no later key and ends as a bad
        // screen argument. The same goes for "kind".
        change.renameTo = value;
      } else if (key == "flags" && ParseNumber(value, &n)) {
        p.securityFlags = static_cast<int32_t>(n);
      } else if (key == "owner1") {
        p.secondSid = {static_cast<int32_t>(value.size()), value};
      } else if (key == "owner2") {
        p.ownerSid = {static_cast<int32_t>(value.size()), value};
      } else if (key == "newdacl") {
        change.newDacl = value;
      } else if (key == "newowner") {
        change.newOwner = value;
      } else if (key == "kind" && ParseNumber(value, &n)) {
        kind = static_cast<uint32_t>(n);
      } else {
        *error = "bad screen argument " + w[i];
        return false;
      }
    }
    // Combined after the loop, so "kind" may stand anywhere among the options: write with
    // kind=0x1000000 gives 0x4000 | 0x1000000 = 0x1004000.
    p.operation = code | kind;
    change.operation = p.operation;
    // The outcome is not looked at: a refused or faulted request does not fail the script, and
    // wait-complete waits only for those answered with 0.
    peer_.SendScreen(p, v1, change);
    return true;
  }
  if (cmd == "wait-complete" && w.size() == 1) {
    if (!peer_.WaitCompletions(waitTimeout_)) {
      *error = "requests were not completed";
      return false;
    }
    peer_.Journal("COMPLETED count=" + std::to_string(peer_.CompletedCount()));
    return true;
  }
  if ((cmd == "shutdown" || cmd == "check-handle") && w.size() <= 2) {
    long long handle = 0;
    if (w.size() == 2) {
      if (!ParseNumber(w[1], &handle)) {
        *error = "bad handle";
        return false;
      }
    } else {
      // The default is read when the line runs, so a wait-register has to come before it.
      std::optional<Registration> reg = peer_.LatestRegistration();
      if (!reg) {
        *error = "no registration";
        return false;
      }
      handle = reg->registrationId;
    }
    if (cmd == "shutdown") {
      peer_.SendShutdown(static_cast<int32_t>(handle));
    } else {
      peer_.SendCheckHandle(static_cast<int32_t>(handle));
    }
    return true;
  }
  if (cmd == "release-probes" && w.size() == 1) {
    peer_.ReleaseSilentCalls();
    return true;
  }
  if (cmd == "rate" && w.size() == 3) {
    long long perSecond = 0;
    long long count = 0;
    if (!ParseNumber(w[1], &perSecond) || !ParseNumber(w[2], &count) || perSecond <= 0 || count < 0) {
      *error = "bad rate";
      return false;
    }
    RateOptions options;
    options.perSecond = perSecond;
    options.count = count;
    options.completionWait = waitTimeout_;
    RateReport report = peer_.RunRate(options);
    // Picks the latency by rank: of 30 values, 0.5 takes index 15 and 0.99 index 29 (29.7 cut
    // off). nth_element reorders the vector, which does not matter to the next call, as a rank
    // does not depend on the order. Without any latencies the figure is 0.
    auto ms = [&](double fraction) {
      std::vector<double>& v = report.latencies;
      if (v.empty()) return 0.0;
      const size_t k = std::min(v.size() - 1, static_cast<size_t>(fraction * static_cast<double>(v.size())));
      std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
      return v[k] * 1000.0;
    };
    std::ostringstream s;
    s << "RATE-DONE sent=" << report.sent << " accepted=" << report.accepted << " completed=" << peer_.CompletedCount()
      << " seconds=" << report.seconds << " refused_full=" << report.refusedFull << " p50_ms=" << ms(0.5)
      << " p99_ms=" << ms(0.99) << " p999_ms=" << ms(0.999);
    // Written before the check below, so the figures are in the journal even when the run fails.
    peer_.Journal(s.str());
    if (report.completed < report.accepted) {
      *error = "requests were not completed";
      return false;
    }
    return true;
  }
  if (cmd == "wait-file" && (w.size() == 2 || w.size() == 3)) {
    // The test's go-ahead: a file it creates once the system is ready.
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(waitTimeout_).count();
    if (w.size() == 3 && !ParseNumber(w[2], &seconds)) {
      *error = "bad seconds";
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    struct stat st {};
    // The file is looked for before the time is, so one that already exists passes even with 0
    // seconds.
    while (::stat(w[1].c_str(), &st) != 0) {
      if (std::chrono::steady_clock::now() > end) {
        *error = "no file " + w[1];
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    peer_.Journal("FILE " + w[1]);
    return true;
  }
  if (cmd == "sleep" && w.size() == 2 && ParseNumber(w[1], &n)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(n));
    return true;
  }
  if (cmd == "exit" && w.size() == 1) {
    *exitRequested = true;
    return true;
  }
  *error = "unknown command: " + line;
  return false;
}

}  // namespace filerpeer
