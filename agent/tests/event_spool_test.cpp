/*
 * The tests follow an event from a node in memory to the bytes a server acknowledges. Nodes are
 * turned into counted UTF-16 records, appended to EventInfo.ini, moved to EventInfo.ini.upload and
 * sent from there in parts that hold whole records. The record and writer tests work on fixed
 * bytes in a folder of their own and damage the files by hand to see what repair keeps. The upload
 * tests send over loopback, mostly to a receiver told to acknowledge, deny or drop. One rule runs
 * through them: events leave the queue or the disk only after the next stage has them, so a
 * failure may repeat events but does not lose them.
 */
#include "agent/EventSpoolFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <memory>
#include <set>
#include <thread>

#include "agent/MonitoringTime.h"
#include "agent/tests/AgentTestFiles.h"
#include "peers/receiver/AgentMessageReceiver.h"
#include "platform/net/TcpListener.h"

namespace {

using namespace agent_testing;
using peers::receiver::AgentMessageReceiver;
using peers::receiver::ReceiverAction;
using std::chrono::milliseconds;

constexpr milliseconds kWait{5000};

// The optional is dereferenced without a check, so the parts must form a real date.
double Ole(int y, int mo, int d, int h, int mi, int s) { return *MakeOleDate(CivilDate{y, mo, d}, h, mi, s); }

// The literals in the golden, bar and upload tests are spelled from these values. Changing one
// field here changes the expected bytes and the count of 82 units too.
ST_EVENT_NODE CreateNode() {
  ST_EVENT_NODE n;
  n.eventTime.value = Ole(2013, 4, 2, 16, 5, 9);
  n.userName = "DOM\\alice";
  n.isFolder = 0;
  n.path = "\\\\filer1\\vol\\a.txt";
  n.operation = EventOperation::kCreate;
  n.result = EventResult::kAllowed;
  n.isShared = 1;
  n.processName = "system";
  n.clientHost = "10.0.0.9";
  n.ruleId = "7";
  return n;
}

// Numbered events, so that what arrives can be counted per event.
ST_EVENT_NODE NumberedNode(size_t i, size_t padding = 0) {
  ST_EVENT_NODE n = CreateNode();
  // With no padding the path has two backslashes in a row, as in \\filer1\vol\\file0.txt, and the
  // upload test expects exactly that. The number is not zero-filled, so records differ in size:
  // file1000 takes six bytes more than file0.
  n.path = "\\\\filer1\\vol\\" + std::string(padding, 'p') + "\\file" + std::to_string(i) + ".txt";
  return n;
}

// The expected bytes written out by hand: count, then each ASCII character
// followed by a zero byte.
std::string AsciiRecord(const std::string& text) {
  // The count is in UTF-16 units, not bytes, so a record takes 4 + 2n bytes. The first golden
  // record has 82 units: 52 00 00 00 and then 164 bytes of text. Characters beyond ASCII would
  // need real conversion and must not be passed in.
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                  static_cast<char>(n >> 24)};
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string EncodeAll(size_t count, size_t padding) {
  std::string bytes;
  // Event i is the same bytes on every call, so a test can rebuild what it sent and compare it
  // with what arrived instead of keeping a copy.
  for (size_t i = 0; i < count; ++i) bytes += EncodeSpoolRecord(NumberedNode(i, padding));
  return bytes;
}

AgentExchangeContext Context(const AgentFolderFixture& f) {
  AgentExchangeContext ctx{f.folder(), "10.9.8.7", "filer-one", AgentTimings{}};
  ctx.timings.connectTimeout = ctx.timings.sendTimeout = ctx.timings.receiveTimeout = milliseconds(2000);
  // No pause before the close, so tests that send several parts do not wait after each one. The
  // test about the close sets its own delay.
  ctx.timings.closeDelay = milliseconds(0);
  return ctx;
}

uint16_t ClosedPort() {
  platform::net::TcpListener l;
  EXPECT_TRUE(l.Listen("127.0.0.1", 0, 1));
  // The port is read before the listener goes out of scope. After the return nothing listens
  // there, so a connect to it fails at once instead of running into the timeout.
  return l.LocalPort();
}

// Path field of every record the receiver acknowledged.
std::multiset<std::string> AcknowledgedPaths(const AgentMessageReceiver& receiver) {
  // A multiset keeps an event acknowledged twice as two entries, which a set would hide. Field 3,
  // counted from zero, is the path; at() throws if a record has fewer fields.
  std::multiset<std::string> paths;
  for (const auto& r : receiver.AcknowledgedRecords()) paths.insert(r.fields.at(3));
  return paths;
}

// ---------------------------------------------------------------- records

TEST(EventSpoolRecordTest, GoldenBytes) {
  AgentFolderFixture f;
  AgentEventSpoolFile spool(f.folder());
  ST_EVENT_NODE folderCreate = CreateNode();
  folderCreate.isFolder = 1;
  folderCreate.path = "\\\\filer1\\vol\\dir";
  ST_EVENT_NODE rename = CreateNode();
  rename.operation = EventOperation::kRename;
  rename.newPath = "\\\\filer1\\vol\\b.txt";
  rename.processName = "explorer.exe";
  rename.clientHost = "<Unknown>";
  std::deque<ST_EVENT_NODE> queue{CreateNode(), folderCreate, rename};
  // The clock is 51 s past the events' time of 16:05:09 and the hold time is 10 s, so all three
  // are due and the queue must end empty.
  ASSERT_TRUE(spool.WriteDueNodes(queue, 10, Ole(2013, 4, 2, 16, 6, 0), false));
  EXPECT_TRUE(queue.empty());

  // The folder differs from the file by the F before its code, and the rename is the one record
  // with the fifth field filled. The empty security text is written as "(null)", while the empty
  // new path leaves nothing between its bars.
  const std::string expected =
      AsciiRecord("'2013-04-02T16:05:09'|DOM\\alice|CRZ|\\\\filer1\\vol\\a.txt||system|7|10.0.0.9|(null)##") +
      AsciiRecord("'2013-04-02T16:05:09'|DOM\\alice|FCRZ|\\\\filer1\\vol\\dir||system|7|10.0.0.9|(null)##") +
      AsciiRecord("'2013-04-02T16:05:09'|DOM\\alice|REZ|\\\\filer1\\vol\\a.txt|\\\\filer1\\vol\\b.txt|explorer.exe|7|"
                  "<Unknown>|(null)##");
  EXPECT_EQ(ReadBytes(f.File("EventInfo.ini")), expected);
  // The count leads as int32 little-endian: 82 units.
  EXPECT_EQ(expected.substr(0, 4), std::string("\x52\0\0\0", 4));
}

TEST(EventSpoolRecordTest, TimeField) {
  EventDateTime t;
  t.value = Ole(1999, 12, 31, 23, 59, 58);
  EXPECT_EQ(FormatSpoolTime(t), "'1999-12-31T23:59:58'");
  // The value is still the good date from above, so it is the status alone that turns the text
  // into the words. Further down the status is valid again and the value alone does it.
  t.status = EventDateTime::kInvalid;
  EXPECT_EQ(FormatSpoolTime(t), "Invalid DateTime");
  t.status = EventDateTime::kValid;
  t.value = 1e9;  // far outside any calendar the format knows
  EXPECT_EQ(FormatSpoolTime(t), "Invalid DateTime");
}

TEST(EventSpoolRecordTest, BarsInFieldsOneToEightAreEscaped) {
  ST_EVENT_NODE n = CreateNode();
  n.operation = EventOperation::kSecurityPermissions;
  n.userName = "DOM\\a|b";
  n.path = "\\\\filer1\\x|y.txt";
  n.processName = "p|q";
  n.clientHost = "h|";
  n.ruleId = "|7";
  n.securityText = "DOM\\bob|11|1|0,DOM\\eve|REM1|2|3";
  // Each bar inside the first eight fields becomes the full-width bar U+FF5C, so the plain bars
  // left there are all separators. The ninth field keeps its own bars: nothing follows it, so a
  // reader can take everything after the eighth separator as one text.
  const std::u16string text = BuildSpoolRecordText(n);
  EXPECT_EQ(text, u"'2013-04-02T16:05:09'|DOM\\a\uFF5Cb|DSZ|\\\\filer1\\x\uFF5Cy.txt||p\uFF5Cq|\uFF5C7|h\uFF5C|"
                  u"DOM\\bob|11|1|0,DOM\\eve|REM1|2|3##");
  // Non-ASCII text travels as UTF-16.
  n.userName = "DOM\\j\xC3\xBCrgen";
  EXPECT_NE(BuildSpoolRecordText(n).find(u"j\u00FCrgen"), std::u16string::npos);
}

TEST(EventSpoolRecordTest, OnlyAnOversizedSecurityTextIsShortenedAtAnEntry) {
  AgentFolderFixture f;
  ST_EVENT_NODE n = CreateNode();
  n.operation = EventOperation::kSecurityPermissions;
  std::string security;
  // The text is ASCII, so its bytes equal its units. Going 8000 past the limit makes a cut certain
  // and leaves several entries behind it, which the search for the next comma below relies on.
  for (int i = 0; security.size() < kSpoolRecordMaxUnits + 8000; ++i) {
    if (!security.empty()) security += ",";
    security += "DOM\\user" + std::to_string(i) + "|11|1179817|0";
  }
  n.securityText = security;
  const std::u16string text = BuildSpoolRecordText(n);
  ASSERT_LE(text.size(), kSpoolRecordMaxUnits);
  ASSERT_EQ(text.substr(text.size() - 2), u"##");
  // The find lands on the first entry, the rfind on the bar just before it, and one past that is
  // where the security field begins. The last two units are the closing ##, so what is kept lies
  // between.
  const size_t start = text.rfind(u'|', text.find(u"DOM\\user0|") - 1) + 1;
  const std::string kept = platform::text::Utf16ToUtf8(text.substr(start, text.size() - 2 - start));
  ASSERT_FALSE(kept.empty());
  // A whole-entry prefix: the original goes on with "," right after it...
  EXPECT_EQ(security.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(security[kept.size()], ',');
  // ...and the next entry would not have fit.
  const size_t next = security.find(',', kept.size() + 1);
  // kept.size() is the place of the comma after the kept text, and next is the comma after the
  // entry that follows. Swapping one length for the other gives the record's size with one more
  // entry: a record of 1000 units with 900 kept and next at 930 would grow to 1030. That has to
  // pass the limit, or the cut came too early.
  EXPECT_GT(text.size() - kept.size() + next, kSpoolRecordMaxUnits);
  EXPECT_NE(f.Log().find("shortened"), std::string::npos);

  // An owner change has no entries to keep: its text goes, the event stays.
  n.operation = EventOperation::kSecurityOwner;
  n.securityText = std::string(kSpoolRecordMaxUnits, 'o') + "|*O*|DOM\\new";
  const std::u16string owner = BuildSpoolRecordText(n);
  // The last eleven units are the eight of the client host, the bar and ##. The ninth field is
  // therefore empty here, and not "(null)" as for an event that had no security text to begin
  // with.
  EXPECT_EQ(owner.substr(owner.size() - 11), u"10.0.0.9|##");

  // Other fields are never cut.
  ST_EVENT_NODE longPath = CreateNode();
  // The path alone uses up the whole limit, so the record must come out longer. Whatever handles
  // records later has to cope with one above kSpoolRecordMaxUnits.
  longPath.path = "\\\\filer1\\" + std::string(kSpoolRecordMaxUnits, 'd');
  EXPECT_GT(BuildSpoolRecordText(longPath).size(), kSpoolRecordMaxUnits);
  // A text that fits is left alone.
  n.operation = EventOperation::kSecurityPermissions;
  n.securityText = "DOM\\bob|11|1|0";
  EXPECT_NE(BuildSpoolRecordText(n).find(u"DOM\\bob|11|1|0##"), std::u16string::npos);
}

// ------------------------------------------------------------ spool writer

TEST(EventSpoolWriterTest, HoldTimeDecidesWhatIsWritten) {
  AgentFolderFixture f;
  AgentEventSpoolFile spool(f.folder());
  const double now = Ole(2020, 6, 1, 12, 0, 0);
  auto aged = [&](size_t i, int seconds) {
    ST_EVENT_NODE n = NumberedNode(i);
    // OLE dates count days, hence the division; negative seconds give a time in the future.
    // 10/86400 has no exact double, so the age of the second event may come out a hair under 10 s,
    // and the writer has to round before it compares.
    n.eventTime.value = now - seconds / 86400.0;
    return n;
  };
  ST_EVENT_NODE invalid = NumberedNode(9);
  invalid.eventTime.status = EventDateTime::kInvalid;
  // Old enough, old enough (rounded), in the future, invalid, too young, old.
  std::list<ST_EVENT_NODE> queue{aged(0, 30), aged(1, 10), aged(2, -5), invalid, aged(4, 9), aged(5, 60)};
  ASSERT_TRUE(spool.WriteDueNodes(queue, 10, now, false));
  ASSERT_EQ(queue.size(), 2u);  // the young one stops the writer, the older one behind it waits too
  EXPECT_EQ(queue.front().path, NumberedNode(4).path);
  const SpoolScan scan = ScanSpoolRecords(ReadBytes(spool.Path()));
  EXPECT_EQ(scan.recordEnds.size(), 4u);

  // At stop everything goes, whatever its age.
  ASSERT_TRUE(spool.WriteDueNodes(queue, 10, now, true));
  // The two events held back are appended to the four already in the file, which makes the six
  // counted below.
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(ScanSpoolRecords(ReadBytes(spool.Path())).recordEnds.size(), 6u);
}

TEST(EventSpoolWriterTest, EmptyQueueCreatesNothingAndPointersWork) {
  AgentFolderFixture f;
  AgentEventSpoolFile spool(f.folder());
  std::deque<std::unique_ptr<ST_EVENT_NODE>> queue;
  // An empty queue is a success and not a reason to create the file. The queue holds pointers
  // here, so the same call also has to work for containers that do not hold the nodes themselves.
  ASSERT_TRUE(spool.WriteDueNodes(queue, 10, Ole(2020, 1, 1, 0, 0, 0), false));
  EXPECT_FALSE(Exists(spool.Path()));
  queue.push_back(std::make_unique<ST_EVENT_NODE>(CreateNode()));
  ASSERT_TRUE(spool.WriteDueNodes(queue, 10, Ole(2020, 1, 1, 0, 0, 0), false));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(ReadBytes(spool.Path()), EncodeSpoolRecord(CreateNode()));
}

TEST(EventSpoolWriterTest, UnwritableSpoolKeepsTheQueue) {
  AgentFolderFixture f;
  // The node is years past its hold time, so the writer does try to write it and fails on the
  // folder. It must take nodes out of the queue only after the write, or this event would be gone.
  AgentEventSpoolFile spool(f.folder() + "/no-such-folder");
  std::deque<ST_EVENT_NODE> queue{CreateNode()};
  EXPECT_FALSE(spool.WriteDueNodes(queue, 10, Ole(2020, 1, 1, 0, 0, 0), false));
  EXPECT_EQ(queue.size(), 1u);
}

TEST(EventSpoolWriterTest, TornLastRecordIsCut) {
  const std::string whole = EncodeSpoolRecord(NumberedNode(0)) + EncodeSpoolRecord(NumberedNode(1));
  const std::string third = EncodeSpoolRecord(NumberedNode(2));
  const std::string tears[] = {
      third.substr(0, 1),                    // part of the count
      third.substr(0, 3),                    //
      third.substr(0, 4),                    // the count alone
      third.substr(0, third.size() - 1),     // all but the last byte
      std::string(64, '\0'),                 // a zero-filled tail after a crash
      third.substr(0, third.size() - 4) + "x\0y\0",  // no closing "##"
  };
  for (const std::string& tear : tears) {
    SCOPED_TRACE(tear.size());
    {
      AgentFolderFixture f;
      WriteBytes(f.File("EventInfo.ini"), whole + tear);
      // The side file gets the same tail, because a crash can leave either file damaged and one
      // call to RepairOnStart has to mend both.
      WriteBytes(f.File("EventInfo.ini.upload"), whole + tear);
      AgentEventSpoolFile spool(f.folder());
      ASSERT_TRUE(spool.RepairOnStart());
      EXPECT_EQ(ReadBytes(spool.Path()), whole);
      EXPECT_EQ(ReadBytes(spool.SidePath()), whole);
      EXPECT_NE(f.Log().find("Damaged last record cut from EventInfo.ini"), std::string::npos);
    }
    {
      // Torn behind the writer's back: the next append cuts it first.
      AgentFolderFixture f;
      AgentEventSpoolFile spool(f.folder());
      ASSERT_TRUE(spool.AppendRecords(whole));
      WriteBytes(f.File("EventInfo.ini"), whole + tear);
      // RepairOnStart is not called in between, so the append itself has to notice the tail. Left
      // in place, a lone count would swallow the beginning of the new record as its own text and
      // make a good event unreadable.
      ASSERT_TRUE(spool.AppendRecords(third));
      EXPECT_EQ(ReadBytes(spool.Path()), whole + third);
    }
  }
  // A sound file is left alone and logs nothing.
  AgentFolderFixture f;
  WriteBytes(f.File("EventInfo.ini"), whole);
  AgentEventSpoolFile spool(f.folder());
  ASSERT_TRUE(spool.RepairOnStart());
  EXPECT_EQ(ReadBytes(spool.Path()), whole);
  EXPECT_EQ(f.Log(), "");
}

// One damaged record inside the spool costs only the records it touches.
TEST(EventSpoolWriterTest, DamageInsideTheSpoolCostsOnlyTheDamagedRecords) {
  constexpr size_t kCount = 1000;
  std::vector<std::string> records;
  std::string whole;
  std::vector<size_t> begins;
  for (size_t i = 0; i < kCount; ++i) {
    ST_EVENT_NODE n = NumberedNode(i);
    // Some records begin with "Invalid DateTime" instead of a quoted time, and others carry bars
    // in the ninth field, so the search for the next sound record meets more than one shape.
    // Record 500, which three of the damages hit, is both: 500 % 7 is 3 and 500 % 11 is 5.
    if (i % 7 == 3) n.eventTime.status = EventDateTime::kInvalid;
    if (i % 11 == 5) {
      n.operation = EventOperation::kSecurityOwner;
      n.securityText = "DOM\\old|*O*|DOM\\new";
    }
    records.push_back(EncodeSpoolRecord(n));
    begins.push_back(whole.size());
    whole += records.back();
  }
  const size_t mid = begins[500];
  struct Damage {
    const char* name;
    size_t at;
    std::string bytes;  // written over the file from `at`
  };
  // The count is little-endian, so 0x40 in its fourth byte adds 0x40000000 units and points far
  // past the end. One less in its first byte ends the text a unit early, where the last two units
  // are no longer ##. The place two bytes before record 501 is the low byte of the final #.
  const Damage damages[] = {
      {"count runs past the end", mid + 3, std::string(1, '\x40')},
      {"count zero", mid, std::string(4, '\0')},
      {"count one short", mid, std::string(1, static_cast<char>(records[500][0] - 1))},
      {"closing ## flipped", begins[501] - 2, std::string(1, '$')},
      {"zeroed sector", 4096 * 20, std::string(512, '\0')},
      {"garbage sector", 4096 * 30, std::string(4096, '\xA5')},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string damaged = whole;
    damaged.replace(d.at, d.bytes.size(), d.bytes);
    // What must stay: every record the damage did not touch.
    std::string expected;
    size_t lost = 0;
    for (size_t i = 0; i < kCount; ++i) {
      const size_t b = begins[i], e = b + records[i].size();
      // The first two conditions say that the two ranges overlap, the third that the bytes really
      // changed. It is needed because every second byte of ASCII text is zero: a zeroed sector
      // that reaches only a zero byte of a record leaves that record whole, and it has to be kept.
      const bool touched = b < d.at + d.bytes.size() && d.at < e && damaged.compare(b, e - b, records[i]) != 0;
      if (touched) {
        ++lost;
      } else {
        expected += records[i];
      }
    }
    ASSERT_GE(lost, 1u);
    // Records take roughly 180 bytes, so the largest damage of 4096 bytes touches about 24 of
    // them. The bound guards the test itself against a damage that wipes out most of the spool and
    // makes the comparison empty.
    ASSERT_LE(lost, 30u);
    AgentFolderFixture f;
    WriteBytes(f.File("EventInfo.ini"), damaged);
    WriteBytes(f.File("EventInfo.ini.upload"), damaged);
    AgentEventSpoolFile spool(f.folder());
    ASSERT_TRUE(spool.RepairOnStart());
    EXPECT_EQ(ReadBytes(spool.Path()), expected);
    EXPECT_EQ(ReadBytes(spool.SidePath()), expected);
    const std::string log = f.Log();
    // The damage is written over the file without changing its length, so the difference in size
    // is exactly the bytes of the lost records.
    EXPECT_NE(log.find("Damaged records removed from EventInfo.ini: " +
                       std::to_string(damaged.size() - expected.size()) + " bytes skipped, " +
                       std::to_string(kCount - lost) + " whole records kept"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Damaged record skipped in EventInfo.ini.upload"), std::string::npos);
    EXPECT_EQ(log.find("Damaged last record cut"), std::string::npos);

    // Damage and a torn tail together: both go, the rest stays.
    const std::string torn = records[7].substr(0, 30);
    WriteBytes(f.File("EventInfo.ini"), damaged + torn);
    AgentEventSpoolFile again(f.folder());
    ASSERT_TRUE(again.RepairOnStart());
    EXPECT_EQ(ReadBytes(again.Path()), expected);
  }
}

// A damaged side file left by a crash: the upload sends every sound record.
TEST(EventSpoolWriterTest, DamagedSideFileSendsItsSoundRecords) {
  AgentFolderFixture f;
  std::string first, last;
  for (size_t i = 0; i < 5; ++i) first += EncodeSpoolRecord(NumberedNode(i));
  for (size_t i = 6; i < 10; ++i) last += EncodeSpoolRecord(NumberedNode(i));
  std::string bad = EncodeSpoolRecord(NumberedNode(5));
  // The third byte of the count adds 0x7F0000, over eight million units, in a file of ten short
  // records. A reader that trusted it would take the four sound records behind it for part of this
  // one.
  bad[2] = '\x7F';  // the count now runs far past the end
  WriteBytes(f.File("EventInfo.ini.upload"), first + bad + last);
  AgentEventSpoolFile spool(f.folder());
  std::mutex lock;
  std::string sent;
  // RepairOnStart has not run, so Upload has to skip the bad record by itself. Returning true
  // stands for the server's acknowledgement; the sent parts are joined to show that nothing else
  // is missing or out of order.
  const SpoolUploadResult r = spool.Upload(lock, [&](std::string_view payload, std::string&) {
    sent += payload;
    return true;
  });
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(sent, first + last);
  EXPECT_NE(f.Log().find("Damaged record skipped in EventInfo.ini.upload: " + std::to_string(bad.size()) +
                         " bytes at offset " + std::to_string(first.size())),
            std::string::npos);
}

TEST(EventSpoolWriterTest, UploadPartsHoldWholeRecords) {
  const std::string small = EncodeSpoolRecord(NumberedNode(0));
  ST_EVENT_NODE hugeNode = CreateNode();
  hugeNode.path = std::string(kSpoolRecordMaxUnits, 'h');
  const std::string huge = EncodeSpoolRecord(hugeNode);
  const std::string bytes = small + small + huge + small;
  const auto parts = SplitUploadParts(ScanSpoolRecords(bytes));
  ASSERT_EQ(parts.size(), 3u);
  // Parts are half-open byte ranges, each starting where the one before ends. The path of the huge
  // record fills the limit by itself, so it gets a part of its own instead of sharing one with its
  // neighbours.
  EXPECT_EQ(parts[0], std::make_pair(size_t{0}, 2 * small.size()));
  EXPECT_EQ(parts[1], std::make_pair(2 * small.size(), 2 * small.size() + huge.size()));
  EXPECT_EQ(parts[2], std::make_pair(2 * small.size() + huge.size(), bytes.size()));

  const std::string many = EncodeAll(2500, 1000);  // about 5 MiB
  const SpoolScan scan = ScanSpoolRecords(many);
  const auto split = SplitUploadParts(scan);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].first, 0u);
  EXPECT_EQ(split[0].second, split[1].first);
  EXPECT_EQ(split[1].second, many.size());
  EXPECT_LE(split[0].second, kUploadPartMaxBytes);
  // The first part is full: one more record would pass 4 MiB.
  const size_t recordSize = scan.recordEnds[0];
  EXPECT_GT(split[0].second + recordSize, kUploadPartMaxBytes);
}

// ------------------------------------------------------------------ upload

class SpoolUploadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.Start()); }
  // Both addresses reach the receiver; with `secondDown` only the first does.
  void PointAt(uint16_t port, bool secondDown = false) {
    f_.WriteCommSett("127.0.0.1", secondDown ? "127.0.0.2" : "127.0.0.1", std::to_string(port));
  }
  // The lock is handed over free: the upload takes it when it needs it, and a std::mutex must not
  // be locked twice by one thread.
  SpoolUploadResult Upload() { return UploadEventSpool(spool_, agentLock_, Context(f_)); }

  // The fixture must stay declared before spool_, which is built from its folder; members are
  // initialised in the order of their declaration.
  AgentFolderFixture f_;
  AgentEventSpoolFile spool_{f_.folder()};
  std::mutex agentLock_;
  AgentMessageReceiver receiver_;
};

