/*
 * Shows the agent computer and its account in a small form and, on OK, carries out the move while
 * the form stays on screen. OnInitDialog fills the edits and remembers the old system and account.
 * OnClickedOk checks the input, runs CAgentSystemMove on a worker thread and spins a local event
 * loop until it is done. The worker reaches the screen through the callbacks of MakeUi, which go
 * through OnUiThread and wait there. AgentHostInfoEntry adapts the form to the shell's
 * ISettingsDialog.
 */
#include "settingsconsole/agents/gui/AgentHostInfo.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <memory>
#include <thread>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/lists/gui/RefreshDlg.h"
#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/gui/MainFrame.h"

namespace {

// Names a control after its numeric id, so 1419 gives "id1419", and returns it with its own type
// so that creation and setGeometry chain.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("id%1").arg(id));
  return widget;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Dialog 600 as the shell opens it: the filer as server, the agent system
// as domain, and the agent system's account.
class AgentHostInfoEntry : public console::ISettingsDialog {
 public:
  // dialog_ is a member yet has the frame as its Qt parent, so the entry must be destroyed before
  // the frame: a parent deletes its remaining children, and this one was not allocated on its own.
  AgentHostInfoEntry(CMainFrame& frame)
      : dialog_(&frame, MoveConsoleFor(frame.Store(), [&frame] { frame.ShowAgentUpdateNotice(true, false); })) {}
  void SetValues(const console::DialogValues& values) override {
    // Any other alternative of the variant is ignored and leaves the dialog's members as they
    // were.
    if (const auto* v = std::get_if<console::HostPropertyDialogValues>(&values)) {
      dialog_.m_filerName = Q(v->server);
      dialog_.m_initialAgentSystem = Q(v->domain);
      dialog_.m_initialUser = Q(v->user);
      dialog_.m_initialPassword = Q(v->password);
    }
  }
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int flag) override { modify_ = flag; }
  int ModifyFlag() const override { return modify_; }
  int RunModal() override {
    // Has to run after SetValues, because it copies the m_initial members into the edits; values
    // set later would not show.
    dialog_.OnInitDialog();
    return dialog_.exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel;
  }

 private:
  CAgentHostInfo dialog_;
  int modify_ = 0;
};

}  // namespace

