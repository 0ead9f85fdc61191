/*
 * Searches a directory for the object picker, builds the container tree, lists the users in a
 * container and words the failures. RunPickerSearch and LoadContainerTree treat a login without a
 * user as a first attempt: if it cannot connect, or yields nothing to show, they answer
 * kNeedsLogin so the caller can ask for an account and call again. Failures pass from
 * platform::Result through HResultOf and ExtendedOf into GetAdsErrorText. Each search or load
 * opens its own connection and drops it on return.
 */
#include "remoteadmin/DirectoryPickerSearch.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/StringListNoCase.h"
#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/DirectoryNames.h"
#include "platform/directory/DirectorySettings.h"

using platform::directory::DirectoryConnection;
using platform::directory::DirectoryEntry;
using platform::directory::DirectoryLogin;
using platform::directory::SearchScope;

namespace {

constexpr int kErrNoSuchDomain = platform::directory::kErrNoSuchDomain;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The directory's own words behind a failure: what the connection added in
// parentheses after the system text.
std::string ExtendedOf(const platform::Result& r) {
  const std::string system = platform::directory::DirectoryErrorText(r.code());
  std::string text = r.error();
  if (!system.empty() && text.rfind(system, 0) == 0) {
    text = text.substr(system.size());
    // With " (abc)" left, the size is 6 and substr(2, 3) gives "abc". Text of any other shape is
    // kept as it is.
    if (text.size() >= 3 && text.compare(0, 2, " (") == 0 && text.back() == ')') text = text.substr(2, text.size() - 3);
  }
  return text;
}

uint32_t HResultOf(const platform::Result& r) {
  // A failure may carry code 0, which as an HRESULT would read as success, so the generic
  // directory error takes its place.
  return platform::directory::HResultFromWin32(r.code() != 0 ? r.code() : platform::directory::kErrDirectoryGeneric);
}

// The most specific class: the structural one where the server names it,
// else the last value (Active Directory lists them from top down).
std::string ClassOf(const DirectoryEntry& entry) {
  std::string cls = entry.First("structuralObjectClass");
  if (!cls.empty()) return cls;
  const std::vector<std::string>* classes = entry.Values("objectClass");
  return classes != nullptr && !classes->empty() ? classes->back() : std::string();
}

bool HasClass(const DirectoryEntry& entry, const std::string& cls) {
  const std::vector<std::string>* classes = entry.Values("objectClass");
  return classes != nullptr && IsStringInArrayNoCase(cls, *classes);
}

// The first RDN of a DN without its naming attribute and "=" (three
// characters for OU= and CN=).
std::string RelativeName(const std::string& dn) {
  // A backslash and the character after it are skipped together, so an escaped comma does not end
  // the RDN: "CN=Lab\, East,OU=Sites" gives "Lab\, East", with the escape left in. A trailing
  // backslash can push end past the size, hence the min below.
  std::size_t end = 0;
  while (end < dn.size() && dn[end] != ',') end += dn[end] == '\\' ? 2 : 1;
  const std::string rdn = dn.substr(0, std::min(end, dn.size()));
  return rdn.size() > 3 ? rdn.substr(3) : std::string();
}

}  // namespace

// Nests one OR per further class: user, group and computer give
// "(|(|(ObjectClass=user)(ObjectClass=group))(ObjectClass=computer))".
std::string BuildClassFilter(const std::vector<std::string>& classes) {
  std::string filter;
  for (const std::string& cls : classes) {
    filter = filter.empty() ? "ObjectClass=" + cls : "|(" + filter + ")(ObjectClass=" + cls + ")";
  }
  return "(" + filter + ")";
}

