// The agent's FPolicy side in-process against the filer-peer program:
// registration, screen requests of every kind, probes, re-registration, the
// filer's shutdown message and the settings that make FPolicy impossible.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "agent/EventTime.h"
#include "agent/tests/FpolicyRig.h"
#include "platform/fpolicy/Endpoint.h"
#include "platform/net/HostInfo.h"
#include "platform/net/TcpSocket.h"

namespace {

using namespace agent_testing;

// SIDs are kept apart from names because the script and the SDDL texts work with SIDs while the
// events are expected to carry DOMAIN\name. The name appears in an event once Accounts() has told
// the filer about the SID.
const std::string kAlice = "S-1-5-21-1-2-3-1001";
const std::string kBob = "S-1-5-21-1-2-3-1002";
const std::string kCarol = "S-1-5-21-1-2-3-1003";

// Each line ends with a newline, so the next script command can be appended directly. The SID
// ending in 9999 is left out on purpose: a request with it has to come back with the SID itself as
// the user name.
std::string Accounts() {
  return "account " + kAlice + " CORP\\alice\naccount " + kBob + " CORP\\bob\naccount " + kCarol + " CORP\\carol\n";
}

// One row of the expectation table. The rows are brace lists filled by position, so a new field
// belongs at the end with a default; one put in the middle would shift the values of the longer
// rows without a compile error where the types happen to fit.
struct Expected {
  int32_t operation;
  int32_t isFile;
  std::string user;
  std::string newPath = "";
  int32_t daclChange = 0;
  int32_t ownerChange = 0;
  std::string securityText = "";
  std::string securityText2 = "";
};

// The script gives the filer its objects, waits for the registration and then sends 18 screen
// requests, whose ids follow the order of the lines. The 17th, with the 50-character client, is
// refused, which leaves 17 events. These are matched to the table by path, so the order in which
// they arrive does not matter, and the filer's journal is then checked for the completions and the
// registration.
TEST(FpolicyServerTest, ScreenRequestsOfEveryKindBecomeEventsAndAreCompleted) {
  FpolicyRig rig;
  // The two sides of the length limit for client addresses: 49 characters are accepted, 50 are
  // refused. Neither can be resolved to a host name, which fixes the text expected for the shorter
  // one.
  const std::string c49(49, '1');
  const std::string c50(50, '1');
  const std::string alice = " sid=" + kAlice;
  // The object lines describe the state before the requests. dacl.txt starts with one entry for
  // alice, and the later setattr request carries a new DACL with a second entry for carol. The
  // event has to show the single entry, so a read that comes too late would be noticed. The
  // wait-register line has to stay ahead of the screens, which need a registered agent to go to.
  rig.StartFiler("clock-offset -7200\n" + Accounts() +
                 "object \\vol\\vol0\\docs folder\n"
                 "object \\vol\\vol0\\docs\\dacl.txt file O:" + kBob + "D:(A;;FA;;;" + kAlice + ")\n"
                 "object \\vol\\vol0\\docs\\owner.txt file O:" + kBob + "D:(A;;FA;;;BA)\n"
                 "object \\vol\\vol0\\docs\\audit.txt file\n"
                 "object \\vol\\vol0\\docs\\v1.txt file\n"
                 "object \\vol\\vol0\\docs\\b.txt file\n"
                 "object \\vol\\vol0\\old folder\n"
                 "wait-register 1\n"
                 "screen create \\vol\\vol0\\docs\\new.txt client=127.0.0.1" + alice + "\n"
                 "screen create-folder \\vol\\vol0\\docs\\sub sid=" + kBob + "\n"
                 "screen open \\vol\\vol0\\docs\\o.txt" + alice + "\n"
                 "screen read \\vol\\vol0\\docs\\r.txt" + alice + "\n"
                 "screen write \\vol\\vol0\\docs\\w.txt sid=S-1-5-21-1-2-3-9999\n"
                 "screen delete \\vol\\vol0\\docs\\b.txt sid=S-1-5-32-544\n"
                 "screen delete-folder \\vol\\vol0\\old" + alice + "\n"
                 "screen rename \\vol\\vol0\\docs\\n1.txt rename=\\vol\\vol0\\docs\\n2.txt" + alice + "\n"
                 "screen rename-folder \\vol\\vol0\\f1 rename=\\vol\\vol0\\f2" + alice + "\n"
                 "screen setattr \\vol\\vol0\\docs\\dacl.txt flags=0x9 newdacl=D:(A;;FA;;;" + kAlice + ")(A;;FR;;;" + kCarol + ")" + alice + "\n"
                 "screen setattr \\vol\\vol0\\docs\\owner.txt flags=0x5 owner1=" + kBob + " owner2=" + kCarol + " newowner=" + kCarol + alice + "\n"
                 "screen setattr \\vol\\vol0\\docs\\audit.txt flags=0x4" + alice + "\n"
                 "screen setattr \\vol\\vol0\\docs flags=0x8" + alice + "\n"
                 "screen open \\vol\\vol0\\docs\\k.txt kind=0x02000000" + alice + "\n"
                 "screen setattr \\vol\\vol0\\docs\\v1.txt flags=0x9 v1" + alice + "\n"
                 "screen open \\vol\\vol0\\docs\\c49.txt client=" + c49 + "\n"
                 "screen open \\vol\\vol0\\docs\\c50.txt client=" + c50 + "\n"
                 "screen open \\vol\\vol0\\docs\\nosid.txt\n"
                 "wait-complete\n");
  // The settings contain the filer's port, so the filer has to be started before they are written,
  // and they have to be written before the agent starts and reads them.
  rig.WriteInfo(FpolicyInfo(rig.filer->port()));
  rig.StartAgent();
  ASSERT_TRUE(rig.filer->WaitFor("COMPLETED")) << ReadBytes(rig.folder.File("filer-journal.txt"));
  // COMPLETED is the filer's view and says nothing about the recorded events, so their arrival is
  // awaited separately. Stopping without this wait would make the comparison below depend on
  // timing.
  ASSERT_TRUE(WaitUntil([&] { return rig.Nodes().size() == 17; }));
  rig.Stop();
  EXPECT_EQ(rig.Join(), CFpolicyServer::kStopped);

  const std::string f = "\\\\FAS01\\vol\\vol0\\";
  // Keyed by the path in the request, for renames the old one, so each request needs a path of its
  // own. The security rows show how the kind is told apart: flags 0x9 and 0x8 both give operation
  // 9 with daclChange set, 0x5 with two owner SIDs gives 11, and 0x4 gives 12. The same 0x9 sent
  // as version 1 gives operation 0 and no change flag. The 50-character client has no row, so an
  // event for it would fail the look-up.
  std::map<std::string, Expected> expected{
      {f + "docs\\new.txt", {1, 1, "CORP\\alice"}},
      {f + "docs\\sub", {1, 0, "CORP\\bob"}},
      {f + "docs\\o.txt", {16, 1, "CORP\\alice"}},
      {f + "docs\\r.txt", {5, 1, "CORP\\alice"}},
      {f + "docs\\w.txt", {6, 1, "S-1-5-21-1-2-3-9999"}},         // unknown everywhere: the SID
      {f + "docs\\b.txt", {2, 1, "BUILTIN\\Administrators"}},      // known to every machine
      {f + "old", {2, 0, "CORP\\alice"}},
      {f + "docs\\n1.txt", {4, 1, "CORP\\alice", f + "docs\\n2.txt"}},
      {f + "f1", {4, 0, "CORP\\alice", f + "f2"}},
      // The DACL as it was before the change, read before the completion.
      {f + "docs\\dacl.txt", {9, 1, "CORP\\alice", "", 1, 0, "D:(A;;FA;;;" + kAlice + ")", "\\\\FAS01"}},
      {f + "docs\\owner.txt", {11, 1, "CORP\\alice", "", 0, 1, "CORP\\bob", "CORP\\carol"}},
      {f + "docs\\audit.txt", {12, 1, "CORP\\alice"}},
      {f + "docs", {9, 0, "CORP\\alice", "", 1, 0, "D:(A;;FA;;;BA)(A;;FA;;;SY)", "\\\\FAS01"}},
      {f + "docs\\k.txt", {16, 1, ""}},  // this kind of request has no user
      {f + "docs\\v1.txt", {0, 1, "CORP\\alice"}},  // version 1 carries no security kind
      {f + "docs\\c49.txt", {16, 1, ""}},
      {f + "docs\\nosid.txt", {16, 1, ""}},
  };
  // The name found for the loopback address depends on the machine, so the expectation is computed
  // with the agent's own look-up function. Without a name the address is repeated in its place, as
  // for the 49-character client.
  std::string reverse = platform::fpolicy::ReverseLookupIPv4("127.0.0.1");
  if (reverse.empty()) reverse = "127.0.0.1";
  // Taken after the run, so it is a little later than the times in the events. The tolerance of 10
  // seconds below covers that gap and is still far smaller than the offset of 7200, so an event
  // stamped with the local clock would fail.
  const long long filerNow = static_cast<long long>(std::time(nullptr)) - 7200;
  for (const TmpEventNode& n : rig.Nodes()) {
    auto it = expected.find(n.path);
    // Fatal, because the iterator is dereferenced on the next line.
    ASSERT_NE(it, expected.end()) << n.path;
    const Expected& e = it->second;
    EXPECT_EQ(n.operation, e.operation) << n.path;
    EXPECT_EQ(n.isFile, e.isFile) << n.path;
    EXPECT_EQ(n.userName, e.user) << n.path;
    EXPECT_EQ(n.newPath, e.newPath) << n.path;
    EXPECT_EQ(n.daclChange, e.daclChange) << n.path;
    EXPECT_EQ(n.ownerChange, e.ownerChange) << n.path;
    EXPECT_EQ(n.securityText, e.securityText) << n.path;
    EXPECT_EQ(n.securityText2, e.securityText2) << n.path;
    EXPECT_EQ(n.result, 111);
    EXPECT_EQ(n.processName, "system");
    EXPECT_EQ(n.clientUnknown, 0);
    // The filer's clock, two hours behind ours.
    const long long seconds = static_cast<long long>(n.eventTime / 10000000ULL) - kFileTimeUnixEpochSeconds;
    // eventTime counts units of 100 nanoseconds since 1601. Dividing by 10,000,000 gives seconds,
    // and taking off the epoch difference gives Unix time, which can be compared with time().
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(filerNow), 10.0) << n.path;
    // The host text is the address followed by the name in brackets. A request that names no
    // client, such as the one for o.txt, leaves the text empty instead of producing empty
    // brackets.
    if (n.path == f + "docs\\new.txt") {
      EXPECT_EQ(n.clientHost, "127.0.0.1 ( " + reverse + " )");
    } else if (n.path == f + "docs\\c49.txt") {
      EXPECT_EQ(n.clientHost, c49 + " ( " + c49 + " )");
    } else if (n.path == f + "docs\\o.txt") {
      EXPECT_EQ(n.clientHost, "");
    }
    // Removing the row catches both kinds of miscount: a second event for the same path no longer
    // finds its row, and a request without an event leaves its row behind for the check after the
    // loop.
    expected.erase(it);
  }
  EXPECT_TRUE(expected.empty());

