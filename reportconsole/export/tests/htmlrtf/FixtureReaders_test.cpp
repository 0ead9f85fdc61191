// RTF and HTML report files of the audit fixture, exported through the
// console's frame and judged by independent readers: LibreOffice Writer for
// RTF, Chromium's DOM and xmllint's HTML parser for HTML. Every table of a
// report must show up in the reader as one run of texts: its title or level
// lines, its column headings and every cell of every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportTypeCatalogue.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportTexts.h"
#include "reportconsole/export/tests/fixture/ExportFixture.h"
#include "reportconsole/export/tests/htmlrtf/Readers.h"

using namespace exportfixture;
using reporttest::Event;

namespace {

using Block = std::vector<std::string>;

// One export to make and check. An empty grouping means no level lines, and the name labels the
// failure messages.
struct Scenario {
  int type;
  std::vector<std::string> grouping;
  std::string name;
};

// The type number picks the branch in ExpectedBlocks: 24 and 25 are one flat table, 4 to 6 are
// sections, and 0 and 28 take the grouped path. A type outside these would fall through to the
// grouped path, so adding one means adding its cell list there too.
const Scenario kScenarios[] = {
    {24, {}, "flat24"},
    {25, {}, "flat25"},
    {4, {}, "byday4"},
    {5, {}, "byhost5"},
    {6, {}, "byuser6"},
    {0, {"Who Changed", "What Changed"}, "grouped0_two"},
    {0, {}, "grouped0_none"},
    {28, {"File Server", "What Changed"}, "grouped28_two"},
    {28, {}, "grouped28_none"},
};

// Runs of blanks as one: readers differ in how they keep them.
std::string Squeeze(const std::string& text) {
  // Only the blank itself is folded; tabs and line ends pass through, which is why PageItems trims
  // those before calling this.
  std::string out;
  for (char c : text) {
    // The empty check drops leading blanks, so "  a  b " becomes "a b" once the last blank is
    // popped below.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The RTF files are expected to show backslashes as forward slashes, so "CORP\x" is looked for as
// "CORP/x".
std::string Slashed(std::string value) {
  std::replace(value.begin(), value.end(), '\\', '/');
  return value;
}

// "2025-03-13 09:05:11.000" as the database's time text,
// "03/13/2025  9:05:11:000AM".
std::string DbTime(const std::string& time) {
  // Fields are cut at fixed positions, so the input must have the full "yyyy-mm-dd hh:mm:ss"
  // width.
  const int hour = std::stoi(time.substr(11, 2));
  // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM is chosen from the 24-hour value
  // at the end.
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  char hh[4];
  // A one-digit hour is padded with a blank, not a zero. Together with the separator this gives
  // the two blanks in "03/13/2025  9:05".
  std::snprintf(hh, sizeof hh, "%2d", shown);
  // A time that stops at the seconds has 19 characters and gets "000".
  const std::string ms = time.size() > 20 ? time.substr(20, 3) : "000";
  return time.substr(5, 2) + "/" + time.substr(8, 2) + "/" + time.substr(0, 4) + " " + hh + ":" +
         time.substr(14, 2) + ":" + time.substr(17, 2) + ":" + ms + (hour < 12 ? "AM" : "PM");
}

// Turns zero milliseconds into one blank, so "9:05:11:000AM" reads "9:05:11 AM". Other
// milliseconds stay as they are. The search goes on one past the blank just put in.
std::string FlatTime(std::string text) {
  for (size_t p = text.find(":000"); p != std::string::npos; p = text.find(":000", p + 1)) text.replace(p, 4, " ");
  return text;
}

// DecodeEventInfo fills a status and a text in one call; this keeps the text, and Status below
// keeps the other half.
std::string Words(const std::string& code) {
  std::string status;
  std::string words;
  DecodeEventInfo(code, status, words);
  return words;
}

std::string Status(const std::string& code) {
  std::string status;
  std::string words;
  DecodeEventInfo(code, status, words);
  return status;
}

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
// Parent returns the whole path in that case too.
std::string FileName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }
std::string NullWhenEmpty(const std::string& v) { return v.empty() ? "NULL" : v; }

// Expected texts get the same treatment as the readers' texts: blanks squeezed, empty ones left
// out. TextLines and PageItems drop empty items as well, so an empty cell leaves no gap on either
// side and the runs still line up.
void Add(Block& block, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    const std::string s = Squeeze(item);
    if (!s.empty()) block.push_back(s);
  }
}

// Grouped and plain layouts take their headings from different functions, so the caller has to say
// which layout it means.
std::vector<std::string> HeadingsOf(int type, bool grouped) {
  std::vector<std::string> out;
  if (grouped) {
    GetGroupedReportColumnHeadings(out, type);
  } else {
    GetReportColumnHeadings(out, type);
  }
  return out;
}

// The tables a reader must show, each as its run of texts.
std::vector<Block> ExpectedBlocks(int format, const Scenario& s) {
  const bool rtf = format == kExportRtf;
  const std::vector<Event> events = EventsOfType(s.type);
  std::vector<Block> blocks;

  // The flat types give exactly one block, and it holds the heading row even when there are no
  // events.
  if (s.type == 24 || s.type == 25) {
    Block block;
    Add(block, HeadingsOf(s.type, false));
    for (const Event& e : events) {
      std::vector<std::string> cells;
      if (s.type == 24) {
        // Type 24 shows an empty path as "NULL" in both formats.
        cells = {FlatTime(DbTime(e.time)), e.host, e.user, NullWhenEmpty(e.path), Words(e.code), e.process,
                 e.clientHost};
      } else {
        // For type 25 an empty path is "NULL" in RTF only. In HTML it stays empty and Add leaves
        // it out, while an empty rename path is "NULL" in both.
        cells = {FlatTime(DbTime(e.time)), e.host, e.user, rtf ? NullWhenEmpty(e.path) : e.path,
                 NullWhenEmpty(e.renamePath), Words(e.code), Status(e.code), e.process, e.clientHost};
      }
      if (rtf) {
        for (std::string& c : cells) c = Slashed(c);
      }
      Add(block, cells);
    }
    blocks.push_back(block);
    return blocks;
  }

  if (s.type >= 4 && s.type <= 6) {
    // One section per day, file server or user, rows newest first.
    std::map<std::string, Block> sections;
    // The map sorts by title, so this list keeps the order in which the titles first turn up among
    // the events.
    std::vector<std::string> order;
    for (const Event& e : events) {
      const std::string db = DbTime(e.time);
      // The title is the value the section is split by: the day for type 4, the server for type 5
      // and the user for type 6.
      std::string title = s.type == 4 ? FormatDisplayTimestamp(db, true, 1, 0) : s.type == 5 ? e.host : e.user;
      std::vector<std::string> cells;
      if (s.type == 4) {
        // The day sections carry no time cell. In RTF only the user is slashed here; the path
        // keeps its backslashes, unlike in types 5 and 6.
        cells = {rtf ? Slashed(e.user) : e.user, e.host, NullWhenEmpty(e.path), Words(e.code), e.process,
                 e.clientHost};
      } else {
        // The value already in the section title is not repeated as a cell, so type 5 lists the
        // user and type 6 the server.
        cells = {FormatDisplayTimestamp(db, false, 1, 0), s.type == 5 ? e.user : e.host, NullWhenEmpty(e.path),
                 Words(e.code), e.process, e.clientHost};
        if (rtf) {
          for (std::string& c : cells) c = Slashed(c);
        }
      }
      // This has to happen before the lookup below, because the title is both the map key and the
      // first text of the block.
      if (rtf && s.type == 6) title = Slashed(title);
      // The first event of a section puts the title and headings in front of its cells. The test
      // must come before sections[title], which would create the entry itself.
      if (!sections.count(title)) {
        order.push_back(title);
        Add(sections[title], {title});
        Add(sections[title], HeadingsOf(s.type, false));
      }
      Add(sections[title], cells);
    }
    for (const std::string& title : order) blocks.push_back(sections[title]);
    return blocks;
  }

  // Grouped: one block per combination of level values that has rows.
  const std::vector<std::string> headings = HeadingsOf(s.type, true);
  // Headings other than these two are taken as the event code, so a scenario can group by "Who
  // Changed", "File Server" or "What Changed" only.
  auto levelValue = [](const std::string& heading, const Event& e) {
    return heading == "Who Changed" ? e.user : heading == "File Server" ? e.host : e.code;
  };
  // Groups are keyed by the raw event code, but the line shows the decoded words. Two codes with
  // the same words would therefore give two groups with equal level lines.
  auto levelText = [&](const std::string& heading, const Event& e) {
    std::string line = heading + " : " + (heading == "What Changed" ? Words(e.code) : levelValue(heading, e));
    return rtf ? Slashed(line) : line;
  };
  // The key holds one value per grouping level. Without grouping it is an empty vector for each
  // event, so they all land in a single block that has no level lines.
  std::map<std::vector<std::string>, Block> groups;
  std::vector<std::vector<std::string>> order;
  for (const Event& e : events) {
    std::vector<std::string> key;
    for (const std::string& h : s.grouping) key.push_back(levelValue(h, e));
    if (!groups.count(key)) {
      order.push_back(key);
      Block& b = groups[key];
      for (const std::string& h : s.grouping) Add(b, {levelText(h, e)});
      // A heading used as a level already stands in the level lines, so it is left out of the
      // heading row; the cell loop below skips the matching value.
      for (const std::string& h : headings) {
        if (std::find(s.grouping.begin(), s.grouping.end(), h) == s.grouping.end()) Add(b, {h});
      }
    }
    // Here the zero milliseconds are removed before formatting, whereas the sections above format
    // the database text unchanged.
    const std::string time = FormatDisplayTimestamp(FlatTime(DbTime(e.time)), false, 1, 0);
    std::vector<std::string> all;
    // The values must stand in the order of the headings, because the loop below pairs them by
    // index. Type 0 has ten values; type 28 has eight, without the rename path and the status.
    if (s.type == 0) {
      all = {time, e.host, e.user, FileName(e.path), Parent(e.path), e.renamePath, Words(e.code), Status(e.code),
             e.process, e.clientHost};
    } else {
      all = {time, e.host, e.user, FileName(e.path), Parent(e.path), Words(e.code), e.process, e.clientHost};
    }
    Block& b = groups[key];
    for (size_t k = 0; k < all.size(); ++k) {
      if (std::find(s.grouping.begin(), s.grouping.end(), headings[k]) == s.grouping.end()) Add(b, {all[k]});
    }
    // The details line follows its own row: after every row for type 28, but only after security
    // changes for type 0. Add squeezes the two blanks of the HTML form, so both formats are
    // searched for the same text.
    if (s.type == 28 || Words(e.code).find("Security Change") != std::string::npos) {
      Add(b, {std::string(rtf ? "Audit Details: " : "Audit Details:  ") +
              FormatSecurityChangeText(e.security, Words(e.code))});
    }
  }
  for (const auto& key : order) blocks.push_back(groups[key]);
  return blocks;
}

// Where a run of texts starts in a reader's texts; npos when it is missing.
size_t FindRun(const std::vector<std::string>& items, const Block& run) {
  // An empty run counts as missing, so a block that was built without texts cannot pass as found.
  if (run.empty() || items.size() < run.size()) return std::string::npos;
  // Adding on the left keeps the unsigned arithmetic from going below zero. With 5 items and a run
  // of 3 the starts tried are 0, 1 and 2.
  for (size_t i = 0; i + run.size() <= items.size(); ++i) {
    if (std::equal(run.begin(), run.end(), items.begin() + static_cast<long>(i))) return i;
  }
  return std::string::npos;
}

// Splits a reader's plain text into squeezed lines without the empty ones, the same form Add gives
// the expected texts.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Using <= lets a last line without a line end through; the loop stops because start then
  // becomes size + 1.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The carriage return goes first, otherwise Squeeze would not see the blanks in front of it as
    // trailing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Squeeze(line);
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Picks one to four bytes by the size of the code point. For example 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of serialised markup: tags dropped, the serialiser's entities
// decoded.
std::string MarkupText(const std::string& markup) {
  std::string out;
  for (size_t i = 0; i < markup.size();) {
    if (markup[i] == '<') {
      const size_t end = markup.find('>', i);
      // A tag that is never closed swallows the rest of the markup.
      i = end == std::string::npos ? markup.size() : end + 1;
      continue;
    }
    if (markup[i] == '&') {
      const size_t semi = markup.find(';', i);
      // With no semicolon ahead the name is empty, matches neither kind of entity, and the "&" is
      // copied as it stands.
      const std::string name = semi == std::string::npos ? "" : markup.substr(i + 1, semi - i - 1);
      static const std::map<std::string, std::string> kNamed = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
      // A named "nbsp" turns into a plain blank, so Squeeze can fold it with its neighbours.
      if (auto it = kNamed.find(name); it != kNamed.end()) {
        out += it->second;
        i = semi + 1;
        continue;
      }
      // Both number forms are read: "&#233;" and "&#xE9;" give the same character. std::stoul
      // throws when no digits follow, which would fail the test.
      if (!name.empty() && name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        AppendUtf8(out, std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
        i = semi + 1;
        continue;
      }
    }
    out += markup[i++];
  }
  return out;
}

// Heading paragraphs and table cells of a serialised page, in page order.
std::vector<std::string> PageItems(const std::string& html) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    // Text set in size 4 is taken as a heading paragraph. Whichever of the heading and the cell
    // comes first is handled next, which keeps page order.
    const size_t heading = html.find("size=\"4\"", at);
    const size_t cell = html.find("<td", at);
    if (heading == std::string::npos && cell == std::string::npos) break;
    const bool isHeading = heading != std::string::npos && (cell == std::string::npos || heading < cell);
    // The heading match lies inside its opening tag, so the next ">" ends that tag, just as it
    // does for a cell.
    const size_t start = html.find('>', isHeading ? heading : cell) + 1;
    const size_t end = html.find(isHeading ? "</font>" : "</td>", start);
    // Blanks and tabs around the text are the page's layout, not the text.
    const std::string text = MarkupText(html.substr(start, end - start));
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
      out.push_back(Squeeze(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1)));
    }
    // Going on from the closing tag avoids finding the same item again. If that tag is missing,
    // end is npos, both searches fail and the loop ends.
    at = end;
  }
  return out;
}

