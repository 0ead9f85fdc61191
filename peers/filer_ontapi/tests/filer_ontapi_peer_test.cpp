/*
 * Drives the ONTAPI peer through the client connection and compares the replies with what the
 * peer's store should hold. The fixture makes a certificate, starts a peer inside the test process
 * and hands out client options that pin that certificate. A test either calls this peer, and can
 * then also prepare or inspect its store directly, or launches the peer program as a child process
 * and sees it only through its replies. Policies, faults, shares and the request log outlast a
 * single connection, so the order of calls within a test matters.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "peers/filer_ontapi/FilerOntapiPeer.h"
#include "peers/filer_ontapi/testing/FilerOntapiPeerProcess.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/testing/TestCertificate.h"

namespace {

using namespace std::chrono_literals;
using filerpeer::FilerOntapiPeer;
using filerpeer::FilerOntapiPeerOptions;
using filerpeer::OntapiFault;
using filerpeer::OntapiPolicyStore;
using platform::ontapi::OntapiConnection;
using platform::ontapi::OntapiConnectionOptions;
using platform::ontapi::OntapiReply;
using platform::ontapi::OntapiRequest;

// Gives each test its own folder, certificate and running peer, so that no policy, fault or logged
// request carries over from one test to the next.
class FilerOntapiPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test programs that run at the same time out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("fop-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    cert_ = platform::ontapi::testing::MakeTestCertificate(folder_.string());
    // A fatal failure in SetUp skips the test body but not TearDown, which therefore has to cope
    // with a peer_ that is still null.
    ASSERT_TRUE(cert_.ok());
    FilerOntapiPeerOptions options;
    options.certFile = cert_.certFile;
    options.keyFile = cert_.keyFile;
    options.user = "root";
    options.password = "secret";
    peer_ = std::make_unique<FilerOntapiPeer>(options, nullptr);
    ASSERT_TRUE(peer_->Start().ok());
  }
  void TearDown() override {
    // The peer goes first, because it was started with the paths of certificate files inside the
    // folder removed next.
    peer_.reset();
    std::filesystem::remove_all(folder_);
  }

  // The default password is the one SetUp gives the in-process peer. The port is a parameter
  // because the child-process tests use these options too: their peer has another port and
  // password but is started with the same certificate, so the pin still holds.
  OntapiConnectionOptions Options(int port, const std::string& password = "secret") const {
    OntapiConnectionOptions o;
    o.host = "127.0.0.1";
    o.port = static_cast<uint16_t>(port);
    o.user = "root";
    o.password = password;
    o.pinnedCertFile = cert_.certFile;
    o.readTimeout = 5000ms;
    return o;
  }

  // Opens a new connection for each request, so whatever a later call still sees was kept by the
  // peer and not by the connection. A missing reply fails the test here and yields an empty one,
  // so callers need no check before reading it; a refusal still counts as a reply and is left for
  // the caller to judge.
  OntapiReply Call(const OntapiRequest& request) {
    OntapiConnection connection(Options(peer_->port()));
    auto reply = connection.Invoke(request);
    EXPECT_TRUE(reply) << request.api << ": " << connection.LastError();
    return reply.value_or(OntapiReply{});
  }

  std::filesystem::path folder_;
  platform::ontapi::testing::TestCertificate cert_;
  std::unique_ptr<FilerOntapiPeer> peer_;
};

// The steps run in order against one store, and each relies on the state left by those before it:
// p1 is unknown, created, changed, enabled, disabled and destroyed, then unknown again. Moving or
// inserting a step changes the answers expected after it.
TEST_F(FilerOntapiPeerTest, KeepsPoliciesThroughTheirLifecycle) {
  const std::string notFound = OntapiPolicyStore::NotFoundReason("p1");
  struct Step {
    OntapiRequest request;
    bool passed;
    std::string reason;
  } steps[] = {
      {{"fpolicy-list-info", {{"policy-name", "p1"}}}, false, notFound},
      {{"fpolicy-enable-policy", {{"policy-name", "p1"}}}, false, notFound},
      {{"fpolicy-create-policy", {{"policy-name", "p1"}, {"policy-type", "screen"}}}, true, ""},
      {{"fpolicy-create-policy", {{"policy-name", "p1"}, {"policy-type", "screen"}}}, false,
       "Policy p1 already exists"},
      {{"fpolicy-list-info", {{"policy-name", "p1"}}}, true, ""},
      {{"fpolicy-set-policy-options", {{"is-cifs-setattr-enabled", "true"}, {"policy-name", "p1"}}}, true, ""},
      {{"fpolicy-enable-policy", {{"policy-name", "p1"}}}, true, ""},
      {{"fpolicy-enable-policy", {{"policy-name", "p1"}}}, false, OntapiPolicyStore::AlreadyEnabledReason("p1")},
      {{"fpolicy-destroy-policy", {{"policy-name", "p1"}}}, false, "Policy p1 is enabled; disable it first"},
      {{"fpolicy-disable-policy", {{"policy-name", "p1"}}}, true, ""},
      {{"fpolicy-destroy-policy", {{"policy-name", "p1"}}}, true, ""},
      {{"fpolicy-disable-policy", {{"policy-name", "p1"}}}, false, notFound},
      {{"fpolicy-destroy-policy", {{"policy-name", "p1"}}}, false, notFound},
      {{"no-such-api", {}}, false, "Unable to find API: no-such-api"},
  };
  for (const Step& step : steps) {
    const OntapiReply reply = Call(step.request);
    EXPECT_EQ(reply.passed, step.passed) << step.request.api;
    EXPECT_EQ(reply.reason, step.reason) << step.request.api;
    // The reply only says that the call passed, so the store is asked whether the option was
    // really set. This has to happen inside the loop, since a later step destroys p1.
    if (step.request.api == "fpolicy-set-policy-options") {
      ASSERT_TRUE(peer_->store().Policy("p1"));
      EXPECT_TRUE(peer_->store().Policy("p1")->cifsSetattr);
    }
  }
  EXPECT_TRUE(peer_->store().Policies().empty());
  // The log is expected to hold refused calls and the unknown API too, one entry for each of the
  // 14 steps.
  EXPECT_EQ(peer_->store().Requests().size(), std::size(steps));
}

TEST_F(FilerOntapiPeerTest, AnswersVersionAndRefusesWrongPassword) {
  const OntapiReply version = Call({"system-get-version", {}});
  EXPECT_TRUE(version.passed);
  // rfind with position 0 matches only at the start, so this is a prefix test and the rest of the
  // version text is free.
  EXPECT_EQ(version.ChildValue("version").rfind("NetApp Release 8.1 7-Mode: ", 0), 0u);

  // A wrong password still brings a reply, one that is marked as not passed; hence the check that
  // a reply exists before its reason is read.
  OntapiConnection wrong(Options(peer_->port(), "guess"));
  const auto reply = wrong.Invoke({"system-get-info", {}});
  ASSERT_TRUE(reply) << wrong.LastError();
  EXPECT_FALSE(reply->passed);
  EXPECT_EQ(reply->reason, "Unauthorized");
  // The one request counted is the version call made above with the right password.
  EXPECT_TRUE(peer_->store().Requests().size() == 1) << "a refused call never reaches the store";
}

TEST_F(FilerOntapiPeerTest, InjectedFaults) {
  // The last field is the number of calls the fault lasts: with 1 the first call gets the reason
  // "busy" and the second passes.
  peer_->store().InjectFault("system-get-info", OntapiFault{OntapiFault::kFail, "busy", 1});
  EXPECT_EQ(Call({"system-get-info", {}}).reason, "busy");
  EXPECT_TRUE(Call({"system-get-info", {}}).passed) << "a fault for one call is gone after it";

  for (auto kind : {OntapiFault::kGarbage, OntapiFault::kDrop}) {
    // A count of -1 keeps the fault in force, so both rounds of the loop below must fail; it ends
    // only with ClearFaults.
    peer_->store().InjectFault("system-get-version", OntapiFault{kind, "", -1});
    for (int i = 0; i < 2; ++i) {
      // These faults leave the client without a usable reply, unlike kFail, which gives a refusal.
      // Call() would report that as a test failure, so the connection is used directly.
      OntapiConnection connection(Options(peer_->port()));
      EXPECT_FALSE(connection.Invoke({"system-get-version", {}})) << "kind " << kind;
    }
  }
  peer_->store().ClearFaults();
  EXPECT_TRUE(Call({"system-get-version", {}}).passed);
}

TEST_F(FilerOntapiPeerTest, ProgramServesPoliciesGivenOnItsCommandLine) {
  // The options set up, in turn, the password, a policy that is enabled from the start, the
  // version text, and an API that fails once with the reason after the equals sign.
  filerpeer::testing::FilerOntapiPeerProcess process(
      cert_.certFile, cert_.keyFile,
      {"--password", "pw", "--enabled-policy", "p9", "--version", "Data ONTAP Release 9", "--fail-once",
       "fpolicy-enable=disabled by test"});
  ASSERT_TRUE(process.running()) << process.error();
  OntapiConnection connection(Options(process.port(), "pw"));

  auto reply = connection.Invoke({"system-get-version", {}});
  ASSERT_TRUE(reply) << connection.LastError();
  EXPECT_EQ(reply->ChildValue("version"), "Data ONTAP Release 9");
  // Being refused as already enabled proves that p9 both exists and is enabled, without any access
  // to the child's store.
  reply = connection.Invoke({"fpolicy-enable-policy", {{"policy-name", "p9"}}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->reason, OntapiPolicyStore::AlreadyEnabledReason("p9"));
  reply = connection.Invoke({"fpolicy-enable", {}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->reason, "disabled by test");
  // The same call passes the second time, because --fail-once is used up by the first.
  reply = connection.Invoke({"fpolicy-enable", {}});
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->passed);
}

TEST_F(FilerOntapiPeerTest, ListsCifsSharesThroughAnIteration) {
  // The third share has characters that XML must escape, in its name and in its path, to show that
  // they survive the way to the client.
  peer_->store().SetShares({{"vol0", "/vol/vol0", "root volume"}, {"home", "/vol/vol1/home", ""},
                            {"a&b", "/vol/vol2/a<b", ""}});
  const OntapiReply start = Call({"cifs-share-list-iter-start", {}});
  ASSERT_TRUE(start.passed) << start.reason;
  EXPECT_EQ(start.ChildValue("records"), "3");
  const std::string tag = start.ChildValue("tag");
  ASSERT_NE(tag, "");

  // The records come nested, as a filer sends them; the store's document is
  // what goes on the wire.
  OntapiRequest next{"cifs-share-list-iter-next", {{"tag", tag}, {"maximum", "2"}}};
  // Asking the store directly also moves the iteration on: with a maximum of 2 it hands out vol0
  // and home, which leaves one record for the next request with this tag.
  const filerpeer::OntapiOutcome first = peer_->store().Handle(next);
  ASSERT_EQ(first.kind, filerpeer::OntapiOutcome::kDocument);
  EXPECT_NE(first.document.find("<results status=\"passed\"><cifs-shares><cifs-share-info><share-name>vol0</share-name>"
                                "<mount-point>/vol/vol0</mount-point><description>root volume</description>"
                                "</cifs-share-info><cifs-share-info><share-name>home</share-name>"),
            std::string::npos)
      << first.document;
  EXPECT_NE(first.document.find("<records>2</records>"), std::string::npos);

  // Over HTTPS the client reads it; the rest, then the end of the list.
  OntapiReply rest = Call(next);
  ASSERT_TRUE(rest.passed) << rest.reason;
  EXPECT_EQ(rest.ChildValue("records"), "1");
  // ChildValue joins the texts inside the element without separators: name "a&b", path
  // "/vol/vol2/a<b" and an empty description.
  EXPECT_EQ(rest.ChildValue("cifs-shares"), "a&b/vol/vol2/a<b");  // the text of the nested record
  ASSERT_FALSE(rest.elements.empty());
  ASSERT_EQ(rest.elements.front().name, "cifs-shares");
  ASSERT_EQ(rest.elements.front().children.size(), 1u);
  EXPECT_EQ(rest.elements.front().children[0].name, "cifs-share-info");
  EXPECT_EQ(rest.elements.front().children[0].ChildValue("share-name"), "a&b");
  EXPECT_EQ(rest.elements.front().children[0].ChildValue("mount-point"), "/vol/vol2/a<b");
  // A further request past the last record is no error: it passes with a count of 0 and no
  // cifs-shares element. Only ending the iteration makes the tag invalid.
  rest = Call(next);
  EXPECT_TRUE(rest.passed);
  EXPECT_EQ(rest.ChildValue("records"), "0");
  EXPECT_EQ(rest.FindChild("cifs-shares"), nullptr);

  EXPECT_TRUE(Call({"cifs-share-list-iter-end", {{"tag", tag}}}).passed);
  const OntapiReply ended = Call(next);
  EXPECT_FALSE(ended.passed);
  EXPECT_EQ(ended.reason, "Invalid tag");
  EXPECT_EQ(ended.errnoValue, 13115);
}

// A share is given as name=path with an optional =description, and the option may be repeated.
TEST_F(FilerOntapiPeerTest, ProgramTakesItsSharesFromTheCommandLine) {
  filerpeer::testing::FilerOntapiPeerProcess process(
      cert_.certFile, cert_.keyFile, {"--password", "pw", "--share", "vol0=/vol/vol0", "--share", "data=/vol/d=Data"});
  ASSERT_TRUE(process.running()) << process.error();
  OntapiConnection connection(Options(process.port(), "pw"));
  auto start = connection.Invoke({"cifs-share-list-iter-start", {}});
  ASSERT_TRUE(start) << connection.LastError();
  EXPECT_EQ(start->ChildValue("records"), "2");
  auto next = connection.Invoke({"cifs-share-list-iter-next", {{"tag", start->ChildValue("tag")}, {"maximum", "10"}}});
  ASSERT_TRUE(next) << connection.LastError();
  EXPECT_EQ(next->ChildValue("records"), "2");
  // The joined texts of both records in command-line order: "vol0" and "/vol/vol0", then "data",
  // "/vol/d" and "Data".
  EXPECT_EQ(next->ChildValue("cifs-shares"), "vol0/vol/vol0data/vol/dData");
}

}  // namespace
