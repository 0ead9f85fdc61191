#pragma once
// Rules of the list entry dialogs and pickers, without widgets: typed file
// types, member import files, the lists a dialog inherits from, the running
// processes, the common folders and the share browser's paths.
#include <string>
#include <string_view>
#include <vector>

#include "settingsstore/SettingsRecords.h"

class CSettingDBManagement;

namespace lists {

// Kinds of member lists an entry dialog serves.
enum class EntryKind { FileTypes, Processes, Directories, FileNames };

// The nine characters a typed file type may not hold.
inline constexpr std::string_view kFileTypeForbidden = "\\/:?\"<>|;";
// When the text holds one of the nine, they and every apostrophe are
// removed and true is returned; otherwise the text stays as it is.
bool RemoveFileTypeCharacters(std::string& text);
// A file type starts with "." or "*"; otherwise "." is put in front.
std::string NormalizeFileType(const std::string& text);

// The first field of every line of a UTF-8 CSV file: a first line whose
// field equals `header` exactly is skipped, empty fields are left out.
// False (rows untouched) when the file cannot be opened or holds no line.
bool ReadMemberImportFile(const std::string& path, const std::string& header, StringArray& rows);

// Appends `text` unless `list` already holds it (compared without case).
void AppendUnique(StringArray& list, const std::string& text);

// The saved lists of a kind with their members, the kind's default list
// (exact name) left out, in the store's order. False when a read fails.
struct InheritedList {
  std::string name;
  StringArray members;
};
bool ReadInheritedLists(CSettingDBManagement& store, EntryKind kind, std::vector<InheritedList>& lists);
const char* DefaultListName(EntryKind kind);

// The running processes' executable names as the process picker lists them:
// the latest found first, each name once (compared without case).
StringArray RunningProcessNames();

// The seven common folders of the directory picker.
inline constexpr const char* kCommonFolders[] = {"System32",         "WINDOWS", "Program Files", "CommonFiles",
                                                 "Application Data", "Temp",    "All Users"};

// The share browser. Node kinds are the tree's item data.
inline constexpr int kScanRootNode = 1;
inline constexpr int kScanServerNode = 2;
inline constexpr int kScanDriveNode = 3;
inline constexpr int kScanShareFolderNode = 555;
inline constexpr int kScanFolderNode = 10;
inline constexpr int kScanFileNode = 11;
inline constexpr const char* kShareFolderText = "Share Folder(s)";

// The node path from the texts of the node and its ancestors below the
// server node, nearest first: "\" before each, ":" turned into "$".
std::string ScanNodePath(const StringArray& textsUpToServer);
// A node path whose first piece is an absolute Linux path ("\/srv\data")
// as "\/srv/data"; any other path unchanged.
std::string UnixPathOf(const std::string& path);
// The folder listed for a node: "\\" + server + path without "\Share Folder(s)".
std::string ScanFolderOf(const std::string& server, const std::string& nodePath);
// The text Add puts in the list for a node (mode 10 directories, 11 file
// names), or the refusal in `refusal`. `isFile` tells a file node.
std::string ScanAddText(int mode, int itemData, bool isFile, const std::string& nodeText,
                        const std::string& nodePath, std::string& refusal);

}  // namespace lists
