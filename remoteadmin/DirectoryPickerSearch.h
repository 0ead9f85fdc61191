#pragma once
// The directory work behind the console's object picker and container
// dialog, without widgets: the searches of the picker, the container tree of
// a domain and the users directly inside a container. The dialogs run these
// on a worker thread and ask for an account on their own thread when a
// result says so.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory/DirectoryConnection.h"

// Kind codes of found objects; the rows' images use the same numbers.
inline constexpr int kObjectKindOther = 0;
inline constexpr int kObjectKindComputer = 3;
inline constexpr int kObjectKindUser = 4;
inline constexpr int kObjectKindGroup = 6;
inline constexpr int kObjectKindPrintQueue = 9;
inline constexpr int kObjectKindContact = 28;

inline constexpr uint32_t kHrLogonFailure = 0x8007052Eu;
inline constexpr uint32_t kSAdsNoMoreRows = 0x5012u;

// "(ObjectClass=a)", "(|(ObjectClass=a)(ObjectClass=b))", nested for more;
// "()" without a class.
std::string BuildClassFilter(const std::vector<std::string>& classes);

// The kind of a found entry and the class to show (its most specific one);
// false when the entry is left out (a computer when "computer" is not among
// the checked classes).
bool ClassifyPickerEntry(const platform::directory::DirectoryEntry& entry, const std::vector<std::string>& checked,
                         int& kind, std::string& shownClass);

struct PickerFoundRow {
  std::string name;
  std::string objectClass;
  std::string dn;
  int kind = kObjectKindOther;
};

struct PickerSearchOutcome {
  enum class Status {
    kFound,         // rows holds at least one row
    kNeedsLogin,    // first attempt refused, or it found nothing: ask for an account
    kBindFailed,    // the bind with an account failed (code, text)
    kSearchFailed,  // the search itself failed (code, text)
    kNothingFound,  // nothing found with an account
  };
  Status status = Status::kNeedsLogin;
  uint32_t code = 0;  // HRESULT of a failure
  std::string text;   // what to show for a failure
  std::vector<PickerFoundRow> rows;
};

// One search of the picker in the domain's whole directory for objects of
// the checked classes; rows sorted by the name attribute ("cn" or
// "samAccountName") without regard to case. An empty login.user is the
// first, anonymous attempt.
PickerSearchOutcome RunPickerSearch(const platform::directory::DirectoryLogin& login,
                                    const std::string& nameAttribute, const std::vector<std::string>& checked);

// The directory server configured for the domain (its Server value); the
// Win32 code 1355 when the domain has none, 0 on success.
int GetDomainControllerName(const std::string& domain, std::string& server);
// "Error: %d %s" with the system text of a Win32 code.
std::string FormatDirectoryError(int code);
// The account for a bind: the typed name as it is when it holds a "\",
// else domain\name.
std::string QualifiedAccount(const std::string& domain, const std::string& typed);
// The server part of directory paths for a configured server URI
// ("ldaps://host:636/dc=x" -> "host:636"); a bare name stays.
std::string AdsPathServer(const std::string& server);

// ADSI's name of its own codes (0x80005000..0x80005010, 0x80005014); empty
// for any other code.
std::string GetAdsErrorName(uint32_t code);
// The text shown for a failed directory call: the code's name or system
// text, then the directory's diagnostic as the extended error.
std::string GetAdsErrorText(uint32_t code, const std::string& extended);

// A container of the tree: its name without the naming attribute, its
// directory path and DN, its sub-containers.
struct ContainerNode {
  std::string name;
  std::string path;
  std::string dn;
  std::vector<ContainerNode> children;
};

struct ContainerLoadOutcome {
  enum class Status { kLoaded, kNeedsLogin, kFailed };
  Status status = Status::kFailed;
  uint32_t code = 0;
  std::string text;
  // The root: its path is "LDAP://" + the domain, or + the server after a
  // bind with an account; its DN the domain's base.
  ContainerNode root;
};

// Loads every container and organisational unit below the domain's base,
// depth first. Anonymous (empty user) when refused: kNeedsLogin.
ContainerLoadOutcome LoadContainerTree(const platform::directory::DirectoryLogin& login);

// Appends domain\name for each user directly inside the container at dn
// (sub-containers are not entered). Fails with the code and text to show.
bool CollectContainerUsers(const platform::directory::DirectoryLogin& login, const std::string& dn,
                           const std::string& shownDomain, std::vector<std::string>& users, uint32_t& code,
                           std::string& text);
