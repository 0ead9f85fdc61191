#pragma once
// Decisions of the agent wizard's server choice and credentials pages: which
// stored file servers an operation can apply to, the texts each code shows,
// the rows of the credentials grid and the lists handed to the status page.
#include <string>
#include <vector>

class CSettingDBManagement;

using ServerList = std::vector<std::string>;

// ---------------------------------------------------------- server choice
struct ServerChoiceTexts {
  std::string caption;      // message boxes of the page
  std::string firstHeader;  // first grid column
  std::string cancelCaption;
};
inline constexpr const char* kServerChoiceSecondHeader = "Domain/Workgroup";
inline constexpr const char* kServerChoiceParentRow = "File Servers";
inline constexpr const char* kMsgSelectFileServer = "Please select a file server.";
inline constexpr const char* kMsgCancelWizard = "Are you sure to cancel this wizard?";

// Codes 111-114; empty texts for any other code.
ServerChoiceTexts ServerChoiceTextsFor(int operation);

// The stored servers the operation can apply to, in table order; the rows
// that stand for every file server ("Any File Server", ...) are left out. False
// (lists empty, the store's error text kept) when the store cannot be read
// or the code is not 111-114.
bool ReadChoosableServers(CSettingDBManagement& store, int operation, ServerList& hosts, ServerList& domains);

// Appends a ticked server unless the same name (any case) with the same
// domain is already there.
void AddTickedServer(ServerList& hosts, ServerList& domains, const std::string& host, const std::string& domain);

// -------------------------------------------------------------- credentials
inline constexpr const char* kMsgAddOneServer = "Please add at least one file server and click Next to continue.";

// Whether the operation uses an account on each server (install, uninstall).
bool OperationTakesCredentials(int operation);
// Column headers and widths of the grid for an operation.
std::vector<std::pair<std::string, int>> CredentialColumns(int operation);
// The note line by the sheet's host type; empty keeps the template's text.
std::string CredentialNote(int hostType);
inline constexpr const char* kCredentialNoteTemplate = "Note: Enter user name in \u201cDomain\\UserName\u201d format.";
// The title line by operation; empty for codes without one.
std::string CredentialTitle(int operation);
// Caption of the cancel question; empty outside 111-121.
std::string CredentialCancelCaption(int operation);

struct CredentialRow {
  std::string host;
  std::string domain;
  std::string user;
  std::string password;
};

// The grid's rows. Codes 115-118: the selected agent-view row (server,
// domain, ...). 120 and 121: the retry list (hosts, domains, users) with the
// stored passwords. Others: the ticked servers with their stored account.
// A server without stored credentials gets empty cells.
std::vector<CredentialRow> BuildCredentialRows(CSettingDBManagement& store, int operation,
                                               const std::vector<std::string>& selectedRow,
                                               const ServerList& hosts, const ServerList& domains,
                                               const ServerList& retryUsers);

// The four lists the status page takes; user and password are empty for
// start and stop.
struct CredentialLists {
  ServerList hosts, domains, users, passwords;
};
CredentialLists CollectCredentials(int operation, const std::vector<CredentialRow>& rows);
