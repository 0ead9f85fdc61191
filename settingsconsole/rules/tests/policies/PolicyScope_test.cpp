// The summary sentence under the policy editor's grid, for the groups a grid
// can hold.
#include <gtest/gtest.h>

#include "settingsconsole/rules/PolicyScope.h"

namespace {

using rules::PolicyScopeSummary;
using rules::ScopeGroup;
using Groups = std::vector<ScopeGroup>;

// Checks the sentence PolicyScopeSummary gives for a list of groups against a table of exact
// expected texts. Small helpers build the groups: an included or excluded one carries one of two
// opposite choice flags, the time group carries neither. Each table row becomes a Case, and a
// single test walks the table, labels the row in the trace and compares the result. The rows share
// no state, so their order does not matter and a new grid combination only needs a new row.
ScopeGroup Included(const char* caption, const char* first = "x") { return {caption, first, true, true, false}; }
// Same as Included with the last two flags swapped. The default first entry "x" stands for an
// ordinary selected object; a row that needs an "all" entry passes its text, such as "All
// Directories".
ScopeGroup Excluded(const char* caption, const char* first = "x") { return {caption, first, true, false, true}; }
// With its third flag false too, this group offers no choice at all. It still makes the list
// non-empty: alone it expects the sentence with "All drive, all Directories, all files", not the
// quoted one of the empty grid.
ScopeGroup Time() { return {"Monitoring Time", "Weekly", false, false, false}; }

// One table row: the label shown when the row fails, the groups handed over, and the sentence they
// must give.
struct Case {
  const char* what;
  Groups groups;
  // Capitals, quotes and endings differ from row to row, and the comparison is exact, so a change
  // of wording in the summary must be matched here character by character.
  const char* text;
};

TEST(PolicyScopeTest, SentencesForTheGroupsOfTheGrid) {
  // A long sentence is split into adjacent literals that the compiler joins, so the space before a
  // closing quote belongs to the text: "by all Process will be " and "audited." become one phrase.
  // Drop that space and the row fails.
  const Case cases[] = {
      {"empty grid", {},
       "All type of access to \"All drives, directories and files\" by all processes will be audited."},
      {"only a time", {Time()},
       "All type of access to All drive, all Directories, all files, by all processes will be audited."},
      {"directories included", {Included("Directories"), Time()},
       "All type of access to \"All Files, Drives and selected directories\" by all Process will be audited."},
      {"directories excluded", {Excluded("Directories")},
       "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
       "audited."},
      {"directories excluded, processes included", {Excluded("Directories"), Included("Processes")},
       "All type of access to All drive, selected directories, all files, excluding the selected ones by selected "
       "processes."},
      {"all five included",
       {Included("Drives"), Included("Directories"), Included("File Masks"), Included("Processes"), Included("Events")},
       "Selected type of access to \"Selected drives, directories and files\" by selected processes."},
      {"all five excluded",
       {Excluded("Drives"), Excluded("Directories"), Excluded("File Masks"), Excluded("Processes"),
        Excluded("Events")},
       "Selected type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process "
       "excluding selected ones will be audited."},
      {"drives, directories and files", {Included("Drives"), Included("Directories"), Included("File Masks")},
       "All type of access to \"Selected Files, Drives and Directories\" by all Process will be audited."},
      {"drives", {Included("Drives")},
       "All type of access to \"Selected drive's all directories and files\" by all processes will be audited."},
      {"drives excluded", {Excluded("Drives")},
       "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
       "audited."},
      {"files", {Included("File Masks")},
       "All type of access to \"Selected files in all drives and directories\" by all Process will be audited."},
      {"files excluded", {Excluded("File Masks")},
       "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
       "audited."},
      {"processes", {Included("Processes")},
       "All type of access to \"All Files, Drives and Directories\" by selected Process will be audited."},
      {"processes and events", {Included("Processes"), Included("Events", "File - Create")},
       "Selected type of access to \"All Files, Drives, Directories\" by selected Process will be audited."},
      {"processes excluded", {Excluded("Processes")},
       "All type of access to \"All Files, Drives, Directories\" by all Process excluding selected will be audited."},
      {"events", {Included("Events", "Folder - Delete")},
       "Selected type of access to \"All Files, Drives, Directories\" by all Process ones will be audited."},
      {"events excluded", {Excluded("Events", "File - Read")},
       "All type of access excluding selected ones to \"All Files, Drives, Directories\" by all Process ones will "
       "be audited."},
      // An "all" entry counts as every object, unless it is excluded.
      {"all directories included", {Included("Directories", "ALL DIRECTORIES")},
       "All type of access to All drive, all Directories, all files, by all processes will be audited."},
      {"all directories excluded", {Excluded("Directories", "All Directories")},
       "All type of access to \"All Files, Drives, Directories Excluding the selected ones\" by all Process will be "
       "audited."},
      {"all events excluded", {Excluded("Events", "All Events")},
       "All type of access excluding selected ones to \"All Files, Drives, Directories\" by all Process ones will "
       "be audited."},
      // File types and a group without a choice take no part.
      {"file types", {Included("File Type"), Time()},
       "All type of access to All drive, all Directories, all files, by all processes will be audited."},
      {"no table row: drives and processes excluded, events included",
       {Excluded("Drives"), Excluded("Processes"), Included("Events")},
       "Selected type of access to Selected drive's, all Directories, all files, excluding the selected ones by all "
       "Process excluding selected ones will be audited."},
      {"neither choice keeps the state", {{"Directories", "x", true, false, false}},
       "All type of access to All drive, all Directories, all files, by all processes will be audited."},
  };
  // A reference avoids copying each row's vector of groups.
  for (const Case& c : cases) {
    // The trace lasts until the end of the loop body, so a failure carries the label of its own
    // row only.
    SCOPED_TRACE(c.what);
    // EXPECT, not ASSERT, so one wrong sentence does not hide the results of the rows after it.
    EXPECT_EQ(PolicyScopeSummary(c.groups), c.text);
  }
}

}  // namespace
