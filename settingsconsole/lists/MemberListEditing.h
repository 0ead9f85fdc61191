#pragma once
// Rules of the member-list editors (file-name masks, file types, processes,
// drives, directories, events), without widgets: the duplicate test, the
// name clean-up, where entry-dialog results go, the fixed rows and the OK
// checks. The dialogs bind their controls to these.
#include <string>
#include <vector>

#include "settingsstore/SettingsRecords.h"

// Index of the first element equal to `text` ignoring the case of A-Z;
// -1 when there is none (also for an empty array).
int FindStringNoCase(const std::string& text, const StringArray& array);

namespace lists {

enum class MemberEditorKind { FileName, FileType, Process, Drive, Directory, Event };

// The fixed texts of one editor.
struct MemberEditorTexts {
  int dialogId;
  int okId;
  const char* addCaption;
  const char* modifyCaption;
  const char* nameMessageCaption;  // caption of the forbidden-character message
  const char* banner;              // null: no banner
  const char* column;              // list column header (null for events)
  const char* allText;             // "All Files", ...; null when the kind has no "all" box
  const char* noRowMessage;        // no row (or, for drives and events, no checked row)
  const char* noCheckedMessage;    // file types: rows but none checked; null otherwise
  const char* removeNothingMessage;  // null for kinds without Remove
  const char* removeCaption;
};
const MemberEditorTexts& EditorTexts(MemberEditorKind kind);

// "List name cannot contain following characters:" CR LF, a blank and the
// eleven characters.
std::string ForbiddenListNameMessage();
// The name without any of the eleven characters; `removed` tells whether
// one was there.
std::string RemoveForbiddenListNameCharacters(const std::string& name, bool& removed);

// Where the editor puts the results of an entry dialog: each text that the
// rows held before the dialog do not hold (ignoring case) goes in, at its
// index in the results or, when `atTop`, at row 0. Results that repeat each
// other are all inserted (only the earlier rows are compared).
struct MemberInsertion {
  int row;
  std::string text;
};
std::vector<MemberInsertion> PlanMemberInsertions(const StringArray& rowsBefore, const StringArray& results,
                                                  bool atTop);

// The 26 drive rows "A:" to "Z:".
StringArray DriveRows();
// The fixed event rows in their order, with their images.
struct EventRow {
  const char* text;
  int image;
};
const std::vector<EventRow>& FileEventRows();
const std::vector<EventRow>& FolderEventRows();
// A new event list starts with every row checked but this one.
inline constexpr const char* kUncheckedByDefaultEvent = "Read (Basic Information)";

// What the editor holds when OK is pressed.
struct MemberEditorState {
  std::string name;      // the name field, untrimmed
  bool allChecked = false;  // the "all" box
  int rowCount = 0;      // rows of the list (events: of both lists)
  int checkedCount = 0;  // checked rows (events: of both lists)
};
// The refusal of OK, in the editors' order: empty name, the "-Select-"
// keyword, the kind's member test. Empty when OK may go on.
std::string CheckMemberEditorOk(MemberEditorKind kind, const MemberEditorState& state);

// Modify mode: true when the stored members stand for the kind's "all"
// value (first member equal to it, ignoring case).
bool StoredListIsAll(MemberEditorKind kind, const StringArray& members);
// Drives: the rows checked for stored members ("All Drives" first checks every row).
std::vector<bool> CheckedDriveRows(const StringArray& members);

}  // namespace lists
