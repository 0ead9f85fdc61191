/*
 * Starts the console and runs it either interactively or for one scheduled job. RunReportConsole
 * checks the command line, the display, the disk space and other instances before it builds the
 * window, its hooks and its dialogs. An interactive run then opens the endpoint and enters the
 * event loop. A scheduled run puts the job on a worker thread while the GUI thread keeps the event
 * loop going, and the worker reaches the frame only through OnGuiThread.
 */
#include "reportconsole/shell/app/ReportConsoleProgram.h"

#include <QApplication>
#include <QThread>

#include <chrono>
#include <functional>
#include <thread>

#include "gui/DisplayCheck.h"
#include "gui/MessageBoxHelper.h"
#include "platform/ipc/Sender.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ipc/qt/QtEndpoint.h"
#include "remoteadmin/gui/RemoteHostQuestions.h"
#include "reportconsole/export/gui/ScheduleDialogs.h"
#include "reportconsole/export/gui/ScheduleMonitorDialogs.h"
#include "reportconsole/shell/ReportConsoleApp.h"
#include "reportconsole/shell/ReportLog.h"
#include "reportconsole/shell/app/ConsoleDialogs.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/gui/ReportControls.h"
#include "reportconsole/shell/grids/SmallDialogs.h"
#include "reportconsole/shell/panes/ReportPanes.h"
#include "reportconsole/views/gui/ActivityPages.h"
#include "reportconsole/views/gui/FilterDialogs.h"
#include "reportconsole/views/gui/ReportExportDispatch.h"
#include "reportconsole/views/gui/ReportResultViews.h"
#include "reportconsole/views/gui/ReportTab3View.h"

namespace {

// Runs f on context's thread and waits for it: workers never touch a widget.
void OnGuiThread(QObject* context, const std::function<void()>& f) {
  // A blocking queued call to the caller's own thread would deadlock, so f runs directly there.
  if (QThread::currentThread() == context->thread()) {
    f();
    return;
  }
  // The caller waits until f has returned, which is why callers can pass lambdas that refer to
  // their local variables. The context's thread must be running an event loop, or the wait does
  // not end.
  QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
}

// Asks the running consoles (newest first) the instance query and raises the
// first that answers with its number.
bool RaiseRunningConsole() {
  platform::ipc::IpcTimings wait;
  wait.sendWait = std::chrono::milliseconds(200);
  for (const platform::ipc::EndpointRef& endpoint : platform::ipc::ListEndpoints(kReportConsoleTitle)) {
    int64_t answer = 0;
    if (!platform::ipc::SendIpcMessage(endpoint, ReportInstanceMessage(), 0, 0, &answer, wait)) continue;
    // An endpoint may have the title and still not be a console that knows the query; only the
    // query's own number counts as a yes.
    if (answer != static_cast<int64_t>(ReportInstanceMessage())) continue;
    platform::ipc::ActivateEndpoint(endpoint);
    return true;
  }
  return false;
}

}  // namespace

uint32_t ReportInstanceMessage() {
  // A registered message's number: FNV-1a of the lower-cased name, folded
  // into 0xC000-0xFFFF.
  uint32_t hash = 2166136261u;
  for (char c : std::string(kReportConsoleMutex)) {
    // Only A to Z are lowered, independent of the locale, so each process computes the same
    // number.
    const unsigned char byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ byte) * 16777619u;
  }
  // The remainder is 0 to 0x3FFF, so the result is never 0. That keeps it distinct from the 0 that
  // the endpoint returns for other messages.
  return 0xC000u + hash % 0x4000u;
}

void InstallReportConsoleRemoteHooks(bool scheduled) {
  if (scheduled) return;
  LoginDialogResource login = reportconsole::ReportLoginResource();
  login.dialogId = 392;
  InstallRemoteHostQuestions(login);
}

