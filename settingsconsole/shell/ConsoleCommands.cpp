/*
 * Starts the console's companion programs, opens help and web pages, and keeps the look number and
 * the audit database section name in files. The wizards and the report console are started only if
 * they are regular files in ProgramFolder(), and failures come back as a StartOutcome for the
 * caller to show. Starting and opening go through replaceable functions, which share one mutex
 * with the program folder override; they are copied under the lock and called after it is
 * released.
 */
#include "settingsconsole/shell/ConsoleCommands.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "auditdb/AuditDbInfoFile.h"
#include "common/IniFile.h"
#include "common/StringListNoCase.h"
#include "platform/paths/Paths.h"
#include "platform/registry/MakerAddress.h"
#include "platform/registry/Registry.h"
#include "platform/text/FileReplace.h"
#include "settingsstore/SettingDBManagement.h"

namespace console {
namespace {

// Guards the three values below. It is not recursive, so no starter, opener or call to
// ProgramFolder() may run while it is held.
std::mutex g_seamMutex;
std::string g_programFolder;
ProcessStarter g_starter;
UrlOpener g_opener;

bool DefaultStart(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  // startDetached runs the program itself: no shell sees the arguments.
  return QProcess::startDetached(QString::fromStdString(program), list,
                                 QString::fromStdString(ProgramFolder()));
}

bool DefaultOpen(const std::string& target) {
  const QString text = QString::fromStdString(target);
  // A leading slash marks a local file. fromLocalFile keeps characters such as # and ? as part of
  // the path, where parsing the text as a URL would take them for a fragment or query.
  const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
  return QDesktopServices::openUrl(url);
}

bool IsRegularFile(const std::string& path) {
  // With the error_code a missing or unreachable path gives false instead of an exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

StartOutcome Missing() { return StartOutcome{false, kRequiredFileNotFound, {}}; }

}  // namespace

void SetProgramFolderForTests(const std::string& folder) {
  std::lock_guard lock(g_seamMutex);
  g_programFolder = folder;
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_seamMutex);
    // An empty override means none, so setting "" brings back the executable's own folder.
    if (!g_programFolder.empty()) return g_programFolder;
  }
  return platform::paths::ExecutableFolder();
}

void SetProcessStarter(ProcessStarter starter) {
  std::lock_guard lock(g_seamMutex);
  g_starter = std::move(starter);
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessStarter starter;
  {
    // The lock ends before the call because DefaultStart asks ProgramFolder(), which takes the
    // same mutex and would otherwise deadlock.
    std::lock_guard lock(g_seamMutex);
    starter = g_starter;
  }
  return starter ? starter(program, arguments) : DefaultStart(program, arguments);
}

StartOutcome StartDbConfigWizard(const std::string& currentFileServer) {
  if (currentFileServer.empty()) return StartOutcome{false, kSelectFileServer, kApplicationTitle};
  const std::string program = platform::paths::Join(ProgramFolder(), kDbWizardProgram);
  if (!IsRegularFile(program)) return Missing();

  // The wizard reads the server from this file; one left from an earlier
  // start would make it configure the wrong server, so a failed write stops here.
  const std::string folder = platform::paths::SettingsConsoleFolder();
  const std::string path = AuditDbInfoFile::HostFilePath();
  std::string failure;
  if (const platform::Result made = platform::paths::EnsureFolder(folder); !made) {
    failure = made.error();
  } else {
    CIniFile ini(path, false);
    if (!ini.IsOpen()) {
      failure = ini.GetErrorText();
    } else {
      ini.SetKeyValue("HOST", "NAME", currentFileServer);
      if (const platform::Result saved = ini.Save(); !saved) failure = saved.error();
      ini.Close();
    }
  }
  // The name is read back and must match exactly before the wizard starts, which also catches a
  // save that reported no error but left another name in the file.
  if (!failure.empty() || AuditDbInfoFile::ReadDbWizardHost() != currentFileServer) {
    std::string text = "The file server could not be handed to the database wizard (" + path + ")";
    if (!failure.empty()) text += ": " + failure;
    return StartOutcome{false, text, kApplicationTitle};
  }
  if (!StartDetached(program, {})) return StartOutcome{false, "Could not start " + program + ".", kApplicationTitle};
  return StartOutcome{true, {}, {}};
}

// Puts "^" before each name: the lists "Night" and "Weekend" give "^Night^Weekend". The default
// list is left out in any letter case. A failed read and a store with only the default list both
// give empty text, and the wizard is then started without an argument.
std::string MonitoringTimeWizardArgument(CSettingDBManagement& store) {
  StringArray names;
  if (!store.GetMonitoringTimeListNames(names)) return {};
  std::string argument;
  for (const std::string& name : names) {
    if (EqualsNoCase(name, "Default Monitoring Time List")) continue;
    argument += "^" + name;
  }
  return argument;
}