  // Every accepted request was completed to the filer; the 50-character
  // client address was refused with 14 and never completed.
  EXPECT_EQ(rig.filer->Lines("COMPLETE id=").size(), 17u);
  // The blank after the number matters in these searches: "id=1" without it would also match id=10
  // to id=18.
  const auto refused = rig.filer->Lines("SCREEN id=17 ");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("result=14"), std::string::npos);
  EXPECT_TRUE(rig.filer->Lines("COMPLETE id=17 ").empty());
  // Handle 100 is the one the filer gave to the first registration. The doubled backslash after
  // FAS01 is expected: the path in the request begins with a backslash of its own and is appended
  // to a prefix that already ends in one.
  EXPECT_EQ(rig.filer->Lines("COMPLETE id=1 result=0 handle=100 path=\\\\?\\UNC\\FAS01\\\\vol\\vol0\\docs\\new.txt").size(), 1u);
  EXPECT_NE(rig.FpolicyLog().find("Error: client IP is too long"), std::string::npos);

  // The registration: version 2 with its pipe name, the console's default
  // mask, and the option text of an agent whose {ASYNC} is TRUE.
  const auto registered = rig.filer->Lines("REGISTER id=1 ");
  ASSERT_EQ(registered.size(), 1u);
  // getenv returns null when the variable is not set. The domain part of the identity is then
  // expected to be empty, which leaves two backslashes in a row.
  const char* domain = std::getenv("USERDOMAIN");
  // The compared text stops at the colon after the endpoint address, because the callback port
  // that follows is known only at run time.
  EXPECT_NE(registered[0].find("version=2 one=1 zero=0 policy=pol mask=0x30062F7 identity=\\\\" +
                               platform::net::ShortHostName() + "\\" + (domain ? domain : "") +
                               "\\size_and_owner=true,version2=true pipe=ntapfprq_pol endpoint=127.0.0.1:"),
            std::string::npos)
      << registered[0];
  // Exactly one status means that the connection was made once and neither an error nor a second
  // registration was reported.
  EXPECT_EQ(rig.Statuses(), std::vector<std::string>{"Connected"});
  EXPECT_NE(rig.FpolicyLog().find("Listening for fpolicy requests from filer FAS01.\n"), std::string::npos);
}

