// Both ends of the upload records: what the agent writes to its spool the
// server reads field for field, and the server's own records (the events it
// sets aside) are the agent's bytes again.
#include <gtest/gtest.h>

#include "agent/EventRecords.h"
#include "agent/EventSpoolFile.h"
#include "agent/MonitoringTime.h"
#include "server/EventBatch.h"

namespace {

ST_EVENT_NODE Node() {
  ST_EVENT_NODE n;
  n.eventTime.value = *MakeOleDate(CivilDate{2025, 3, 4}, 5, 6, 7);
  n.userName = "CORP\\Σοφία";
  n.isFolder = 0;
  n.path = "\\\\filer\\vol\\отчёт|2025.xlsx";
  n.newPath = "";
  n.operation = EventOperation::kModify;
  n.result = EventResult::kAllowed;
  n.processName = "excel|x.exe";
  n.clientHost = "PC-1";
  n.ruleId = "7";
  return n;
}

TEST(UploadRecordEnds, WhatTheAgentWritesTheServerReadsAndWritesAlike) {
  ST_EVENT_NODE plain = Node();
  ST_EVENT_NODE security = Node();
  security.operation = EventOperation::kSecurityPermissions;
  security.securityText = "O:BA|D:(A;;FA;;;WD)";
  security.path = "\\\\filer\\vol\\dir";
  security.isFolder = 1;

  std::string payload = EncodeSpoolRecord(plain);
  AppendSpoolRecord(payload, security);
  const BatchParseResult parsed = ParseEventBatch(payload);
  ASSERT_EQ(parsed.events.size(), 2u);
  EXPECT_FALSE(parsed.cutShort);

  const EventNode& first = parsed.events[0];
  EXPECT_EQ(first.time, "'2025-03-04T05:06:07'");
  EXPECT_EQ(first.user, "CORP\\Σοφία");
  EXPECT_EQ(first.path, "\\\\filer\\vol\\отчёт|2025.xlsx");
  EXPECT_EQ(first.parentPath, "\\\\filer\\vol");
  EXPECT_EQ(first.process, "excel|x.exe");
  EXPECT_EQ(first.ruleId, "7");
  EXPECT_EQ(first.clientHost, "PC-1");
  EXPECT_EQ(first.security, "(null)");
  const EventNode& second = parsed.events[1];
  EXPECT_EQ(second.security, "O:BA|D:(A;;FA;;;WD)");
  EXPECT_EQ(second.folderFlag, 1);

  EXPECT_EQ(EncodeEventRecord(first) + EncodeEventRecord(second), payload);
}

TEST(UploadRecordEnds, TheServerReadsTheLongestRecordTheAgentWrites) {
  // A record the agent would not shorten (no security text) at the limit is
  // read; one unit more is skipped alone.
  ST_EVENT_NODE n = Node();
  const size_t base = BuildSpoolRecordText(n).size();
  n.path += std::string(kSpoolRecordMaxUnits - base, 'p');
  const std::string atLimit = EncodeSpoolRecord(n);
  n.path += "p";
  const std::string over = EncodeSpoolRecord(n);
  const BatchParseResult parsed = ParseEventBatch(atLimit + over + atLimit);
  EXPECT_EQ(parsed.events.size(), 2u);
  EXPECT_EQ(parsed.skippedRecords, 1u);
}

}  // namespace
