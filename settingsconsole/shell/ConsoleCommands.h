#pragma once
// Commands the main frame carries out itself that start other programs or
// open pages: DbConfigWizard, ReportConsole, the monitoring-time wizard, help
// and the home page; the theme file. Programs start detached with an argument
// list, never through a shell, from the folder of the running program.
#include <functional>
#include <string>
#include <vector>

class CSettingDBManagement;

namespace console {

inline constexpr const char* kRequiredFileNotFound = "Required file not found. Please reinstall the software.";
inline constexpr const char* kSelectFileServer = "Please select file server.";
inline constexpr const char* kAddFileServers = "Please add file server(s).";
inline constexpr const char* kApplicationTitle = "VarnelAuditor for File Server - Settings Console";
inline constexpr const char* kExitQuestion = "Are you sure to close the settings console?";
inline constexpr const char* kDbWizardProgram = "DbConfigWizard";
inline constexpr const char* kReportConsoleProgram = "ReportConsole";
// The monitoring-time wizard's program name is the product-key value
// "Monitoring Time Wizard"; this is its default.
inline constexpr const char* kMonitoringTimeWizardValue = "Monitoring Time Wizard";
inline constexpr const char* kMonitoringTimeWizardDefault = "MonitoringTimeWizard";
// The maker's pages lie under its web address (platform/registry/MakerAddress.h).
inline constexpr const char* kProductListPage = "products/";
inline constexpr const char* kSupportAddress = "support@varnel.example";
inline constexpr const char* kSalesAddress = "sales@varnel.example";

// Outcome of a start: what the console shows (empty: nothing) and whether a
// process was started.
struct StartOutcome {
  bool started = false;
  std::string message;  // shown with the information icon
  std::string caption;  // empty: the application (or main window) title
};

// Where programs are looked for; tests point it at a folder of stand-ins.
// Empty: the folder of the running executable.
void SetProgramFolderForTests(const std::string& folder);
std::string ProgramFolder();

// Starts `program` (a path) with `arguments`, detached, no shell. The seam
// tests replace to record starts; by default QProcess::startDetached.
using ProcessStarter = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProcessStarter(ProcessStarter starter);  // empty restores the default
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);

// View 1, command 135: the wizard configures `currentFileServer`'s audit
// database. Without a file server: "Please select file server."; without the
// program: the missing-file message; then VarnelZyrDBHost.ini [HOST]
// NAME=<server> under SettingsConsole (folder made when missing). When that
// file cannot be written the console says so and starts nothing (the wizard
// would configure whichever server the old file named).
StartOutcome StartDbConfigWizard(const std::string& currentFileServer);

// View 4, command 182: the monitoring-time wizard with one argument: "^" and
// each list name but "Default Monitoring Time List" (case ignored), in table
// order ("^a^b" is one argument; empty when no other list or the read fails).
std::string MonitoringTimeWizardArgument(CSettingDBManagement& store);
StartOutcome StartMonitoringTimeWizard(CSettingDBManagement& store);

// Ctrl+R: ReportConsole from the program folder, no arguments.
StartOutcome StartReportConsole();

// Help: <program folder>/help/<view id>.html, else help/index.html; the page
// is opened in the desktop's browser. Empty when neither exists (the caller
// shows the missing-file message with the application title).
std::string HelpPageForView(int viewId);
std::string HelpIndexPage();
// Opens a local file or an address in the desktop's browser; the seam tests
// replace. Default: QDesktopServices::openUrl.
using UrlOpener = std::function<bool(const std::string& urlOrPath)>;
void SetUrlOpener(UrlOpener opener);  // empty restores the default
// OnHelpMessage(view id) / OnHelp (-1: index only): hands the page to
// `inBrowser` (the window's browser start, which reports its own failure), or
// to the opener tests set; false when there is no page or the opener failed
// (then the missing-file message is shown).
using PageShower = std::function<void(const std::string& page)>;
bool OpenHelp(int viewId, const PageShower& inBrowser);
bool OpenProductHomePage();
// The About box's "Other Products".
bool OpenProductListPage();

// Theme file ZyrTheam.txt under the system root: the look id as decimal
// digits, no line end. ReadThemeFile gives 0 when missing or not digits.
bool WriteThemeFile(int lookId);
int ReadThemeFile();

// Moves the legacy "AUDIT_DBINFO" section of AuditDbInfoFile to the current
// file server's name when that server has no section yet.
bool MigrateAuditDbInfoSection(const std::string& currentFileServer);

}  // namespace console