// The filer takes the registration and screens before its answer to the
// register call arrives: each screen waits for the registration's binding and
// handle instead of failing its completion.
TEST(FpolicyServerTest, ScreensDuringRegistrationAreCompletedAndRecorded) {
  FpolicyRig rig;
  std::string screens;
  // The operation name doubles as the file name, which gives each request its own path. With the
  // version 1 request added below there are seven screens, with ids 1 to 7.
  for (const char* op : {"create", "open", "read", "write", "delete", "create-folder"}) {
    screens += std::string("screen ") + op + " \\vol\\vol0\\" + op + " sid=" + kAlice + "\n";
  }
  screens += "screen open \\vol\\vol0\\v1.txt v1 sid=" + kAlice + "\n";
  // The answer is held a while after the screens, long enough for their
  // completions to be due.
  rig.StartFiler(Accounts() + "register silent 1\nwait-register 1\n" + screens +
                 "sleep 500\nrelease-probes\nwait-complete\n");
  rig.WriteInfo(FpolicyInfo(rig.filer->port()));
  FpolicyTimings timings = FastFpolicyTimings();
  timings.call = std::chrono::milliseconds(30000);  // the held answer must not time out
  rig.StartAgent(timings);
  ASSERT_TRUE(rig.filer->WaitFor("COMPLETED")) << ReadBytes(rig.folder.File("filer-journal.txt"));
  ASSERT_TRUE(WaitUntil([&] { return rig.Nodes().size() == 7; }));
  rig.Stop();
  rig.Join();

  ASSERT_EQ(rig.filer->Lines("REGISTER id=1 ").size(), 1u);
  // The word "held" shows that the filer had accepted the registration and given out handle 100
  // while the agent was still waiting for the answer. Without it the screens might have come after
  // an ordinary registration, and the test would prove nothing.
  EXPECT_NE(rig.filer->Lines("REGISTER id=1 ")[0].find(" handle=100 held"), std::string::npos);
  EXPECT_EQ(rig.filer->Lines("SCREEN ").size(), 7u);
  // A completion has to carry the handle from the answer that was held back. Finding handle=100 in
  // each of the seven shows that none was sent with an unset handle.
  for (int id = 1; id <= 7; ++id) {
    EXPECT_EQ(rig.filer->Lines("COMPLETE id=" + std::to_string(id) + " result=0 handle=100 path=").size(), 1u) << id;
  }
  EXPECT_TRUE(rig.filer->Lines("REGISTER-REFUSED").empty());
  // The agent logs this text when a call is made without a valid binding, so its absence shows
  // that no registration was tried too early.
  EXPECT_EQ(rig.FpolicyLog().find("Invalid binding handle"), std::string::npos);
  EXPECT_EQ(rig.Statuses(), std::vector<std::string>{"Connected"});
}

