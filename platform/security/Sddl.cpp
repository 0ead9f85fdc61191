/*
 * Converts between SDDL text and a SecurityDescriptor, with tables of letter codes and SID aliases
 * shared by both directions. ParseSddl runs a Parser whose single cursor, pos_, moves through the
 * text part by part and ACE by ACE, and also supplies the offset in error texts. WriteSddl puts
 * out the owner and group itself and hands the two ACLs to WriteAcl, which applies the same helper
 * checks as the parser. Both directions build their result in a local and hand it over on success.
 * Domain-relative aliases depend on the SddlOptions passed in, so one text can give different SIDs
 * under different options.
 */
#include "platform/security/Sddl.h"

#include <algorithm>
#include <vector>
#include <cstdio>

namespace platform::security {
namespace {

// ---- tables ----------------------------------------------------------------

enum class AliasBase { kFixed, kDomain, kRootDomain };

// A row fills either sid or rid, as base says. SidToSddl recognizes the domain-relative rows by
// their null sid when it parses the table, so they must keep nullptr there.
struct SidAlias {
  const char* alias;
  AliasBase base;
  const char* sid;  // kFixed
  uint32_t rid;     // kDomain, kRootDomain
};

// Searched from the top in both directions, so the first matching row wins. A domain-relative row
// stands for the domain SID plus its rid: with the domain S-1-5-21-1-2-3, "DA" is
// S-1-5-21-1-2-3-512.
constexpr SidAlias kSidAliases[] = {
    {"AA", AliasBase::kFixed, "S-1-5-32-579", 0},
    {"AC", AliasBase::kFixed, "S-1-15-2-1", 0},
    {"AN", AliasBase::kFixed, "S-1-5-7", 0},
    {"AO", AliasBase::kFixed, "S-1-5-32-548", 0},
    {"AS", AliasBase::kFixed, "S-1-18-1", 0},
    {"AU", AliasBase::kFixed, "S-1-5-11", 0},
    {"BA", AliasBase::kFixed, "S-1-5-32-544", 0},
    {"BG", AliasBase::kFixed, "S-1-5-32-546", 0},
    {"BO", AliasBase::kFixed, "S-1-5-32-551", 0},
    {"BU", AliasBase::kFixed, "S-1-5-32-545", 0},
    {"CD", AliasBase::kFixed, "S-1-5-32-574", 0},
    {"CG", AliasBase::kFixed, "S-1-3-1", 0},
    {"CO", AliasBase::kFixed, "S-1-3-0", 0},
    {"CY", AliasBase::kFixed, "S-1-5-32-569", 0},
    {"ED", AliasBase::kFixed, "S-1-5-9", 0},
    {"ER", AliasBase::kFixed, "S-1-5-32-573", 0},
    {"ES", AliasBase::kFixed, "S-1-5-32-576", 0},
    {"HA", AliasBase::kFixed, "S-1-5-32-578", 0},
    {"HI", AliasBase::kFixed, "S-1-16-12288", 0},
    {"IS", AliasBase::kFixed, "S-1-5-32-568", 0},
    {"IU", AliasBase::kFixed, "S-1-5-4", 0},
    {"LS", AliasBase::kFixed, "S-1-5-19", 0},
    {"LU", AliasBase::kFixed, "S-1-5-32-559", 0},
    {"LW", AliasBase::kFixed, "S-1-16-4096", 0},
    {"ME", AliasBase::kFixed, "S-1-16-8192", 0},
    {"MP", AliasBase::kFixed, "S-1-16-8448", 0},
    {"MS", AliasBase::kFixed, "S-1-5-32-577", 0},
    {"MU", AliasBase::kFixed, "S-1-5-32-558", 0},
    {"NO", AliasBase::kFixed, "S-1-5-32-556", 0},
    {"NS", AliasBase::kFixed, "S-1-5-20", 0},
    {"NU", AliasBase::kFixed, "S-1-5-2", 0},
    {"OW", AliasBase::kFixed, "S-1-3-4", 0},
    {"PO", AliasBase::kFixed, "S-1-5-32-550", 0},
    {"PS", AliasBase::kFixed, "S-1-5-10", 0},
    {"PU", AliasBase::kFixed, "S-1-5-32-547", 0},
    {"RA", AliasBase::kFixed, "S-1-5-32-575", 0},
    {"RC", AliasBase::kFixed, "S-1-5-12", 0},
    {"RD", AliasBase::kFixed, "S-1-5-32-555", 0},
    {"RE", AliasBase::kFixed, "S-1-5-32-552", 0},
    {"RM", AliasBase::kFixed, "S-1-5-32-580", 0},
    {"RU", AliasBase::kFixed, "S-1-5-32-554", 0},
    {"SI", AliasBase::kFixed, "S-1-16-16384", 0},
    {"SO", AliasBase::kFixed, "S-1-5-32-549", 0},
    {"SS", AliasBase::kFixed, "S-1-18-2", 0},
    {"SU", AliasBase::kFixed, "S-1-5-6", 0},
    {"SY", AliasBase::kFixed, "S-1-5-18", 0},
    {"UD", AliasBase::kFixed, "S-1-5-84-0-0-0-0-0", 0},
    {"WD", AliasBase::kFixed, "S-1-1-0", 0},
    {"WR", AliasBase::kFixed, "S-1-5-33", 0},
    {"AP", AliasBase::kDomain, nullptr, 525},
    {"CA", AliasBase::kDomain, nullptr, 517},
    {"CN", AliasBase::kDomain, nullptr, 522},
    {"DA", AliasBase::kDomain, nullptr, 512},
    {"DC", AliasBase::kDomain, nullptr, 515},
    {"DD", AliasBase::kDomain, nullptr, 516},
    {"DG", AliasBase::kDomain, nullptr, 514},
    {"DU", AliasBase::kDomain, nullptr, 513},
    {"KA", AliasBase::kDomain, nullptr, 526},
    {"LA", AliasBase::kDomain, nullptr, 500},
    {"LG", AliasBase::kDomain, nullptr, 501},
    {"RS", AliasBase::kDomain, nullptr, 553},
    {"EA", AliasBase::kRootDomain, nullptr, 519},
    {"EK", AliasBase::kRootDomain, nullptr, 527},
    {"PA", AliasBase::kRootDomain, nullptr, 520},
    {"RO", AliasBase::kRootDomain, nullptr, 498},
    {"SA", AliasBase::kRootDomain, nullptr, 518},
};

struct Letters {
  const char* code;
  uint32_t value;
};

// Some codes are spelled like those of other tables: "AU" is an audit ACE here but a SID in
// kSidAliases. The position of the field in the ACE decides which table is searched.
constexpr Letters kAceTypes[] = {
    {"A", AceType::kAccessAllowed},
    {"D", AceType::kAccessDenied},
    {"AU", AceType::kSystemAudit},
    {"AL", AceType::kSystemAlarm},
    {"OA", AceType::kAccessAllowedObject},
    {"OD", AceType::kAccessDeniedObject},
    {"OU", AceType::kSystemAuditObject},
    {"OL", AceType::kSystemAlarmObject},
    {"XA", AceType::kAccessAllowedCallback},
    {"XD", AceType::kAccessDeniedCallback},
    {"ZA", AceType::kAccessAllowedCallbackObject},
    {"XU", AceType::kSystemAuditCallback},
    {"ML", AceType::kSystemMandatoryLabel},
    {"RA", AceType::kSystemResourceAttribute},
    {"SP", AceType::kSystemScopedPolicyId},
};

// In the order they are written.
constexpr Letters kAceFlags[] = {
    {"OI", AceFlag::kObjectInherit},     {"CI", AceFlag::kContainerInherit},
    {"NP", AceFlag::kNoPropagateInherit}, {"IO", AceFlag::kInheritOnly},
    {"ID", AceFlag::kInherited},          {"SA", AceFlag::kSuccessfulAccess},
    {"FA", AceFlag::kFailedAccess},
};

// Every rights letter pair that is read.
constexpr Letters kRights[] = {
    {"GA", AccessMask::kGenericAll},       {"GR", AccessMask::kGenericRead},
    {"GW", AccessMask::kGenericWrite},     {"GX", AccessMask::kGenericExecute},
    {"RC", AccessMask::kReadControl},      {"SD", AccessMask::kDelete},
    {"WD", AccessMask::kWriteDac},         {"WO", AccessMask::kWriteOwner},
    {"RP", 0x10},                          {"WP", 0x20},
    {"CC", 0x1},                           {"DC", 0x2},
    {"LC", 0x4},                           {"SW", 0x8},
    {"LO", 0x80},                          {"DT", 0x40},
    {"CR", 0x100},                         {"FA", AccessMask::kFileAllAccess},
    {"FR", AccessMask::kFileGenericRead},  {"FW", AccessMask::kFileGenericWrite},
    {"FX", AccessMask::kFileGenericExecute}, {"KA", 0xF003F},
    {"KR", 0x20019},                       {"KW", 0x20006},
    {"KX", 0x20019},                       {"NR", 0x2},
    {"NW", 0x1},                           {"NX", 0x4},
};

// Written on an exact match of the whole mask.
constexpr Letters kRightsComposite[] = {
    {"FA", AccessMask::kFileAllAccess},
    {"FR", AccessMask::kFileGenericRead},
    {"FW", AccessMask::kFileGenericWrite},
    {"FX", AccessMask::kFileGenericExecute},
};

// Single bits, in the order they are written.
constexpr Letters kRightsBits[] = {
    {"GA", AccessMask::kGenericAll}, {"GR", AccessMask::kGenericRead},
    {"GW", AccessMask::kGenericWrite}, {"GX", AccessMask::kGenericExecute},
    {"CC", 0x1}, {"DC", 0x2}, {"LC", 0x4}, {"SW", 0x8}, {"RP", 0x10}, {"WP", 0x20},
    {"DT", 0x40}, {"LO", 0x80}, {"CR", 0x100},
    {"SD", AccessMask::kDelete}, {"RC", AccessMask::kReadControl},
    {"WD", AccessMask::kWriteDac}, {"WO", AccessMask::kWriteOwner},
};

// The low bits of a mandatory label mean no-write-up, no-read-up, no-execute-up.
constexpr Letters kLabelBits[] = {
    {"NW", 0x1}, {"NR", 0x2}, {"NX", 0x4},
    {"SD", AccessMask::kDelete}, {"RC", AccessMask::kReadControl},
    {"WD", AccessMask::kWriteDac}, {"WO", AccessMask::kWriteOwner},
};

// ---- helpers ---------------------------------------------------------------

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The whole code has to match, so "A" does not find "AU" and an empty code finds nothing. The
// pointer returned is into the constant table and stays valid.
template <size_t N>
const Letters* FindLetters(const Letters (&table)[N], std::string_view code) {
  for (const Letters& l : table) {
    if (EqualsNoCase(code, l.code)) return &l;
  }
  return nullptr;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (Upper(c) >= 'A' && Upper(c) <= 'F'); }

bool IsObjectType(uint8_t type) {
  return type == AceType::kAccessAllowedObject || type == AceType::kAccessDeniedObject ||
         type == AceType::kSystemAuditObject || type == AceType::kSystemAlarmObject ||
         type == AceType::kAccessAllowedCallbackObject;
}

// Asked by ParseAce and WriteAcl alike, as is IsObjectType, so the writer refuses an ACE whose
// extra fields the parser would not read back. A new type with such a field needs adding here as
// well as in kAceTypes.
bool HasApplicationData(uint8_t type) {
  return type == AceType::kAccessAllowedCallback || type == AceType::kAccessDeniedCallback ||
         type == AceType::kAccessAllowedCallbackObject || type == AceType::kSystemAuditCallback ||
         type == AceType::kSystemResourceAttribute;
}

// A GUID "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", returned in lower case.
std::optional<std::string> NormalizeGuid(std::string_view text) {
  // 32 hex digits plus four dashes. Folding the case below lets ACEs whose GUIDs were written
  // differently compare equal.
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (out[i] != '-') return std::nullopt;
    } else if (!IsHex(out[i])) {
      return std::nullopt;
    } else if (out[i] >= 'A' && out[i] <= 'F') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
  return out;
}

// Length of a balanced "(...)" at the start of text, double-quoted literals
// skipped whole; 0 when it is not balanced.
size_t BalancedLength(std::string_view text) {
  // In (a=="(");x the quote at index 4 jumps to index 6, the ")" at 7 brings depth back to 0 and
  // the result is 8. What comes after is left to the caller.
  if (text.empty() || text[0] != '(') return 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return 0;
      // Landing on the closing quote lets the loop's ++i step past it; otherwise it would be taken
      // as the start of a new literal.
      i = close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return i + 1;
    }
  }
  return 0;
}

