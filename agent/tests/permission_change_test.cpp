/*
 * Checks how a change of a DACL or an owner is turned into the coded security text of an event.
 * Some tests compare two SDDL texts directly through the permission vectors. Others give
 * CPermissionChangeCoder a node that holds the old state and let it read the new one itself, so
 * the new DACL has to be set before the coder is called. Accounts, objects and DACLs come from
 * tables in memory that the fixture fills, and the account table also records which system was
 * asked.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "agent/EventRecords.h"
#include "agent/ObjectSecurity.h"
#include "agent/PermissionChangeCoder.h"
#include "agent/PermissionVector.h"
#include "platform/security/AccountResolver.h"
#include "platform/security/DaclReader.h"
#include "platform/security/ObjectProbe.h"

namespace sec = platform::security;

namespace {

// Used both as the system on which accounts are looked up and as the value of securityText2 in a
// permission event.
const char kFiler[] = "\\\\FAS01";
const char kFile[] = "\\\\FAS01\\vol\\vol0\\docs\\a.txt";
const char kFolder[] = "\\\\FAS01\\vol\\vol0\\docs";
const char kAlice[] = "S-1-5-21-1-2-3-1001";

// The test framework builds a new fixture for each test, so the tables and the list of systems
// asked start fresh every time.
class PermissionChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    // These accounts are entered without a system, alice with the filer's name. An empty domain
    // gives a text without a backslash, as in "Everyone".
    accounts_.Add("S-1-5-32-544", {"BUILTIN", "Administrators"});
    accounts_.Add("S-1-5-32-545", {"BUILTIN", "Users"});
    accounts_.Add("S-1-5-18", {"NT AUTHORITY", "SYSTEM"});
    accounts_.Add("S-1-1-0", {"", "Everyone"});
    accounts_.Add("S-1-3-0", {"", "CREATOR OWNER"});
    // Domain accounts are known to the filer only.
    accounts_.Add(kAlice, {"CORP", "alice"}, kFiler);
    objects_.Set(kFile, sec::ObjectKind::kFile);
    objects_.Set(kFolder, sec::ObjectKind::kFolder);
  }

  // Argument order matters: swapping the two texts turns added rights into removed ones. Both
  // sides are resolved on the filer, so an account gets the same name before and after.
  std::string Compare(const std::string& before, const std::string& after, bool isFile) {
    return ComparePermissionVectors(BuildPermissionVectors(before, kFiler, accounts_),
                                    BuildPermissionVectors(after, kFiler, accounts_), isFile);
  }

  // Lays a node out as the coder expects it: the old DACL in securityText and the filer's name in
  // securityText2. The coder overwrites the first with the coded text and empties the second.
  TmpEventNode PermissionNode(const std::string& path, const std::string& before, int32_t isFile) {
    TmpEventNode node;
    node.daclChange = 1;
    node.operation = EventOperation::kSecurityPermissions;
    node.path = path;
    node.isFile = isFile;
    node.securityText = before;
    node.securityText2 = kFiler;
    return node;
  }

  sec::TableAccountResolver accounts_;
  sec::TableObjectProbe objects_;
  sec::TableDaclReader dacls_;
};

TEST_F(PermissionChangeTest, SecurityTextsOfDaclChanges) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    bool isFile;
    const char* text;
  };
  // Each entry reads account|code|rights|flags. The first digit of the code is 1 for allow and 0
  // for deny, the second is 1 for gained and 0 for lost; NEW and REM mark accounts that appear or
  // disappear. With OW only the flags differ, and the second digit tells the new flags from the
  // old. OICI gives flags 3, with ID added 19. Read to full control on a file is reported as the
  // whole 0x1F01FF, 2032127; on a folder just the added bits count: without 0x120089 that leaves
  // 0xD0176, 852342. WD means write DAC among the rights but Everyone as the account.
  const Case cases[] = {
      {"same DACL again", "D:PAI(A;OICI;FA;;;BA)(A;;FR;;;BU)", "D:PAI(A;OICI;FA;;;BA)(A;;FR;;;BU)", true, ""},
      {"read to full control on a file", "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", "D:(A;;FA;;;S-1-5-21-1-2-3-1001)", true,
       "CORP\\alice|11|2032127|0"},
      {"read to full control on a folder", "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", "D:(A;;FA;;;S-1-5-21-1-2-3-1001)",
       false, "CORP\\alice|11|852342|0"},
      {"full control to read", "D:(A;;FA;;;S-1-5-21-1-2-3-1001)", "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", true,
       "CORP\\alice|10|2032127|0"},
      {"deny added before an allow", "D:(A;;FA;;;BU)", "D:(D;;WD;;;BU)(A;;FA;;;BU)", true,
       "BUILTIN\\Users|10|262144|0,BUILTIN\\Users|01|262144|0"},
      {"deny removed", "D:(D;;WD;;;BU)(A;;FA;;;BU)", "D:(A;;FA;;;BU)", true,
       "BUILTIN\\Users|11|262144|0,BUILTIN\\Users|00|262144|0"},
      {"allow turned into deny", "D:(A;;FA;;;BU)", "D:(D;;FA;;;BU)", true,
       "BUILTIN\\Users|10|2032127|0,BUILTIN\\Users|01|2032127|0"},
      {"inheritance switched off: flags only", "D:AI(A;OICIID;FA;;;BA)", "D:PAI(A;OICI;FA;;;BA)", true,
       "BUILTIN\\Administrators|01OW|0|3,BUILTIN\\Administrators|00OW|0|19"},
      {"rights and flags changed: the new flags", "D:(A;;FR;;;BU)", "D:(A;OICI;FA;;;BU)", true,
       "BUILTIN\\Users|11|2032127|3"},
      {"account added", "D:(A;;FA;;;BA)", "D:(A;;FA;;;BA)(A;;FR;;;WD)(D;;SD;;;WD)", true,
       "Everyone|11NEW|1179785|0,Everyone|01NEW|65536|0"},
      {"account removed", "D:(A;;FA;;;BA)(D;OICI;WD;;;S-1-5-21-1-2-3-1001)(A;OICI;FR;;;S-1-5-21-1-2-3-1001)",
       "D:(A;;FA;;;BA)", true, "CORP\\alice|REM1|1179785|3,CORP\\alice|REM0|262144|3"},
      {"inherited entries: new with their flags", "D:PAI(A;OICI;FA;;;BA)",
       "D:AI(A;OICI;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)", true,
       "NT AUTHORITY\\SYSTEM|11NEW|2032127|19,BUILTIN\\Users|11NEW|1179817|19"},
      {"allow after a deny of the same right stays denied", "D:(D;;FR;;;BU)", "D:(D;;FR;;;BU)(A;;FR;;;BU)", true,
       ""},
      {"SID unknown on the filer is skipped", "D:(A;;FA;;;S-1-5-21-1-2-3-9999)",
       "D:(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-9999)", true, "BUILTIN\\Administrators|11NEW|2032127|0"},
      {"generic rights cover no slot", "D:(A;;FR;;;BU)", "D:(A;;GA;;;BU)", true, "BUILTIN\\Users|10|1179785|0"},
      {"generic-only entry adds nothing", "D:", "D:(A;OICIIO;GA;;;CO)", true, ""},
      {"before unreadable: all new", "", "D:(A;;FA;;;SY)", true, "NT AUTHORITY\\SYSTEM|11NEW|2032127|0"},
      {"after unreadable: all removed", "D:(A;;FA;;;SY)", "", true, "NT AUTHORITY\\SYSTEM|REM1|2032127|0"},
      {"null DACL reads as none", "D:(A;;FA;;;SY)", "D:NO_ACCESS_CONTROL", true,
       "NT AUTHORITY\\SYSTEM|REM1|2032127|0"},
      {"malformed text reads as none", "D:(A;;FA;;;SY", "D:(A;;FA;;;SY)", true,
       "NT AUTHORITY\\SYSTEM|11NEW|2032127|0"},
      {"order: changed accounts, new, removed", "D:(A;;FR;;;BU)(A;;FA;;;BA)(A;;FX;;;SY)",
       "D:(A;;FA;;;BA)(A;;FR;;;WD)(A;;FA;;;BU)", true,
       "BUILTIN\\Users|11|2032127|0,Everyone|11NEW|1179785|0,NT AUTHORITY\\SYSTEM|REM1|1179808|0"},
      {"other ACE types deny", "D:", "D:(OA;;RC;ab721a53-1e2f-11d0-9819-00aa0040529b;;BU)", true,
       "BUILTIN\\Users|01NEW|131072|0"},
      {"access system security", "D:(A;;0x1000000;;;BA)", "D:", true, "BUILTIN\\Administrators|REM1|16777216|0"},
      {"folder-only right on a file is not compared", "D:(A;;FR;;;BU)", "D:(A;;0x1200c9;;;BU)", true, ""},
      {"folder-only right on a folder", "D:(A;;FR;;;BU)", "D:(A;;0x1200c9;;;BU)", false,
       "BUILTIN\\Users|11|64|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Compare(c.before, c.after, c.isFile), c.text);
  }
}

// The built-in group would resolve without naming a system, yet it too has to be asked on the
// filer. One SID on each side gives two look-ups.
TEST_F(PermissionChangeTest, AccountsAreLookedUpOnTheFiler) {
  Compare("D:(A;;FA;;;BA)", "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", true);
  std::vector<std::string> asked = accounts_.systemsAsked();
  ASSERT_EQ(asked.size(), 2u);
  for (const std::string& system : asked) EXPECT_EQ(system, kFiler);
}

TEST_F(PermissionChangeTest, CoderReadsTheNewDaclAndCompletesTheText) {
  CPermissionChangeCoder coder(objects_, dacls_, accounts_, std::chrono::milliseconds(0));
  // This is the state after the change, which the coder reads for itself; the old state travels in
  // the node.
  dacls_.Set(kFile, "D:(A;;FA;;;S-1-5-21-1-2-3-1001)");
  TmpEventNode node = PermissionNode(kFile, "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", 1);
  ASSERT_TRUE(coder.CodePermissionChange(node));
  EXPECT_EQ(node.securityText, "CORP\\alice|11|2032127|0");
  EXPECT_EQ(node.securityText2, "");

  // The same pair of DACLs as for the file above, now on a folder, has to give the smaller number
  // from the table of cases.
  dacls_.Set(kFolder, "D:(A;;FA;;;S-1-5-21-1-2-3-1001)");
  node = PermissionNode(kFolder, "D:(A;;FR;;;S-1-5-21-1-2-3-1001)", 0);
  ASSERT_TRUE(coder.CodePermissionChange(node));
  EXPECT_EQ(node.securityText, "CORP\\alice|11|852342|0");

  // Unchanged: kept with an empty text.
  node = PermissionNode(kFolder, "D:(A;;FA;;;S-1-5-21-1-2-3-1001)", 0);
  ASSERT_TRUE(coder.CodePermissionChange(node));
  EXPECT_EQ(node.securityText, "");

  // The new DACL cannot be read: every account reads as removed.
  dacls_.SetError(kFile, sec::DaclReadError::kAccessDenied);
  node = PermissionNode(kFile, "D:(A;;FA;;;BA)", 1);
  ASSERT_TRUE(coder.CodePermissionChange(node));
  EXPECT_EQ(node.securityText, "BUILTIN\\Administrators|REM1|2032127|0");

  for (const std::string& system : accounts_.systemsAsked()) EXPECT_EQ(system, kFiler);
}

// The DACL can be read here but the object is not in the table, so it is the failed probe that
// drops the event and not a failed read. The owner change of the same path is dropped as well,
// although its two names are already in the node.
TEST_F(PermissionChangeTest, UnreachableObjectDropsTheEvent) {
  CPermissionChangeCoder coder(objects_, dacls_, accounts_, std::chrono::milliseconds(0));
  const char gone[] = "\\\\FAS01\\vol\\vol0\\gone.txt";
  dacls_.Set(gone, "D:(A;;FA;;;BA)");
  TmpEventNode node = PermissionNode(gone, "D:", 1);
  EXPECT_FALSE(coder.CodePermissionChange(node));

  node.ownerChange = 1;
  node.securityText = "CORP\\alice";
  node.securityText2 = "CORP\\bob";
  EXPECT_FALSE(coder.CodeOwnerChange(node));
}

// The text is the old owner, the mark *O* and the new owner. An event is dropped when both names
// are equal or the new one is empty, while an empty old owner is accepted.
TEST_F(PermissionChangeTest, OwnerChanges) {
  CPermissionChangeCoder coder(objects_, dacls_, accounts_, std::chrono::milliseconds(0));
  struct Case {
    const char* oldOwner;
    const char* newOwner;
    bool kept;
    const char* text;
  };
  const Case cases[] = {
      {"CORP\\alice", "CORP\\bob", true, "CORP\\alice|*O*|CORP\\bob"},
      {"CORP\\alice", "CORP\\alice", false, ""},
      {"CORP\\alice", "", false, ""},
      {"", "CORP\\bob", true, "|*O*|CORP\\bob"},
      {"corp\\alice", "CORP\\alice", true, "corp\\alice|*O*|CORP\\alice"},  // exact comparison
      {"S-1-5-21-1-2-3-9999", "BUILTIN\\Administrators", true, "S-1-5-21-1-2-3-9999|*O*|BUILTIN\\Administrators"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.oldOwner << " -> " << c.newOwner);
    // File and folder have to give the same result, unlike permission changes, where the kind of
    // object affects the text.
    for (const char* path : {kFile, kFolder}) {
      TmpEventNode node;
      node.ownerChange = 1;
      node.operation = EventOperation::kSecurityOwner;
      node.path = path;
      node.securityText = c.oldOwner;
      node.securityText2 = c.newOwner;
      EXPECT_EQ(coder.CodeOwnerChange(node), c.kept);
      // The text is compared only for kept events; what a dropped node contains afterwards is left
      // open.
      if (c.kept) {
        EXPECT_EQ(node.securityText, c.text);
      }
    }
  }
}

TEST_F(PermissionChangeTest, ScreenWorkerLookUps) {
  EXPECT_EQ(IsFileObject(objects_, kFile), 1);
  EXPECT_EQ(IsFileObject(objects_, kFolder), 0);
  // An object that cannot be found gives the same 0 as a folder, so 0 alone does not prove that a
  // folder exists.
  EXPECT_EQ(IsFileObject(objects_, "\\\\FAS01\\vol\\vol0\\gone.txt"), 0);

  dacls_.Set(kFile, "D:PAI(A;OICI;FA;;;BA)");
  dacls_.SetError(kFolder, sec::DaclReadError::kAccessDenied);
  // The capture surrounds all three reads. Both failures return an empty text and print one line
  // with the Windows error, 5 for access denied and 2 for not found, and the successful read must
  // print nothing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadObjectSecurity(dacls_, kFile), "D:PAI(A;OICI;FA;;;BA)");
  EXPECT_EQ(ReadObjectSecurity(dacls_, kFolder), "");
  EXPECT_EQ(ReadObjectSecurity(dacls_, "\\\\FAS01\\vol\\vol0\\gone.txt"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetNamedSecurityInfo Error 5\nGetNamedSecurityInfo Error 2\n");
}

}  // namespace
