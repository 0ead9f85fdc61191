#include "reportconsole/views/gui/ReportExportDispatch.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeySequence>
#include <QPointer>
#include <QProgressDialog>
#include <QShortcut>
#include <QTimer>

#include <utility>
#include <vector>

#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/ReportSettingDBManagement.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportFrameWorkers.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/views/FlatReportRun.h"
#include "reportconsole/views/GroupedReportSave.h"

namespace {

constexpr int kCmdExportWord = 32782;
constexpr int kCmdExportHtml = 32783;
constexpr int kCmdExportCsv = 32784;
constexpr int kCmdExportText = 32785;
constexpr int kCmdExportPdf = 32891;
constexpr int kCmdExportChoose = 5;
constexpr int kCmdAddReport = 32788;
constexpr int kCmdRefreshReport = 32851;
// A save shows its progress once it has run a second or written four pages
// of rows, whichever comes first.
constexpr int kSaveProgressAfterMs = 1000;
constexpr long kSaveProgressRows = 4 * kReportPageRows;

// The report queries fetch every row for the export's length.
class ExportInProgress {
 public:
  ExportInProgress() { g_bFetchAllRows = 1; }
  ~ExportInProgress() { g_bFetchAllRows = 0; }
  ExportInProgress(const ExportInProgress&) = delete;
  ExportInProgress& operator=(const ExportInProgress&) = delete;
};

bool IsGroupedExportType(int type) {
  switch (type) {
    case 0: case 2: case 7: case 11: case 15: case 19: case 20: case 27: case 28: case 29: case 30: case 31:
    case 32: case 36: case 37: case 38:
      return true;
    default:
      return false;
  }
}

// Runs a save on a worker while the window answers. A save still running
// after kSaveProgressAfterMs, or once it has written kSaveProgressRows rows,
// shows its progress with Cancel; Cancel asks the save to stop (it deletes its
// own file). The frame takes no command meanwhile.
void RunSaveOnWorker(CMainFrame& frame, ExportProgress& progress, bool showProgress,
                     const std::function<void()>& work) {
  FrameWorker worker;
  QEventLoop loop;
  QObject::connect(&worker, &FrameWorker::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QPointer<QProgressDialog> dialog;
  bool waitCursor = true;
  const auto busy = [&](bool on) {
    frame.setEnabled(!on);
    if (on && !waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!on && waitCursor) QApplication::restoreOverrideCursor();
    waitCursor = on;
  };
  const auto show = [&] {
    if (dialog != nullptr || !showProgress || progress.Cancelled()) return;
    dialog = new QProgressDialog(&frame);
    dialog->setObjectName(QStringLiteral("SaveProgress"));
    dialog->setWindowTitle(QString::fromUtf8(kExportConsoleText));
    dialog->setLabelText(QStringLiteral("Saving the report..."));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    dialog->setRange(0, 0);  // the row total is not known before the end
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [&] {
      progress.cancelled.store(true);
      // The save ends at its next block; until then nothing else runs.
      busy(true);
    });
    // The window-modal dialog keeps the commands away from now on.
    busy(false);
    dialog->show();
  };
  // Receives the worker's reports on this thread; gone before the values
  // the queued calls use.
  QObject receiver;
  QTimer::singleShot(kSaveProgressAfterMs, &receiver, show);
  progress.onRows = [&receiver, &show, &dialog](long rows) {
    QMetaObject::invokeMethod(
        &receiver,
        [&show, &dialog, rows] {
          if (rows >= kSaveProgressRows) show();
          if (dialog != nullptr && !dialog->wasCanceled()) {
            dialog->setLabelText(QStringLiteral("Saving the report: %L1 rows written.").arg(rows));
          }
        },
        Qt::QueuedConnection);
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  frame.setEnabled(false);
  worker.Start(work);
  loop.exec();
  worker.Wait();
  progress.onRows = nullptr;
  delete dialog.data();
  busy(false);
}

}  // namespace

QString ExportFileFilter(int command) {
  switch (command) {
    case kCmdExportWord: return QStringLiteral("Doc Files (*.doc)");
    case kCmdExportHtml: return QStringLiteral("Html Files (*.html)");
    case kCmdExportCsv: return QStringLiteral("Csv Files (*.csv)");
    case kCmdExportText: return QStringLiteral("Text Files (*.txt)");
    case kCmdExportPdf: return QStringLiteral("Pdf Files (*.pdf)");
    case kCmdExportChoose:
      return QStringLiteral(
          "Html Files (*.html);;Pdf Files (*.pdf);;Csv Files (*.csv);;Doc Files (*.doc);;Text Files (*.txt)");
    default: return {};
  }
}

int ExportFormatOfCommand(int command, const std::string& path) {
  switch (command) {
    case kCmdExportWord: return kExportRtf;
    case kCmdExportHtml: return kExportHtml;
    case kCmdExportCsv: return kExportCsv;
    case kCmdExportText: return kExportText;
    case kCmdExportPdf: return kExportPdf;
    case kCmdExportChoose: return ExportFormatFromPath(path);
    default: return 0;
  }
}

SavePathPrompt& ExportSavePathPromptHook() {
  static SavePathPrompt prompt;
  return prompt;
}

std::string PromptSaveFilePath(const QString& filter, QWidget* parent) {
  if (SavePathPrompt& prompt = ExportSavePathPromptHook()) return prompt(filter, parent);
  return QFileDialog::getSaveFileName(parent, QString(), QString(), filter).toStdString();
}

LogExportHook& ReportLogExportHook() {
  static LogExportHook hook;
  return hook;
}

ExportOutcome ExportReportToFile(CMainFrame& frame, int formatId, const std::string& path) {
  if (ExportFormatExtension(formatId).empty()) return {false, "The export format is not known."};
  ReportFrameLogic& logic = frame.Logic();
  const int type = logic.m_reportType;
  if (IsGroupedExportType(type)) {
    // The grouping the user sees; a view without a grouping grid exports
    // the report ungrouped.
    logic.m_groupColumns.clear();
    std::vector<std::string> columns;
    if (frame.ActiveGridGroupColumns(columns)) logic.m_groupColumns = std::move(columns);
  }

  // Messages of the writers are shown once the work is done, on this thread.
  std::vector<std::pair<std::string, ExportMessageKind>> messages;
  auto collect = [&messages](const std::string& text, ExportMessageKind kind) { messages.emplace_back(text, kind); };
  const bool silent = logic.SilentRun();
  ExportOutcome outcome{false, "This report is not exported from here."};
  const ExportSources sources = ExportSourcesOf(logic);
  ExportProgress progress;

  if (type < 33 || type > 35) {
    // Only the file servers this installation audits, whatever the last
    // report left in place (or before any report ran).
    std::vector<std::string> hosts, domains;
    if (CDbSQLite* settingsDb = logic.SettingsDatabase()) {
      CReportSettingDBManagement reader(settingsDb);
      reader.ReadHostNamesAndDomains(hosts, domains);
    }
    if (hosts.empty()) {
      if (!silent) frame.ShowMessage(kMsgNoFileServer, kReportConsoleTitle, FrameIcon::Information);
      return {false, kMsgNoFileServer};
    }
    logic.Database().SetHostClause(hosts);
  }

  std::function<void()> work;
  if (type >= 99 && type <= 102) {
    work = [&] {
      GroupedReportSaver saver;
      saver.sources = sources;
      saver.silent = silent;
      saver.notifier = collect;
      saver.progress = &progress;
      outcome = saver.Save(type, formatId, path);
    };
  } else if (type >= 33 && type <= 35) {
    if (LogExportHook& hook = ReportLogExportHook()) {
      work = [&] { outcome = hook(type, formatId, path); };
    }
  } else {
    work = [&] {
      CReportExporter exporter;
      exporter.sources = sources;
      exporter.silent = silent ? 1 : 0;
      exporter.notifier = collect;
      exporter.progress = &progress;
      outcome = exporter.ExportReport(type, formatId, path);
    };
  }
  if (!work) return outcome;
  {
    const ExportInProgress exporting;
    // The log exports know nothing of the progress: no Cancel that cannot stop.
    const bool watched = !silent && (type < 33 || type > 35);
    RunSaveOnWorker(frame, progress, watched, work);
  }
  for (const auto& [text, kind] : messages) {
    frame.ShowMessage(text, kExportConsoleText,
                      kind == ExportMessageKind::Error ? FrameIcon::Error : FrameIcon::Information);
  }
  return outcome;
}

void ExportReport(CMainFrame& frame, int command) {
  const ExportInProgress exporting;
  const QString filter = ExportFileFilter(command);
  if (filter.isEmpty()) return;
  const std::string path = PromptSaveFilePath(filter, &frame);
  if (path.empty()) return;
  const int format = ExportFormatOfCommand(command, path);
  if (format == 0) return;
  ExportReportToFile(frame, format, path);
}

void InstallReportExportDispatch(CMainFrame& frame) {
  CMainFrame* target = &frame;
  frame.Dispatcher().Register(RpmReceiver::Frame, RPM_REPORT_COMMAND, [target](const RpmParams& p) {
    switch (p.wParam) {
      case kCmdExportWord: case kCmdExportHtml: case kCmdExportCsv: case kCmdExportText: case kCmdExportPdf:
        ExportReport(*target, static_cast<int>(p.wParam));
        break;
      case kCmdAddReport: target->Logic().OnCreateCustomReport(); break;
      case kCmdRefreshReport: target->Logic().OnRefreshReport(); break;
      default: break;
    }
    g_bFetchAllRows = 0;
    return intptr_t{1};
  });
  auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &frame);
  save->setObjectName("ExportShortcut");
  save->setContext(Qt::WindowShortcut);
  QObject::connect(save, &QShortcut::activated, &frame, [target] { ExportReport(*target, kCmdExportChoose); });
}
