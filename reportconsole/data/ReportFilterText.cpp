/*
 * Translates filter choices into the texts the report queries use: event names into lists of
 * stored codes, and wildcard values into LIKE patterns. An event name is split into object word
 * and operation, the operation is looked up in a table, and the object word decides whether the
 * codes carry a leading "F". The fixed code sets and the security-change prefixes serve whole
 * report types instead of a single filter item. It is text work only, with no state besides
 * constants.
 */
#include "reportconsole/data/ReportFilterText.h"

#include "auditdb/SqlDialect.h"

namespace {

// Only A to Z are folded, so the result does not depend on the locale; other bytes must be
// identical.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The four forms of a code: code, code+Z, !code+Z, !code.
std::vector<std::string> FourForms(const std::string& code) {
  // The order shows in the text JoinCodeList builds, so keep it: "CR" gives CR, CRZ, !CRZ, !CR.
  return {code, code + "Z", "!" + code + "Z", "!" + code};
}

// A row with a null code must have its own branch in EventNameToCodeList before the final return,
// which builds a string from the code.
struct EventOperation {
  const char* names[2];  // one or two spellings of the operation
  const char* code;      // the two letters; nullptr for the share and copy rows
};

// In the order the names are compared; the first match decides.
const EventOperation kOperations[] = {
    {{"Open (Fail)", "Open/Modify (Fail)"}, "OP"},
    {{"Open", "Content View"}, "RU"},
    {{"Read", nullptr}, "RD"},
    {{"Create", nullptr}, "CR"},
    {{"Delete", nullptr}, "DE"},
    {{"Move", nullptr}, "MV"},
    {{"Rename", nullptr}, "RE"},
    {{"Modify", nullptr}, "MD"},
    {{"ModifySecurity", nullptr}, "MS"},
    {{"Group_Security", nullptr}, "GS"},
    {{"Security Change (Owner)", nullptr}, "OS"},
    {{"Security Change (Permissions)", nullptr}, "DS"},
    {{"Security Change (Auditing)", nullptr}, "SS"},
    {{"Read (Basic Information)", nullptr}, "RB"},
    {{"Share Create", nullptr}, nullptr},
    {{"Share Remove", nullptr}, nullptr},
    {{"Copy", nullptr}, nullptr},
};

}  // namespace

std::vector<std::string> EventNameToCodeList(std::string_view eventName) {
  std::string_view prefix;
  std::string_view operation = eventName;
  // Only the first blank splits, so "File Security Change (Owner)" gives "File" and "Security
  // Change (Owner)". A name without a blank is all operation, has no object word and gets the file
  // codes: "Read" gives RD, RDZ, !RDZ, !RD.
  const size_t blank = eventName.find(' ');
  if (blank != std::string_view::npos) {
    prefix = eventName.substr(0, blank);
    operation = eventName.substr(blank + 1);
  }
  const bool folder = prefix.find("Folder") != std::string_view::npos;
  const bool file = prefix.find("File") != std::string_view::npos;
  // This is the operation without its object word: "File Foo" falls back to "Foo".
  const std::vector<std::string> unchanged{std::string(operation)};

  for (const EventOperation& op : kOperations) {
    // The whole operation must be equal, so "Read" does not catch "Read (Basic Information)", nor
    // "Open" the "Open (Fail)" row.
    const bool match = EqualsNoCaseAscii(operation, op.names[0]) ||
                       (op.names[1] != nullptr && EqualsNoCaseAscii(operation, op.names[1]));
    if (!match) continue;
    const std::string first = op.names[0];
    if (first == "Read (Basic Information)") {
      // This row has always listed its denied codes in another order.
      return folder ? std::vector<std::string>{"FRB", "FRBZ", "!FRB", "!FRBZ"}
                    : std::vector<std::string>{"RB", "RBZ", "!RBZ", "!RB"};
    }
    if (first == "Share Create" || first == "Share Remove") {
      // Shares exist for folders only; with another object word the operation is returned as plain
      // text. The codes are listed both with and without the leading "F".
      if (!folder) return unchanged;
      const std::string c = first == "Share Create" ? "SC" : "SD";
      return {c, c + "Z", "!" + c, "!" + c + "Z", "F" + c, "F" + c + "Z", "!F" + c, "!F" + c + "Z"};
    }
    if (first == "Copy") {
      // Copy is the reverse case: it needs the word "File", and a name with no object word also
      // gets the plain text back.
      if (folder || !file) return unchanged;
      return FourForms("CP");
    }
    // Example: "Folder Delete" finds "DE" and gives FDE, FDEZ, !FDEZ, !FDE.
    return FourForms(folder ? std::string("F") + op.code : std::string(op.code));
  }
  return unchanged;
}

