/*
 * Judges the texts typed on the wizard's pages with static functions that keep no state between
 * calls. The page checks stop at the first problem and return its message, so the order of the
 * tests decides what the administrator reads. Texts taken by non-const reference are corrected in
 * place on the way. Numbers are all read through DecimalValue, whose saturation lets limits be
 * compared without overflow.
 */
#include "dbwizard/WizardInputChecks.h"

#include <climits>
#include <cstring>

#include "dbwizard/DatabaseSettings.h"
#include "platform/text/Text.h"

using platform::text::TrimWhite;

namespace {

constexpr const char* kForbiddenInName = "\\/:*?<>\"|;,[]";

bool IsDatabasePlaceholder(const std::string& database) {
  return database.empty() || database == kSelectDatabaseItem;
}

// The common tail of both connection pages' checks.
std::string CheckDatabaseAndLogin(const std::string& task, std::string& database,
                                  int authentication, const std::string& login) {
  database = TrimWhite(database);
  if (IsDatabasePlaceholder(database)) {
    return task == kTaskCreate ? kMsgEnterDatabaseName : kMsgSelectDatabase;
  }
  // Measured after trimming, so blanks around the name do not count. size() counts bytes, not
  // characters: 32 two-byte letters make 64 and are refused.
  if (database.size() > WizardInputChecks::kMaxDatabaseNameBytes) return kMsgDatabaseNameTooLong;
  if (authentication != 0 && login.empty()) return kMsgEnterLoginName;
  return std::string();
}

// An absolute folder other than the root, without its trailing '/'.
bool CleanFolder(std::string& path) {
  // Trimming comes first, or a blank after the last '/' would hide it: " /srv/data/ " becomes
  // "/srv/data". The loop stops at one character, so "///" ends as "/" and is refused as the root.
  path = TrimWhite(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.size() > 1 && path.front() == '/';
}

}  // namespace

std::string WizardInputChecks::CleanDatabaseName(const std::string& text, bool* removedForbidden) {
  // Each removal rewrote the box, whose change ran this again, so every
  // leading blank goes.
  size_t start = text.find_first_not_of(' ');
  // A text of blanks alone gives npos, and substr(npos) would throw.
  std::string cleaned = start == std::string::npos ? std::string() : text.substr(start);
  bool removed = false;
  std::string kept;
  kept.reserve(cleaned.size());
  for (char c : cleaned) {
    // strchr also finds the terminating zero of the list, so without the first test a zero byte
    // would count as forbidden.
    if (c != '\0' && std::strchr(kForbiddenInName, c) != nullptr) {
      removed = true;
    } else {
      kept.push_back(c);
    }
  }
  if (removedForbidden != nullptr) *removedForbidden = removed;
  return kept;
}

std::string WizardInputChecks::CheckConnectionPage(const std::string& task, const std::string& server,
                                                   std::string& database, int authentication,
                                                   const std::string& login) {
  if (server.empty()) return kMsgSelectServer;
  return CheckDatabaseAndLogin(task, database, authentication, login);
}

std::string WizardInputChecks::CheckDeletePage(const std::string& server, std::string& database,
                                               int authentication, const std::string& login) {
  if (server.empty()) return kMsgSelectServerDelete;
  return CheckDatabaseAndLogin(kTaskDelete, database, authentication, login);
}

long long WizardInputChecks::DecimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
    // digit 7 still fits and gives exactly LLONG_MAX; a digit 8 saturates.
    if (value > (LLONG_MAX - digit) / 10) return LLONG_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::string WizardInputChecks::ClampSize(const std::string& text) {
  return DecimalValue(text) > kMaxSizeMB ? std::to_string(kMaxSizeMB) : text;
}

std::string WizardInputChecks::NormalizeNewSize(const std::string& text) {
  const long long value = DecimalValue(text);
  std::string shown = text;
  // A value of 0 keeps its text, so "000" stays while "0042" becomes "42".
  if (value > 0 && !text.empty() && text.front() == '0') shown = std::to_string(value);
  return ClampSize(shown);
}

std::string WizardInputChecks::CheckCreatePage(const std::string& dataSize, const std::string& logSize,
                                               bool customPaths, std::string& dataPath,
                                               std::string& logPath) {
  if (DecimalValue(dataSize) < 2 || DecimalValue(logSize) < 1) return kMsgInputSizes;
  if (!customPaths) {
    dataPath.clear();
    logPath.clear();
    return std::string();
  }
  // Both calls are made before the results are combined; a single && expression would leave
  // logPath uncleaned whenever dataPath fails.
  const bool dataOk = CleanFolder(dataPath);
  const bool logOk = CleanFolder(logPath);
  return dataOk && logOk ? std::string() : std::string(kMsgInputPaths);
}

std::string WizardInputChecks::CheckModifyPage(bool increase, std::string& newSize) {
  if (!increase) {
    newSize.clear();
    return std::string();
  }
  // Has to come before the next test, since DecimalValue reads an empty text as 0 too.
  if (newSize.empty()) return kMsgInputSizes;
  if (DecimalValue(newSize) == 0) newSize = "0";
  return std::string();
}

std::string WizardInputChecks::CheckShrinkPage(bool defaultMethod, const std::string& percentage) {
  if (!defaultMethod && DecimalValue(percentage) < 1) return kMsgInputPercentage;
  return std::string();
}

int WizardInputChecks::TimeoutSeconds(const std::string& text) {
  const std::string trimmed = TrimWhite(text);
  // DecimalValue answers 0 for "abc" as well as for "0", so the first character decides: "abc" and
  // "-5" give the default, "0" stays 0.
  if (trimmed.empty() || trimmed.front() < '0' || trimmed.front() > '9') return kDefaultTimeoutSeconds;
  const long long value = DecimalValue(trimmed);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
