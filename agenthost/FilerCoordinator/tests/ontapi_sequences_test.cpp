/*
 * Runs the install, uninstall, start and stop sequences against a test filer whose policy store
 * can be preloaded, given faults and read back. A test sets the store up, makes a run through
 * Sequences(), then checks four traces of it: the requests received, the policy left behind, the
 * log and the console text. The job is passed in and changed in place, so a test that needs a
 * second result works on a copy. Log and console are checked apart because the steps differ in
 * which of them they write to.
 */
#include <gtest/gtest.h>

#include "agenthost/FilerCoordinator/OntapiSequences.h"
#include "agenthost/FilerCoordinator/tests/CoordinatorTestSupport.h"

namespace {

using namespace std::chrono_literals;
using coordtest::Console;
using filerpeer::FpolicyPolicy;
using filerpeer::OntapiFault;
using filerpeer::OntapiPolicyStore;
using platform::ontapi::NamedValues;

class OntapiSequencesTest : public coordtest::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    job_.filer = "127.0.0.1";
    job_.user = "root";
    job_.password = "secret";
    job_.policyName = "p1";
    // Has to exist before the first Sequences() call, which dereferences it. It lives for the
    // whole test, so several runs in one test share one log.
    log_ = std::make_unique<CoordinatorLog>(folder_.string());
  }

  // Builds a new object for each run and reads the peer's port at that moment, so a run after
  // StartPeer dials the new peer. Only port, certificate pin and timeouts are set here; the
  // filer's address and the account are in the job. Without an argument the text goes to console_,
  // where the output of successive runs adds up.
  OntapiSequences Sequences(std::FILE* console = nullptr) {
    platform::ontapi::OntapiConnectionOptions options;
    options.port = peer_->port();
    options.pinnedCertFile = cert_.certFile;
    options.connectTimeout = 5000ms;
    options.readTimeout = 5000ms;
    return OntapiSequences(options, *log_, console != nullptr ? console : console_.file());
  }

  FilerJob job_;
  std::unique_ptr<CoordinatorLog> log_;
  Console console_;
};

TEST_F(OntapiSequencesTest, InstallSendsItsRequestsInOrderAndLeavesThePolicyEnabled) {
  ASSERT_TRUE(Sequences().Install(job_));
  EXPECT_EQ(job_.resultFlag, 1);
  EXPECT_EQ(job_.version, filerpeer::kDefaultVersionText);

  const auto requests = store().Requests();
  const std::vector<std::pair<std::string, NamedValues>> expected = {
      {"system-get-info", {}},
      {"system-get-version", {}},
      {"fpolicy-enable", {}},
      {"fpolicy-list-info", {{"policy-name", "p1"}}},
      {"fpolicy-create-policy", {{"policy-name", "p1"}, {"policy-type", "screen"}}},
      {"fpolicy-set-policy-options", {{"is-cifs-setattr-enabled", "true"}, {"policy-name", "p1"}}},
      {"fpolicy-enable-policy", {{"policy-name", "p1"}}},
  };
  // Stops the test on a different count, since the loop below indexes requests by the expected
  // size.
  ASSERT_EQ(requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].api, expected[i].first);
    EXPECT_EQ(requests[i].args, expected[i].second) << expected[i].first;
  }
  const auto policy = store().Policy("p1");
  ASSERT_TRUE(policy);
  EXPECT_TRUE(policy->enabled);
  EXPECT_TRUE(policy->cifsSetattr);
  EXPECT_EQ(policy->type, "screen");
  EXPECT_TRUE(store().FpolicyEnabled());
  EXPECT_EQ(console_.text(), "\n Disconnecting ONTAPI connection from Install \n");
  // A clean install leaves no log file at all, not an empty one.
  EXPECT_FALSE(LogExists());
}