// The ASSERT returns from this helper only, so the calling test goes on. Each missing table is
// reported separately with the full list of texts.
void ExpectEveryTable(const std::vector<std::string>& items, const std::vector<Block>& blocks,
                      const std::string& what) {
  ASSERT_FALSE(blocks.empty()) << what;
  for (const Block& block : blocks) {
    EXPECT_NE(FindRun(items, block), std::string::npos)
        << what << ": missing the table\n" << ::testing::PrintToString(block) << "\nin\n"
        << ::testing::PrintToString(items);
  }
}

// Tables in a reader's texts: every heading row ends with "Where", which no
// cell of the fixture holds.
size_t HeadingRowCount(const std::vector<std::string>& items) {
  return static_cast<size_t>(std::count(items.begin(), items.end(), std::string("Where")));
}

struct Exported {
  Scenario scenario;
  std::string path;
};

// The checks here do not stop the run, so one failed export still leaves an entry and the
// remaining scenarios are exported too.
std::vector<Exported> ExportAll(ExportFixture& fixture, int format) {
  std::vector<Exported> out;
  for (const Scenario& s : kScenarios) {
    const ExportRun run = fixture.Export(s.type, format, s.grouping, s.name);
    EXPECT_TRUE(run.outcome.written) << s.name << ": " << run.outcome.error;
    EXPECT_EQ(run.messages, std::vector<std::string>{"Report saved successfully."}) << s.name;
    out.push_back({s, run.path});
  }
  return out;
}

}  // namespace