TEST_F(SpoolUploadTest, OneBatchThenNothingLeft) {
  PointAt(receiver_.Port());
  const std::string bytes = EncodeAll(3, 0);
  ASSERT_TRUE(spool_.AppendRecords(bytes));
  const SpoolUploadResult r = Upload();
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.partsSent, 1u);
  EXPECT_FALSE(Exists(spool_.Path()));
  EXPECT_FALSE(Exists(spool_.SidePath()));

  const auto messages = receiver_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].payload, bytes);
  EXPECT_EQ(messages[0].field1, "10.9.8.7");
  EXPECT_EQ(messages[0].field2, "filer-one");
  EXPECT_EQ(messages[0].field3.rfind("N/A(", 0), 0u);
  EXPECT_NE(messages[0].field3.find('~'), std::string::npos);
  const auto records = receiver_.AcknowledgedRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].fields,
            (std::vector<std::string>{"'2013-04-02T16:05:09'", "DOM\\alice", "CRZ", "\\\\filer1\\vol\\\\file0.txt", "",
                                      "system", "7", "10.0.0.9", "(null)"}));

  // Nothing more to send.
  const SpoolUploadResult again = Upload();
  EXPECT_TRUE(again.complete);
  EXPECT_EQ(again.partsSent, 0u);
  EXPECT_EQ(receiver_.Messages().size(), 1u);
}

