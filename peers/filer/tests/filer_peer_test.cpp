/*
 * Tests FilerPeer and FilerScript in process over loopback connections, and the filer-peer program
 * as a child process. A FakeAgent registers its callback endpoint with the peer, receives screen
 * requests there and completes them over its own binding back to the peer. The peer has to be
 * started before the agent is built, because the agent needs its port. Outcomes are read from the
 * peer's getters, from the agent's counters, through the facts client and from the journal file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "peers/filer/FilerPeer.h"
#include "peers/filer/FilerScript.h"
#include "peers/filer/testing/FilerPeerProcess.h"
#include "platform/fpolicy/Endpoint.h"
#include "platform/fpolicy/FilerFactsClient.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/paths/TestSysRoot.h"

using namespace filerpeer;
namespace fp = platform::fpolicy;
using namespace std::chrono_literals;

namespace {

// mkdtemp writes the final name into the template itself, hence the local, writable string. Each
// test that asks for a directory removes it at its end.
std::string TempDir() {
  std::string tmpl = platform::paths::TestTempTemplate("fpr");
  return ::mkdtemp(tmpl.data());
}

// An agent's callback endpoint that completes every screen request at once.
struct FakeAgent {
  fp::RpcServer callback;
  std::string key = "k3y";
  std::shared_ptr<fp::Binding> filer;
  // Atomic because rate mode sends from several threads, each on its own connection, so handlers
  // may run at the same time.
  std::atomic<int> screens{0};
  fp::ScreenRequestV2Params last;
  std::mutex mutex;
  // Requests whose id is a multiple of four are refused as by a full pool.
  bool refuseEveryFourth = false;

  // The handler is registered before the endpoint listens, so no call can come in without one.
  explicit FakeAgent(uint16_t filerPort) {
    filer = std::make_shared<fp::Binding>("127.0.0.1", filerPort, fp::FilerInterface(2));
    callback.RegisterInterface(fp::CallbackInterface(), [this](const fp::RpcServer::CallInfo& info, const fp::FieldList& in) {
      // The other callbacks, such as the shutdown message and the handle check, are answered with
      // 0 and not counted.
      if (info.opnum != fp::CallbackOp::kScreenRequestV2) return fp::CallResult::Returned(fp::EncodeResult(0));
      fp::ScreenRequestV2Params r;
      if (!fp::DecodeScreenV2(in, &r)) return fp::CallResult::Faulted(fp::Status::kBadStubData);
      {
        std::lock_guard<std::mutex> lock(mutex);
        last = r;
      }
      // Counted before the refusal below, so refused requests are included.
      ++screens;
      // A refused request is not completed; 1450 is the answer the peer reports as refusedFull.
      if (refuseEveryFourth && r.requestId % 4 == 0) return fp::CallResult::Returned(fp::EncodeResult(1450));
      // The completion is sent before the screen call itself is answered, so the peer has to take
      // a completion for a request whose answer it has not seen yet. r.path starts with a
      // backslash, so the name has a doubled one after FAS01, which FilerPath drops. The 101 shows
      // up in the journal as handle=101.
      fp::CompletionRequest done{r.requestId, 0, "\\\\?\\UNC\\FAS01\\" + r.path.value_or(""), "", 101};
      filer->Call(fp::FilerOp::kCompleteRequest, fp::EncodeCompletion(done, true));
      return fp::CallResult::Returned(fp::EncodeResult(0));
    }, key);
    // Port 0 picks a free port; Register reads the real one from callback.Port().
    EXPECT_EQ(callback.UseEndpoint("127.0.0.1", 0), 0u);
    callback.StartListening();
  }

  // Tells the peer where and with which key to call back; the key is the one the callback
  // interface was registered with above.
  fp::CallResult Register(int32_t id) {
    fp::RegisterRequest r;
    r.registrationId = id;
    r.operationMask = 0x3002000;
    r.policyName = "pol";
    r.serverIdentity = "\\\\AGENT\\\\size_and_owner=true,version2=true";
    r.callbackPipeName = "ntapfprq_pol";
    r.callbackAddress = fp::FormatHostPort("127.0.0.1", callback.Port());
    r.callbackKey = key;
    return filer->Call(fp::FilerOp::kRegister, fp::EncodeRegister(r, true));
  }
};

// Folds both kinds of answer into one number: a return value stays as it is, a fault code comes
// back negative. Return 1722 gives 1722, fault 5 gives -5.
int32_t Probe(fp::Binding& b) {
  fp::CallResult r = b.Call(fp::FilerOp::kProbe, fp::EncodeHandle(100));
  return r.fault ? -static_cast<int32_t>(r.code) : *r.ReturnValue();
}

}  // namespace

TEST(FilerPeerTest, RegistersSendsScreensAndAppliesTheChangeOnCompletion) {
  const std::string dir = TempDir();
  FilerPeer peer("FAS01", dir + "/journal.txt");
  std::string error;
  ASSERT_TRUE(peer.Start("127.0.0.1", 0, &error)) << error;
  // The descriptor has an owner as well as a DACL, so the check further down can tell that only
  // the DACL was replaced.
  peer.SetObject("\\vol\\vol0\\a.txt", false, "O:BAD:(A;;FA;;;BA)");
  FakeAgent agent(peer.Port());

  fp::CallResult reg = agent.Register(1);
  ASSERT_FALSE(reg.fault) << reg.code;
  int32_t result = -1, handle = -1;
  ASSERT_TRUE(fp::DecodeRegisterReply(reg.out, true, &result, &handle));
  EXPECT_EQ(result, 0);
  // A new peer hands out handles from 100 on, and this is its first registration.
  EXPECT_EQ(handle, 100);
  ASSERT_TRUE(peer.LatestRegistration());
  EXPECT_EQ(peer.LatestRegistration()->callbackPipeName, "ntapfprq_pol");

  fp::ScreenRequestV2Params p;
  p.path = "\\vol\\vol0\\a.txt";
  p.displayPath = "\\\\FAS01\\vol\\vol0\\a.txt";
  p.operation = 0x200;
  p.securityFlags = 0x8;
  PendingChange change;
  change.path = *p.path;
  change.operation = 0x200;
  change.newDacl = "D:(A;;FR;;;WD)";
  FilerPeer::ScreenOutcome out = peer.SendScreen(p, false, change);
  EXPECT_FALSE(out.fault);
  EXPECT_EQ(out.result, 0);
  // The change is applied on completion, so the descriptor may be read only after this wait.
  ASSERT_TRUE(peer.WaitCompletions(10s));
  EXPECT_EQ(peer.CompletedCount(), 1);
  EXPECT_EQ(agent.screens, 1);
  EXPECT_EQ(agent.last.securityFlags, 0x8);

  // The DACL changed with the completion; the owner stayed.
  fp::FilerFactsClient facts("127.0.0.1", peer.Port());
  std::string sddl;
  EXPECT_EQ(facts.GetSecurity("\\\\FAS01\\vol\\vol0\\a.txt", fp::SecurityInfo::kOwner | fp::SecurityInfo::kDacl, &sddl), 0u);
  // Owner O:BA as set at the start, followed by the new D:(A;;FR;;;WD).
  EXPECT_EQ(sddl, "O:BAD:(A;;FR;;;WD)");

  // A shutdown message reaches the agent's callback interface.
  EXPECT_FALSE(peer.SendShutdown(1).fault);
  std::ifstream journal(dir + "/journal.txt");
  std::stringstream all;
  all << journal.rdbuf();
  EXPECT_NE(all.str().find("REGISTER id=1 version=2 one=1 zero=0 policy=pol mask=0x3002000"), std::string::npos);
  EXPECT_NE(all.str().find("COMPLETE id=1 result=0 handle=101"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(FilerPeerTest, RateModeTimesEveryCompletionAndCountsRefusals) {
  const std::string dir = TempDir();
  FilerPeer peer("FAS01", dir + "/journal.txt");
  std::string error;
  ASSERT_TRUE(peer.Start("127.0.0.1", 0, &error)) << error;
  FakeAgent agent(peer.Port());
  agent.refuseEveryFourth = true;
  ASSERT_FALSE(agent.Register(1).fault);

  RateOptions options;
  options.perSecond = 2000;
  options.count = 400;
  options.senders = 4;
  const RateReport report = peer.RunRate(options);
  EXPECT_EQ(report.sent, 400);
  // A new peer numbers its requests from 1, so the ids are 1 to 400. The multiples of four, 4 to
  // 400, are the 100 refused ones, which leaves 300.
  EXPECT_EQ(report.accepted, 300);
  EXPECT_EQ(report.refusedFull, 100);
  EXPECT_EQ(report.refusedOther + report.faults, 0);
  EXPECT_EQ(report.completed, 300);
  ASSERT_EQ(report.latencies.size(), 300u);
  for (double l : report.latencies) EXPECT_GE(l, 0.0);
  // At 2,000 a second the 400 requests take about 0.2 s to send.
  EXPECT_GE(report.sendSeconds, 0.15);

  // The script's form journals one line with the figures.
  FilerScript script(peer);
  bool exitRequested = false;
  // Any 40 ids in a row hold ten multiples of four, so 10 are refused and 30 accepted wherever the
  // numbering stands after the first run.
  std::istringstream in("rate 1000 40\n");
  ASSERT_TRUE(script.Run(in, &exitRequested, &error)) << error;
  std::ifstream journal(dir + "/journal.txt");
  std::stringstream all;
  all << journal.rdbuf();
  // The blank after 30 belongs to the text looked for: it keeps a larger number such as 300 from
  // matching.
  EXPECT_NE(all.str().find("RATE-DONE sent=40 accepted=30 "), std::string::npos) << all.str();
  EXPECT_NE(all.str().find(" refused_full=10 p50_ms="), std::string::npos) << all.str();
  // Requests of rate mode are not journalled one by one, refusals are.
  EXPECT_EQ(all.str().find("COMPLETE id="), std::string::npos);
  EXPECT_NE(all.str().find("result=1450"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// An agent process started again registers with the same id from another
// endpoint; screen requests go to the new one.
TEST(FilerPeerTest, ARegistrationAgainWithTheSameIdReachesTheNewEndpoint) {
  const std::string dir = TempDir();
  FilerPeer peer("FAS01", dir + "/journal.txt");
  std::string error;
  ASSERT_TRUE(peer.Start("127.0.0.1", 0, &error)) << error;
  fp::ScreenRequestV2Params p;
  p.path = "\\vol\\vol0\\b.txt";
  p.displayPath = "\\\\FAS01\\vol\\vol0\\b.txt";
  p.operation = 0x2;
  PendingChange change;
  change.path = *p.path;
  change.operation = p.operation;
  {
    // The first agent is destroyed at the end of this block, before the second exists. A binding
    // kept from the first registration would then lead to an endpoint whose agent is gone.
    FakeAgent first(peer.Port());
    ASSERT_FALSE(first.Register(1).fault);
    EXPECT_EQ(peer.SendScreen(p, false, change).result, 0);
    EXPECT_EQ(first.screens, 1);
  }
  FakeAgent second(peer.Port());
  ASSERT_FALSE(second.Register(1).fault);
  const FilerPeer::ScreenOutcome out = peer.SendScreen(p, false, change);
  EXPECT_FALSE(out.fault) << out.result;
  EXPECT_EQ(second.screens, 1);
  EXPECT_TRUE(peer.WaitCompletions(10s));
  std::filesystem::remove_all(dir);
}

TEST(FilerPeerTest, ProbeAndRegisterAnswersFollowTheRules) {
  FilerPeer peer("FAS01", "");
  std::string error;
  ASSERT_TRUE(peer.Start("127.0.0.1", 0, &error)) << error;
  // The short time-outs make the silent probe below end as a failed call instead of holding up the
  // test.
  fp::Binding filer("127.0.0.1", peer.Port(), fp::FilerInterface(2), std::nullopt,
                    fp::BindingTimeouts{2000ms, 300ms});
  EXPECT_EQ(Probe(filer), 0);
  // The rule covers two calls, so the third probe gets the normal answer again.
  peer.SetProbeRule(AnswerRule{AnswerRule::Mode::kReturn, 1722, 2});
  EXPECT_EQ(Probe(filer), 1722);
  EXPECT_EQ(Probe(filer), 1722);
  EXPECT_EQ(Probe(filer), 0);  // the rule is spent
  peer.SetProbeRule(AnswerRule{AnswerRule::Mode::kFault, 5, 1});
  EXPECT_EQ(Probe(filer), -5);
  peer.SetProbeRule(AnswerRule{AnswerRule::Mode::kSilent, 0, 1});
  EXPECT_EQ(Probe(filer), -static_cast<int32_t>(fp::Status::kCallFailed));  // no answer in time
  // Lets go of the call the peer is still holding for the probe that gave up. The silent rule was
  // for one call, so the next probe is answered normally.
  peer.ReleaseSilentCalls();
  EXPECT_EQ(Probe(filer), 0);

  FakeAgent agent(peer.Port());
  peer.SetRegisterRule(AnswerRule{AnswerRule::Mode::kFault, fp::Status::kDuplicateNameNt, 1});
  EXPECT_EQ(agent.Register(1).code, fp::Status::kDuplicateNameNt);
  // A registration answered with a fault is not counted. The rule is spent by then, so the next
  // one, with id 2, makes the count 1.
  EXPECT_EQ(peer.RegistrationCount(), 0);
  EXPECT_FALSE(agent.Register(2).fault);
  EXPECT_EQ(peer.RegistrationCount(), 1);

  // A silent registration is taken at once and answered once released.
  peer.SetRegisterRule(AnswerRule{AnswerRule::Mode::kSilent, 0, 1});
  // Runs on a thread of its own, because the call does not return until the peer releases it.
  auto held = std::async(std::launch::async, [&] { return agent.Register(3); });
  // Two in all: id 2 from above and id 3, which counts although its answer is still held.
  EXPECT_TRUE(peer.WaitRegistrations(2, 5s));
  // The release given for the probe earlier must not carry over to this call.
  EXPECT_EQ(held.wait_for(200ms), std::future_status::timeout);
  peer.ReleaseSilentCalls();
  EXPECT_FALSE(held.get().fault);
}

TEST(FilerPeerTest, AnswersFilerFacts) {
  FilerPeer peer("FAS01", "");
  std::string error;
  ASSERT_TRUE(peer.Start("127.0.0.1", 0, &error)) << error;
  // Two seconds in place of the default 120, because the last line of the test waits for a
  // registration that does not come.
  FilerScript script(peer, 2s);
  std::istringstream lines(
      "account S-1-5-21-7-8-9-1001 CORP\\alice  # a comment\n"
      "account S-1-5-21-7-8-9-1002 bob\n"
      "object \\vol\\vol0\\docs folder\n"
      "share-user CORP\\svc secret\n"
      "clock-offset -3600\n");
  bool exitRequested = false;
  ASSERT_TRUE(script.Run(lines, &exitRequested, &error)) << error;
  fp::FilerFactsClient facts("127.0.0.1", peer.Port());

  std::string domain, name;
  EXPECT_EQ(facts.LookupSid("S-1-5-21-7-8-9-1001", &domain, &name), 0u);
  EXPECT_EQ(domain + "\\" + name, "CORP\\alice");
  EXPECT_EQ(facts.LookupSid("S-1-5-21-7-8-9-1002", &domain, &name), 0u);
  // domain still holds "CORP" from the look-up before, so this also shows that an empty domain is
  // written back.
  EXPECT_EQ(domain, "");
  EXPECT_EQ(facts.LookupSid("S-1-5-21-7-8-9-1003", &domain, &name), fp::Status::kNoneMapped);

  uint32_t attributes = 0;
  EXPECT_EQ(facts.GetAttributes("\\\\FAS01\\vol\\vol0\\DOCS", &attributes), 0u);  // any case
  EXPECT_EQ(attributes, fp::kFileAttributeDirectory);
  EXPECT_EQ(facts.GetAttributes("\\\\FAS01\\vol\\vol0\\nope", &attributes), fp::Status::kFileNotFound);

  int64_t seconds = 0;
  int32_t hundredths = 0;
  EXPECT_EQ(facts.TimeOfDay(&seconds, &hundredths), 0u);
  // The offset of -3600 puts the filer's clock one hour behind; 5 s allow for the call and for
  // whole seconds.
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::time(nullptr) - 3600), 5.0);

  // The user was set as CORP\svc: its case does not matter, the password decides.
  EXPECT_EQ(facts.AddConnection("\\\\FAS01", "corp\\svc", "wrong"), fp::Status::kLogonFailure);
  EXPECT_EQ(facts.AddConnection("\\\\FAS01", "corp\\svc", "secret"), 0u);

  // Each fails for a reason of its own: an unknown command, a kind that is neither file nor
  // folder, a missing code, an operation that is neither name nor number, and an unknown key.
  for (const char* bad : {"frobnicate", "object \\a sometimes", "probe return", "screen fly \\a",
                          "screen open \\a colour=red"}) {
    EXPECT_FALSE(script.RunLine(bad, &exitRequested, &error)) << bad;
  }
  EXPECT_FALSE(script.RunLine("wait-register 1", &exitRequested, &error));  // nobody registers
}

TEST(FilerPeerTest, FilerPathsDropTheServer) {
  EXPECT_EQ(FilerPeer::FilerPath("\\\\FAS01\\vol\\vol0\\a.txt"), "\\vol\\vol0\\a.txt");
  // The doubled backslash after the server is the form FakeAgent sends in its completions.
  EXPECT_EQ(FilerPeer::FilerPath("\\\\?\\UNC\\FAS01\\\\vol\\a"), "\\vol\\a");
  EXPECT_EQ(FilerPeer::FilerPath("\\vol\\a"), "\\vol\\a");
  // A server name alone stands for the root.
  EXPECT_EQ(FilerPeer::FilerPath("\\\\FAS01"), "\\");
}

TEST(FilerPeerProgramTest, ReportsItsPortRunsTheScriptAndExits) {
  const std::string dir = TempDir();
  std::ofstream(dir + "/script.txt") << "object \\vol file\nsleep 1\nexit\n";
  filerpeer::testing::FilerPeerProcess filer({dir + "/script.txt", dir + "/journal.txt", "FAS01", 0, 0});
  ASSERT_TRUE(filer.running()) << filer.error();
  EXPECT_TRUE(filer.WaitFor("SCRIPT-DONE"));
  // The program stores its outcome before it journals SCRIPT-DONE, so the exit code is 0 whether
  // "exit" or the closed standard input ends it first.
  EXPECT_EQ(filer.Stop(), 0);

  std::ofstream(dir + "/bad.txt") << "object \\vol file\nnonsense here\n";
  filerpeer::testing::FilerPeerProcess bad({dir + "/bad.txt", dir + "/bad-journal.txt", "FAS01", 0, 0});
  ASSERT_TRUE(bad.running()) << bad.error();
  // An ASSERT, because the next line takes element 0 and needs at least one such line.
  ASSERT_TRUE(bad.WaitFor("SCRIPT-ERROR"));
  // The first script line is good, so the error has to name the second.
  EXPECT_NE(bad.Lines("SCRIPT-ERROR")[0].find("line 2"), std::string::npos);
  std::filesystem::remove_all(dir);
}