std::string JoinCodeList(const std::vector<std::string>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += "','";
    out += codes[i];
  }
  return out;
}

std::string WildcardToLikePattern(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 4);
  for (char c : value) {
    if (c == '*') {
      out += '%';
    } else if (c == '?') {
      out += '_';
    } else {
      // The escape character must itself be escaped, or it would swallow the character after it.
      // So "a_b*" becomes a, escape, _, b, %: the underscore is literal and only the star is a
      // wildcard.
      if (c == '%' || c == '_' || c == sqldialect::kLikeEscape) out += sqldialect::kLikeEscape;
      out += c;
    }
  }
  return out;
}

// There is no "%" at the end, which ties the value to the end of the name: "smith" gives "%smith".
// An empty value gives "%", which matches any text.
std::string UserFilterPattern(std::string_view value) { return "%" + WildcardToLikePattern(value); }

std::string PathFilterPattern(std::string_view value) {
  return "%" + WildcardToLikePattern(value) + "%";
}

std::string GetParentPath(std::string_view path) {
  const size_t last = path.rfind('\\');
  // "D:\docs\a.txt" gives "D:\docs", while "\a.txt" gives an empty text.
  if (last == std::string_view::npos || last == 0) return {};
  return std::string(path.substr(0, last));
}

std::string GetEventStatus(std::string_view eventCode) {
  return !eventCode.empty() && eventCode[0] == '!' ? "0" : "1";
}

namespace reportcodes {

// These vectors are built during static initialization, so the initializer of a static object in
// another source file must not use them. Create and read keep their denied codes in separate sets.
const std::vector<std::string> kCreate{"CR", "CRZ", "FCR", "FCRZ"};
const std::vector<std::string> kFailedCreate{"!CR", "!CRZ", "!FCR", "!FCRZ"};
// Covers denied opens (OP) as well as denied reads (RD), for files and folders.
const std::vector<std::string> kFailedRead{"!RD", "!RDZ", "!FRD", "!FRDZ", "!OP",
                                           "!OPZ", "!FOPZ", "!FOP", "!OPZ", "!OP"};
const std::vector<std::string> kModify{"MD", "MDZ", "FMD", "FMDZ"};
const std::vector<std::string> kRead{"RD", "RDZ", "FRD", "FRDZ", "RU", "RUZ", "FRU", "FRUZ"};
// Unlike kCreate, this set holds allowed and denied codes together, so a query that uses it has to
// tell them apart by the leading "!".
const std::vector<std::string> kDelete{"DE", "DEZ", "FDE", "FDEZ", "!DE", "!DEZ", "!FDE", "!FDEZ"};
const std::vector<std::string> kRename{"REZ", "REZ", "FREZ", "FREZ", "RE", "RE", "FRE", "FRE"};
const std::vector<std::string> kMove{"MVZ", "MVZ", "FMVZ", "FMVZ", "MV", "MV", "FMV", "FMV"};
// Has no "F" forms, in line with EventNameToCodeList, which gives copy codes for files only.
const std::vector<std::string> kCopy{"CP", "CPZ", "!CP", "!CPZ"};

// Unlike JoinCodeList, this quotes each code itself, so the caller adds no outer quotes. An empty
// set gives an empty text.
std::string SqlList(const std::vector<std::string>& codes) {
  std::string out;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) out += ',';
    out += sqldialect::QuoteLiteral(codes[i]);
  }
  return out;
}

// No form with a trailing "Z" is listed, since these are prefixes: "MS" also begins "MSZ". The "!"
// forms need their own entries because the mark comes first.
std::vector<std::string> SecurityChangePrefixes(int reportType) {
  static const std::vector<std::string> kFiles{"MS", "GS", "OS", "DS", "SS",
                                               "!MS", "!GS", "!OS", "!DS", "!SS"};
  static const std::vector<std::string> kFolders{"FMS", "FGS", "FOS", "FDS", "FSS",
                                                 "!FMS", "!FGS", "!FOS", "!FDS", "!FSS"};
  switch (reportType) {
    // Type 28 is the union of 29 (files) and 30 (folders), copied so that the static lists stay
    // unchanged.
    case 28: {
      std::vector<std::string> all = kFiles;
      all.insert(all.end(), kFolders.begin(), kFolders.end());
      return all;
    }
    case 29:
      return kFiles;
    case 30:
      return kFolders;
    case 31:
      // Types 31 and 38 narrow to one kind of change, auditing (SS) and owner (OS), but take files
      // and folders together.
      return {"SS", "!SS", "FSS", "!FSS"};
    case 38:
      return {"OS", "!OS", "FOS", "!FOS"};
    default:
      return {};
  }
}

}  // namespace reportcodes