int RunReportConsole(int argc, char** argv) {
  const ReportCommandLine commandLine(argc, argv);
  const bool scheduled = commandLine.IsScheduledRun();
  // A job of no known kind: nothing to do and nothing to show.
  if (commandLine.HasJobArguments() && !scheduled) return kExitJobDone;
  // Unattended runs show no window and need no display; an interactive one
  // without a display says so in one line, not with Qt's abort.
  if (scheduled && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!scheduled && !gui::RequireWindowPlatform("ReportConsole")) return kExitNoDisplay;

  QApplication app(argc, argv);
  QApplication::setOrganizationName("Varnel");
  QApplication::setApplicationName("ReportConsole");
  QApplication::setApplicationDisplayName(kReportConsoleTitle);

  // This comes after the QApplication is created because the message box needs one.
  if (FreeMegabytesOfSystemRoot() < kMinFreeMegabytes) {
    if (scheduled) {
      WriteReportLog(kMsgNotEnoughDiskSpace);
    } else {
      ShowMessageBox(nullptr, kMsgNotEnoughDiskSpace, kCaptionDiskSpace, MsgButtons::kOk, MsgIcon::kInformation);
    }
    return kExitStartFailed;
  }

  // One interactive console per user; scheduled runs start beside it.
  platform::ipc::SingleInstance instance;
  // If Acquire fails, the start goes on as if no other console were running. The instance object
  // lives until this function returns, so it spans the whole event loop.
  if (!scheduled && instance.Acquire(kReportConsoleMutex) && instance.AlreadyExists()) {
    // The result is not used: this start ends with 0 whether or not a running console could be
    // raised.
    RaiseRunningConsole();
    return 0;
  }

  // Declared after app and so destroyed before it, as Qt requires of widgets.
  std::unique_ptr<ReportConsoleWindow> window = BuildReportConsoleWindow(commandLine);
  CMainFrame& frame = window->frame;
  if (!scheduled) {
    StartReportConsoleWindow(*window);
    return QApplication::exec();
  }

  // Unlike the interactive start, the frame is configured without being shown.
  frame.ConfigureAtStartup();
  ScheduledJobHooks hooks;
  hooks.hideWindow = [&frame] { OnGuiThread(&frame, [&frame] { frame.hide(); }); };
  hooks.loadScheduleFilters = [&frame](const std::string& name) {
    OnGuiThread(&frame, [&frame, &name] { frame.Logic().LoadScheduleFilters(name); });
  };
  hooks.setSilentRun = [&frame] { OnGuiThread(&frame, [&frame] { frame.Logic().SetSilentRun(true); }); };
  // With no runner set, runReportSchedule stays empty. The check is made once, so a runner set for
  // the first time after this point is not picked up.
  if (ScheduledReportRunner& runner = ScheduledReportRunnerHook()) {
    hooks.runReportSchedule = [&frame, &runner](const std::string& name) {
      bool done = false;
      OnGuiThread(&frame, [&] { done = runner(frame, name); });
      return done;
    };
  }
  // The job runs beside the event loop and hands its exit code back; the
  // process then ends by the normal shutdown.
  std::thread job([&commandLine, &hooks, &app] {
    const int code = RunScheduledJob(commandLine, hooks);
    // The exit is queued to the GUI thread. If the job finishes before exec() has started, the
    // request waits in the queue, whereas a direct exit call at that moment would have no effect.
    QMetaObject::invokeMethod(&app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  });
  const int code = QApplication::exec();
  // The thread uses hooks and commandLine by reference, and destroying a std::thread that was not
  // joined ends the program, so the join must come before the return.
  job.join();
  return code;
}

// Members are built in declaration order, shell before frame, and destroyed in reverse. The shell
// therefore outlives the frame.
ReportConsoleWindow::ReportConsoleWindow(const ReportCommandLine& commandLine)
    : shell(commandLine), frame(commandLine.IsScheduledRun()) {}

std::unique_ptr<ReportConsoleWindow> BuildReportConsoleWindow(const ReportCommandLine& commandLine) {
  InstallReportConsoleRemoteHooks(commandLine.IsScheduledRun());
  auto window = std::make_unique<ReportConsoleWindow>(commandLine);
  ReportConsoleShell& shell = window->shell;
  CMainFrame& frame = window->frame;
  // The shell is given the frame's own database object, so both work on the same one.
  shell.SetFrameDatabase(&frame.Logic().Database());
  shell.SetMessageHook([&frame](const std::string& text, const std::string& caption) {
    OnGuiThread(&frame, [&] {
      ShowMessageBox(&frame, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kOk,
                     MsgIcon::kInformation);
    });
  });
  shell.SetQuestionHook([&frame](const std::string& text) {
    // Writing to this local from the GUI thread works because OnGuiThread returns only after the
    // answer is in.
    bool yes = false;
    OnGuiThread(&frame, [&] {
      yes = ShowMessageBox(&frame, QString::fromStdString(text), kReportConsoleTitle, MsgButtons::kYesNo,
                           MsgIcon::kQuestion) == MsgAnswer::kYes;
    });
    return yes;
  });
  InstallConsoleDialogs(frame);
  reportpanes::InstallReportPanes(frame);
  InstallReportSmallWindows(frame);
  InstallReportResultViews(frame);
  InstallThirdResultView(frame);
  InstallActivityPages(frame);
  InstallFilterDialogs(frame);
  InstallReportScheduleDialog(frame);
  InstallReportExportDispatch(frame);
  InstallScheduleMonitorDialogs(frame);
  ReportLogExportHook() = MakeLogExportHook(frame);
  return window;
}

void StartReportConsoleWindow(ReportConsoleWindow& window) {
  CMainFrame& frame = window.frame;
  window.endpoint.SetActivationWindow(&frame);
  // Without the endpoint the console still works; a second start then just
  // ends without raising it.
  window.endpoint.Open(kReportConsoleTitle, [](const platform::ipc::IpcMessage& message) -> int64_t {
    // This is the answer RaiseRunningConsole compares with; any other message gets 0.
    return message.message == ReportInstanceMessage() ? ReportInstanceMessage() : 0;
  });
  frame.show();
  frame.ConfigureAtStartup();
}

// The static is created on the first call, so the hook can be set at any point before
// RunReportConsole reads it.
ScheduledReportRunner& ScheduledReportRunnerHook() {
  static ScheduledReportRunner runner;
  return runner;
}
