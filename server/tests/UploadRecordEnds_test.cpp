// Both ends of the upload records: what the agent writes to its spool the
// server reads field for field, and the server's own records (the events it
// sets aside) are the agent's bytes again.
#include <gtest/gtest.h>

#include <random>

#include "agent/EventRecords.h"
#include "agent/EventSpoolFile.h"
#include "agent/MonitoringTime.h"
#include "platform/text/Text.h"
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

TEST(UploadRecordEnds, ARenameOfTwoLongPathsIsReadWhole) {
  // Two 16k-character paths passed the former 32,767-unit cap: the server
  // skipped a record the agent had been told was delivered.
  ST_EVENT_NODE n = Node();
  n.operation = EventOperation::kRename;
  n.path = "\\\\filer\\vol\\" + std::string(16400, 'a');
  n.newPath = "\\\\filer\\vol\\" + std::string(16400, 'b');
  const BatchParseResult parsed = ParseEventBatch(EncodeSpoolRecord(n));
  ASSERT_EQ(parsed.events.size(), 1u);
  EXPECT_EQ(parsed.skippedRecords, 0u);
  EXPECT_EQ(parsed.events[0].path, n.path);
  EXPECT_EQ(parsed.events[0].renamePath, n.newPath);
}

// Any texts the agent puts in a batch, the server reads back exactly: "|",
// U+FF5C, "#" runs, a lone double quote, the empty text, any scalar value.
TEST(UploadRecordEnds, AnyTextsTheAgentWritesTheServerReadsExactly) {
  std::mt19937 rng(31);
  const std::vector<std::string> pieces = {"|", "\uFF5C", "#", "##", "\"", "\\", "a", "\u00FC", "\U0001F4C4", ",", " "};
  auto text = [&] {
    if (rng() % 6 == 0) return std::string(rng() % 2 ? "\"" : "");
    std::string t;
    for (size_t n = rng() % 10; n > 0; --n) {
      if (rng() % 5 == 0) {
        char32_t c = static_cast<char32_t>(1 + rng() % 0x10FFFF);
        if (c >= 0xD800 && c < 0xE000) c = 0xFF5C;
        std::u16string unit;
        if (c >= 0x10000) {
          unit += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
          unit += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          unit += static_cast<char16_t>(c);
        }
        t += platform::text::Utf16ToUtf8(unit);
      } else {
        t += pieces[rng() % pieces.size()];
      }
    }
    return t;
  };
  for (int round = 0; round < 500; ++round) {
    std::vector<ST_EVENT_NODE> nodes(1 + rng() % 5);
    std::string payload;
    for (ST_EVENT_NODE& n : nodes) {
      n = Node();
      n.operation = rng() % 2 ? EventOperation::kSecurityOwner : EventOperation::kRename;
      n.userName = text();
      n.path = text();
      n.newPath = text();
      n.processName = text();
      n.ruleId = text();
      n.clientHost = text();
      n.securityText = text();
      AppendSpoolRecord(payload, n);
    }
    const BatchParseResult parsed = ParseEventBatch(payload);
    ASSERT_EQ(parsed.events.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      const EventNode& e = parsed.events[i];
      EXPECT_EQ(e.user, nodes[i].userName);
      EXPECT_EQ(e.path, nodes[i].path);
      EXPECT_EQ(e.renamePath, nodes[i].newPath);
      EXPECT_EQ(e.process, nodes[i].processName);
      EXPECT_EQ(e.ruleId, nodes[i].ruleId);
      EXPECT_EQ(e.clientHost, nodes[i].clientHost);
      EXPECT_EQ(e.security, nodes[i].operation == EventOperation::kSecurityOwner ? *nodes[i].securityText : "(null)");
    }
    // The server's own records of them are the agent's bytes again.
    std::string again;
    for (const EventNode& e : parsed.events) again += EncodeEventRecord(e);
    EXPECT_EQ(again, payload);
  }
}

}  // namespace