TEST_F(OntapiSequencesTest, InstallOverAnExistingPolicy) {
  // Disabled: the create step finds it and says so.
  store().AddPolicy("p1", FpolicyPolicy{"screen", false, false});
  ASSERT_TRUE(Sequences().Install(job_));
  EXPECT_EQ(LoggedMessage(), "Probably the policy already exists \n");
  EXPECT_NE(console_.text().find("\n Probably the policy already exists\n Disconnecting"), std::string::npos);
  EXPECT_TRUE(store().Policy("p1")->enabled);
  // The lookup by fpolicy-list-info decides whether the create request is sent. A policy that is
  // found is kept and goes straight on to the options and enable steps.
  for (const std::string& api : Apis()) EXPECT_NE(api, "fpolicy-create-policy");

  // Enabled already: the refused enable is what was wanted.
  FilerJob again = job_;
  ASSERT_TRUE(Sequences().Install(again));
  EXPECT_EQ(again.resultFlag, 1);
  // The refusal counts as success but its reason is still logged. The log already held the text of
  // the first install, so this check expects the newest message.
  EXPECT_EQ(LoggedMessage(), OntapiPolicyStore::AlreadyEnabledReason("p1"));
}

TEST_F(OntapiSequencesTest, InstallFailsWhenThePolicyCannotBeEnabled) {
  store().InjectFault("fpolicy-enable-policy", OntapiFault{OntapiFault::kFail, "Permission denied", -1});
  EXPECT_FALSE(Sequences().Install(job_));
  EXPECT_EQ(job_.resultFlag, 0);
  EXPECT_EQ(LoggedMessage(), "Permission denied");
  // A failed install does not take back its create step: p1 stays on the filer, disabled.
  EXPECT_FALSE(store().Policy("p1")->enabled);
  // The closing line belongs to the successful path, so a failed run must not print it.
  EXPECT_EQ(console_.text().find("Disconnecting"), std::string::npos);
}

TEST_F(OntapiSequencesTest, InstallGoesOnPastTheOptionalSteps) {
  // Both faults are active in the same run, which shows that neither step stops the sequence,
  // alone or together with the other.
  store().InjectFault("fpolicy-set-policy-options", OntapiFault{OntapiFault::kFail, "no CIFS licence", -1});
  store().InjectFault("fpolicy-enable", OntapiFault{OntapiFault::kFail, "engine busy", -1});
  ASSERT_TRUE(Sequences().Install(job_));
  EXPECT_TRUE(store().Policy("p1")->enabled);
  EXPECT_NE(console_.text().find("\n Error in CIFS_setAttr policy p1 no CIFS licence"), std::string::npos);
  EXPECT_EQ(LoggedMessage(), "engine busy") << "fpolicy-enable logs its reason, set-options only prints";

  FilerJob again = job_;
  // Puts p1 back to disabled after the first install enabled it. The drop fault below then takes
  // the place of the earlier refusal for the same call.
  store().AddPolicy("p1", FpolicyPolicy{"screen", false, false});
  store().InjectFault("fpolicy-set-policy-options", OntapiFault{OntapiFault::kDrop, "", -1});
  ASSERT_TRUE(Sequences().Install(again));
  // A dropped reply brings no reason, so a fixed text is printed instead, and the step stays
  // optional in this case too.
  EXPECT_NE(console_.text().find("\n Memory allocation error in na_server_invoke from zapi_CifsEnable\n"),
            std::string::npos);
}

