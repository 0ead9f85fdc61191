#include "remoteadmin/gui/RemoteHostQuestions.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "dbwizard_widgets/DialogIds.h"
#include "gui/MessageBoxHelper.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"

namespace {

// Runs `ask` on the GUI thread and hands its answer back; a worker waits
// meanwhile. Without an application nobody can answer: `unanswered`. A
// question not yet shown when the GUI thread starts joining the worker that
// asks it is `unanswered` too: the GUI thread would never come to show it.
template <typename R>
R OnGuiThread(const std::function<R()>& ask, R unanswered) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return unanswered;
  if (QThread::currentThread() == app->thread()) return ask();
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    enum { kWaiting, kShown, kAnswered, kWithdrawn } state = kWaiting;
  };
  const std::thread::id asker = std::this_thread::get_id();
  auto pending = std::make_shared<Pending>();
  R answer = unanswered;
  QMetaObject::invokeMethod(
      app,
      [pending, &answer, &ask] {
        {
          std::lock_guard<std::mutex> lock(pending->mutex);
          if (pending->state == Pending::kWithdrawn) return;  // the worker has gone on
          pending->state = Pending::kShown;
        }
        R given = ask();
        {
          std::lock_guard<std::mutex> lock(pending->mutex);
          answer = std::move(given);
          pending->state = Pending::kAnswered;
        }
        pending->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(pending->mutex);
  while (pending->state != Pending::kAnswered) {
    if (pending->state == Pending::kWaiting && QuestionThreadIsJoining(asker)) {
      pending->state = Pending::kWithdrawn;
      return unanswered;
    }
    pending->done.wait_for(lock, std::chrono::milliseconds(50));
  }
  return answer;
}

// The window a question belongs to: the open modal dialog, else the active
// window (a worker has no window of its own to name).
QWidget* QuestionOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

MsgIcon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return MsgIcon::kInformation;
    case MessageIcon::kWarning:
      return MsgIcon::kWarning;
    case MessageIcon::kStop:
      return MsgIcon::kError;
    case MessageIcon::kNone:
      break;
  }
  return MsgIcon::kNone;
}

// A host key or certificate seen for the first time is asked about; a changed
// one is only shown, and refused.
bool AskTrust(const QString& text, bool changed) {
  return OnGuiThread<bool>(
      [&] {
        if (changed) {
          ShowMessageBox(QuestionOwner(), text, QString(), MsgButtons::kOk, MsgIcon::kError);
          return false;
        }
        return ShowMessageBox(QuestionOwner(), text, QString(), MsgButtons::kYesNo, MsgIcon::kQuestion) ==
               MsgAnswer::kYes;
      },
      false);
}

}  // namespace

bool RunOnGuiThread(const std::function<void()>& work) {
  return OnGuiThread<bool>(
      [&] {
        work();
        return true;
      },
      false);
}

QString HostKeyQuestionText(const platform::ssh::HostKeyPrompt& prompt) {
  const QString host = QString::fromStdString(prompt.host);
  const QString type = QString::fromStdString(prompt.keyType);
  const QString fingerprint = QString::fromStdString(prompt.fingerprint);
  if (prompt.Changed()) {
    return QStringLiteral(
               "The host key of %1 has changed.\n\nKey type: %2\nFingerprint now: %3\nFingerprint known: %4\n\n"
               "The connection is refused. Only when the host really got a new key, remove its old line from "
               "%5 and connect again.")
        .arg(host, type, fingerprint, QString::fromStdString(prompt.storedFingerprint),
             QString::fromStdString(platform::ssh::KnownHostsPath()));
  }
  return QStringLiteral(
             "The host %1 is not known yet.\n\nKey type: %2\nFingerprint: %3\n\n"
             "Compare the fingerprint with the one the host shows for its key. Do you trust this host and "
             "want its key kept for later connections?")
      .arg(host, type, fingerprint);
}

QString FilerCertificateQuestionText(const platform::ontapi::CertificatePrompt& prompt) {
  if (prompt.Changed()) {
    return QString::fromStdString(platform::ontapi::ChangedCertificateText(prompt, "the filer's FilerCert.pem"));
  }
  return QString::fromStdString(platform::ontapi::UntrustedCertificateText(prompt)) +
         QStringLiteral(
             "\n\nCompare the fingerprint with the one the filer shows for its certificate. Do you trust this "
             "certificate and want it kept as the filer's certificate for later connections?");
}

void InstallRemoteHostQuestions(const LoginDialogResource& login) {
  SetQuestionThread(std::this_thread::get_id());
  SetLoginRequestHandler([login](const std::string& server, std::string& user, std::string& password) {
    return OnGuiThread<bool>(
        [&] {
          CTovikDlgLogin dialog(QuestionOwner(), login);
          dialog.SetConnectingTo(QString::fromStdString(server));
          if (dialog.exec() != kIdOk) return false;
          user = dialog.UserName().toStdString();
          password = dialog.Password().toStdString();
          return true;
        },
        false);
  });

  SetMessageSink([](const std::string& text, const std::string& caption, MessageIcon icon, void* owner) {
    // The owner is the caller's widget; it may have gone while the worker
    // ran, so a box without it sits over the active window.
    QPointer<QWidget> named(static_cast<QWidget*>(owner));
    OnGuiThread<bool>(
        [&] {
          ShowMessageBox(named ? named.data() : QuestionOwner(), QString::fromStdString(text),
                         QString::fromStdString(caption), MsgButtons::kOk, BoxIcon(icon));
          return true;
        },
        false);
  });

  platform::ssh::SetHostKeyQuestion([](const platform::ssh::HostKeyPrompt& prompt) {
    return AskTrust(HostKeyQuestionText(prompt), prompt.Changed());
  });
  platform::ontapi::SetCertificateQuestion([](const platform::ontapi::CertificatePrompt& prompt) {
    return AskTrust(FilerCertificateQuestionText(prompt), prompt.Changed());
  });
}