TEST_F(SpoolUploadTest, EscapedBarsComeBackAtTheServer) {
  PointAt(receiver_.Port());
  ST_EVENT_NODE n = CreateNode();
  n.path = "\\\\filer1\\a|b.txt";
  n.userName = "DOM\\x|y";
  ASSERT_TRUE(spool_.AppendRecords(EncodeSpoolRecord(n)));
  ASSERT_TRUE(Upload().complete);
  const auto records = receiver_.AcknowledgedRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].wellFormed);
  // The writer replaced the bars and the receiver puts them back, so the round trip is invisible
  // to whoever reads the fields.
  EXPECT_EQ(records[0].fields[1], "DOM\\x|y");
  EXPECT_EQ(records[0].fields[3], "\\\\filer1\\a|b.txt");
}

TEST_F(SpoolUploadTest, ZeroByteSpoolIsNeitherSentNorDeleted) {
  PointAt(receiver_.Port());
  WriteBytes(spool_.Path(), "");
  EXPECT_TRUE(Upload().complete);
  EXPECT_TRUE(Exists(spool_.Path()));
  EXPECT_TRUE(receiver_.Messages().empty());
}

TEST_F(SpoolUploadTest, DeniedKeepsTheEvents) {
  PointAt(receiver_.Port());
  // The rules file is here because a denial has an effect beyond the upload: below, it must read
  // back empty.
  WriteBytes(f_.File("Sett.ndr"), "rules");
  receiver_.SetDefaultAction(ReceiverAction::kDeny);
  const std::string bytes = EncodeAll(4, 0);
  ASSERT_TRUE(spool_.AppendRecords(bytes));
  SpoolUploadResult r = Upload();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.partsSent, 0u);
  // The spool was moved aside before the first attempt, so after a denial the events wait in the
  // side file, complete and unchanged, for the next run.
  EXPECT_EQ(ReadBytes(spool_.SidePath()), bytes);
  EXPECT_EQ(ReadBytes(f_.File("Sett.ndr")), "");
  EXPECT_EQ(receiver_.Messages().size(), 2u);  // second address, then the first

  receiver_.SetDefaultAction(ReceiverAction::kAcknowledge);
  r = Upload();
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(receiver_.AcknowledgedMessages().at(0).payload, bytes);
}