// Attempt 1 is accepted. Three silent probes lead to attempt 2, which is refused because the name
// is taken; the agent then gives up its old handle and attempt 3 is accepted. Three probes
// answered with 1722 lead to attempt 4, which is accepted as the third registration, and that is
// what "wait-register 3" waits for before the screen is sent.
TEST(FpolicyServerTest, ThreeFailedProbesMakeTheAgentRegisterAgain) {
  FpolicyRig rig;
  // Three probes without an answer, a refused registration of a name the
  // filer still holds, three probes answered with an error.
  rig.StartFiler(Accounts() +
                 "wait-register 1\n"
                 "probe silent 3\n"
                 "probe return 1722 3\n"
                 "register fault 0xC00000BD 1\n"
                 "wait-register 3\n"
                 "screen create \\vol\\vol0\\after.txt sid=" + kAlice + "\n"
                 "wait-complete\n");
  rig.WriteInfo(FpolicyInfo(rig.filer->port()));
  rig.StartAgent();
  ASSERT_TRUE(rig.filer->WaitFor("COMPLETED")) << ReadBytes(rig.folder.File("filer-journal.txt"));
  ASSERT_TRUE(WaitUntil([&] { return rig.Nodes().size() == 1; }));
  rig.Stop();
  rig.Join();

  // Registration ids grow with every attempt, the refused one included.
  ASSERT_EQ(rig.filer->Lines("REGISTER id=1 ").size(), 1u);
  // The refused attempt has used up id 2, so the accepted registrations carry the ids 1, 3 and 4.
  ASSERT_EQ(rig.filer->Lines("REGISTER-REFUSED id=2 fault=0xC00000BD").size(), 1u);
  ASSERT_EQ(rig.filer->Lines("REGISTER id=3 ").size(), 1u);
  ASSERT_EQ(rig.filer->Lines("REGISTER id=4 ").size(), 1u);
  // The filer held the name of the first registration: the agent let it go.
  EXPECT_EQ(rig.filer->Lines("SHUTDOWN-NOTICE handle=100").size(), 1u);
  // The event came over the newest registration.
  EXPECT_EQ(rig.filer->Lines("COMPLETE id=1 result=0 handle=102 ").size(), 1u);

  // Answered errors are reported to the central server, unanswered probes
  // only to the agent log.
  EXPECT_EQ(rig.CountStatus("Connetion error : Error: 1722 The RPC server is unavailable."), 3u);
  // One status for each accepted registration; the refused attempt does not report itself as
  // connected.
  EXPECT_EQ(rig.CountStatus("Connected"), 3u);
  const std::string agentLog = rig.AgentLog();
  EXPECT_EQ(Occurrences(agentLog, "Filer returned an error .  Retrying... : Error: 1722 The RPC server is unavailable."), 3u);
  // A lower bound, unlike the exact count above: further unanswered calls do not fail the test.
  EXPECT_GE(Occurrences(agentLog, "Connection probe failed with exception  Retrying... : Error: 1726 The remote procedure call failed."), 3u);
  const std::string log = rig.FpolicyLog();
  EXPECT_NE(log.find("Retrying registration with filer...\n"), std::string::npos);
  EXPECT_NE(log.find(": An fpolicy server with the same name is already registered "), std::string::npos);
  EXPECT_NE(log.find(": on filer \\\\FAS01\n"), std::string::npos);
  // The filer connection was made again before each retry.
  EXPECT_GE(rig.filer->Lines("SHARE name=\\\\FAS01 user=CORP\\svc answer=0").size(), 3u);
}