// Returns false when the entry must not be listed. The tests run in order and later ones overwrite
// kind: an Active Directory computer also has userAccountControl, so it first counts as a user and
// is corrected by its class further down.
bool ClassifyPickerEntry(const DirectoryEntry& entry, const std::vector<std::string>& checked, int& kind,
                         std::string& shownClass) {
  kind = kObjectKindOther;
  const std::vector<std::string>* classes = entry.Values("objectClass");
  // Directories other than Active Directory carry neither userAccountControl
  // nor groupType: their classes say the same.
  if (entry.Values("userAccountControl") != nullptr) {
    kind = kObjectKindUser;
  } else if (entry.Values("groupType") == nullptr &&
             (HasClass(entry, "user") || HasClass(entry, "inetOrgPerson"))) {
    kind = kObjectKindUser;
  }
  if (const std::vector<std::string>* type = entry.Values("groupType"); type != nullptr && !type->empty()) {
    // Active Directory stores security groups as negative numbers; the bit test still works on
    // them, as -2147483646 & 14 is 2. When none of the three bits is set, kind stays as it was.
    const long value = std::strtol(type->front().c_str(), nullptr, 10);
    if ((value & (2 | 4 | 8)) != 0) kind = kObjectKindGroup;
  } else if (HasClass(entry, "group")) {
    kind = kObjectKindGroup;
  }
  shownClass.clear();
  if (classes != nullptr && !classes->empty()) {
    std::string joined;
    // The classes are joined so that one case-sensitive substring search covers the whole list;
    // contact is tested before computer, and computer before printQueue.
    for (std::size_t i = 0; i < classes->size(); ++i) joined += (i ? ";" : "") + (*classes)[i];
    if (joined.find("contact") != std::string::npos) {
      kind = kObjectKindContact;
    } else if (joined.find("computer") != std::string::npos) {
      // Computer classes derive from user in Active Directory, so a search for users finds
      // computers too; they are dropped unless computers were asked for.
      if (!IsStringInArrayNoCase("computer", checked)) return false;
      kind = kObjectKindComputer;
    } else if (joined.find("printQueue") != std::string::npos) {
      kind = kObjectKindPrintQueue;
    }
    shownClass = classes->back();
  }
  return true;
}

PickerSearchOutcome RunPickerSearch(const DirectoryLogin& login, const std::string& nameAttribute,
                                    const std::vector<std::string>& checked) {
  PickerSearchOutcome out;
  // The login itself tells the attempts apart: without a user, a failed connection or an empty
  // result leads to a login request instead of an error. A failed search is reported as an error
  // on both attempts.
  const bool firstAttempt = login.user.empty();
  std::unique_ptr<DirectoryConnection> connection;
  platform::Result r = DirectoryConnection::Open(login, connection);
  if (!r) {
    if (firstAttempt) {
      out.status = PickerSearchOutcome::Status::kNeedsLogin;
      return out;
    }
    out.status = PickerSearchOutcome::Status::kBindFailed;
    out.code = HResultOf(r);
    out.text = GetAdsErrorText(out.code, ExtendedOf(r));
    return out;
  }
  std::vector<DirectoryEntry> entries;
  r = connection->Search(connection->BaseDn(), SearchScope::kSubtree, BuildClassFilter(checked),
                         {nameAttribute, "distinguishedName", "userAccountControl", "groupType", "objectClass"},
                         entries);
  if (!r) {
    out.status = PickerSearchOutcome::Status::kSearchFailed;
    out.code = HResultOf(r);
    out.text = GetAdsErrorText(out.code, ExtendedOf(r));
    return out;
  }
  for (const DirectoryEntry& entry : entries) {
    int kind = kObjectKindOther;
    std::string cls;
    if (!ClassifyPickerEntry(entry, checked, kind, cls)) continue;
    const std::vector<std::string>* names = entry.Values(nameAttribute);
    // An entry whose name attribute is missing or unreadable cannot be shown, so it is left out;
    // if this empties the list, the outcome is that of an empty search.
    if (names == nullptr || names->empty()) continue;
    // Not every server returns distinguishedName as an attribute.
    std::string dn = entry.First("distinguishedName");
    if (dn.empty()) dn = entry.dn;
    out.rows.push_back({names->front(), cls, dn, kind});
  }
  // Servers that ignore the sort request: sort here, as the server would.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const PickerFoundRow& a, const PickerFoundRow& b) {
    return Lower(a.name) < Lower(b.name);
  });
  if (!out.rows.empty()) {
    out.status = PickerSearchOutcome::Status::kFound;
  } else {
    // Directories may hide entries from a login without a user instead of refusing it, so an empty
    // first answer does not prove that nothing matches.
    out.status = firstAttempt ? PickerSearchOutcome::Status::kNeedsLogin : PickerSearchOutcome::Status::kNothingFound;
    out.code = kSAdsNoMoreRows;
  }
  return out;
}

// Takes the server from the domain's settings. On failure server is left empty, which
// LoadContainerTree relies on when it ignores the return value.
int GetDomainControllerName(const std::string& domain, std::string& server) {
  server.clear();
  platform::directory::DomainSettings settings;
  if (domain.empty() || !platform::directory::ReadDomainSettings(domain, settings) || settings.server.empty()) {
    return kErrNoSuchDomain;
  }
  server = settings.server;
  return 0;
}

// The number is always in front: a code without a system text, say 1234, gives "Error: 1234 Error
// 1234".
std::string FormatDirectoryError(int code) {
  std::string text = platform::directory::DirectoryErrorText(code);
  if (text.empty()) text = "Error " + std::to_string(code);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Error: %d ", code);
  return buffer + text;
}