TEST_F(SpoolUploadTest, ServerDownKeepsTheSpoolAndSendsItWholeLater) {
  PointAt(ClosedPort());
  ASSERT_TRUE(spool_.AppendRecords(EncodeAll(5, 0)));
  SpoolUploadResult r = Upload();
  EXPECT_FALSE(r.complete);
  EXPECT_NE(r.error.find("connect failed"), std::string::npos);
  EXPECT_TRUE(Exists(spool_.SidePath()));
  // A second failed run must leave the side file alone and stay silent, so that a long outage does
  // not fill the log.
  EXPECT_FALSE(Upload().complete);
  // One log line for the outage, one when it ends.
  auto lines = [&](const std::string& text) {
    const std::string log = f_.Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines("Event upload failed"), 1u);

  // Events keep arriving meanwhile; the next run sends the older ones first.
  std::string later;
  for (size_t i = 5; i < 8; ++i) later += EncodeSpoolRecord(NumberedNode(i));
  {
    std::lock_guard<std::mutex> lock(agentLock_);
    ASSERT_TRUE(spool_.AppendRecords(later));
  }
  PointAt(receiver_.Port());
  r = Upload();
  EXPECT_TRUE(r.complete) << r.error;
  // Both batches are tiny and would fit one message, but the side file and the newer spool are
  // sent one after the other and not joined. That keeps the older events first.
  EXPECT_EQ(r.partsSent, 2u);
  const auto messages = receiver_.AcknowledgedMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].payload, EncodeAll(5, 0));
  EXPECT_EQ(messages[1].payload, later);
  EXPECT_EQ(lines("Event upload works again"), 1u);
  EXPECT_FALSE(Exists(spool_.Path()));
  EXPECT_FALSE(Exists(spool_.SidePath()));
}