// The files are converted in a single call, and texts[i] is read as the content of files[i]. If
// the reader cannot be used the test is skipped, but the exports have been checked by then.
TEST(RtfFixtureReaders, WriterShowsEveryCellOfEveryLayout) {
  ExportFixture fixture;
  EXPORT_REQUIRE_FIXTURE(fixture);
  const std::vector<Exported> files = ExportAll(fixture, kExportRtf);
  std::vector<std::string> paths;
  for (const Exported& f : files) paths.push_back(f.path);
  std::vector<std::string> texts;
  std::string reason;
  if (!htmlrtf_test::RtfToTexts(paths, texts, reason)) GTEST_SKIP() << reason;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<std::string> lines = TextLines(texts[i]);
    const std::vector<Block> blocks = ExpectedBlocks(kExportRtf, files[i].scenario);
    ExpectEveryTable(lines, blocks, files[i].scenario.name);
    // Finding each run shows that no expected table is missing; the equal count shows that there
    // are no extra ones.
    EXPECT_EQ(HeadingRowCount(lines), blocks.size()) << files[i].scenario.name << "\n" << texts[i];
    EXPECT_NE(FindRun(lines, {"Report Title: " + ReportTitle(files[i].scenario.type)}), std::string::npos);
    EXPECT_NE(FindRun(lines, {std::string("Description: ") + kReportDescription}), std::string::npos)
        << texts[i];
  }
}

