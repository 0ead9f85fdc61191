#pragma once
// The audit-database step of the add-file-server wizard without widgets:
// checks the page's input, creates the audit database (schema included) or
// checks an existing one and brings it up to date after a Yes, and writes
// the audit-database section of every file server being added.
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kAuditDbPageCaption = "SQL Server Information";
inline constexpr const char* kDefaultAuditDbName = "VarnelZyr DB";
inline constexpr const char* kSelectDatabasePrompt = "<Select Database>";
inline constexpr const char* kMsgEnterServer = "Please select or enter SQL Server name.";
inline constexpr const char* kMsgEnterUser = "Please enter user name.";
inline constexpr const char* kMsgSelectDatabase = "Please select database.";
inline constexpr const char* kMsgEnterDatabase = "Please enter database name.";
inline constexpr const char* kMsgDatabaseMissing = "Selected database does not exist. Please select valid database.";
inline constexpr const char* kMsgDatabaseExists = "This database already exist. Please enter different database name.";

// What the page's controls hold.
struct AuditDbPageInput {
  std::string serverText;  // selected entry or edit text of the server box
  bool sqlAuth = false;
  std::string login;
  std::string password;
  bool selectExisting = false;
  std::string selectedDatabase;  // selected entry or edit text of the database box
  std::string newDatabase;       // the name edit
};

// The sheet's audit-database members.
struct AuditDbChoice {
  std::string server;
  bool sqlAuth = false;
  std::string user;
  std::string password;
  std::string database;
  bool createNew = true;
};

// Empty when the input is usable (choice filled), else the message to show.
// Server, login and database names are trimmed; the password is kept as typed.
std::string ValidateAuditDbInput(const AuditDbPageInput& input, AuditDbChoice& choice);

// Creates the database with its schema, or checks the selected one: an
// audit database of an older version is brought up to date only after a Yes
// from askYesNo; a database without tables gets the schema; any other
// database is refused. True lets the page go on; false with error empty
// after a No, else the text to show. scriptPath names the schema script.
bool CreateOrCheckAuditDatabase(const AuditDbChoice& choice, const std::string& scriptPath,
                                const std::function<bool(const std::string&)>& askYesNo, std::string& error);

// Writes the file server's section of AuditDbInfoFile (password scrambled,
// file mode 0600). authentication: "1" SQL, "0" Windows authentication.
bool WriteAuditDbInfo(const std::string& section, const std::string& server, const std::string& database,
                      const std::string& user, const std::string& password, const std::string& authentication,
                      std::string* error = nullptr);

// One section per file server, in list order; stops at the first failure.
bool WriteAuditDbInfoForHosts(const std::vector<std::string>& hosts, const AuditDbChoice& choice,
                              std::string& error);

// The running program's folder with a trailing '/'.
std::string GetModuleFolderWithSlash();

// Whether AuditDbInfoFile can be written (its folder is made when missing);
// checked before the database changes, so a refused write changes nothing.
bool WriteAuditDbInfoPossible(std::string& error);
