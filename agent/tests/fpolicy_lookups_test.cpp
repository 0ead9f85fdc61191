// The screen workers' look-ups and the object security reader.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "agent/EventTime.h"
#include "agent/FilerServices.h"
#include "agent/NTFSPermissionMgr.h"
#include "agent/ObjectSecurity.h"
#include "agent/ScreenLookups.h"
#include "agent/tests/FpolicyRig.h"
#include "platform/fpolicy/FilerFacts.h"
#include "platform/fpolicy/StatusCodes.h"
#include "platform/security/AccountResolver.h"

namespace {

using namespace agent_testing;
namespace fp = platform::fpolicy;
namespace sec = platform::security;

// A filer whose clock runs an hour ahead, counting the questions.
class ClockFiler : public fp::FilerFacts {
 public:
  // Counts calls to TimeOfDay alone, so a test can tell an answer from the filer from one worked
  // out on the agent's side.
  std::atomic<int> asked{0};
  bool answers = true;
  // Reports 99 hundredths, the most that fits below a full second. A caller that added them to the
  // time would leave a remainder of 9,900,000 units and fail the whole-seconds check below.
  uint32_t TimeOfDay(int64_t* seconds, int32_t* hundredths) override {
    ++asked;
    // Leaves before either output is written, so after a failure the caller has only the status to
    // go by.
    if (!answers) return fp::Status::kServerUnavailable;
    *seconds = static_cast<int64_t>(std::time(nullptr)) + 3600;
    *hundredths = 99;
    return 0;
  }
  // The names in these tests come from the account table, so the filer's own SID question maps
  // nothing. The remaining overrides only satisfy the interface.
  uint32_t LookupSid(const std::string&, std::string*, std::string*) override { return fp::Status::kNoneMapped; }
  uint32_t GetAttributes(const std::string&, uint32_t*) override { return fp::Status::kFileNotFound; }
  uint32_t GetSecurity(const std::string&, uint32_t, std::string*) override { return fp::Status::kFileNotFound; }
  uint32_t AddConnection(const std::string&, const std::string&, const std::string&) override { return 0; }
};

// A FileTime counts units of 100 nanoseconds, so dividing by 10,000,000 gives seconds and drops
// any part of one. Subtracting the epoch constant then moves the start to 1970, which makes the
// result comparable with std::time.
long long UnixOf(FileTime t) { return static_cast<long long>(t / 10000000ULL) - kFileTimeUnixEpochSeconds; }

TEST(ScreenLookupsTest, NamesFoundAreKeptAndUnknownOnesAskedAgain) {
  ClockFiler filer;
  sec::TableAccountResolver accounts;
  accounts.Add("S-1-5-21-1-2-3-1001", sec::Account{"CORP", "alice"}, "\\\\FAS01");
  // With an empty domain the result has to be the bare name, without a leading backslash.
  accounts.Add("S-1-5-21-1-2-3-1004", sec::Account{"", "dave"}, "\\\\FAS01");
  // Both periods are minutes long, far more than the test takes.
  CScreenLookups lookups(filer, accounts, std::chrono::minutes(10), std::chrono::minutes(1));

  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-21-1-2-3-1001")), "CORP\\alice");
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-21-1-2-3-1001")), "CORP\\alice");
  EXPECT_EQ(accounts.systemsAsked().size(), 1u);  // the second came from the kept names
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-21-1-2-3-1004")), "dave");  // no domain

  // Unknown on the filer: this machine's well-known names, else the SID.
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-1-0")), "Everyone");
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-18")), "NT AUTHORITY\\SYSTEM");
  // Taken after the look-ups above, so that the check below counts the questions for the unknown
  // SID alone. Two calls must add two entries; a kept miss would add just one.
  const size_t before = accounts.systemsAsked().size();
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-21-9-9-9-9")), "S-1-5-21-9-9-9-9");
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("S-1-5-21-9-9-9-9")), "S-1-5-21-9-9-9-9");
  EXPECT_EQ(accounts.systemsAsked().size(), before + 2);  // not kept: the filer may know it later
  // Absent and malformed SIDs.
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::nullopt), "");
  // Text that does not parse as a SID is handed back unchanged, while an absent SID gives an empty
  // string.
  EXPECT_EQ(lookups.LookupSidName("\\\\FAS01", std::string("not a sid")), "not a sid");

  // Client hosts: names only for short dotted texts.
  EXPECT_EQ(lookups.ResolveClientHost(""), "");
  EXPECT_EQ(lookups.ResolveClientHost("client-pc"), "client-pc");
  // Sixteen characters, one more than the longest dotted IPv4 text such as 255.255.255.255. Like
  // the host name before it, the text comes back as it went in.
  EXPECT_EQ(lookups.ResolveClientHost("1234567890123456"), "1234567890123456");
}