// With domain CORP, "admin" becomes "CORP\admin", while "LAB\admin" keeps the domain that was
// typed.
std::string QualifiedAccount(const std::string& domain, const std::string& typed) {
  return typed.find('\\') != std::string::npos ? typed : domain + "\\" + typed;
}

std::string AdsPathServer(const std::string& server) {
  const std::size_t scheme = server.find("://");
  if (scheme == std::string::npos) return server;
  const std::string rest = server.substr(scheme + 3);
  return rest.substr(0, rest.find('/'));
}

std::string GetAdsErrorName(uint32_t code) {
  // The position in the table is the code's offset from 0x80005000, so the order must stay:
  // 0x80005001 gives the second name. The 17 entries match the range tested below.
  static const char* const kNames[] = {
      "E_ADS_BAD_PATHNAME",          "E_ADS_INVALID_DOMAIN_OBJECT", "E_ADS_INVALID_USER_OBJECT",
      "E_ADS_INVALID_COMPUTER_OBJECT", "E_ADS_UNKNOWN_OBJECT",      "E_ADS_PROPERTY_NOT_SET",
      "E_ADS_PROPERTY_NOT_SUPPORTED", "E_ADS_PROPERTY_INVALID",     "E_ADS_BAD_PARAMETER",
      "E_ADS_OBJECT_UNBOUND",        "E_ADS_PROPERTY_NOT_MODIFIED", "E_ADS_PROPERTY_MODIFIED",
      "E_ADS_CANT_CONVERT_DATATYPE", "E_ADS_PROPERTY_NOT_FOUND",   "E_ADS_OBJECT_EXISTS",
      "E_ADS_SCHEMA_VIOLATION",      "E_ADS_COLUMN_NOT_SET"};
  if (code >= 0x80005000u && code <= 0x80005010u) return kNames[code - 0x80005000u];
  if (code == 0x80005014u) return "E_ADS_INVALID_FILTER";
  return {};
}

// Picks the wording by kind of code: an ADSI name, then the system text for facility 7 (Win32),
// else bare hex digits. For 0x80070005 the facility is 7 and the low word 5, so the text for Win32
// error 5 is used.
std::string GetAdsErrorText(uint32_t code, const std::string& extended) {
  std::string text;
  // The 0x5000 test also catches codes that are not ADSI's own (E_FAIL,
  // 0x80004005): without a name they are told like any other code, never as
  // an empty text.
  if ((code & 0x5000u) != 0 && !GetAdsErrorName(code).empty()) {
    text = GetAdsErrorName(code);
  } else if (((code >> 16) & 0x1FFFu) == 7) {
    const long win32 = static_cast<long>(code & 0xFFFFu);
    text = platform::directory::DirectoryErrorText(static_cast<int>(win32));
    // Shows the whole code as a signed number, not just its low word: 0x80070005 would read
    // -2147024891.
    if (text.empty()) text = "Error " + std::to_string(static_cast<long>(static_cast<int32_t>(code)));
  } else {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", code);
    // Returns before the extended text is added, so such codes show only their digits, as in
    // "80004005".
    return buffer;
  }
  if (!extended.empty()) text += "  -- Extended Error --- LDAP Provider : " + extended;
  return text;
}

namespace {

class ContainerReader {
 public:
  explicit ContainerReader(DirectoryConnection& connection) : connection_(connection) {}

  // Loads the whole subtree depth first, with at least one search per container, so the time taken
  // grows with the size of the directory. Each node is filled completely before it is moved into
  // its parent.
  void LoadBelow(ContainerNode& parent, const std::string& server) {
    std::vector<DirectoryEntry> children;
    // A branch this account cannot read stays empty; its siblings load.
    if (!connection_.Search(parent.dn, SearchScope::kOneLevel, "(objectClass=*)",
                            {"objectClass", "structuralObjectClass"}, children)) {
      return;
    }
    for (const DirectoryEntry& child : children) {
      if (!IsContainer(child)) continue;
      ContainerNode node{RelativeName(child.dn), platform::directory::MakeAdsPath(server, child.dn), child.dn, {}};
      LoadBelow(node, server);
      parent.children.push_back(std::move(node));
    }
  }

 private:
  // Decides from the cheapest source first: known class names, then the class schema, and last a
  // search for children. The first two groups of names spare a query for the commonest objects.
  bool IsContainer(const DirectoryEntry& entry) {
    const std::string cls = ClassOf(entry);
    if (cls == "container" || cls == "organizationalUnit" || cls == "nTFRSSubscriber") return true;
    if (cls == "user" || cls == "inetOrgPerson" || cls == "computer" || cls == "group") return false;
    int fromSchema = 0;
    if (SchemaSaysContainer(cls, fromSchema)) return fromSchema != 0;
    // No class schema to ask: an object with children is a container.
    std::vector<DirectoryEntry> grandChildren;
    // "1.1" is LDAP's way to ask for no attributes, since only the existence of children matters.
    // A failed search counts as no container.
    return connection_.Search(entry.dn, SearchScope::kOneLevel, "(objectClass=*)", {"1.1"}, grandChildren) &&
           !grandChildren.empty();
  }