TEST_F(SpoolUploadTest, SideFileLeftByACrashGoesFirst) {
  PointAt(receiver_.Port());
  const std::string left = EncodeSpoolRecord(NumberedNode(1));
  const std::string fresh = EncodeSpoolRecord(NumberedNode(2));
  WriteBytes(spool_.SidePath(), left);
  WriteBytes(spool_.Path(), fresh);
  ASSERT_TRUE(spool_.RepairOnStart());
  ASSERT_TRUE(Upload().complete);
  const auto messages = receiver_.AcknowledgedMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].payload, left);
  EXPECT_EQ(messages[1].payload, fresh);
}

TEST_F(SpoolUploadTest, LargeSpoolGoesInWholeRecordPartsOfAtMost4MiB) {
  PointAt(receiver_.Port());
  const std::string bytes = EncodeAll(4500, 1000);  // about 9 MiB
  ASSERT_TRUE(spool_.AppendRecords(bytes));
  const SpoolUploadResult r = Upload();
  ASSERT_TRUE(r.complete) << r.error;
  // A padded record takes about 2180 bytes, so some 1920 fit into 4 MiB. 4500 records make two
  // full parts and a rest of about 650.
  EXPECT_EQ(r.partsSent, 3u);
  std::string joined;
  for (const auto& m : receiver_.AcknowledgedMessages()) {
    EXPECT_LE(m.payload.size(), kUploadPartMaxBytes);
    EXPECT_FALSE(m.batch.cutShort);
    for (const auto& rec : m.batch.records) EXPECT_TRUE(rec.wellFormed);
    joined += m.payload;
  }
  EXPECT_EQ(joined, bytes);
}

