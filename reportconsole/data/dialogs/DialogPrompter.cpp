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

std::string WithoutSecret(std::string text, const std::string& secret) {
  // A very short secret would match ordinary words of the message.
  if (secret.size() < 4) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4)) {
    text.replace(at, secret.size(), "****");
  }
  return text;
}
