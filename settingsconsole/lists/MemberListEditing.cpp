/*
 * Holds the fixed texts and rows of the member list editors and the decisions they make on names,
 * rows and stored members. EditorTexts is the central table: CheckMemberEditorOk takes its
 * messages from it and StoredListIsAll its "all" value. FindStringNoCase does the row comparison
 * for PlanMemberInsertions and CheckedDriveRows. The shared data is constant, so calls need no
 * order among themselves.
 */
#include "settingsconsole/lists/MemberListEditing.h"

#include <algorithm>
#include <string_view>

#include "platform/text/Text.h"

namespace {

// Folds A to Z and leaves other bytes alone, so accented letters that differ in case count as
// different texts.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // Folding keeps the length, so unequal sizes settle the answer, and the test also keeps b[i] in
  // range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// In the order the message lists them.
constexpr const char kForbidden[] = "\\/:*?\"<>|;'";

}  // namespace

// Row 0 is a valid match, which is why callers compare the result with >= 0 instead of testing it
// as a bool.
int FindStringNoCase(const std::string& text, const StringArray& array) {
  for (std::size_t i = 0; i < array.size(); ++i)
    if (EqualsNoCase(array[i], text)) return static_cast<int>(i);
  return -1;
}

namespace lists {

const MemberEditorTexts& EditorTexts(MemberEditorKind kind) {
  // The rows must stand in the order of the MemberEditorKind enumerators, because the kind's
  // number is the index: FileType is 1 and gets dialog 323. Reordering one side alone would give
  // an editor another's texts.
  static const MemberEditorTexts kTexts[] = {
      {319, 1282, "Add File Mask", "Modify File Mask", "Add File Name List",
       "Add files to policy. By default all files will be audited.", "File Masks", "All Files",
       "No mask is added. Please add file or click cancel to exit.", nullptr, "Please select file mask(s) to remove.",
       "Add File Mask List"},
      {323, 1004, "Add File Type List", "Modify File Type List", "Add File Type", nullptr, "File Type List", nullptr,
       "Please add file type or click cancel to exit.", "Please select file type or click cancel to exit.",
       "Please select file type(s) to remove.", "Add File Type List"},
      {327, 1284, "Add Process", "Modify Process", "Add Process List",
       "Add process to policy. By default all processes will be audited.", "Process", "All Processes",
       "Please add process(es) or click cancel to exit.", nullptr, "Please select process(es) to remove.",
       "Add Process List"},
      {332, 1285, "Add Drives", "Modify Drive List", "Add Drive List",
       "Select drive(s) to audit. By default all drives will be audited.", "Drive Name", nullptr,
       "Please select at least one drive to add.", nullptr, nullptr, nullptr},
      {337, 1286, "Add Directory", "Modify Directory", "Add Directory List",
       "Add directory to policy. By default all directories will be audited.", "Directory Name", "All Directories",
       "Please select directory or click cancel to exit.", nullptr, "Please select the directory to remove.",
       "Add Directory List"},
      {343, 1287, "Add Event List", "Modify Event", "Add Event List",
       "Add events to policy. By default all events will be audited.", nullptr, nullptr,
       "Please select at least one event.", nullptr, nullptr, nullptr},
  };
  return kTexts[static_cast<int>(kind)];
}

// Built from the same constant that the clean-up searches, so the message and the removed
// characters stay in step.
std::string ForbiddenListNameMessage() {
  return std::string("List name cannot contain following characters:\r\n ") + kForbidden;
}

// "a:b*c" becomes "abc" with `removed` set. A name made up of forbidden characters becomes empty,
// which CheckMemberEditorOk refuses.
std::string RemoveForbiddenListNameCharacters(const std::string& name, bool& removed) {
  std::string clean;
  clean.reserve(name.size());
  removed = false;
  for (char c : name) {
    if (std::string_view(kForbidden).find(c) != std::string_view::npos) {
      removed = true;
    } else {
      clean.push_back(c);
    }
  }
  return clean;
}

std::vector<MemberInsertion> PlanMemberInsertions(const StringArray& rowsBefore, const StringArray& results,
                                                  bool atTop) {
  std::vector<MemberInsertion> plan;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (FindStringNoCase(results[i], rowsBefore) >= 0) continue;
    // The row is the index in `results`, counting skipped texts. With "a" held before and results
    // "A", "b", "c", the plan is "b" at 1 and "c" at 2. With `atTop`, applying the plan in order
    // puts "c" above "b".
    plan.push_back({atTop ? 0 : static_cast<int>(i), results[i]});
  }
  return plan;
}