// Each page goes through both parsers and is held against the same expected blocks. A skip leaves
// the whole test, so the pages after it are not read.
TEST(HtmlFixtureReaders, ChromiumAndXmllintShowEveryCellOfEveryLayout) {
  ExportFixture fixture;
  EXPORT_REQUIRE_FIXTURE(fixture);
  const std::vector<Exported> files = ExportAll(fixture, kExportHtml);
  for (const Exported& f : files) {
    const std::vector<Block> blocks = ExpectedBlocks(kExportHtml, f.scenario);
    std::string reason;
    std::string tree;
    std::string complaints;
    if (!htmlrtf_test::XmllintHtml(f.path, tree, complaints, reason)) GTEST_SKIP() << reason;
    const std::vector<std::string> treeItems = PageItems(tree);
    ExpectEveryTable(treeItems, blocks, "xmllint " + f.scenario.name);
    EXPECT_EQ(HeadingRowCount(treeItems), blocks.size()) << f.scenario.name;
    // Every table inside the body.
    EXPECT_LT(tree.rfind("</table>"), tree.find("</body>")) << f.scenario.name;

    std::string dom;
    if (!htmlrtf_test::HtmlDom(f.path, dom, reason)) GTEST_SKIP() << reason;
    const std::vector<std::string> domItems = PageItems(dom);
    ExpectEveryTable(domItems, blocks, "chromium " + f.scenario.name);
    EXPECT_EQ(HeadingRowCount(domItems), blocks.size()) << f.scenario.name;
    // On a page with no table rfind returns npos, the largest value, so the comparison fails.
    EXPECT_LT(dom.rfind("</table>"), dom.find("</body>")) << f.scenario.name;
    // Header values show as typed.
    EXPECT_NE(MarkupText(dom).find(std::string("Description: ") + kReportDescription), std::string::npos)
        << f.scenario.name;
  }
}