TEST_F(SpoolUploadTest, DropBeforeFinalAcknowResendsOnlyThatPart) {
  // Only one address may answer here. With both, the agent would turn to the other one after the
  // drop and send the part again within the same run, and there would be no interrupted state left
  // to restart from.
  PointAt(receiver_.Port(), true);
  const size_t count = 4500;  // three parts
  ASSERT_TRUE(spool_.AppendRecords(EncodeAll(count, 1000)));
  // The second exchange is cut off after the server read it all.
  receiver_.QueueActions({ReceiverAction::kAcknowledge, ReceiverAction::kDropBeforeFinalAck});
  SpoolUploadResult r = Upload();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.partsSent, 1u);
  ASSERT_TRUE(Exists(spool_.SidePath()));

  // The side file now starts with the interrupted part: the next run (a new
  // agent, as after a kill) sends it again, and the rest once.
  AgentEventSpoolFile restarted(f_.folder());
  ASSERT_TRUE(restarted.RepairOnStart());
  r = UploadEventSpool(restarted, agentLock_, Context(f_));
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.partsSent, 2u);

  const auto all = receiver_.Messages();
  ASSERT_EQ(all.size(), 4u);
  std::set<std::string> interrupted;
  for (const auto& rec : all[1].batch.records) interrupted.insert(rec.fields[3]);
  // The acknowledged part was cut from the front of the side file, so the split starts at the same
  // record as before and gives the same bytes again.
  EXPECT_EQ(all[2].payload, all[1].payload);

  // Every event was received; only those of the interrupted part twice.
  std::multiset<std::string> received;
  for (const auto& m : all) {
    // A message that did not arrive whole does not count as received. The interrupted one does
    // count, because the connection was dropped only after all of it had been read.
    if (!m.complete) continue;
    for (const auto& rec : m.batch.records) received.insert(rec.fields[3]);
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string path = NumberedNode(i, 1000).path;
    EXPECT_EQ(received.count(path), interrupted.count(path) ? 2u : 1u) << i;
  }
  // What the server acknowledged holds each event exactly once.
  const auto acknowledged = AcknowledgedPaths(receiver_);
  EXPECT_EQ(acknowledged.size(), count);
  EXPECT_EQ(std::set<std::string>(acknowledged.begin(), acknowledged.end()).size(), count);
}

