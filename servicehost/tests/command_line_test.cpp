/*
 * Checks the parsing and decision helpers of the service hosts by direct calls, without starting a
 * host or a child process. The command line, timing and liveness tests work on values in memory,
 * while the flag file test creates real files below a temporary root. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/TestSysRoot.h"
#include "servicehost/FilerFlagFiles.h"
#include "servicehost/LivenessCheck.h"
#include "servicehost/ServiceHostCommandLine.h"
#include "servicehost/ServiceHostTimings.h"

namespace {

using Form = ServiceHostCommandLine::Form;
using Switches = ServiceHostCommandLine::Switches;

// One command line with the form it must parse to. control is compared only for kUserControl, so
// the other rows leave it at 0.
struct CommandCase {
  Switches switches;
  std::vector<std::string> args;
  Form form;
  uint32_t control = 0;
};

// Switch letters match in either case. With kFull, a number n from 0 to 127 after -b becomes
// control 128 + n, so "5x" reads as 5 and gives 133, and 127 gives 255. Numbers outside that range
// give kNothing. Unknown input is kOther with kFull but kNothing with kServer, where -b stands
// alone and -i needs a user and a domain.
TEST(ServiceHostCommandLineTest, FormsFollowTheNumberOfArguments) {
  const CommandCase cases[] = {
      {Switches::kFull, {}, Form::kRunService},
      {Switches::kFull, {"-I"}, Form::kInstall},
      {Switches::kFull, {"-u"}, Form::kUninstall},
      {Switches::kFull, {"-B"}, Form::kBounce},
      {Switches::kFull, {"something"}, Form::kOther},
      {Switches::kFull, {"--bogus"}, Form::kOther},
      {Switches::kFull, {"-k"}, Form::kOther},  // -k needs its argument
      {Switches::kFull, {"-r"}, Form::kOther},  // -r needs a service
      {Switches::kFull, {"-b", "0"}, Form::kUserControl, 128},
      {Switches::kFull, {"-b", "abc"}, Form::kUserControl, 128},  // no number reads as 0
      {Switches::kFull, {"-b", "127"}, Form::kUserControl, 255},
      {Switches::kFull, {"-b", "5x"}, Form::kUserControl, 133},
      {Switches::kFull, {"-b", "128"}, Form::kNothing},
      {Switches::kFull, {"-b", "200"}, Form::kNothing},
      {Switches::kFull, {"-b", "-5"}, Form::kNothing},
      {Switches::kFull, {"-b", "99999999999999999999999"}, Form::kNothing},
      {Switches::kFull, {"-K", "AnyService"}, Form::kStopOwn},
      {Switches::kFull, {"-r", "Svc"}, Form::kStartService},
      {Switches::kFull, {"-r", "Svc", "a", "b"}, Form::kStartService},
      {Switches::kFull, {"-i", "user"}, Form::kOther},  // only -i alone is a switch
      {Switches::kFull, {"-u", "x"}, Form::kOther},
      {Switches::kFull, {"-u", "x", "y"}, Form::kOther},
      {Switches::kFull, {"-k", "x", "y"}, Form::kOther},
      {Switches::kServer, {}, Form::kRunService},
      {Switches::kServer, {"-i", "user", "dom"}, Form::kInstallWithAccount},
      {Switches::kServer, {"-i", "user", "dom", "secret"}, Form::kInstallWithAccount},
      {Switches::kServer, {"-i", "user"}, Form::kNothing},
      {Switches::kServer, {"-i"}, Form::kNothing},
      {Switches::kServer, {"-U"}, Form::kUninstall},
      {Switches::kServer, {"-b"}, Form::kBounce},
      {Switches::kServer, {"-b", "0"}, Form::kNothing},
      {Switches::kServer, {"-k", "x"}, Form::kNothing},
      {Switches::kServer, {"-r", "x"}, Form::kNothing},
      {Switches::kServer, {"other"}, Form::kNothing},
  };
  for (const CommandCase& c : cases) {
    const ServiceHostCommandLine parsed = ServiceHostCommandLine::Parse(c.switches, c.args);
    // The joined arguments go into the failure message, since one loop runs all rows and the line
    // number would not tell which row failed.
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    EXPECT_EQ(parsed.form(), c.form) << shown;
    if (c.form == Form::kUserControl) {
      EXPECT_EQ(parsed.control(), c.control) << shown;
    }
  }
  // The first argument after -r is the service; the rest are handed on as start arguments in their
  // order.
  const ServiceHostCommandLine start = ServiceHostCommandLine::Parse(Switches::kFull, {"-r", "Svc", "a", "b"});
  EXPECT_EQ(start.service(), "Svc");
  EXPECT_EQ(start.startArgs(), (std::vector<std::string>{"a", "b"}));
  const ServiceHostCommandLine account =
      ServiceHostCommandLine::Parse(Switches::kServer, {"-i", "alice", "CORP", "secret"});
  EXPECT_EQ(account.user(), "alice");
  EXPECT_EQ(account.domain(), "CORP");
}

// Three pairs are valid and replace their members. The unknown name changes nothing, and -4 and x
// are bad numbers, so serverGrace stays at 30000 and watchdogPeriod at 2000. livenessPeriod is not
// named at all and keeps its default too.
TEST(ServiceHostTimingsTest, OverridesShortenOnlyWhatTheyName) {
  const ServiceHostTimings t =
      ApplyTimingOverrides(ServiceHostTimings{}, "flagScanPause=50,stopWait=300,livenessReadTries=2,bogus=1,"
                                                 "serverGrace=-4,watchdogPeriod=x");
  EXPECT_EQ(t.flagScanPause.count(), 50);
  EXPECT_EQ(t.stopWait.count(), 300);
  EXPECT_EQ(t.livenessReadTries, 2);
  EXPECT_EQ(t.serverGrace.count(), 30000);
  EXPECT_EQ(t.watchdogPeriod.count(), 2000);
  EXPECT_EQ(t.livenessPeriod.count(), 300000000);
}

// A flag file has ".net" somewhere after its first character: "x.network" counts, ".netonly" does
// not. The directory dir.net is left out although its name would match.
TEST(FilerFlagFilesTest, FlagFilesNameFoldersOfTheAgentRoot) {
  platform::paths::TestSysRoot root;
  // A root whose own path holds ".net" keeps it.
  const std::string agentRoot = root.path() + "/my.net/QvrAgent";
  std::filesystem::create_directories(agentRoot + "/dir.net");
  for (const char* file : {"filer1.net", "x.network", ".netonly", "plain.txt", "..net", "...net"}) {
    std::ofstream(agentRoot + "/" + file).close();
  }
  std::vector<std::string> names = ListFlagFiles(agentRoot);
  // Sorting makes the comparison independent of the order in which the directory is read.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"...net", "..net", "filer1.net", "x.network"}));

  const std::optional<FlagFileTarget> filer1 = TargetOfFlagFile(agentRoot, "filer1.net");
  ASSERT_TRUE(filer1);
  EXPECT_EQ(filer1->flagPath, agentRoot + "/filer1.net");
  EXPECT_EQ(filer1->folderPath, agentRoot + "/filer1");
  EXPECT_EQ(filer1->folderName, "filer1");
  EXPECT_EQ(filer1->agentPath, agentRoot + "/filer1/services");
  EXPECT_EQ(filer1->coordinatorPath, agentRoot + "/filer1/FilerCoordinator");
  EXPECT_EQ(filer1->markerPath, agentRoot + "/filer1/TestUninstall.txt");
  // Every ".net" is cut from the file name, wherever it stands: "x.network" becomes "xwork" and
  // "a.net.net" becomes "a". The agent root in front is not touched, which is why "my.net"
  // survives in the paths above.
  EXPECT_EQ(TargetOfFlagFile(agentRoot, "x.network")->folderName, "xwork");
  EXPECT_EQ(TargetOfFlagFile(agentRoot, "a.net.net")->folderName, "a");
  // Names that would point at the root itself or above it name no folder.
  EXPECT_FALSE(TargetOfFlagFile(agentRoot, "..net"));
  // Cutting ".net" leaves ".." here and "." in the case before, so both are refused although
  // ListFlagFiles returns them.
  EXPECT_FALSE(TargetOfFlagFile(agentRoot, "...net"));

  // A missing directory gives an empty list, not an exception.
  EXPECT_TRUE(ListFlagFiles(root.path() + "/missing").empty());
}

// The request is "Running" with two bytes for each character, 14 bytes in all, padded with zeros
// to 528. An alive answer carries "Yes" right behind it, which makes 20 bytes.
TEST(LivenessReplyTest, OnlyRunningYesUpToItsZeroCountsAsAlive) {
  const std::string request = LivenessRequest();
  ASSERT_EQ(request.size(), 528u);
  EXPECT_EQ(request.substr(0, 14), std::string("R\0u\0n\0n\0i\0n\0g\0", 14));
  EXPECT_EQ(request.find_first_not_of('\0', 14), std::string::npos);

  // Lays the reply over the start of the request and keeps the length of 528, like a read into the
  // buffer that still holds the request. Behind a short reply the zeros of the request remain and
  // end the text.
  auto after = [&](const std::string& reply) {
    std::string buffer = request;
    buffer.replace(0, reply.size(), reply);
    return buffer;
  };
  const std::string yes("R\0u\0n\0n\0i\0n\0g\0Y\0e\0s\0", 20);
  EXPECT_TRUE(IsAliveReply(after(yes)));
  // The two zero bytes end the text, so what follows them has no effect.
  EXPECT_TRUE(IsAliveReply(after(yes + std::string("\0\0", 2) + "junk")));
  EXPECT_FALSE(IsAliveReply(after(std::string("R\0u\0n\0n\0i\0n\0g\0N\0o\0", 18))));
  EXPECT_FALSE(IsAliveReply(after(std::string("R\0u\0n\0n\0i\0n\0g\0Y\0e\0", 18))));
  EXPECT_FALSE(IsAliveReply(request));  // no read succeeded
  // The text must match as a whole: "RunningYess" begins correctly but is not an alive answer.
  EXPECT_FALSE(IsAliveReply(after(yes + std::string("s\0", 2))));
}

}  // namespace