CAgentHostInfo::CAgentHostInfo(QWidget* parent, AgentMoveConsole console, AgentMoveTimings timings)
    : QDialog(parent), console_(std::move(console)), timings_(std::move(timings)) {
  setObjectName("id600");
  setWindowTitle("Agent Properties");
  setFixedSize(360, 190);
  auto* group = Named(new QGroupBox("Select agent computer ", this), 1511);
  group->setGeometry(8, 6, 344, 118);
  Named(new QLabel("Computer Name: ", this), 1507)->setGeometry(16, 28, 112, 20);
  computer_ = Named(new QLineEdit(this), 1419);
  computer_->setGeometry(130, 26, 210, 22);
  Named(new QLabel("User name:", this), 1508)->setGeometry(16, 58, 112, 20);
  user_ = Named(new QLineEdit(this), 1510);
  user_->setGeometry(130, 56, 210, 22);
  Named(new QLabel("Password:", this), 1509)->setGeometry(16, 88, 112, 20);
  password_ = Named(new QLineEdit(this), 1404);
  password_->setEchoMode(QLineEdit::Password);
  password_->setGeometry(130, 86, 210, 22);
  auto* note = Named(new QLabel(QString::fromUtf8("Note: Use \u201cDomain\\UserName\u201d format for User Name."), this),
                     1428);
  note->setGeometry(10, 128, 344, 20);
  wait_ = Named(new QLabel("Please wait...", this), 1522);
  wait_->setGeometry(10, 160, 120, 20);
  wait_->hide();
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("IDOK");
  ok->setDefault(true);
  ok->setGeometry(190, 156, 75, 24);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("IDCANCEL");
  cancel->setGeometry(275, 156, 75, 24);
  connect(ok, &QPushButton::clicked, this, [this] { OnClickedOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CAgentHostInfo::~CAgentHostInfo() = default;

void CAgentHostInfo::OnInitDialog() {
  // Kept apart from the edits because OnClickedOk gives the move both: the system and account from
  // before, and what the user typed.
  oldAgentSystem_ = m_initialAgentSystem;
  oldUser_ = m_initialUser;
  oldPassword_ = m_initialPassword;
  computer_->setText(m_initialAgentSystem);
  user_->setText(m_initialUser);
  password_->setText(m_initialPassword);
}

// Works from either thread. On the dialog's own thread the call must be direct, since a blocking
// queued call would wait for itself and deadlock. From the worker it is queued, and the worker
// sleeps until this thread's event loop has run it.
void CAgentHostInfo::OnUiThread(const std::function<void()>& call) {
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

// Called from inside the functions given to OnUiThread, so progress_ is read on the same thread
// that sets and clears it.
QWidget* CAgentHostInfo::MessageOwner() { return progress_ != nullptr ? static_cast<QWidget*>(progress_) : this; }

AgentMoveUi CAgentHostInfo::MakeUi() {
  AgentMoveUi ui;
  ui.status = [this](const std::string& text) {
    OnUiThread([this, text] {
      if (progress_ != nullptr) progress_->SetMessageText(Q(text));
    });
  };
  // The inner lambda can capture by reference because OnUiThread returns only after it has run.
  // The box lambda itself is copied into info and error, as it goes out of scope with MakeUi.
  auto box = [this](const std::string& text, MsgIcon icon) {
    OnUiThread([&] { ShowMessageBox(MessageOwner(), Q(text), Q(kMoveCaption), MsgButtons::kOk, icon); });
  };
  ui.info = [box](const std::string& text) { box(text, MsgIcon::kInformation); };
  ui.error = [box](const std::string& text) { box(text, MsgIcon::kError); };
  ui.ask = [this](const std::string& text) {
    // Written on the dialog's thread and read after the blocking call returns, so the two threads
    // never touch it at once and no lock is needed.
    bool yes = false;
    OnUiThread([&] {
      yes = ShowMessageBox(MessageOwner(), Q(text), Q(kMoveCaption), MsgButtons::kYesNo, MsgIcon::kQuestion) ==
            MsgAnswer::kYes;
    });
    return yes;
  };
  // The local-settings run's boxes belong to this dialog.
  ui.localSettings.error = [this](const std::string& text) {
    OnUiThread([&] { ShowMessageBox(this, Q(text), Q(kMoveCaption), MsgButtons::kOk, MsgIcon::kError); });
  };
  ui.localSettings.ask = [this](const std::string& text) {
    bool yes = false;
    OnUiThread([&] {
      yes = ShowMessageBox(this, Q(text), Q(kMoveCaption), MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
    });
    return yes;
  };
  ui.localSettings.askLogonRight = [this](const std::string& text, const std::string& caption) {
    bool yes = false;
    OnUiThread([&] {
      yes = ShowMessageBox(this, Q(text), Q(caption), MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
    });
    return yes;
  };
  return ui;
}

void CAgentHostInfo::OnClickedOk() {
  // The worker reads no widget: the texts are taken here.
  const std::string computer = computer_->text().toStdString();
  const std::string user = user_->text().toStdString();
  const std::string password = password_->text().toStdString();
  const std::string message = CheckAgentMoveInput(computer_->text().trimmed().toStdString(),
                                                  user_->text().trimmed().toStdString());
  if (!message.empty()) {
    ShowMessageBox(this, Q(message), QString(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  moved_ = false;
  failed_ = false;
  auto progress = std::make_unique<CRefreshDlg>(Q(kMoveConnecting), false);
  progress->CreateModeless(this);
  progress->show();
  // Set before the worker starts, so that its first status text or message box already finds the
  // progress dialog.
  progress_ = progress.get();

  AgentMoveConsole console = console_;
  // Replaced in a copy, so console_ keeps the original for the wrapper to call on this thread. The
  // wrapper is always set, hence the test inside it: calling an empty std::function throws.
  console.showAgentUpdateNotice = [this] {
    OnUiThread([this] {
      if (console_.showAgentUpdateNotice) console_.showAgentUpdateNotice();
    });
  };
  CAgentSystemMove move(console, MakeUi(), timings_);
  move.m_oldAgentSystem = oldAgentSystem_.toStdString();
  move.m_oldUser = oldUser_.toStdString();
  move.m_oldPassword = oldPassword_.toStdString();
  move.m_filerName = m_filerName.toStdString();

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Waiting with join alone would deadlock, because the worker's messages need this thread to
  // process events. If the loop ends for another reason before done is set, it is entered again.
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    move.MoveAgentSystem(computer, user, password);
    done.store(true);
    // Queued so that quit runs on the loop's own thread. When it is posted before exec starts, it
    // waits there and ends the loop once exec runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  while (!done.load()) loop.exec();
  // done can be seen before the worker has finished using loop, so the join must come before the
  // locals it refers to go out of scope.
  worker.join();
  QApplication::restoreOverrideCursor();

  // Cleared before the window is destroyed, so MessageOwner falls back to this dialog instead of a
  // dead pointer.
  progress_ = nullptr;
  progress->DestroyWindow();
  progress.reset();
  moved_ = move.m_moved;
  failed_ = move.m_failed;
  // A failed move leaves the dialog open with the edits as typed. A run that neither failed nor
  // moved closes it as accepted, without the completion message.
  if (failed_) return;
  if (moved_) ShowMessageBox(this, Q(kMoveCompleted), QString(), MsgButtons::kOk, MsgIcon::kNone);
  accept();
}

void RegisterAgentHostInfoDialog(CMainFrame& frame) {
  // The factory builds a new entry on each call and holds the frame by reference, so the frame
  // must outlive the registration.
  frame.Dialogs().Register(console::dialog::kAgentHostInfo,
                           [&frame] { return std::make_unique<AgentHostInfoEntry>(frame); });
}