// The server holds a batch once its final "ACKNOW" is out. The agent keeps the
// connection for the close delay after it, so that the server closes first;
// what it sent must be off its disk before that pause, or an agent that dies
// in it sends the batch a second time.
TEST_F(SpoolUploadTest, AcknowledgedEventsLeaveTheSpoolBeforeTheAgentCloses) {
  platform::net::TcpListener listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 1));
  PointAt(listener.LocalPort());
  ASSERT_TRUE(spool_.AppendRecords(EncodeAll(3, 0)));
  // Both flags start at the failing value, so a server thread that returns early or runs out of
  // time fails the test.
  bool closed = false;
  bool spoolLeftAtClose = true;
  std::thread server([&] {
    auto s = listener.Accept(kWait);
    if (!s) return;
    unsigned char length[4];
    if (!s->RecvExact(length, 4, kWait)) return;
    const std::string ack = std::string("ACKNOW") + std::string(6, '\0');
    s->SendAll(ack.data(), ack.size(), kWait);
    // The length is little-endian. The top byte is widened before the shift, since an int shifted
    // by 24 could overflow into its sign. The request goes on with three fields of 260 bytes and
    // then n bytes of payload.
    const size_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (size_t{length[3]} << 24);
    std::string rest(3 * 260 + n, '\0');
    if (!s->RecvExact(rest.data(), rest.size(), kWait)) return;
    s->SendAll(ack.data(), ack.size(), kWait);
    // Which comes first: the sent events gone from the agent's disk, or the
    // agent's close.
    const auto end = std::chrono::steady_clock::now() + kWait;
    char sink[64];
    while (std::chrono::steady_clock::now() < end) {
      if (!Exists(spool_.SidePath()) && !Exists(spool_.Path())) {
        spoolLeftAtClose = false;
        break;
      }
      // Recv returns 0 once the agent has closed. With a wait of 5 ms, the loop looks at the disk
      // and the socket in turn, about forty times within the agent's close delay of 200 ms, so it
      // can tell which came first.
      if (s->Recv(sink, sizeof sink, milliseconds(5)) == 0) break;
    }
    closed = s->Recv(sink, sizeof sink, kWait) == 0;
  });
  AgentExchangeContext context = Context(f_);
  context.timings.closeDelay = milliseconds(200);
  const SpoolUploadResult r = UploadEventSpool(spool_, agentLock_, context);
  // The join comes before the flags are read; it orders the thread's writes before these reads, so
  // plain bools will do.
  server.join();
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(spoolLeftAtClose);
}

