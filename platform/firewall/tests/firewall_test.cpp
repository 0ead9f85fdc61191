// The firewall opener's decisions on recorded firewall programs, and the
// program runner on real processes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/firewall/Firewall.h"

namespace {

using platform::firewall::CommandOutput;
using platform::firewall::SystemFirewall;

// Puts one space between the parts and does no quoting: {"ufw", "status"} becomes "ufw status".
// The same text is the look-up key in the answer table and the entry in the record of runs, so
// both sides compare whole command lines.
std::string Join(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

// Answers each command line from a table (not listed: exit 1, no output) and
// records what was run.
struct RecordedPrograms {
  // Keyed by the exact joined command line, so another order of arguments or an extra option
  // misses the entry and gets the fallback answer.
  std::map<std::string, CommandOutput> answers;
  std::vector<std::string> run;
  std::vector<std::string> traces;

  // Both lambdas hold a pointer to this object, so it has to outlive the returned firewall and
  // stay where it is in memory while that firewall is in use.
  SystemFirewall Firewall() {
    return SystemFirewall(
        [this](const std::vector<std::string>& argv) {
          run.push_back(Join(argv));
          auto it = answers.find(Join(argv));
          // The fallback stands for a query answered with no: the "closed everywhere" case lists
          // no --query-port lines, gets exit 1 for them and so expects both add commands.
          return it == answers.end() ? CommandOutput{1, ""} : it->second;
        },
        [this](const std::string& line) { traces.push_back(line); });
  }
};

struct Case {
  const char* name;
  std::map<std::string, CommandOutput> answers;
  bool ok;
  // Compared as a whole, order included. Queries are left out of it, so asking more of the
  // firewall does not break a case, but one more change does.
  std::vector<std::string> changes;  // the commands that change the firewall, in order
  const char* traceHas;              // "" for no trace
};

// "--add-port" matches firewalld's running and permanent forms alike. The ufw text has to stand at
// the start of the line, which leaves "ufw status" and the --query-port lines out.
bool ChangesFirewall(const std::string& line) {
  return line.find("--add-port") != std::string::npos || line.find("ufw allow") == 0;
}

TEST(SystemFirewall, OpensThePortWhereItIsMissing) {
  const CommandOutput running{0, "running\n"};
  const CommandOutput yes{0, "yes\n"};
  const CommandOutput added{0, "success\n"};
  const std::vector<Case> cases = {
      {"firewalld, closed everywhere",
       {{"firewall-cmd --state", running},
        {"firewall-cmd --add-port=3000/tcp", added},
        {"firewall-cmd --permanent --add-port=3000/tcp", added}},
       true,
       {"firewall-cmd --add-port=3000/tcp", "firewall-cmd --permanent --add-port=3000/tcp"},
       ""},
      {"firewalld, open until the next start only",
       {{"firewall-cmd --state", running},
        {"firewall-cmd --query-port=3000/tcp", yes},
        {"firewall-cmd --permanent --add-port=3000/tcp", added}},
       true,
       {"firewall-cmd --permanent --add-port=3000/tcp"},
       ""},
      {"firewalld, open for good",
       {{"firewall-cmd --state", running},
        {"firewall-cmd --query-port=3000/tcp", yes},
        {"firewall-cmd --permanent --query-port=3000/tcp", yes}},
       true,
       {},
       ""},
      {"firewalld refuses",
       {{"firewall-cmd --state", running},
        {"firewall-cmd --add-port=3000/tcp", {13, "Authorization failed.\n"}}},
       false,
       {"firewall-cmd --add-port=3000/tcp"},
       ""},
      {"firewalld stopped, ufw active",
       {{"firewall-cmd --state", {252, "not running\n"}},
        {"ufw status", {0, "Status: active\n"}},
        {"ufw allow 3000/tcp comment ZYR_PORT", {0, "Rule added\n"}}},
       true,
       {"ufw allow 3000/tcp comment ZYR_PORT"},
       ""},
      {"ufw refuses",
       {{"firewall-cmd --state", {-1, ""}},
        {"ufw status", {0, "Status: active\n"}},
        {"ufw allow 3000/tcp comment ZYR_PORT", {1, "ERROR: You need to be root to run this script\n"}}},
       false,
       {"ufw allow 3000/tcp comment ZYR_PORT"},
       ""},
      {"no firewall program", {{"firewall-cmd --state", {-1, ""}}, {"ufw status", {-1, ""}}}, true, {},
       "is not opened"},
      {"ufw inactive", {{"ufw status", {0, "Status: inactive\n"}}}, true, {}, "3000/tcp (ZYR_PORT) is not opened"},
  };
  // A fresh record for every case keeps the commands and traces of one out of the next, and the
  // scoped name tells which case a failed check belongs to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedPrograms programs;
    programs.answers = c.answers;
    // The firewall is a temporary that ends with this statement. What it ran and traced stays in
    // `programs` for the checks below.
    const platform::Result r = programs.Firewall().OpenPort("ZYR_PORT", 3000);
    EXPECT_EQ(r.ok(), c.ok) << r.error();
    std::vector<std::string> changes;
    for (const std::string& line : programs.run) {
      if (ChangesFirewall(line)) changes.push_back(line);
    }
    EXPECT_EQ(changes, c.changes);
    // traceHas is dereferenced here, so a case without a trace gives "" and not a null pointer.
    if (*c.traceHas == '\0') {
      EXPECT_TRUE(programs.traces.empty());
    } else {
      // An ASSERT, because the next line reads traces[0]. On a mismatch it leaves the test
      // function, so the cases after this one do not run.
      ASSERT_EQ(programs.traces.size(), 1u);
      EXPECT_NE(programs.traces[0].find(c.traceHas), std::string::npos) << programs.traces[0];
    }
    if (!c.ok) {
      EXPECT_NE(r.error().find("failed"), std::string::npos) << r.error();
    }
  }
}

// The ports 0 and 65536 lie just outside the accepted range of 1 to 65535. Besides the failed
// result, the test wants an empty run list: the check comes before even the state query, so a
// refused name reaches no command line.
TEST(SystemFirewall, RefusesNamesAndPortsThatCouldChangeTheCommand) {
  for (const auto& [name, port] : std::vector<std::pair<std::string, long>>{
           {"ZYR PORT", 3000}, {"x;reboot", 3000}, {"--force", 3000}, {"", 3000}, {"ZYR_PORT", 0},
           {"ZYR_PORT", 65536}, {"ZYR_PORT", -3000}}) {
    RecordedPrograms programs;
    EXPECT_FALSE(programs.Firewall().OpenPort(name, port).ok()) << name << " " << port;
    EXPECT_TRUE(programs.run.empty()) << name << " " << port;
  }
}

// Records the opened ports instead of opening them.
struct RecordingFirewall : platform::firewall::IFirewall {
  platform::Result OpenPort(const std::string& name, long port) override {
    // Recorded before `fail` is looked at, so a refused port is listed too. The test below relies
    // on this when it expects ZYR_PORT:4000.
    opened.push_back(name + ":" + std::to_string(port));
    return fail ? platform::Result::Fail("denied") : platform::Result::Ok();
  }
  std::vector<std::string> opened;
  bool fail = false;
};

TEST(OpenFirewallPort, GoesThroughTheProcessFirewallAndTracesFailures) {
  // The test keeps its own shared pointer, so it can switch `fail` on and read `opened` while the
  // same object is installed as the process's firewall.
  auto recording = std::make_shared<RecordingFirewall>();
  platform::firewall::SetFirewall(recording);
  std::vector<std::string> traces;
  const auto trace = [&](const std::string& line) { traces.push_back(line); };
  EXPECT_TRUE(platform::firewall::OpenFirewallPort("ZYR_PORT", 3000, trace).ok());
  EXPECT_TRUE(traces.empty());
  recording->fail = true;
  EXPECT_FALSE(platform::firewall::OpenFirewallPort("ZYR_PORT", 4000, trace).ok());
  EXPECT_EQ(recording->opened, (std::vector<std::string>{"ZYR_PORT:3000", "ZYR_PORT:4000"}));
  EXPECT_EQ(traces, (std::vector<std::string>{"OpenFirewallPort failed: denied"}));
  // The firewall is process-wide state, so it is put back for the tests that run after this one.
  // The checks above are EXPECTs, which go on after a mismatch, so this line is still reached.
  platform::firewall::SetFirewall(nullptr);
  EXPECT_EQ(dynamic_cast<RecordingFirewall*>(platform::firewall::CurrentFirewall().get()), nullptr);
}

TEST(RunCommand, StatusOutputMissingProgramAndTimeOut) {
  // The shell here is the program under test itself, started as argv[0]. It writes to both
  // streams, which shows that they end up in one text in the order written, and that status 3
  // comes through unchanged.
  const CommandOutput out = platform::firewall::RunCommand({"sh", "-c", "echo said; echo told >&2; exit 3"});
  EXPECT_EQ(out.exitCode, 3);
  EXPECT_EQ(out.output, "said\ntold\n");
  // Arguments reach the program as they are, never through a shell.
  EXPECT_EQ(platform::firewall::RunCommand({"echo", "a;b", "$(id)"}).output, "a;b $(id)\n");
  // A program that is not found gives -1, the same status as the one ended at its time limit
  // below, so exitCode alone does not tell the two apart.
  EXPECT_EQ(platform::firewall::RunCommand({"no-such-program-varnel"}).exitCode, -1);
  // The limit of 200 ms is far below the 5 seconds of sleep, so the program is ended early and its
  // own status 0 is not seen.
  const CommandOutput slow = platform::firewall::RunCommand({"sleep", "5"}, 200);
  EXPECT_EQ(slow.exitCode, -1);
}

}  // namespace