// For domain-relative rows. The pointer is into options and lasts as long as they do; null means
// there is no SID to build on.
const Sid* AliasBaseSid(AliasBase base, const SddlOptions& options) {
  if (base == AliasBase::kDomain) return options.domainSid ? &*options.domainSid : nullptr;
  if (options.rootDomainSid) return &*options.rootDomainSid;
  return options.domainSid ? &*options.domainSid : nullptr;
}

// The SID of an alias; nullopt when unknown, or domain-relative without a
// domain (or with one that has no room for the RID).
std::optional<Sid> ResolveAlias(std::string_view alias, const SddlOptions& options, bool* needsDomain) {
  for (const SidAlias& a : kSidAliases) {
    if (!EqualsNoCase(alias, a.alias)) continue;
    if (a.base == AliasBase::kFixed) return Sid::Parse(a.sid);
    const Sid* domain = AliasBaseSid(a.base, options);
    // A SID holds at most 15 sub-authorities and the RID takes one, so a domain that already has
    // 15 is turned down before push_back could make an invalid SID.
    if (domain == nullptr || domain->subAuthorities.size() >= Sid::kMaxSubAuthorities) {
      if (needsDomain) *needsDomain = true;
      return std::nullopt;
    }
    Sid sid = *domain;
    sid.subAuthorities.push_back(a.rid);
    return sid;
  }
  return std::nullopt;
}

