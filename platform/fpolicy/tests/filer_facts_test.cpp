/*
 * Runs a FilerFactsClient against an RpcServer in the same process, so questions and answers pass
 * through the real encoding and a loopback socket. The handler picks its reply by opnum from a few
 * fixed paths, accounts and passwords, and the test checks how the client turns statuses into
 * results. The order of the connection calls matters, because the client remembers what is open.
 * Another test has no filer to reach, and the last one checks the endpoint helpers alone.
 */
#include <gtest/gtest.h>

#include "platform/fpolicy/Endpoint.h"
#include "platform/fpolicy/FilerFactsClient.h"
#include "platform/fpolicy/Interfaces.h"
#include "platform/fpolicy/RpcServer.h"
#include "platform/fpolicy/StatusCodes.h"

using namespace platform::fpolicy;
namespace sec = platform::security;

namespace {

// A filer that knows one folder, one file with a DACL and one account.
CallResult Facts(const RpcServer::CallInfo& info, const FieldList& in) {
  std::string path, sid, user, password, remote;
  uint32_t information = 0;
  switch (info.opnum) {
    case FactsOp::kTimeOfDay:
      return CallResult::Returned(FactsWire::TimeOfDayReply(0, 1357092235, 42));
    case FactsOp::kLookupSid:
      // Parameters that do not decode become an RPC fault, while a filer's refusal is a normal
      // reply whose first field is a nonzero status. The client has to handle both.
      if (!FactsWire::ReadLookupSidCall(in, &sid)) return CallResult::Faulted(Status::kBadStubData);
      if (sid == "S-1-5-21-1-2-3-1001") return CallResult::Returned(FactsWire::LookupSidReply(0, "CORP", "alice"));
      return CallResult::Returned(FactsWire::LookupSidReply(Status::kNoneMapped, "", ""));
    case FactsOp::kGetAttributes:
      if (!FactsWire::ReadGetAttributesCall(in, &path)) return CallResult::Faulted(Status::kBadStubData);
      // The two attribute values differ so that Probe can tell the objects apart: below, 0x10
      // comes back as kFolder and 0x20 as kFile.
      if (path == "\\\\F\\vol") return CallResult::Returned(FactsWire::GetAttributesReply(0, 0x10));
      if (path == "\\\\F\\vol\\a.txt") return CallResult::Returned(FactsWire::GetAttributesReply(0, 0x20));
      return CallResult::Returned(FactsWire::GetAttributesReply(Status::kFileNotFound, 0));
    case FactsOp::kGetSecurity:
      if (!FactsWire::ReadGetSecurityCall(in, &path, &information)) return CallResult::Faulted(Status::kBadStubData);
      // The information must equal kDacl exactly, so the successful read below also shows that the
      // client asks for the DACL and nothing more.
      if (path == "\\\\F\\vol\\a.txt" && information == SecurityInfo::kDacl) {
        return CallResult::Returned(FactsWire::GetSecurityReply(0, "D:(A;;FA;;;BA)"));
      }
      return CallResult::Returned(FactsWire::GetSecurityReply(Status::kAccessDenied, ""));
    case FactsOp::kAddConnection:
      if (!FactsWire::ReadAddConnectionCall(in, &remote, &user, &password)) {
        return CallResult::Faulted(Status::kBadStubData);
      }
      // Only the password counts here and the user is ignored, so a conflict between two users
      // cannot come from this handler.
      return CallResult::Returned(FactsWire::StatusReply(password == "pw" ? 0 : Status::kLogonFailure));
    default:
      return CallResult::Faulted(Status::kProcNumOutOfRange);
  }
}

}  // namespace