// Nothing to list is still a report: the header, the heading row of a flat
// table and no groups; the export says it was saved.
TEST(HtmlRtfFixtureExports, EmptyResultsAreWrittenAndFailuresLeaveNoFile) {
  ExportFixture fixture;
  EXPORT_REQUIRE_FIXTURE(fixture);
  // The filter is set once on the fixture's frame and stays in force for the four exports below.
  // The checks rely on no event of the fixture matching it.
  ST_FILTER_LIST nobody;
  nobody.mode = 1;
  nobody.values = {"CORP\\nobody"};
  fixture.Frame().Filters().SetUserFilter(nobody);

  std::vector<std::string> rtfPaths;
  for (int format : {kExportRtf, kExportHtml}) {
    const ExportRun flat = fixture.Export(24, format, {}, "empty_flat");
    const ExportRun grouped = fixture.Export(0, format, {"Who Changed"}, "empty_grouped");
    for (const ExportRun* run : {&flat, &grouped}) {
      EXPECT_TRUE(run->outcome.written) << run->outcome.error;
      EXPECT_EQ(run->messages, std::vector<std::string>{"Report saved successfully."});
      ASSERT_TRUE(std::filesystem::exists(run->path));
    }
    if (format == kExportRtf) {
      // The RTF files wait until after the loop so that both go through one conversion.
      rtfPaths = {flat.path, grouped.path};
      continue;
    }
    std::string dom;
    std::string reason;
    if (!htmlrtf_test::HtmlDom(flat.path, dom, reason)) GTEST_SKIP() << reason;
    const std::vector<std::string> flatItems = PageItems(dom);
    // The headings are compared as they come, not squeezed, so this holds only while they contain
    // no double blanks.
    EXPECT_EQ(flatItems, HeadingsOf(24, false));
    // The flat page has already shown that the browser can run, so a failure here is an error and
    // not a reason to skip.
    ASSERT_TRUE(htmlrtf_test::HtmlDom(grouped.path, dom, reason)) << reason;
    // With no groups there are no level lines, headings or cells. The report title is looked for
    // in the whole markup text, because PageItems returns only size 4 text and cells.
    EXPECT_TRUE(PageItems(dom).empty());
    EXPECT_NE(MarkupText(dom).find("Report Title: All Changes"), std::string::npos);
  }
  std::vector<std::string> texts;
  std::string reason;
  if (!htmlrtf_test::RtfToTexts(rtfPaths, texts, reason)) GTEST_SKIP() << reason;
  const std::vector<std::string> flatLines = TextLines(texts[0]);
  ASSERT_FALSE(flatLines.empty());
  const std::vector<std::string> headings = HeadingsOf(24, false);
  // The heading row must be the very last thing in the document, with no row after it.
  EXPECT_EQ(std::vector<std::string>(flatLines.end() - static_cast<long>(headings.size()), flatLines.end()), headings);
  const std::vector<std::string> groupedLines = TextLines(texts[1]);
  ASSERT_FALSE(groupedLines.empty());
  // The signature line belongs to the report header, so having it last shows that no table
  // follows.
  EXPECT_EQ(groupedLines.back(), "Signature: ____________________");
}