// ---- parser ----------------------------------------------------------------

class Parser {
 public:
  // Holds a view and a reference, not copies, so text and options must outlive the parser.
  Parser(std::string_view text, const SddlOptions& options) : text_(text), options_(options) {}

  // Each pass reads a one-letter tag with its colon, then the body of that part. Parts may come in
  // any order, but a repeated one fails. "O:SYD:(A;;GA;;;WD)" takes two passes, one for the owner
  // and one for the DACL.
  Result Run(SecurityDescriptor* out) {
    SecurityDescriptor sd;
    SkipSpace();
    while (pos_ < text_.size()) {
      if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ':') {
        return Fail("expected \"O:\", \"G:\", \"D:\" or \"S:\"");
      }
      char part = Upper(text_[pos_]);
      // Steps over the tag before the body is parsed, so offsets in later errors count from after
      // the colon; the default branch steps back to name the tag itself.
      pos_ += 2;
      Result r;
      switch (part) {
        case 'O':
          if (sd.owner) return Fail("second owner");
          sd.owner.emplace();
          r = ParseSidToken(&*sd.owner);
          break;
        case 'G':
          if (sd.group) return Fail("second group");
          sd.group.emplace();
          r = ParseSidToken(&*sd.group);
          break;
        case 'D':
          if (sd.dacl) return Fail("second DACL");
          sd.dacl.emplace();
          r = ParseAcl(&*sd.dacl);
          break;
        case 'S':
          if (sd.sacl) return Fail("second SACL");
          sd.sacl.emplace();
          r = ParseAcl(&*sd.sacl);
          break;
        default:
          pos_ -= 2;
          return Fail("unknown part");
      }
      if (!r) return r;
      SkipSpace();
    }
    *out = std::move(sd);
    return Result::Ok();
  }

 private:
  Result Fail(const std::string& what) const {
    return Result::Fail("Malformed SDDL at offset " + std::to_string(pos_) + ": " + what);
  }

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  std::string_view Rest() const { return text_.substr(pos_); }

  // Owner or group: an alias or "S-1-..." followed by the next part.
  Result ParseSidToken(Sid* sid) {
    std::string_view rest = Rest();
    // An owner SID runs straight into the next tag, so its length is not known beforehand: in
    // "S-1-5-18G:BA" ParsePrefix stops at the "G" and reports 8 characters.
    if (size_t used = Sid::ParsePrefix(rest, sid)) {
      pos_ += used;
      return Result::Ok();
    }
    if (rest.size() >= 2 && (rest[0] == 'S' || rest[0] == 's') && rest[1] == '-') {
      return Fail("malformed SID");
    }
    if (rest.size() < 2) return Fail("missing SID");
    Result r = ResolveSidField(rest.substr(0, 2), sid);
    // The cursor moves only after success, so an error raised in ResolveSidField names the start
    // of the SID.
    if (r) pos_ += 2;
    return r;
  }

  // The field must be used up entirely, unlike the text ParseSidToken sees. Errors are reported at
  // pos_, so callers put the cursor at the start of the field before calling.
  Result ResolveSidField(std::string_view field, Sid* sid) {
    if (field.size() >= 2 && (field[0] == 'S' || field[0] == 's') && field[1] == '-') {
      std::optional<Sid> parsed = Sid::Parse(field);
      if (!parsed) return Fail("malformed SID");
      *sid = std::move(*parsed);
      return Result::Ok();
    }
    if (field.size() != 2) return Fail("malformed SID");
    bool needsDomain = false;
    std::optional<Sid> resolved = ResolveAlias(field, options_, &needsDomain);
    if (!resolved) {
      return Fail(needsDomain ? "SID alias \"" + std::string(field) + "\" needs the domain SID"
                              : "unknown SID alias");
    }
    *sid = std::move(*resolved);
    return Result::Ok();
  }

  // Reads the flags first, in any order and with repeats accepted, then the ACEs. "PAI(" sets
  // isProtected, then autoInherited, and leaves the flag loop at the parenthesis. An ACL with
  // neither flags nor ACEs is accepted as empty.
  Result ParseAcl(Acl* acl) {
    for (;;) {
      std::string_view rest = Rest();
      if (StartsWithNoCase(rest, "NO_ACCESS_CONTROL")) {
        acl->isNull = true;
        pos_ += 17;
      } else if (StartsWithNoCase(rest, "AR")) {
        acl->autoInheritRequired = true;
        pos_ += 2;
      } else if (StartsWithNoCase(rest, "AI")) {
        acl->autoInherited = true;
        pos_ += 2;
      } else if (StartsWithNoCase(rest, "P")) {
        acl->isProtected = true;
        pos_ += 1;
      } else {
        break;
      }
    }
    for (;;) {
      size_t mark = pos_;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '(') {
        // Gives back the blanks when no ACE follows; Run skips them before the next tag.
        pos_ = mark;
        break;
      }
      Ace ace;
      if (Result r = ParseAce(&ace); !r) return r;
      acl->aces.push_back(std::move(ace));
    }
    if (acl->isNull && !acl->aces.empty()) return Fail("a null ACL with entries");
    return Result::Ok();
  }

  // Next field of an ACE, up to ';' or ')' (not consumed).
  std::string_view Field() {
    // A "(" or the end of the text ends the field as well, and the field may be empty. The Expect
    // calls that follow report a missing separator.
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ';' && text_[pos_] != ')' && text_[pos_] != '(') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  bool Expect(char c) {
    // A mismatch leaves the cursor in place, so the error that follows names the character found
    // there.
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // The caller has already seen the "(". For "(A;OICI;FA;;;BA)" the type becomes 0, the flags 0x1
  // | 0x2 = 0x3, the mask 0x1F01FF, both GUIDs stay empty and the SID is S-1-5-32-544. Before a
  // bad field is reported, the cursor goes back to where it began.
  Result ParseAce(Ace* ace) {
    ++pos_;  // '('
    size_t fieldStart = pos_;
    std::string_view type = Field();
    const Letters* t = FindLetters(kAceTypes, type);
    if (t == nullptr) {
      pos_ = fieldStart;
      return Fail("unknown ACE type");
    }
    ace->type = static_cast<uint8_t>(t->value);
    if (!Expect(';')) return Fail("expected ';' after the ACE type");

    fieldStart = pos_;
    std::string_view flags = Field();
    if (flags.size() % 2 != 0) {
      pos_ = fieldStart;
      return Fail("malformed ACE flags");
    }
    for (size_t i = 0; i < flags.size(); i += 2) {
      const Letters* f = FindLetters(kAceFlags, flags.substr(i, 2));
      if (f == nullptr) {
        pos_ = fieldStart + i;
        return Fail("unknown ACE flag");
      }
      ace->flags |= static_cast<uint8_t>(f->value);
    }
    if (!Expect(';')) return Fail("expected ';' after the ACE flags");

    fieldStart = pos_;
    std::string_view rights = Field();
    if (!ParseRights(rights, &ace->mask)) {
      pos_ = fieldStart;
      return Fail("malformed ACE rights");
    }
    if (!Expect(';')) return Fail("expected ';' after the ACE rights");

    for (std::string* guid : {&ace->objectGuid, &ace->inheritGuid}) {
      fieldStart = pos_;
      std::string_view text = Field();
      if (!text.empty()) {
        std::optional<std::string> g = NormalizeGuid(text);
        if (!g || !IsObjectType(ace->type)) {
          pos_ = fieldStart;
          return Fail(g ? "a GUID in an ACE type without one" : "malformed GUID");
        }
        *guid = std::move(*g);
      }
      if (!Expect(';')) return Fail("expected ';' after an ACE GUID");
    }

    fieldStart = pos_;
    std::string_view sidText = Field();
    size_t fieldEnd = pos_;
    pos_ = fieldStart;  // errors name the field's offset
    if (Result r = ResolveSidField(sidText, &ace->sid); !r) return r;
    pos_ = fieldEnd;
    if (Expect(';')) {
      if (!HasApplicationData(ace->type)) return Fail("extra field in an ACE");
      // Field cannot read this part, because a condition may hold parentheses and semicolons of
      // its own. BalancedLength finds its end and leaves the ACE's closing ")" for the Expect
      // below.
      size_t length = BalancedLength(Rest());
      if (length == 0) return Fail("malformed ACE condition");
      ace->applicationData = std::string(text_.substr(pos_, length));
      pos_ += length;
    }
    if (!Expect(')')) return Fail("expected ')' at the end of the ACE");
    return Result::Ok();
  }

  // Takes an empty text, a number or letter pairs, and writes *mask on success alone. Pairs are
  // ORed, so "RCWD" gives 0x20000 | 0x40000 = 0x60000, and composites may be combined: "FRFW"
  // gives 0x12019F.
  static bool ParseRights(std::string_view text, uint32_t* mask) {
    uint64_t value = 0;
    if (text.empty()) {
      *mask = 0;
      return true;
    }
    if (IsDigit(text[0])) {
      size_t i = 0;
      bool hex = text.size() > 2 && text[0] == '0' && Upper(text[1]) == 'X';
      if (hex) i = 2;
      for (; i < text.size(); ++i) {
        char c = text[i];
        if (hex ? !IsHex(c) : !IsDigit(c)) return false;
        int digit = IsDigit(c) ? c - '0' : Upper(c) - 'A' + 10;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after each digit while value is 64 bits wide. Before a step it is at most
        // 0xFFFFFFFF, so the multiplication cannot wrap and hide a number that is too large.
        if (value > 0xFFFFFFFFull) return false;
      }
      *mask = static_cast<uint32_t>(value);
      return true;
    }
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
      const Letters* r = FindLetters(kRights, text.substr(i, 2));
      if (r == nullptr) return false;
      value |= r->value;
    }
    *mask = static_cast<uint32_t>(value);
    return true;
  }

  std::string_view text_;
  const SddlOptions& options_;
  size_t pos_ = 0;
};