TEST(FilerFactsClientTest, AnswersTheSecurityServicesFromTheFiler) {
  RpcServer server;
  server.RegisterInterface(FilerFactsInterface(), Facts);
  // Port 0 lets the system choose a free port, which is why the client below is built from
  // server.Port() and only after this call.
  ASSERT_EQ(server.UseEndpoint("127.0.0.1", 0), 0u);
  server.StartListening();
  FilerFactsClient client("127.0.0.1", server.Port());

  int64_t seconds = 0;
  int32_t hundredths = 0;
  EXPECT_EQ(client.TimeOfDay(&seconds, &hundredths), 0u);
  EXPECT_EQ(seconds, 1357092235);

  EXPECT_EQ(client.Probe("\\\\F\\vol"), sec::ObjectKind::kFolder);
  EXPECT_EQ(client.Probe("\\\\F\\vol\\a.txt"), sec::ObjectKind::kFile);
  // The handler answers kFileNotFound, yet the client reports kUnreachable, the same kind it gives
  // when no filer answers at all.
  EXPECT_EQ(client.Probe("\\\\F\\missing"), sec::ObjectKind::kUnreachable);

  std::string sddl;
  uint32_t error = 0;
  EXPECT_TRUE(client.ReadDacl("\\\\F\\vol\\a.txt", &sddl, &error));
  EXPECT_EQ(sddl, "D:(A;;FA;;;BA)");
  // Probe knows this folder, but the handler has no DACL for it, so the filer's own status must
  // come out through error.
  EXPECT_FALSE(client.ReadDacl("\\\\F\\vol", &sddl, &error));
  EXPECT_EQ(error, Status::kAccessDenied);

  sec::Account account;
  EXPECT_TRUE(client.LookupSid("\\\\F", *sec::Sid::Parse("S-1-5-21-1-2-3-1001"), &account));
  EXPECT_EQ(account.FullName(), "CORP\\alice");
  // Only the last number differs from the known SID, so the handler answers kNoneMapped and the
  // lookup fails without a fault.
  EXPECT_FALSE(client.LookupSid("\\\\F", *sec::Sid::Parse("S-1-5-21-1-2-3-1002"), &account));
  EXPECT_FALSE(client.LookupSid("", *sec::Sid::Parse("S-1-5-21-1-2-3-1001"), &account));

  // Connections are kept here: cancel answers 2250 unless one is open, and a
  // second user on the same name conflicts.
  EXPECT_EQ(client.CancelConnection("\\\\F"), Status::kNotConnected);
  EXPECT_EQ(client.AddConnection("\\\\F", "CORP\\svc", "bad"), Status::kLogonFailure);
  EXPECT_EQ(client.AddConnection("\\\\F", "CORP\\svc", "pw"), 0u);
  // The password is right and the handler would return 0, so the conflict is found by the client.
  // The lower-case name shows that names are matched without regard to case.
  EXPECT_EQ(client.AddConnection("\\\\f", "CORP\\other", "pw"), Status::kSessionCredentialConflict);
  // Cancelling under the other spelling removes the same entry, which frees the name for the
  // second user on the next line.
  EXPECT_EQ(client.CancelConnection("\\\\f"), 0u);
  EXPECT_EQ(client.AddConnection("\\\\F", "CORP\\other", "pw"), 0u);
}

TEST(FilerFactsClientTest, AnUnreachableFilerAnswersWithTheFault) {
  // The test expects no server on port 1; the short time-outs bound the wait if the connection is
  // not refused at once.
  FilerFactsClient client("127.0.0.1", 1, Binding::Timeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
  int64_t seconds = 0;
  int32_t hundredths = 0;
  EXPECT_EQ(client.TimeOfDay(&seconds, &hundredths), Status::kServerUnavailable);
  EXPECT_EQ(client.Probe("\\\\F\\vol"), sec::ObjectKind::kUnreachable);
  std::string sddl;
  uint32_t error = 0;
  EXPECT_FALSE(client.ReadDacl("\\\\F\\vol", &sddl, &error));
  // A transport fault leaves ReadDacl by the same path as a filer's status: false, with the code
  // in error.
  EXPECT_EQ(error, Status::kServerUnavailable);
}

TEST(EndpointTest, HostPortTextsAndKeys) {
  std::string host;
  uint16_t port = 0;
  EXPECT_EQ(FormatHostPort("127.0.0.1", 80), "127.0.0.1:80");
  EXPECT_EQ(FormatHostPort("::1", 80), "[::1]:80");
  ASSERT_TRUE(ParseHostPort("[::1]:6021", &host, &port));
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, 6021);
  ASSERT_TRUE(ParseHostPort("fas01:7", &host, &port));
  EXPECT_EQ(host, "fas01");
  // The bad texts include both ends of the port range, 0 and 65536 (one more than 16 bits hold),
  // trailing characters, and an IPv6 address without brackets, where the last colon could belong
  // to either part.
  for (const char* bad : {"", "host", ":80", "host:", "host:0", "host:65536", "host:8x", "::1:80", "[::1]80"}) {
    EXPECT_FALSE(ParseHostPort(bad, &host, &port)) << bad;
  }
  EXPECT_EQ(LocalAddressToward("127.0.0.1"), "127.0.0.1");
  const std::string k1 = RandomKey();
  EXPECT_EQ(k1.size(), 32u);
  EXPECT_NE(k1, RandomKey());
  EXPECT_EQ(SystemMessageText(1722), "The RPC server is unavailable.");
  EXPECT_EQ(SystemMessageText(123456), "");
}
