#include "gui/HelpPages.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <utility>

#include "gui/MessageBoxHelper.h"

namespace {

// A browser still running after this long has started; a failure later is the
// user's session ending, not a browser that could not start.
constexpr int kStartWindowMs = 5000;

bool IsPage(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

QStringList BrowserCommands() {
  QStringList commands;
  for (const QString& command : qEnvironmentVariable("BROWSER").split(u':', Qt::SkipEmptyParts)) {
    if (!command.trimmed().isEmpty()) commands << command;
  }
  if (commands.isEmpty()) commands << QStringLiteral("xdg-open");
  return commands;
}

// Runs the commands in turn until one starts a browser on `address`;
// `failed` runs when none did.
void TryBrowsers(QStringList commands, const QString& address, const std::function<void()>& failed) {
  QStringList words;
  while (words.isEmpty() && !commands.isEmpty()) words = QProcess::splitCommand(commands.takeFirst());
  if (words.isEmpty()) {
    failed();
    return;
  }
  bool placed = false;
  for (QString& word : words) {
    if (word.contains(QStringLiteral("%s"))) {
      word.replace(QStringLiteral("%s"), address);
      placed = true;
    }
  }
  if (!placed) words << address;
  auto* process = new QProcess;
  process->setProgram(words.takeFirst());
  process->setArguments(words);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Cleared once the outcome is known or the start window has passed; the
  // object itself goes when its process ends (a browser may outlive the program).
  auto watching = std::make_shared<bool>(true);
  auto giveUp = [watching, commands, address, failed] {
    if (!*watching) return;
    *watching = false;
    TryBrowsers(commands, address, failed);
  };
  QObject::connect(process, &QProcess::errorOccurred, process, [process, giveUp](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    giveUp();
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, watching, giveUp](int code, QProcess::ExitStatus status) {
                     if (code != 0 || status != QProcess::NormalExit) giveUp();
                     *watching = false;
                     process->deleteLater();
                   });
  QTimer::singleShot(kStartWindowMs, process, [watching] { *watching = false; });
  process->start();
}

}  // namespace

std::string FindHelpPage(const std::string& programFolder, const std::string& topic, const std::string& fallback) {
  const std::filesystem::path help = std::filesystem::path(programFolder) / "help";
  if (!topic.empty() && IsPage(help / topic)) return (help / topic).string();
  if (!fallback.empty() && IsPage(help / fallback)) return (help / fallback).string();
  return std::string();
}

void ShowHelpPage(QWidget* parent, const QString& page, const QString& caption) {
  QPointer<QWidget> owner(parent);
  TryBrowsers(BrowserCommands(), QUrl::fromLocalFile(page).toString(), [owner, page, caption] {
    QWidget* over = owner != nullptr ? owner.data() : QApplication::activeWindow();
    ShowMessageBox(over, QString::fromUtf8(kNoBrowserText).arg(page), caption, MsgButtons::kOk,
                   MsgIcon::kInformation);
  });
}

CDialogHelpKey::CDialogHelpKey(QObject* owner, std::function<void(QWidget* dialog)> onHelp)
    : QObject(owner), onHelp_(std::move(onHelp)) {
  qApp->installEventFilter(this);
}

CDialogHelpKey::~CDialogHelpKey() { qApp->removeEventFilter(this); }

bool CDialogHelpKey::eventFilter(QObject* watched, QEvent* event) {
  if (event == passing_ || event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  // The key reaches the dialog itself only when none of its controls took it.
  QPointer<QDialog> dialog = qobject_cast<QDialog*>(watched);
  if (dialog == nullptr) return false;
  // The dialog's own F1 (a help topic of its own) goes first.
  QEvent* const outer = std::exchange(passing_, event);
  key->ignore();
  QCoreApplication::sendEvent(dialog, key);
  passing_ = outer;
  if (!key->isAccepted() && dialog != nullptr) onHelp_(dialog);
  key->accept();
  return true;
}