TEST_F(SpoolUploadTest, OversizedRecordTravelsAlone) {
  PointAt(receiver_.Port());
  ST_EVENT_NODE hugeNode = CreateNode();
  hugeNode.path = "\\\\filer1\\" + std::string(kSpoolRecordMaxUnits, 'd');
  const std::string before = EncodeSpoolRecord(NumberedNode(1));
  const std::string huge = EncodeSpoolRecord(hugeNode);
  const std::string after = EncodeSpoolRecord(NumberedNode(2));
  ASSERT_TRUE(spool_.AppendRecords(before + huge + after));
  ASSERT_TRUE(Upload().complete);
  const auto messages = receiver_.AcknowledgedMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].payload, before);
  EXPECT_EQ(messages[1].payload, huge);
  EXPECT_TRUE(messages[1].batch.cutShort);  // the server cannot read it...
  EXPECT_EQ(messages[2].payload, after);    // ...but its neighbours arrive
  // The huge record's message was acknowledged and has left the spool, but it gave no readable
  // record, so two paths remain.
  EXPECT_EQ(AcknowledgedPaths(receiver_).size(), 2u);
}

TEST_F(SpoolUploadTest, TheAgentLockIsFreeWhileSending) {
  ASSERT_TRUE(spool_.AppendRecords(EncodeAll(2, 0)));
  const std::string fresh = EncodeSpoolRecord(NumberedNode(9));
  int calls = 0;
  const SpoolUploadResult r = spool_.Upload(agentLock_, [&](std::string_view, std::string&) {
    if (++calls == 1) {
      // The flush appends while the first batch is on its way.
      std::unique_lock<std::mutex> lock(agentLock_, std::try_to_lock);
      // The lock is only tried, so that an upload still holding it shows up as a failed check and
      // not as a test that hangs. The append then goes to a new EventInfo.ini, since the batch
      // under way is read from the side file.
      EXPECT_TRUE(lock.owns_lock());
      EXPECT_TRUE(spool_.AppendRecords(fresh));
    }
    return true;
  });
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(calls, 2);  // the appended record went in the same run
  EXPECT_FALSE(Exists(spool_.Path()));
}

}  // namespace