// ---- writer ----------------------------------------------------------------

std::string HexMask(uint32_t mask) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(mask));
  return buf;
}

// Relies on table rows being single bits: a row with several would be added as soon as one of them
// is set in the mask.
template <size_t N>
std::optional<std::string> Decompose(uint32_t mask, const Letters (&bits)[N]) {
  std::string out;
  uint32_t covered = 0;
  for (const Letters& l : bits) {
    if (mask & l.value) {
      out += l.code;
      covered |= l.value;
    }
  }
  // A bit without a letter, such as kSynchronize, rejects the whole decomposition, because
  // dropping it would change the mask.
  if (covered != mask) return std::nullopt;
  return out;
}

std::string RightsText(uint32_t mask, uint8_t type) {
  // Zero would decompose to an empty string; it is written out as "0x0", which ParseRights reads
  // back as 0.
  if (mask == 0) return HexMask(0);
  // On a mandatory label the low bits have letters of their own: 0x1 is "NW" there and "CC"
  // elsewhere, so the file composites are left out.
  if (type != AceType::kSystemMandatoryLabel) {
    for (const Letters& l : kRightsComposite) {
      if (mask == l.value) return l.code;
    }
  }
  // Letters need not come back as they were read: "KA" is 0xF003F, matches no composite and is
  // written as "CCDCLCSWRPWPSDRCWDWO". The mask 0x12008B contains the 0x100000 bit, which has no
  // letter, and comes out as "0x12008b".
  std::optional<std::string> letters = type == AceType::kSystemMandatoryLabel
                                           ? Decompose(mask, kLabelBits)
                                           : Decompose(mask, kRightsBits);
  return letters ? *letters : HexMask(mask);
}

