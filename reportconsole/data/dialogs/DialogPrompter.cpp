/*
 * Reads raw dialog texts into a checked log-on and masks secrets in messages. Prompt texts
 * standing in the controls are treated as empty, so they cannot be taken for a real server or
 * database name.
 */
#include "reportconsole/data/dialogs/DialogPrompter.h"

#include "platform/text/Text.h"

std::string DialogServerText(const std::string& text) {
  const std::string server = platform::text::TrimWhite(text);
  return server == kEnterSqlServerPrompt ? std::string() : server;
}

std::string DialogDatabaseText(const std::string& text) {
  const std::string database = platform::text::TrimWhite(text);
  return database == kSelectDatabaseText ? std::string() : database;
}

// The log-on is reset at the start and filled only after every check has passed, so a false return
// leaves it blank. The user name is not trimmed, and an empty password is accepted.
bool ReadServerLogOn(const ServerLogOnEntries& e, DialogPrompter& prompter, ServerLogOn& logOn) {
  auto info = [&](const char* text) { prompter.Show(text, std::string(), DialogPrompter::Icon::kInformation); };
  logOn = ServerLogOn();
  const std::string server = DialogServerText(e.serverText);
  if (server.empty()) {
    info(kMsgSelectSqlServer);
    return false;
  }
  const std::string database = DialogDatabaseText(e.databaseText);
  if (database.empty()) {
    info(kMsgSelectDatabase);
    return false;
  }
  if (!e.windowsAuthentication) {
    if (e.userName.empty()) {
      info(kMsgEnterUserName);
      return false;
    }
    logOn.authentication = 1;
    logOn.user = e.userName;
    logOn.password = e.password;
  }
  logOn.server = server;
  logOn.database = database;
  return true;
}

std::string WithoutSecret(std::string text, const std::string& secret) {
  // A very short secret would match ordinary words of the message.
  if (secret.size() < 4) return text;
  // The search resumes behind the four stars just written, so it ends even if the secret itself
  // consists of asterisks.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4)) {
    text.replace(at, secret.size(), "****");
  }
  return text;
}