TEST_F(OntapiSequencesTest, InstallFailureTexts) {
  // Stands for a missing log file, so that a case which must log nothing differs from one that
  // logs an empty message.
  const std::string none = "<nothing logged>";
  // One row for each way a required step can fail. With kFail the filer's reason ends up in the
  // log, sometimes behind a prefix. With kDrop and kGarbage there is no usable reply, so a fixed
  // text is expected, or none at all as for fpolicy-list-info and fpolicy-enable-policy; the
  // install must fail even then.
  struct Case {
    std::string api;
    OntapiFault::Kind kind;
    std::string reason;
    std::string logged;
    std::string printed;
  } cases[] = {
      {"system-get-info", OntapiFault::kDrop, "",
       "Memory allocation error in na_server_invoke from zapi_connect_filer in verify connection \n", ""},
      {"system-get-info", OntapiFault::kFail, "filer says no", "Error in verify connection with the Filer: filer says no",
       ""},
      {"system-get-version", OntapiFault::kGarbage, "",
       "Memory allocation error in na_server_invoke from zapi_Get_Version\n", ""},
      {"system-get-version", OntapiFault::kFail, "version refused", "version refused", ""},
      {"fpolicy-list-info", OntapiFault::kDrop, "", none, ""},
      {"fpolicy-create-policy", OntapiFault::kDrop, "", "Memory allocation error in na_server_invoke from Create Policy \n",
       "\n Memory allocation error in na_server_invoke \n"},
      {"fpolicy-create-policy", OntapiFault::kFail, "bad name", "bad name", "\n Error creating policy p1 bad name"},
      {"fpolicy-enable-policy", OntapiFault::kGarbage, "", none, ""},
  };
  for (const Case& c : cases) {
    // Without this, a case that logs nothing would find the message of the case before it. log_
    // stays open to further use, so the next message has to create the file again.
    std::filesystem::remove(folder_ / "ZyrNetappPolicyLog.txt");
    // The create cases depend on the policy being absent, as the create request is not sent
    // otherwise. The restart comes before the fault and before Sequences() reads the port.
    StartPeer(filerpeer::kDefaultVersionText);  // a filer without the policy
    store().InjectFault(c.api, OntapiFault{c.kind, c.reason, -1});
    Console console;
    FilerJob job = job_;
    EXPECT_FALSE(Sequences(console.file()).Install(job)) << c.api;
    EXPECT_EQ(job.resultFlag, 0) << c.api;
    EXPECT_EQ(LogExists() ? LoggedMessage() : none, c.logged) << c.api;
    // Compares the whole text, so it also proves that no disconnect line was printed. That is why
    // each case has its own console.
    EXPECT_EQ(console.text(), c.printed) << c.api;
  }
}

TEST_F(OntapiSequencesTest, WrongPasswordFailsTheConnectionCheck) {
  peer_->SetPassword("changed");
  EXPECT_FALSE(Sequences().Install(job_));
  EXPECT_EQ(LoggedMessage(), "Error in verify connection with the Filer: Unauthorized");
  // The peer turns the login down before it records a request, so the store has seen nothing.
  EXPECT_TRUE(store().Requests().empty());
}

TEST_F(OntapiSequencesTest, UninstallRemovesThePolicyOrFindsItGone) {
  store().AddPolicy("p1", FpolicyPolicy{"screen", true, true});
  ASSERT_TRUE(Sequences().Uninstall(job_));
  EXPECT_FALSE(store().Policy("p1"));
  // Disable has to come before destroy, because an enabled policy cannot be destroyed.
  EXPECT_EQ(Apis(), (std::vector<std::string>{"system-get-info", "fpolicy-disable-policy", "fpolicy-destroy-policy"}));
  EXPECT_EQ(console_.text(), "\n Disconnecting ONTAPI connection from Unistall");

  // Gone already: both steps fail with "not found" and the uninstall passes.
  Console console;
  ASSERT_TRUE(Sequences(console.file()).Uninstall(job_));
  // Only the disable step prints its "not found" reason. The destroy step passes over the same
  // answer silently, and neither writes to the log.
  EXPECT_EQ(console.text(),
            "\n Error in Disable policy p1 Policy name p1 not found\n Disconnecting ONTAPI connection from Unistall");
  EXPECT_FALSE(LogExists());
}