  // Active Directory's class schema: a class whose possibleInferiors name
  // any class holds objects. False when the directory has no such entry.
  bool SchemaSaysContainer(const std::string& cls, int& container) {
    if (!schemaRead_) {
      // Set before the read, so a directory that does not name its schema is asked only once per
      // load; afterwards the empty schemaDn_ sends each unknown class to the child search.
      schemaRead_ = true;
      DirectoryEntry root;
      if (connection_.ReadEntry("", {"schemaNamingContext"}, root)) schemaDn_ = root.First("schemaNamingContext");
    }
    if (schemaDn_.empty()) return false;
    std::vector<DirectoryEntry> found;
    const std::string filter = "(&(objectClass=classSchema)(lDAPDisplayName=" +
                               platform::directory::EscapeFilterValue(cls) + "))";
    if (!connection_.Search(schemaDn_, SearchScope::kOneLevel, filter, {"possibleInferiors"}, found) ||
        found.empty()) {
      return false;
    }
    const std::vector<std::string>* inferiors = found.front().Values("possibleInferiors");
    // A class found without possibleInferiors is a definite no: the method still returns true, and
    // the caller does not go on to look for children.
    container = inferiors != nullptr && !inferiors->empty() ? 1 : 0;
    return true;
  }

  DirectoryConnection& connection_;
  bool schemaRead_ = false;
  std::string schemaDn_;
};

}  // namespace

// A failure with a user fills code and text and leaves status at its initial value; kLoaded is set
// only at the very end.
ContainerLoadOutcome LoadContainerTree(const DirectoryLogin& login) {
  ContainerLoadOutcome out;
  std::unique_ptr<DirectoryConnection> connection;
  platform::Result r = DirectoryConnection::Open(login, connection);
  if (!r) {
    if (login.user.empty()) {
      out.status = ContainerLoadOutcome::Status::kNeedsLogin;
      return out;
    }
    out.code = HResultOf(r);
    out.text = GetAdsErrorText(out.code, ExtendedOf(r));
    return out;
  }
  std::string configured = login.server;
  if (configured.empty()) GetDomainControllerName(login.domain, configured);
  const std::string server = AdsPathServer(configured);
  out.root.name = login.domain;
  out.root.dn = connection->BaseDn();
  // The root path names the domain for a login without a user, and the server otherwise; the paths
  // of the nodes below use the server in both cases.
  out.root.path = "LDAP://" + (login.user.empty() ? login.domain : server);
  // The base itself must be readable, or the directory shows nothing.
  DirectoryEntry base;
  // LoadBelow swallows search errors, so without this check a directory that accepts the
  // connection but refuses reads would appear as an empty tree.
  r = connection->ReadEntry(out.root.dn, {"objectClass"}, base);
  if (!r) {
    if (login.user.empty()) {
      out.status = ContainerLoadOutcome::Status::kNeedsLogin;
      return out;
    }
    out.code = HResultOf(r);
    out.text = GetAdsErrorText(out.code, ExtendedOf(r));
    return out;
  }
  ContainerReader(*connection).LoadBelow(out.root, server);
  out.status = ContainerLoadOutcome::Status::kLoaded;
  return out;
}

// Reads only the objects directly below dn. Names are appended to users without clearing it or
// removing duplicates, so one list can gather several containers. On failure users is untouched;
// code and text are set only then.
bool CollectContainerUsers(const DirectoryLogin& login, const std::string& dn, const std::string& shownDomain,
                           std::vector<std::string>& users, uint32_t& code, std::string& text) {
  std::unique_ptr<DirectoryConnection> connection;
  platform::Result r = DirectoryConnection::Open(login, connection);
  std::vector<DirectoryEntry> children;
  if (r) r = connection->Search(dn, SearchScope::kOneLevel, "(objectClass=*)", {"objectClass",
                                "structuralObjectClass"}, children);
  if (!r) {
    code = HResultOf(r);
    text = GetAdsErrorText(code, ExtendedOf(r));
    return false;
  }
  for (const DirectoryEntry& child : children) {
    const std::string cls = ClassOf(child);
    // The most specific class is compared, so computers, although derived from user, stay out.
    // With shownDomain CORP, "CN=Backup,OU=Ops" adds "CORP\Backup".
    if (cls == "user" || cls == "inetOrgPerson") users.push_back(shownDomain + "\\" + RelativeName(child.dn));
  }
  return true;
}