// Nine registrations fail, each in its own way, and the tenth is accepted. "return" makes the call
// answer with an error code while "fault" makes it raise an exception, and the two are logged
// differently: 5 as a return value gives "Error 0x5 reported", as a fault "Access denied". The
// share cannot be connected either, which must not keep the agent from trying to register.
TEST(FpolicyServerTest, RegistrationErrorsAreLoggedAndRetried) {
  FpolicyRig rig;
  rig.StartFiler("share-answer 1326\n"
                 "register return 1702 1\n"
                 "register return 1722 1\n"
                 "register return 5 1\n"
                 "register fault 5 1\n"
                 "register fault 8 1\n"
                 "register fault 0xC000000D 1\n"
                 "register fault 0xC00000BD 1\n"
                 "register fault 1702 1\n"
                 "register fault 0x1234 1\n"
                 "wait-register 1\n");
  rig.WriteInfo(FpolicyInfo(rig.filer->port(), "", "open"));
  rig.StartAgent();
  ASSERT_TRUE(rig.filer->WaitFor("REGISTERED"));
  // The filer writes REGISTERED on its side of the call. The agent's own status may follow a
  // moment later, so it is awaited before the stop.
  ASSERT_TRUE(WaitUntil([&] { return rig.CountStatus("Connected") == 1; }));
  rig.Stop();
  rig.Join();

  // Each scripted failure is used up by one attempt, so after three returned errors and six faults
  // the accepted attempt has id 10.
  EXPECT_EQ(rig.filer->Lines("REGISTER id=10 ").size(), 1u);
  EXPECT_TRUE(rig.filer->Lines("SHUTDOWN-NOTICE").empty());  // nothing registered before
  // Connecting the share belongs to a retry, so ten attempts give nine messages, one for each of
  // the ids 2 to 10.
  EXPECT_EQ(rig.CountStatus("Couldn't open Share.Error: 1326 The user name or password is incorrect."), 9u);
  EXPECT_EQ(Occurrences(rig.AgentLog(), "Couldn't open Share.Error: 1326 The user name or password is incorrect."), 9u);
  const std::string log = rig.FpolicyLog();
  // Each half of a two-part message is an entry of its own.
  for (const char* e : {"Invalid binding handle reported while trying to register ",
                        "RPC server unavailable while trying to register ", "Error 0x5 reported while trying\n",
                        "\tto register with filer \\\\FAS01\n", "Access denied while trying to register ",
                        "Internal filer error (out of memory) while trying to register ",
                        "Invalid parameter while trying to register ",
                        "An fpolicy server with the same name is already registered ",
                        "Invalid binding handle exception reported while trying to register ",
                        "Exception 0x1234 reported while trying ", "to register with filer \\\\FAS01\n",
                        "Error 0xC00000BD reported while trying\n", "with filer \\\\FAS01\n"}) {
    // The ": " in front ties the text to the start of a log entry. It also keeps the two similar
    // second halves apart, the one that begins with a tab and the one that does not.
    EXPECT_NE(log.find(std::string(": ") + e), std::string::npos) << e;
  }
}