// The folder is never created, so the file cannot be opened. The format's own text must come back
// both as the outcome's error and as the only message.
TEST(HtmlRtfFixtureExports, AnUnwritableFolderGivesTheFormatsErrorAndNoFile) {
  ExportFixture fixture;
  EXPORT_REQUIRE_FIXTURE(fixture);
  const std::string folder = fixture.Folder() + "/missing";
  struct Case {
    int format;
    int type;
    const char* file;
    const char* error;
  };
  // Two report types per format show that the error text depends on the format and not on the
  // layout.
  const Case cases[] = {{kExportRtf, 24, "a.doc", "Unable to save this file."},
                        {kExportRtf, 0, "b.doc", "Unable to save this file."},
                        {kExportHtml, 24, "c.html", "Unable to open file"},
                        {kExportHtml, 6, "d.html", "Unable to open file"}};
  for (const Case& c : cases) {
    // A new exporter for each case keeps an earlier failure from affecting the next one.
    CReportExporter exporter;
    const ExportRun run = fixture.Export(exporter, c.type, c.format, folder + "/" + c.file);
    EXPECT_FALSE(run.outcome.written) << c.file;
    EXPECT_EQ(run.outcome.error, c.error) << c.file;
    EXPECT_EQ(run.messages, std::vector<std::string>{c.error}) << c.file;
    EXPECT_FALSE(std::filesystem::exists(run.path)) << c.file;
  }
}
