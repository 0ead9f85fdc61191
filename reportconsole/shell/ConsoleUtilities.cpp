#include "reportconsole/shell/ConsoleUtilities.h"

#include <QCoreApplication>
#include <QString>

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/paths/Paths.h"

std::string GetProgramFolder() {
  std::string folder = platform::paths::ExecutableFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FormatSystemError(int code) {
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return "Error: " + std::to_string(code) + "\r\n" + std::string(text ? text : "") + "\r\n";
}

void DispatchPendingMessages() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {

// UTF-8 to UTF-16 units, a byte that starts no valid sequence as U+FFFD. A
// leading byte-order mark is a character like any other here.
std::u16string Utf16Units(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (ok && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
               (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace

std::string EscapeRtfText(std::string_view utf8) {
  const size_t nul = utf8.find('\0');
  if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
  std::string out;
  for (char16_t unit : Utf16Units(utf8)) {
    // RTF's \u takes a signed 16-bit number: units above 32767 are negative.
    out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "  ";
  }
  return out;
}

namespace {

// One pattern against a name, both already case-folded; "*" any run, "?" one
// character. Iterative with one back-tracking point, so long names stay linear.
bool MatchOne(const QString& pattern, const QString& name) {
  qsizetype s = 0, n = 0, starS = -1, starN = 0;
  while (n < name.size()) {
    if (s < pattern.size() && (pattern[s] == u'?' || pattern[s] == name[n])) {
      ++s;
      ++n;
    } else if (s < pattern.size() && pattern[s] == u'*') {
      starS = s++;
      starN = n;
    } else if (starS >= 0) {
      s = starS + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (s < pattern.size() && pattern[s] == u'*') ++s;
  return s == pattern.size();
}

}  // namespace

bool MatchFileMask(std::string_view masks, std::string_view fileName) {
  const QString name = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())).toCaseFolded();
  const QString all = QString::fromUtf8(masks.data(), static_cast<qsizetype>(masks.size()));
  for (const QString& piece : all.split(u';')) {
    const QString pattern = piece.trimmed().toCaseFolded();
    if (pattern.isEmpty()) continue;
    // "*.*" is every name, with or without an extension, as the shell's match had it.
    if (pattern == u"*.*" || MatchOne(pattern, name)) return true;
  }
  return false;
}

int GetServerOsVersion(const std::string&) {
  // Compared with 2000 only (the old servers without the newer scheduler).
  return 6;
}

std::string ComputerNameUpper() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string CurrentUserName() {
  struct passwd entry{};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}