StartOutcome StartMonitoringTimeWizard(CSettingDBManagement& store) {
  std::string name;
  // A value that cannot be read and an empty one both fall back to the default program name.
  if (!platform::registry::ReadString(platform::registry::kProductKey, kMonitoringTimeWizardValue, name) ||
      name.empty())
    name = kMonitoringTimeWizardDefault;
  // A name, not a path: the wizard lies beside the console.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return Missing();
  const std::string program = platform::paths::Join(ProgramFolder(), name);
  if (!IsRegularFile(program)) return Missing();
  std::vector<std::string> arguments;
  if (std::string argument = MonitoringTimeWizardArgument(store); !argument.empty()) arguments.push_back(argument);
  if (!StartDetached(program, arguments)) return StartOutcome{false, "Could not start " + program + ".", {}};
  return StartOutcome{true, {}, {}};
}

StartOutcome StartReportConsole() {
  const std::string program = platform::paths::Join(ProgramFolder(), kReportConsoleProgram);
  if (!IsRegularFile(program)) return Missing();
  if (!StartDetached(program, {})) return StartOutcome{false, "Could not start " + program + ".", {}};
  return StartOutcome{true, {}, {}};
}

// View 12 looks for help/12.html. A negative id or a missing page falls back to the index, and an
// empty result means the index is missing too.
std::string HelpPageForView(int viewId) {
  const std::string help = platform::paths::Join(ProgramFolder(), "help");
  if (viewId >= 0) {
    const std::string page = platform::paths::Join(help, std::to_string(viewId) + ".html");
    if (IsRegularFile(page)) return page;
  }
  return HelpIndexPage();
}

std::string HelpIndexPage() {
  const std::string page = platform::paths::Join(platform::paths::Join(ProgramFolder(), "help"), "index.html");
  return IsRegularFile(page) ? page : std::string();
}

void SetUrlOpener(UrlOpener opener) {
  std::lock_guard lock(g_seamMutex);
  g_opener = std::move(opener);
}

namespace {
UrlOpener CurrentOpener() {
  std::lock_guard lock(g_seamMutex);
  return g_opener;
}

// Without a set opener the target goes to the desktop's handler, unlike in OpenHelp, which then
// uses the caller's browser.
bool Open(const std::string& target) {
  const UrlOpener opener = CurrentOpener();
  return opener ? opener(target) : DefaultOpen(target);
}
}  // namespace

bool OpenHelp(int viewId, const PageShower& inBrowser) {
  const std::string page = HelpPageForView(viewId);
  if (page.empty()) return false;
  const UrlOpener opener = CurrentOpener();
  // inBrowser must be callable whenever no opener is set. It reports nothing back, so handing it
  // the page counts as success.
  if (!opener) {
    inBrowser(page);
    return true;
  }
  if (opener(page)) return true;
  // The topic did not open: try the index, as the help file's default topic.
  const std::string index = HelpIndexPage();
  // When the view had no page of its own, page already is the index, and opening it a second time
  // is skipped.
  return !index.empty() && index != page && opener(index);
}

bool OpenProductHomePage() { return Open(platform::registry::MakerWebUrl()); }

bool OpenProductListPage() { return Open(platform::registry::MakerWebUrl(kProductListPage)); }

namespace {
std::string ThemeFilePath() { return platform::paths::Join(platform::paths::SystemRoot(), "ZyrTheam.txt"); }
}  // namespace

bool WriteThemeFile(int lookId) {
  // Replaced whole: a new file is no other account's to write, an existing
  // one keeps its mode, and a failed write leaves the last look.
  return platform::text::ReplaceFileContents(ThemeFilePath(), std::to_string(lookId)).ok();
}

// Takes the digits at the start of the first line: "12abc" gives 12. A missing file, an empty line
// or another first character gives 0.
int ReadThemeFile() {
  std::ifstream in(ThemeFilePath(), std::ios::binary);
  if (!in) return 0;
  std::string line;
  std::getline(in, line);
  int value = 0;
  std::size_t i = 0;
  // Nine digits at most keep the value within an int, the largest being 999999999; "1234567890"
  // reads as 123456789.
  for (; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
  return value;
}

// Gives the AUDIT_DBINFO section the name of the current file server. True means the renamed file
// was saved; false covers both failures and having nothing to rename.
bool MigrateAuditDbInfoSection(const std::string& currentFileServer) {
  const std::string path = AuditDbInfoFile::Path();
  std::error_code ec;
  if (currentFileServer.empty() || !std::filesystem::exists(path, ec)) return false;
  CIniFile ini(path, false, 0600);
  if (!ini.IsOpen()) return false;
  // An existing section of that server is left alone rather than doubled. After one successful run
  // the old section is gone, so later calls change nothing and return false.
  if (ini.FindSection(currentFileServer) != nullptr || ini.FindSection("AUDIT_DBINFO") == nullptr) return false;
  if (!ini.RenameSection("AUDIT_DBINFO", currentFileServer)) return false;
  return static_cast<bool>(ini.Save());
}

}  // namespace console