// The agent has a handle of its own, 1, which the filer must quote when it calls back. A shutdown
// with 99 is ignored, and the handle checks that follow show that the agent is still serving. The
// shutdown with the right handle then ends it.
TEST(FpolicyServerTest, TheFilersShutdownMessageEndsItAfterEveryEventWasHandedOver) {
  FpolicyRig rig;
  std::string screens;
  for (int i = 0; i < 8; ++i) screens += "screen write \\vol\\vol0\\s" + std::to_string(i) + ".txt sid=" + kAlice + "\n";
  rig.StartFiler(Accounts() + "wait-register 1\n" + screens +
                 "shutdown 99\n"
                 "check-handle 1\n"
                 "check-handle 7\n"
                 "shutdown\n");
  // {ASYNC} other than "TRUE" registers with async=true.
  rig.WriteInfo(FpolicyInfo(rig.filer->port()).replace(FpolicyInfo(rig.filer->port()).find("{ASYNC} =TRUE"), 13,
                                                       "{ASYNC} =true"));
  rig.StartAgent();
  // There is no Stop() before this Join(): the agent has to end by itself, and the returned value
  // tells this end from one that was asked for.
  EXPECT_EQ(rig.Join(), CFpolicyServer::kFilerShutdown);
  // Every request answered before the shutdown became an event.
  EXPECT_EQ(rig.Nodes().size(), 8u) << ReadBytes(rig.folder.File("filer-journal.txt"));
  EXPECT_EQ(rig.filer->Lines("COMPLETE id=").size(), 8u);
  // A matching handle is answered with 0, any other with 109. The shutdown with the wrong handle
  // is nevertheless answered with 0, and the difference shows only in the agent's log.
  EXPECT_EQ(rig.filer->Lines("CHECK-HANDLE handle=1 result=0").size(), 1u);
  EXPECT_EQ(rig.filer->Lines("CHECK-HANDLE handle=7 result=109").size(), 1u);
  EXPECT_EQ(rig.filer->Lines("SHUTDOWN-SENT handle=99 result=0").size(), 1u);
  EXPECT_NE(rig.filer->Lines("REGISTER id=1 ")[0].find("\\async=true,size_and_owner=true,version2=true"),
            std::string::npos);
  const std::string log = rig.FpolicyLog();
  // Two entries, since the message is logged before its handle is compared: one for 99 and one for
  // the real shutdown.
  EXPECT_EQ(Occurrences(log, ": Info: Got a shutdown msg from filer\n"), 2u);
  EXPECT_NE(log.find(": \t\t...Filer sent wrong handle...ignoring...\n"), std::string::npos);
  EXPECT_NE(log.find(": \t\t handle should be 1\n"), std::string::npos);
  EXPECT_NE(log.find(":  handle sent is 99\n"), std::string::npos);
  EXPECT_NE(log.find(": \t\t...Shutting down...\n\n"), std::string::npos);
}