// Appends to *out as it goes and may leave it partly written on failure, which is why WriteSddl
// passes a local string.
Result WriteAcl(const Acl& acl, const SddlOptions& options, std::string* out) {
  if (acl.isProtected) *out += "P";
  if (acl.autoInheritRequired) *out += "AR";
  if (acl.autoInherited) *out += "AI";
  if (acl.isNull) {
    if (!acl.aces.empty()) return Result::Fail("A null ACL cannot hold entries");
    *out += "NO_ACCESS_CONTROL";
    return Result::Ok();
  }
  for (const Ace& ace : acl.aces) {
    const Letters* type = nullptr;
    for (const Letters& t : kAceTypes) {
      if (t.value == ace.type) type = &t;
    }
    if (type == nullptr) return Result::Fail("ACE type " + std::to_string(ace.type) + " has no SDDL form");
    std::string flags;
    uint8_t covered = 0;
    for (const Letters& f : kAceFlags) {
      if (ace.flags & f.value) {
        flags += f.code;
        covered |= static_cast<uint8_t>(f.value);
      }
    }
    // Unlike rights, flags have no numeric form to fall back on, so a bit outside the table, such
    // as 0x20, fails the write.
    if (covered != ace.flags) return Result::Fail("ACE flags " + std::to_string(ace.flags) + " have no SDDL form");
    std::string guids[2];
    const std::string* sources[2] = {&ace.objectGuid, &ace.inheritGuid};
    for (int i = 0; i < 2; ++i) {
      if (sources[i]->empty()) continue;
      std::optional<std::string> g = NormalizeGuid(*sources[i]);
      if (!g || !IsObjectType(ace.type)) return Result::Fail("Malformed or misplaced ACE GUID");
      guids[i] = *g;
    }
    if (!ace.sid.valid()) return Result::Fail("SID out of range");
    // The condition has to be one balanced group up to its last character. For "(a)(b)"
    // BalancedLength gives 3 against a size of 6, and such text would break the ACE when read
    // back.
    if (!ace.applicationData.empty() &&
        (!HasApplicationData(ace.type) || BalancedLength(ace.applicationData) != ace.applicationData.size())) {
      return Result::Fail("Malformed or misplaced ACE condition");
    }
    *out += '(';
    *out += type->code;
    *out += ';';
    *out += flags;
    *out += ';';
    *out += RightsText(ace.mask, ace.type);
    *out += ';';
    *out += guids[0];
    *out += ';';
    *out += guids[1];
    *out += ';';
    *out += SidToSddl(ace.sid, options);
    if (!ace.applicationData.empty()) {
      *out += ';';
      *out += ace.applicationData;
    }
    *out += ')';
  }
  return Result::Ok();
}

}  // namespace