// Row 0 is "A:" and row 25 is "Z:"; the flags of CheckedDriveRows follow the same index.
StringArray DriveRows() {
  StringArray rows;
  for (char letter = 'A'; letter <= 'Z'; ++letter) rows.push_back(std::string(1, letter) + ":");
  return rows;
}

// One text here equals kUncheckedByDefaultEvent, so a change to that row's wording has to be made
// in both places.
const std::vector<EventRow>& FileEventRows() {
  static const std::vector<EventRow> kRows = {
      {"Content View", 87}, {"Open/Modify (Fail)", 86}, {"Read", 91}, {"Read (Basic Information)", 88},
      {"Copy", 84}, {"Create", 34}, {"Delete", 35}, {"Move", 36}, {"Rename", 37}, {"Modify", 38},
      {"Security Change (Permissions)", 42}, {"Security Change (Auditing)", 43}, {"Security Change (Owner)", 41},
  };
  return kRows;
}

// Texts such as "Create" and "Delete" also occur among the file rows with other images, so a text
// alone does not tell a file event from a folder event.
const std::vector<EventRow>& FolderEventRows() {
  static const std::vector<EventRow> kRows = {
      {"Open (Fail)", 85}, {"Create", 45}, {"Delete", 46}, {"Move", 47}, {"Rename", 52},
      {"Security Change (Permissions)", 53}, {"Security Change (Auditing)", 54}, {"Security Change (Owner)", 51},
      {"Share Create", 89}, {"Share Remove", 90},
  };
  return kRows;
}

std::string CheckMemberEditorOk(MemberEditorKind kind, const MemberEditorState& state) {
  const std::string name = platform::text::TrimWhite(state.name);
  if (name.empty()) return "Please enter list name.";
  // Works on the trimmed name, so " -select- " is refused too.
  if (EqualsNoCase(name, "-Select-"))
    return "Please enter different list name as this name is used as keyword for the software.";
  const MemberEditorTexts& texts = EditorTexts(kind);
  switch (kind) {
    case MemberEditorKind::FileName:
    case MemberEditorKind::Process:
    case MemberEditorKind::Directory:
      // With the "all" box checked an empty list is valid, since the box itself stands for the
      // members.
      if (!state.allChecked && state.rowCount == 0) return texts.noRowMessage;
      return {};
    case MemberEditorKind::FileType:
      // Must come before the checked test: an empty list also has no checked row and would get the
      // wrong message. File types are the one kind with a noCheckedMessage; for the others it is
      // null and must not be returned as a string.
      if (state.rowCount == 0) return texts.noRowMessage;
      if (state.checkedCount == 0) return texts.noCheckedMessage;
      return {};
    case MemberEditorKind::Drive:
    case MemberEditorKind::Event:
      // These editors show fixed rows, so the checked count decides and noRowMessage serves as the
      // refusal.
      if (state.checkedCount == 0) return texts.noRowMessage;
      return {};
  }
  return {};
}

bool StoredListIsAll(MemberEditorKind kind, const StringArray& members) {
  const char* all = EditorTexts(kind).allText;
  // The null test comes first because a null text cannot be made into a string. File types, drives
  // and events have no such text and give false.
  return all != nullptr && !members.empty() && EqualsNoCase(members.front(), all);
}

std::vector<bool> CheckedDriveRows(const StringArray& members) {
  const StringArray rows = DriveRows();
  std::vector<bool> checked(rows.size(), false);
  // "All Drives" counts only as the first member. Otherwise each row is looked up: members "c:"
  // and "X:" check rows 2 and 23.
  const bool all = !members.empty() && EqualsNoCase(members.front(), "All Drives");
  for (std::size_t i = 0; i < rows.size(); ++i) checked[i] = all || FindStringNoCase(rows[i], members) >= 0;
  return checked;
}

}  // namespace lists
