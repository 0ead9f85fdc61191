/*
 * Checks how a batch payload, a run of counted UTF-16 records, is cut into EventNodes and how a
 * node is encoded again. Record() builds the payloads and ParseEventBatch() returns the events
 * together with the count of skipped records and the cutShort flag. The records of a batch depend
 * on their order, because a field holding a lone quote takes its value from the record before.
 */
#include "server/EventBatch.h"

#include <gtest/gtest.h>

#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"

namespace {

// The count written before the text is what lets the parser find the next record, so records can
// simply be joined into a payload.
std::string Record(const std::u16string& text) {
  std::string out;
  platform::text::AppendCountedUtf16(out, text);
  return out;
}
std::string Record(const std::string& utf8) { return Record(platform::text::Utf8ToUtf16(utf8)); }

TEST(EventBatch, CutsTheNineFieldsAndDerivesItsValues) {
  const std::string payload =
      Record("'2024-05-06T07:08:09'|CORP\\ann|!FDE|\\\\filer\\share\\dir|\\\\filer\\share\\new|explorer.exe|7|PC-1|"
             "O:BA|D:(A;;FA;;;WD)##");
  // The closing "##" ends the record and is not part of the last field.
  BatchParseResult parsed = ParseEventBatch(payload);
  ASSERT_EQ(parsed.events.size(), 1u);
  EXPECT_FALSE(parsed.cutShort);
  const EventNode& e = parsed.events[0];
  EXPECT_EQ(e.time, "'2024-05-06T07:08:09'");
  EXPECT_EQ(e.user, "CORP\\ann");
  EXPECT_EQ(e.eventCode, "!FDE");
  EXPECT_EQ(e.path, "\\\\filer\\share\\dir");
  EXPECT_EQ(e.renamePath, "\\\\filer\\share\\new");
  EXPECT_EQ(e.process, "explorer.exe");
  EXPECT_EQ(e.ruleId, "7");
  EXPECT_EQ(e.clientHost, "PC-1");
  EXPECT_EQ(e.security, "O:BA|D:(A;;FA;;;WD)");  // field 9 may hold "|"
  EXPECT_EQ(e.parentPath, "\\\\filer\\share");
  EXPECT_EQ(e.status, "0");
  EXPECT_EQ(e.folderFlag, 1);
}

TEST(EventBatch, DerivedValues) {
  EXPECT_EQ(GetParentPath("C:\\data\\a.txt"), "C:\\data");
  // The parent is what stands before the last backslash, so a name with nothing before it, or with
  // no backslash, gives an empty path.
  EXPECT_EQ(GetParentPath("\\a.txt"), "");
  EXPECT_EQ(GetParentPath("a.txt"), "");
  EXPECT_EQ(GetEventStatus("!FDE"), "0");
  EXPECT_EQ(GetEventStatus("CR"), "1");
  EXPECT_EQ(GetFolderFlag("!FDE"), 1);
  EXPECT_EQ(GetFolderFlag("CR"), 0);
}

TEST(EventBatch, RepeatsAndEscapedBars) {
  // The full-width bar U+FF5C stands for a "|" inside a field, since a plain one would separate
  // fields; it is read back as "|".
  std::u16string first = u"'2024-05-06T07:08:09'|\"|R|\\\\f\\a\uFF5Cb|||1|PC|(null)##";
  std::string payload = Record(first) + Record("'2024-05-06T07:08:10'|\"|W|\"||\"|1|PC|(null)##") +
                        Record("'2024-05-06T07:08:11'|bob|W|\\\\f\\c|\\\\f\\d|word.exe|1|PC|(null)##") +
                        Record("'2024-05-06T07:08:12'|\"|W|\"||\"|1||(null)##");
  BatchParseResult parsed = ParseEventBatch(payload);
  ASSERT_EQ(parsed.events.size(), 4u);
  // The first record's lone quote is taken literally.
  EXPECT_EQ(parsed.events[0].user, "\"");
  EXPECT_EQ(parsed.events[0].path, "\\\\f\\a|b");
  // The quote repeats the first record's user, which is itself a literal quote.
  EXPECT_EQ(parsed.events[1].user, "\"");
  EXPECT_EQ(parsed.events[1].path, "\\\\f\\a|b");
  EXPECT_EQ(parsed.events[1].process, "");
  EXPECT_EQ(parsed.events[3].user, "bob");
  EXPECT_EQ(parsed.events[3].path, "\\\\f\\c");
  EXPECT_EQ(parsed.events[3].process, "word.exe");
  // An empty field stays empty: without a quote, the rename path of the third record is not
  // carried over.
  EXPECT_EQ(parsed.events[3].renamePath, "");
  EXPECT_EQ(parsed.events[3].clientHost, "");
}

TEST(EventBatch, LongRecordsAreSkippedAloneAndBadCountsEndTheBatch) {
  const std::string ok = Record("'2024-05-06T07:08:09'|u|R|\\\\f\\a|||1|PC|(null)##");
  // The filler alone has the maximum length, so with the fields before it the record is sure to be
  // over the limit.
  std::u16string longText = u"'2024-05-06T07:08:09'|u|R|\\\\f\\long|||1|PC|" + std::u16string(kBatchRecordMaxUnits, u'x') + u"##";
  const std::string longRecord = Record(longText);
  std::u16string limit = u"'2024-05-06T07:08:09'|u|R|\\\\f\\limit|||1|PC|";
  // The filler leaves room for the two units of "##", which makes the record exactly as long as
  // the limit allows.
  limit += std::u16string(kBatchRecordMaxUnits - limit.size() - 2, u'y') + u"##";
  ASSERT_EQ(limit.size(), static_cast<size_t>(kBatchRecordMaxUnits));

  BatchParseResult parsed = ParseEventBatch(ok + longRecord + Record(limit) + ok);
  ASSERT_EQ(parsed.events.size(), 3u);
  EXPECT_EQ(parsed.skippedRecords, 1u);
  EXPECT_EQ(parsed.events[1].path, "\\\\f\\limit");
  // The index counts skipped records too: the long record was 1, the one at the limit 2, so the
  // last is 3.
  EXPECT_EQ(parsed.events[2].index, 3u);

  // A negative count doesn't tell where the next record starts, so the good record after it is
  // lost as well; the one before it is kept.
  std::string negative;
  platform::text::AppendInt32(negative, -1);
  parsed = ParseEventBatch(ok + negative + ok);
  EXPECT_EQ(parsed.events.size(), 1u);
  EXPECT_TRUE(parsed.cutShort);

  parsed = ParseEventBatch(ok + ok.substr(0, ok.size() - 3));  // torn last record
  EXPECT_EQ(parsed.events.size(), 1u);
  EXPECT_TRUE(parsed.cutShort);

  parsed = ParseEventBatch("");
  EXPECT_TRUE(parsed.events.empty());
  EXPECT_FALSE(parsed.cutShort);
}

TEST(EventBatch, MissingFieldsAreEmpty) {
  // With only three fields the last piece goes to the security text, not to the event code,
  // although "R" stands third.
  BatchParseResult parsed = ParseEventBatch(Record("'2024-05-06T07:08:09'|u|R##"));
  ASSERT_EQ(parsed.events.size(), 1u);
  EXPECT_EQ(parsed.events[0].eventCode, "");
  EXPECT_EQ(parsed.events[0].path, "");
  EXPECT_EQ(parsed.events[0].security, "R");  // the rest stays for the last field
}

TEST(EventBatch, EncodedRecordsReadBackAsTheyWere) {
  const std::string payload =
      Record(u"'2024-05-06T07:08:09'|CORP\\ann|W|\\\\f\\a\uFF5Cb|\\\\f\\n|ex\uFF5Ce|3|PC|D:(A;;FA;;;WD)##") +
      Record("'2024-05-06T07:08:10'|\"|R|\"||\"|3|PC|(null)##");
  BatchParseResult parsed = ParseEventBatch(payload);
  ASSERT_EQ(parsed.events.size(), 2u);
  // The second record alone, repeats written out.
  BatchParseResult again = ParseEventBatch(EncodeEventRecord(parsed.events[1]));
  ASSERT_EQ(again.events.size(), 1u);
  EXPECT_EQ(again.events[0].user, "CORP\\ann");
  EXPECT_EQ(again.events[0].path, "\\\\f\\a|b");
  EXPECT_EQ(again.events[0].process, "ex|e");
  // The first record used no repeats, so encoding it gives back the payload's opening bytes, with
  // the bars in its fields written as U+FF5C again.
  EXPECT_EQ(EncodeEventRecord(parsed.events[0]), payload.substr(0, EncodeEventRecord(parsed.events[0]).size()));
}

}  // namespace
