/*
 * Checks the short code that sums up an event and the security text that goes with it. The code is
 * put together from left to right: "!" if denied, "F" for a folder, two letters for the operation,
 * "Z" if shared. The security text depends on the operation first and only then on what the node
 * holds.
 */
#include "agent/EventInfoCode.h"

#include <gtest/gtest.h>

#include "agent/EventRecords.h"

namespace {

TEST(EventInfoCodeTest, OperationsAndMarks) {
  struct Case {
    int32_t operation, result, isFolder, isShared;
    const char* code;
  };
  // Trace {2, 112, 0, 1}: denied gives "!", no folder mark, "DE", then "Z", so "!DEZ". An
  // operation without letters still gets its marks, as 17 with "!FZ" shows.
  const Case cases[] = {
      {1, 111, 1, 1, "FCRZ"},  {2, 112, 0, 1, "!DEZ"},  {1, 111, 0, 1, "CRZ"},
      {1, 111, 0, 0, "CR"},    {2, 111, 0, 0, "DE"},    {3, 111, 0, 0, "MV"},
      {4, 111, 0, 0, "RE"},    {5, 111, 0, 0, "RD"},    {6, 111, 0, 0, "MD"},
      {7, 111, 0, 0, "OP"},    {8, 111, 0, 0, "MS"},    {9, 111, 0, 0, "DS"},
      {10, 111, 0, 0, "GS"},   {11, 111, 0, 0, "OS"},   {12, 111, 0, 0, "SS"},
      {13, 111, 0, 0, "SC"},   {14, 111, 0, 0, "SD"},   {15, 111, 0, 0, "CP"},
      {16, 111, 0, 0, "RB"},   {18, 111, 0, 0, "RU"},   {17, 111, 0, 0, ""},
      {0, 111, 0, 0, ""},      {19, 111, 0, 0, ""},     {-1, 111, 0, 0, ""},
      {17, 112, 1, 1, "!FZ"},  {9, 112, 1, 1, "!FDSZ"}, {11, 111, 1, 1, "FOSZ"},
      // Only exactly 112 is denied, only exactly 1 a folder or shared.
      {6, 0, -1, -1, "MD"},    {6, -1, 2, 2, "MD"},     {6, 113, 0, 0, "MD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << "/" << c.result << "/" << c.isFolder << "/" << c.isShared);
    EXPECT_EQ(BuildEventInfoCode(c.operation, c.result, c.isFolder, c.isShared), c.code);
  }
}

TEST(EventInfoCodeTest, FromQueuedNode) {
  ST_EVENT_NODE node;
  EXPECT_EQ(BuildEventInfoCode(node), "");  // a fresh node: -1 everywhere, not shared
  node.operation = EventOperation::kRename;
  node.result = EventResult::kAllowed;
  node.isFolder = 1;
  node.isShared = 1;
  EXPECT_EQ(BuildEventInfoCode(node), "FREZ");
  node.result = EventResult::kDenied;
  node.isFolder = 0;
  EXPECT_EQ(BuildEventInfoCode(node), "!REZ");
}

// A stray text on a create must not come out, so the operation decides before the text is looked
// at.
TEST(EventInfoCodeTest, SecurityFieldOnlyForSecurityChanges) {
  ST_EVENT_NODE node;
  node.operation = EventOperation::kCreate;
  EXPECT_EQ(SecurityInformationText(node), "(null)");
  node.securityText = "stray";
  EXPECT_EQ(SecurityInformationText(node), "(null)");

  node.operation = EventOperation::kSecurityPermissions;
  // An empty text is a value and comes back empty; only a missing one, as after the reset below,
  // gives "(null)".
  node.securityText = "";
  EXPECT_EQ(SecurityInformationText(node), "");
  node.securityText = "CORP\\alice|11|2032127|0";
  EXPECT_EQ(SecurityInformationText(node), "CORP\\alice|11|2032127|0");
  node.operation = EventOperation::kSecurityOwner;
  node.securityText = "CORP\\alice|*O*|CORP\\bob";
  EXPECT_EQ(SecurityInformationText(node), "CORP\\alice|*O*|CORP\\bob");
  node.securityText.reset();
  EXPECT_EQ(SecurityInformationText(node), "(null)");
}

}  // namespace