TEST(ScreenLookupsTest, TheFilersClockIsKeptAsAnOffset) {
  ClockFiler filer;
  sec::TableAccountResolver accounts;
  CScreenLookups lookups(filer, accounts, std::chrono::minutes(10), std::chrono::minutes(1));
  // Read once before the calls, so the tolerance of 2 seconds has to cover the time they take and
  // a second turning over in between.
  const long long ours = static_cast<long long>(std::time(nullptr));
  EXPECT_NEAR(static_cast<double>(UnixOf(lookups.FilerTime())), static_cast<double>(ours + 3600), 2.0);
  // The second call must still be an hour ahead although the filer is asked only once: the kept
  // offset is added to the agent's own clock.
  EXPECT_NEAR(static_cast<double>(UnixOf(lookups.FilerTime())), static_cast<double>(ours + 3600), 2.0);
  EXPECT_EQ(filer.asked, 1);
  EXPECT_EQ(lookups.FilerTime() % 10000000ULL, 0u);  // whole seconds

  // A filer whose clock cannot be read: the agent's UTC clock.
  ClockFiler silent;
  silent.answers = false;
  CScreenLookups fallback(silent, accounts, std::chrono::minutes(10), std::chrono::minutes(1));
  EXPECT_NEAR(static_cast<double>(UnixOf(fallback.FilerTime())), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(NTFSPermissionMgrTest, GivesTheDaclOnlyOrNothing) {
  FpolicyRig rig;
  // The first object carries an owner, a group, a DACL and a SACL, so the reads below show that
  // just the part from D: up to S: is returned. The folder has no descriptor text.
  rig.StartFiler("object \\vol\\a.txt file O:BAG:SYD:PAI(A;;FA;;;BA)(D;OICI;WD;;;WD)S:(AU;FA;FA;;;WD)\n"
                 "object \\vol\\docs folder\n");
  rig.services.Connect("127.0.0.1", static_cast<uint16_t>(rig.filer->port()), fp::BindingTimeouts{});
  // The look-ups wait until the script has run, since its lines set up the objects they ask for.
  ASSERT_TRUE(rig.filer->WaitFor("SCRIPT-DONE"));

  CNTFSPermissionMgr file("\\\\FAS01\\vol\\a.txt", rig.services);
  EXPECT_TRUE(file.LoadSecurity());
  EXPECT_EQ(file.GetDaclSddl(), "D:PAI(A;;FA;;;BA)(D;OICI;WD;;;WD)");
  CNTFSPermissionMgr missing("\\\\FAS01\\vol\\missing.txt", rig.services);
  // A failed load leaves the DACL text empty, so callers need the return value to know that
  // nothing was read.
  EXPECT_FALSE(missing.LoadSecurity());
  EXPECT_EQ(missing.GetDaclSddl(), "");

  // The services the pipeline and the screen worker use.
  std::string sddl;
  uint32_t error = 0;
  EXPECT_TRUE(rig.services.ReadDacl("\\\\FAS01\\vol\\a.txt", &sddl, &error));
  EXPECT_EQ(sddl, "D:PAI(A;;FA;;;BA)(D;OICI;WD;;;WD)");
  // This reader has no error output: a missing object shows up only as an empty string, as the
  // next check demands.
  EXPECT_EQ(ReadObjectSecurity(rig.services.NamedSecurity(), "\\\\FAS01\\vol\\a.txt"), sddl);
  EXPECT_EQ(ReadObjectSecurity(rig.services.NamedSecurity(), "\\\\FAS01\\vol\\missing.txt"), "");
  EXPECT_EQ(IsFileObject(rig.services, "\\\\FAS01\\vol\\a.txt"), 1);
  EXPECT_EQ(IsFileObject(rig.services, "\\\\FAS01\\vol\\docs"), 0);
  // A missing object gives 0 just as a folder does, so 0 means "not known to be a file" and does
  // not prove a folder.
  EXPECT_EQ(IsFileObject(rig.services, "\\\\FAS01\\vol\\missing.txt"), 0);
}

TEST(FilerServicesTest, BeforeTheFilerIsKnownNothingCanBeReached) {
  // Connect is not called here, so each request below has to fail with its own result instead of
  // waiting for a filer.
  CFilerServices services;
  EXPECT_FALSE(services.IsConnected());
  EXPECT_EQ(services.Probe("\\\\FAS01\\vol"), sec::ObjectKind::kUnreachable);
  sec::Account account;
  // S-1-5-18 is a well-known SID, yet it is refused here. The fallback to this machine's names
  // belongs to CScreenLookups, not to these services.
  EXPECT_FALSE(services.LookupSid("\\\\FAS01", *sec::Sid::Parse("S-1-5-18"), &account));
  std::string sddl = "x";
  uint32_t error = 0;
  EXPECT_FALSE(services.NamedSecurity().ReadDacl("\\\\FAS01\\vol", &sddl, &error));
  EXPECT_EQ(error, fp::Status::kServerUnavailable);
  // Cancelling reports that there is no connection, a different code from the unavailable server
  // that a read reports.
  EXPECT_EQ(services.CancelConnection("\\\\FAS01\\IPC$"), fp::Status::kNotConnected);
}

}  // namespace