// No filer is started here, so the port 1 in the settings is just a filler: the agent has to give
// up before it connects. The replace call in the second case relies on find succeeding, and its
// length 11 is that of the text it replaces; if the settings text changes, replace throws on npos.
TEST(FpolicyServerTest, SettingsThatMakeFpolicyImpossibleEndIt) {
  struct Case {
    const char* what;
    // No value means that the settings file is not written at all, which is a different case from
    // a file with empty entries.
    std::optional<std::string> info;
    const char* logged;
  } cases[] = {
      {"no settings file", std::nullopt, "fileReader Failed : Input File Not Read Successfully\n"},
      {"policy not created", FpolicyInfo(1).replace(FpolicyInfo(1).find("{RESUST} =1"), 11, "{RESUST} =0"),
       "Policy Not Create Successfully Please check Application_log File.\n"},
      {"no operations", FpolicyInfo(1, "", ""), "Any Required Parameters in NULL Please Check your Input \n"},
  };
  for (const Case& c : cases) {
    // A new rig for each case gives it a folder and a log of its own, so a message from one case
    // cannot satisfy the next.
    FpolicyRig rig;
    if (c.info) rig.WriteInfo(*c.info);
    rig.StartAgent();
    EXPECT_EQ(rig.Join(), CFpolicyServer::kGaveUp) << c.what;
    EXPECT_NE(rig.FpolicyLog().find(c.logged), std::string::npos) << c.what;
    // Expected in each case, even without a settings file, so writing it must not depend on the
    // settings being usable.
    EXPECT_TRUE(Exists(rig.folder.File(kTestAccessFileName))) << c.what;
  }
}