Result ParseSddl(std::string_view text, SecurityDescriptor* sd, const SddlOptions& options) {
  return Parser(text, options).Run(sd);
}

Result WriteSddl(const SecurityDescriptor& sd, std::string* text, const SddlOptions& options) {
  std::string out;
  for (const std::optional<Sid>* part : {&sd.owner, &sd.group}) {
    if (!*part) continue;
    if (!(*part)->valid()) return Result::Fail("SID out of range");
    // The loop variable points at the member itself, so comparing addresses tells the owner from
    // the group even when both hold the same SID.
    out += part == &sd.owner ? "O:" : "G:";
    out += SidToSddl(**part, options);
  }
  // A present ACL without flags or entries still writes its "D:", which reads back as an empty
  // ACL; an absent one writes nothing.
  if (sd.dacl) {
    out += "D:";
    if (Result r = WriteAcl(*sd.dacl, options, &out); !r) return r;
  }
  if (sd.sacl) {
    out += "S:";
    if (Result r = WriteAcl(*sd.sacl, options, &out); !r) return r;
  }
  *text = std::move(out);
  return Result::Ok();
}

// The token must be a single SID from end to end. A failure comes back as nullopt without a
// reason, hence the null needsDomain.
std::optional<Sid> SidFromSddl(std::string_view token, const SddlOptions& options) {
  if (token.size() >= 2 && (token[0] == 'S' || token[0] == 's') && token[1] == '-') return Sid::Parse(token);
  if (token.size() != 2) return std::nullopt;
  return ResolveAlias(token, options, nullptr);
}

