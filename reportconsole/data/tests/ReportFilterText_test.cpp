/*
 * Feeds literal inputs to the helpers that turn filter, path and date text into pieces of a query.
 * Event names become lists of codes, wildcards become LIKE patterns, and a pair of times becomes a
 * window with a clause and its bound values. The DBManupulation functions used here are static, so
 * no session or database is needed and each case stands alone.
 */
#include <gtest/gtest.h>

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportDateTime.h"
#include "reportconsole/data/ReportFilterText.h"

namespace {

using Codes = std::vector<std::string>;

TEST(EventNameToCodes, ObjectWordAndOperationDecideTheCodes) {
  struct Case {
    const char* name;
    // Compared as a vector, so the order counts too: "File Read (Basic Information)" ends in !RBZ,
    // !RB, but the Folder form ends in !FRB, !FRBZ.
    Codes codes;
  } cases[] = {
      {"Create", {"CR", "CRZ", "!CRZ", "!CR"}},
      {"File Create", {"CR", "CRZ", "!CRZ", "!CR"}},
      {"Folder Create", {"FCR", "FCRZ", "!FCRZ", "!FCR"}},
      // The object word is compared exactly, the operation without case.
      {"folder Create", {"CR", "CRZ", "!CRZ", "!CR"}},
      {"File rEAD", {"RD", "RDZ", "!RDZ", "!RD"}},
      {"File Open (Fail)", {"OP", "OPZ", "!OPZ", "!OP"}},
      {"Folder Open/Modify (Fail)", {"FOP", "FOPZ", "!FOPZ", "!FOP"}},
      {"File Open", {"RU", "RUZ", "!RUZ", "!RU"}},
      {"File Content View", {"RU", "RUZ", "!RUZ", "!RU"}},
      {"File Security Change (Owner)", {"OS", "OSZ", "!OSZ", "!OS"}},
      {"Folder Security Change (Auditing)", {"FSS", "FSSZ", "!FSSZ", "!FSS"}},
      {"File Group_Security", {"GS", "GSZ", "!GSZ", "!GS"}},
      {"File Read (Basic Information)", {"RB", "RBZ", "!RBZ", "!RB"}},
      {"Folder Read (Basic Information)", {"FRB", "FRBZ", "!FRB", "!FRBZ"}},
      {"Folder Share Create", {"SC", "SCZ", "!SC", "!SCZ", "FSC", "FSCZ", "!FSC", "!FSCZ"}},
      {"Folder Share Remove", {"SD", "SDZ", "!SD", "!SDZ", "FSD", "FSDZ", "!FSD", "!FSDZ"}},
      {"File Copy", {"CP", "CPZ", "!CPZ", "!CP"}},
      // Combinations that name no event give the operation text itself.
      {"File Share Create", {"Share Create"}},
      {"Folder Copy", {"Copy"}},
      {"Copy", {"Copy"}},
      {"File Teleport", {"Teleport"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventNameToCodeList(c.name), c.codes) << c.name;
  }
  // The text form joins the list with quote, comma, quote and leaves off the outermost quotes, so
  // whoever places it in SQL has to supply those.
  EXPECT_EQ(DBManupulation::EventNameToCodes("Create"), "CR','CRZ','!CRZ','!CR");
}

// Backslash, percent and underscore in the value are escaped with a backslash; a bare underscore
// in Data_1 would match any character. The apostrophe passes through unchanged, so quoting for SQL
// is not done here.
TEST(FilterPatterns, OnlyStarAndQuestionMarkAreWildcards) {
  struct Case {
    const char* value;
    const char* like;
  } cases[] = {
      {"*admin?", "%admin_"},
      {"C:\\Data_1", "C:\\\\Data\\_1"},
      {"50%", "50\\%"},
      {"O'Brien", "O'Brien"},
      {"a[b]c", "a[b]c"},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardToLikePattern(c.value), c.like) << c.value;
  // The user pattern gets a percent in front only, so the value must match the end of the name,
  // with or without a domain before it. The path pattern gets one on both sides and matches
  // anywhere.
  EXPECT_EQ(UserFilterPattern("*admin?"), "%%admin_");
  EXPECT_EQ(PathFilterPattern("C:\\Data_1"), "%C:\\\\Data\\_1%");
}

TEST(ImportHelpers, ParentPathAndStatus) {
  EXPECT_EQ(GetParentPath("C:\\a\\b.txt"), "C:\\a");
  // The path is cut at its last backslash. Here that is the first character, so nothing is left,
  // the same result as for a name without a backslash.
  EXPECT_EQ(GetParentPath("\\b.txt"), "");
  EXPECT_EQ(GetParentPath("b.txt"), "");
  EXPECT_EQ(GetParentPath("\\\\srv\\share"), "\\\\srv");
  EXPECT_EQ(GetEventStatus("!CR"), "0");
  // Only an exclamation mark in first position gives status 0.
  EXPECT_EQ(GetEventStatus("C!R"), "1");
  EXPECT_EQ(GetEventStatus(""), "1");
}

TEST(ReportDateTime, DaysAndWindows) {
  EXPECT_EQ(FormatDay101(*ParseDay101("02/29/2024")), "02/29/2024");
  // Rejected in turn: a month without its leading zero, a day the month lacks, month 13, wrong
  // separators, letters and an empty text.
  for (const char* bad : {"2/29/2024", "02/30/2024", "13/01/2024", "02-02-2024", "aa/bb/cccc", ""}) {
    EXPECT_FALSE(ParseDay101(bad).has_value()) << bad;
  }
  const ReportDateTime from = ReportDateTime::FromParts(2026, 3, 1, 13, 14, 15);
  const ReportDateTime to = ReportDateTime::FromParts(2026, 3, 31, 23, 59, 59);
  // The import's window: whole days, [from's day, the day after to's day).
  ReportDateWindow days = DBManupulation::BuildDateWindowClause(from, to, false);
  EXPECT_EQ(days.from.IsoText(), "2026-03-01 00:00:00");
  // The end day is moved on by one and cut to midnight, here across the month's end, so that the
  // whole of 31 March falls inside the half-open window.
  EXPECT_EQ(days.toExclusive.IsoText(), "2026-04-01 00:00:00");
  // The archive's window: as given, the end left out.
  ReportDateWindow exact = DBManupulation::BuildDateWindowClause(from, to, true);
  EXPECT_EQ(exact.from.IsoText(), "2026-03-01 13:14:15");
  // An event stamped 23:59:59 is outside this window but inside the one above.
  EXPECT_EQ(exact.toExclusive.IsoText(), "2026-03-31 23:59:59");
  EXPECT_EQ(exact.Clause(), " WHERE (LOG_TIME_STAMP >= ? AND LOG_TIME_STAMP < ?)");
  // The two values must follow the order of the question marks, start first. The check also guards
  // the index used next.
  ASSERT_EQ(exact.Params().size(), 2u);
  EXPECT_EQ(exact.Params()[1].kind, SqlParam::Kind::Timestamp);
  EXPECT_EQ(exact.Params()[1].timestamp.ToText(), "2026-03-31 23:59:59");
  // Impossible parts still give an object; the caller finds out through IsValid.
  EXPECT_FALSE(ReportDateTime::FromParts(2026, 2, 30).IsValid());
}

}  // namespace
