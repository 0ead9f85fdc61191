#pragma once
// The wizard pages' checks of what the administrator typed, without widgets.
// A check answers the message to show (information icon) and the page stays,
// or an empty text and the page goes on.
#include <string>

inline constexpr const char* kMsgSelectServer = "Please select SQL Server name.";
inline constexpr const char* kMsgSelectServerDelete = "Please select SQL server name.";
inline constexpr const char* kMsgEnterDatabaseName = "Please enter database name.";
inline constexpr const char* kMsgSelectDatabase = "Please select database.";
inline constexpr const char* kMsgEnterLoginName = "Please enter login name.";
inline constexpr const char* kMsgForbiddenCharacters =
    "Database name can not contain following characters:\r\n \\/:*?<>\"|;,[]";
// PostgreSQL cuts longer names without a word, so a longer name would reach
// another database than the one typed.
inline constexpr const char* kMsgDatabaseNameTooLong = "Database name can not be longer than 63 bytes.";
inline constexpr const char* kMsgInputSizes = "Input sizes are not in correct format.";
inline constexpr const char* kMsgInputPaths = "Input path are not in correct format.";
inline constexpr const char* kMsgInputPercentage = "Input percentage is not in correct format.";
// The text of an empty database list.
inline constexpr const char* kSelectDatabaseItem = "<Select Database>";

class WizardInputChecks {
 public:
  static constexpr long long kMaxSizeMB = 2097152;
  static constexpr size_t kMaxDatabaseNameBytes = 63;
  static constexpr int kDefaultTimeoutSeconds = 30;

  // The database name box after each change: one leading blank goes (a
  // lone blank leaves nothing), then every forbidden character.
  // removedForbidden tells whether kMsgForbiddenCharacters is to be shown.
  static std::string CleanDatabaseName(const std::string& text, bool* removedForbidden);

  // Next on the connection page. database is trimmed in place; for "Create"
  // it is the typed name, otherwise the list's text.
  static std::string CheckConnectionPage(const std::string& task, const std::string& server,
                                         std::string& database, int authentication,
                                         const std::string& login);
  // Next on the delete page.
  static std::string CheckDeletePage(const std::string& server, std::string& database,
                                     int authentication, const std::string& login);

  // A size box after each change: above kMaxSizeMB becomes kMaxSizeMB.
  // Returns the text to show (unchanged when it needs no correction).
  static std::string ClampSize(const std::string& text);
  // The new-size box of the modify page after each change: leading zeros of
  // a value above 0 go, then ClampSize.
  static std::string NormalizeNewSize(const std::string& text);

  // Next on the create page. With custom paths, both are trimmed and lose a
  // trailing '/'; each must be absolute and not the root itself.
  static std::string CheckCreatePage(const std::string& dataSize, const std::string& logSize,
                                     bool customPaths, std::string& dataPath,
                                     std::string& logPath);
  // Next on the modify page; newSize becomes the record's size ("000" is
  // written back as "0").
  static std::string CheckModifyPage(bool increase, std::string& newSize);
  // Next on the shrink page.
  static std::string CheckShrinkPage(bool defaultMethod, const std::string& percentage);

  // A time-out text of the connection file or the connection-properties
  // dialog as seconds: an empty or non-numeric text counts as 30 (0 would
  // wait for ever), larger numbers saturate.
  static int TimeoutSeconds(const std::string& text);

  // The leading decimal digits of text as a number, 0 without any;
  // saturates instead of overflowing.
  static long long DecimalValue(const std::string& text);
};