// The reverse of ResolveAlias. With the domain S-1-5-21-1-2-3, the SID S-1-5-21-1-2-3-512 has one
// sub-authority more than the domain, ends in 512 and agrees in the rest, so it becomes "DA".
// Without that domain it is written in full.
std::string SidToSddl(const Sid& sid, const SddlOptions& options) {
  // Parsed once, on the first call, and indexed in step with kSidAliases; domain-relative rows get
  // an empty entry to keep the positions aligned.
  static const std::vector<std::optional<Sid>> fixed = [] {
    std::vector<std::optional<Sid>> sids;
    for (const SidAlias& a : kSidAliases) sids.push_back(a.sid ? Sid::Parse(a.sid) : std::nullopt);
    return sids;
  }();
  for (size_t i = 0; i < std::size(kSidAliases); ++i) {
    const SidAlias& a = kSidAliases[i];
    if (a.base == AliasBase::kFixed) {
      if (fixed[i] == sid) return a.alias;
      continue;
    }
    const Sid* domain = AliasBaseSid(a.base, options);
    if (domain == nullptr || sid.subAuthorities.size() != domain->subAuthorities.size() + 1) continue;
    if (sid.subAuthorities.back() != a.rid || sid.authority != domain->authority) continue;
    if (std::equal(domain->subAuthorities.begin(), domain->subAuthorities.end(), sid.subAuthorities.begin())) {
      return a.alias;
    }
  }
  return sid.ToString();
}

}  // namespace platform::security