TEST(FpolicyServerTest, APendingPolicyOperationRunsTheCoordinatorFirst) {
  // The directory comes from the environment of the test run. Without the variable the test fails
  // at once instead of being skipped.
  const char* binDir = std::getenv("VARNEL_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const std::string standIn = std::string(binDir) + "/filer-coordinator-standin";
  ASSERT_TRUE(Exists(standIn));
  // The second run is the counter-check: with the result already in the settings the coordinator
  // must not be started, although its program is there in both runs.
  for (const bool pending : {true, false}) {
    FpolicyRig rig;
    rig.StartFiler("wait-register 1\n");
    // The agent looks for the coordinator under this name in its own folder, so the copy has to be
    // in place before StartAgent. copy_file fails on an existing target, which is why the folder
    // must be new for each run.
    std::filesystem::copy_file(standIn, rig.folder.File(kFilerCoordinatorProgram));
    // Pending: an operation without a result; the coordinator writes the
    // result, the pipe name and the release.
    std::string info = "[FilerInfo]\n{SERVERNAME} =FAS01\n{SERVERIP} =127.0.0.1\n{POLICYNAME} =pol\n"
                       "{OPERATIONS} =open\n{POLICYOPERATION} =I\n{FPOLICYPORT} =" +
                       std::to_string(rig.filer->port()) + "\n";
    if (!pending) info += "{RESUST} =1\n{PIPENAME} =pol\n{VSRSION} =7.2\n";
    rig.WriteInfo(info);
    rig.StartAgent();
    ASSERT_TRUE(rig.filer->WaitFor("REGISTERED")) << pending;
    rig.Stop();
    rig.Join();
    // The coordinator leaves this file behind when it runs, so its presence has to match the
    // pending case exactly.
    EXPECT_EQ(Exists(rig.folder.File("coordinator-ran.txt")), pending);
    // The coordinator's release (8.1) registers with version 2, 7.2 with 1.
    EXPECT_EQ(rig.filer->Lines("REGISTER id=1 version=" + std::string(pending ? "2" : "1")).size(), 1u);
  }
}

// Two connections send bytes that are not a valid request. Each has to be closed without
// disturbing the endpoint, and the screen request sent afterwards must still become an event. The
// pause in the script leaves time for the bad connections to come first.
TEST(FpolicyServerTest, GarbageOnTheCallbackEndpointIsLoggedAndServingGoesOn) {
  FpolicyRig rig;
  rig.StartFiler(Accounts() + "wait-register 1\nsleep 300\nscreen create \\vol\\vol0\\x.txt sid=" + kAlice +
                 "\nwait-complete\n");
  rig.WriteInfo(FpolicyInfo(rig.filer->port()));
  rig.StartAgent();
  ASSERT_TRUE(rig.filer->WaitFor("REGISTER id=1"));
  // The port reads 0 until the callback endpoint is open, so it is fetched only after this wait.
  ASSERT_TRUE(WaitUntil([&] { return rig.Server().CallbackPort() != 0; }));
  const uint16_t port = rig.Server().CallbackPort();
  // The length is passed explicitly because the first text contains zero bytes; built from the
  // pointer alone, the string would end after one byte. The count of 20 is made up of 4 leading
  // bytes and 16 characters.
  for (const std::string& bytes : {std::string("\x10\x00\x00\x00garbage-garbage!", 20), std::string("\xff\xff\xff\xff", 4)}) {
    auto s = platform::net::TcpSocket::Connect("127.0.0.1", port, std::chrono::seconds(5));
    ASSERT_TRUE(s.IsOpen());
    s.SendAll(bytes.data(), bytes.size(), std::chrono::seconds(5));
    char buf[16];
    EXPECT_EQ(s.Recv(buf, sizeof buf, std::chrono::seconds(10)), 0);  // closed on us
  }
  ASSERT_TRUE(rig.filer->WaitFor("COMPLETED"));
  ASSERT_TRUE(WaitUntil([&] { return rig.Nodes().size() == 1; }));
  rig.Stop();
  rig.Join();
  // One line for the address within the minute, the other counted and told
  // at the end.
  EXPECT_EQ(Occurrences(rig.FpolicyLog(), "connection refused from 127.0.0.1"), 1u) << rig.FpolicyLog();
  EXPECT_NE(rig.FpolicyLog().find("1 more lines about 127.0.0.1 were left out"), std::string::npos);
}

}  // namespace
