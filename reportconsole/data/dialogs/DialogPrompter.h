#pragma once
// What the report console's dialog logic needs of a window: message boxes
// and Yes/No questions. The dialogs implement it (on the GUI thread, also
// when the logic runs on a worker); tests record and answer. The logic
// stays free of widgets.
#include <string>

inline constexpr const char* kEnterSqlServerPrompt = "<Enter SQL Server>";
inline constexpr const char* kSelectDatabaseText = "<Select Database>";
inline constexpr const char* kConfigureDatabaseCaption = "Configure Database";
inline constexpr const char* kMsgSelectSqlServer = "Please select SQL server.";
inline constexpr const char* kMsgSelectDatabase = "Please select database.";
inline constexpr const char* kMsgEnterUserName = "Please enter user name.";
inline constexpr const char* kMsgConfigureDatabase = "Please configure database.";

class DialogPrompter {
 public:
  enum class Icon { kNone, kInformation, kError, kQuestion };

  virtual ~DialogPrompter() = default;
  // An empty caption shows the program's name.
  virtual void Show(const std::string& text, const std::string& caption, Icon icon) = 0;
  // Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption, Icon icon) = 0;
};

// The log-on to a server as the archive and import dialogs take it.
struct ServerLogOnEntries {
  std::string serverText;  // empty while the prompt shows
  std::string databaseText;
  bool windowsAuthentication = true;
  std::string userName;
  std::string password;
};

struct ServerLogOn {
  std::string server;
  std::string database;
  std::string user;      // empty with Windows authentication
  std::string password;
  int authentication = 0;  // 1: SQL authentication
};

// Checks the entries in the dialogs' order (server, database, user name);
// the first one missing shows its message and gives false.
bool ReadServerLogOn(const ServerLogOnEntries& entries, DialogPrompter& prompter, ServerLogOn& logOn);

// The server text as the dialogs read it: trimmed; the prompt counts as no
// server.
std::string DialogServerText(const std::string& text);
// The database text: trimmed; "<Select Database>" counts as none.
std::string DialogDatabaseText(const std::string& text);
// Removes every occurrence of a secret (of 4 or more characters) from a
// text before it is shown or logged (server messages may quote what they
// were given).
std::string WithoutSecret(std::string text, const std::string& secret);