TEST_F(OntapiSequencesTest, UninstallFailureTexts) {
  struct Case {
    std::string api;
    OntapiFault::Kind kind;
    std::string reason;
    std::string logged;
    std::string printed;
  } cases[] = {
      {"fpolicy-disable-policy", OntapiFault::kFail, "locked", "locked", "\n Error in Disable policy p1 locked"},
      {"fpolicy-disable-policy", OntapiFault::kDrop, "",
       "Memory allocation error in na_server_invoke from zapi_set_Disable \n",
       "\n Memory allocation error in na_server_invoke from zapi_set_Disable\n"},
      {"fpolicy-destroy-policy", OntapiFault::kFail, "in use", "in use", ""},
      {"fpolicy-destroy-policy", OntapiFault::kGarbage, "",
       "Memory allocation error in na_server_invoke from zapi_Destroy in destroy \n", ""},
  };
  for (const Case& c : cases) {
    store().AddPolicy("p1", FpolicyPolicy{"screen", true, true});
    // The peer is shared by all cases here. A disable fault left from an earlier row would end the
    // run before the destroy rows reach their own step.
    store().ClearFaults();
    store().InjectFault(c.api, OntapiFault{c.kind, c.reason, -1});
    Console console;
    EXPECT_FALSE(Sequences(console.file()).Uninstall(job_)) << c.api;
    // The log is not removed between cases: the expected texts all differ, so a stale message
    // would fail the check.
    EXPECT_EQ(LoggedMessage(), c.logged) << c.api;
    EXPECT_EQ(console.text(), c.printed) << c.api;
    EXPECT_TRUE(store().Policy("p1")) << c.api;
  }
}

TEST_F(OntapiSequencesTest, StartAndStop) {
  store().AddPolicy("p1", FpolicyPolicy{"screen", false, true});
  ASSERT_TRUE(Sequences().Start(job_));
  EXPECT_TRUE(store().Policy("p1")->enabled);
  // Start neither looks for the policy nor creates it; it checks the connection, switches FPolicy
  // on and enables the policy by name.
  EXPECT_EQ(Apis(), (std::vector<std::string>{"system-get-info", "fpolicy-enable", "fpolicy-enable-policy"}));
  ASSERT_TRUE(Sequences().Start(job_)) << "starting a started policy succeeds";
  ASSERT_TRUE(Sequences().Stop(job_));
  EXPECT_FALSE(store().Policy("p1")->enabled);
  // Three runs wrote to the same console, so their closing lines follow one another.
  EXPECT_EQ(console_.text(),
            "\n Disconnecting ONTAPI connection from Start\n Disconnecting ONTAPI connection from Start"
            "\n Disconnecting ONTAPI connection from Stop");

  store().InjectFault("fpolicy-enable-policy", OntapiFault{OntapiFault::kFail, "quota", -1});
  // Unlike the refusal met by the second Start above, this reason does not say that the policy is
  // enabled already, so it is a real failure.
  EXPECT_FALSE(Sequences().Start(job_));
  EXPECT_EQ(LoggedMessage(), "quota");
}

// These two checks tell a harmless refusal from a real one by its wording. Case does not matter
// for "already enabled", and an empty reason never counts as harmless.
TEST(OntapiReasons, AlreadyEnabledAndNotFound) {
  EXPECT_TRUE(ReasonSaysAlreadyEnabled("Policy p1 is already enabled"));
  EXPECT_TRUE(ReasonSaysAlreadyEnabled("FPolicy ALREADY ENABLED for p1"));
  EXPECT_FALSE(ReasonSaysAlreadyEnabled("Permission denied"));
  EXPECT_FALSE(ReasonSaysAlreadyEnabled(""));
  EXPECT_TRUE(ReasonSaysPolicyNotFound("Error: Policy name p1 not found.", "p1"));
  // "Policy name p1" is also the beginning of "Policy name p12 not found", so the match must cover
  // the end of the name. Otherwise another policy's absence would pass for this one's.
  EXPECT_FALSE(ReasonSaysPolicyNotFound("Policy name p12 not found", "p1"));
  EXPECT_FALSE(ReasonSaysPolicyNotFound("Policy name p1 locked", "p1"));
}

}  // namespace
