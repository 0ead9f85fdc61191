/*
 * Carries out one operation on a list of servers in a worker thread and shows a row with state and
 * result for each. Activation collects the servers, prepares the run, saves newly added servers
 * where needed and starts the worker. The worker reports back through calls queued to the GUI
 * thread, the only one that touches the widgets. running_ stays true until the worker's end has
 * been handled there, and meanwhile blocks reactivation and leaving forward. Cancel holds the run
 * during the question, and Back hands the failed servers to the sheet for a repeat run.
 */
#include "settingsconsole/agents/gui/AgentStatusPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/gui/AddFileServerPages.h"
#include "settingsconsole/agents/gui/AgentInstallPages.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/shell/FileServerRemoval.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "remoteadmin/ConsoleHooks.h"

namespace {

// Holds an empty function until SetRunnerFactory is called. Each page reads it once, in its
// constructor, so a factory set later affects only pages made afterwards.
CTovikPageAgentInstallStatus::RunnerFactory& Factory() {
  static CTovikPageAgentInstallStatus::RunnerFactory factory;
  return factory;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Any other value, including kPending, gets the pause icon.
QIcon ImageIcon(int image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case CTovikPageAgentInstallStatus::kDone:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case CTovikPageAgentInstallStatus::kRunning:
      return style->standardIcon(QStyle::SP_MediaPlay);
    case CTovikPageAgentInstallStatus::kFailed:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
      return style->standardIcon(QStyle::SP_MediaPause);
  }
}

// The state is stored as a number beside the icon, because it cannot be read back from the icon
// itself.
constexpr int kImageRole = Qt::UserRole + 7;

}  // namespace

// One list for the whole process. An add run replaces it, and only when at least one server was
// kept, so a run that keeps none leaves the earlier names in place.
std::vector<std::string>& NewlyAddedFileServers() {
  static std::vector<std::string> servers;
  return servers;
}

// validatePage sets this after an add run. It belongs to the process and not to the page, so it
// can still be read once the wizard is gone.
bool& FinishedLastAddRun() {
  static bool finished = false;
  return finished;
}

void CTovikPageAgentInstallStatus::SetRunnerFactory(RunnerFactory factory) { Factory() = std::move(factory); }

CTovikPageAgentInstallStatus::CTovikPageAgentInstallStatus(CProSheetAgentInstall& sheet) : CAgentWizardPage(sheet) {
  setTitle("Agent Status");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Status:", this));
  list_ = new QTableWidget(0, 3, this);
  list_->setObjectName("id1409");
  list_->setHorizontalHeaderLabels({" ", "Tasks", "Status"});
  list_->setColumnWidth(0, 22);
  list_->setColumnWidth(1, 200);
  list_->setColumnWidth(2, 300);
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  layout->addWidget(list_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("id1410");
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  percent_ = new QLabel(this);
  percent_->setObjectName("id1411");
  layout->addWidget(percent_);
  const RunnerFactory& factory = Factory();
  runner_ = factory ? factory(sheet.Store()) : std::make_unique<CAgentEngineRunner>(sheet.Store());
  // The run works through the runner it is given here, so runner_ has to exist first and stay
  // alive as long as the run is used.
  run_ = std::make_unique<CAgentStatusRun>(sheet.Store(), *runner_);
  run_->SetView(this);
}

CTovikPageAgentInstallStatus::~CTovikPageAgentInstallStatus() {
  // A wizard torn down while its worker runs: let the current server end.
  if (worker_.joinable()) {
    // Cancel is requested before the release, so a held worker finds the request as soon as it
    // continues and does not begin more work.
    run_->RequestCancel();
    run_->Release();
    // A plain join could hang: a worker inside AskYesNo waits for this thread to answer.
    // Destroying a std::thread that is still joinable would end the program.
    JoinRefusingQuestions(worker_);
  }
}

int CTovikPageAgentInstallStatus::RowImageOf(int row) const {
  QTableWidgetItem* item = list_->item(row, 0);
  return item != nullptr ? item->data(kImageRole).toInt() : -1;
}

void CTovikPageAgentInstallStatus::SetRowImage(int row, RowImage image) {
  QTableWidgetItem* item = list_->item(row, 0);
  if (item == nullptr) return;
  item->setData(kImageRole, static_cast<int>(image));
  item->setIcon(ImageIcon(image));
}

// Builds the list afresh for each activation. The servers come from the login page when
// m_nAddFileServer is -1, otherwise from the add page for the host type. If that page is missing
// or is only a placeholder, the lists stay empty.
void CTovikPageAgentInstallStatus::PrepareTaskList() {
  m_nCurrent = 0;
  percent_->setText(QString());
  percent_->show();
  progress_->show();
  progress_->setValue(0);
  list_->setRowCount(0);
  std::vector<StatusServer> servers;
  std::vector<std::string> hosts, domains, users, passwords;
  if (sheet_.m_nAddFileServer == -1) {
    if (sheet_.m_pageLogin != nullptr) {
      const CredentialLists& lists = sheet_.m_pageLogin->Lists();
      hosts = lists.hosts;
      domains = lists.domains;
      users = lists.users;
      passwords = lists.passwords;
    }
  } else {
    CAgentWizardPage* add =
        sheet_.m_nHostType == 1 ? sheet_.m_pageAddFileServer : sheet_.m_pageAddWinFileServer;
    if (auto* page = dynamic_cast<CAddFileServerPageBase*>(add)) page->GetServerLists(hosts, domains, users, passwords);
  }
  // The host list sets the number of servers and shorter lists are filled with empty strings: with
  // three hosts and one domain, the second and third server get an empty domain.
  for (size_t i = 0; i < hosts.size(); ++i) {
    servers.push_back({hosts[i], i < domains.size() ? domains[i] : "", i < users.size() ? users[i] : "",
                       i < passwords.size() ? passwords[i] : ""});
  }
  // FillTaskRows reads its texts from the run, so Prepare has to come first.
  run_->Prepare(sheet_.m_nOperation, std::move(servers));
  FillTaskRows();
}

void CTovikPageAgentInstallStatus::FillTaskRows() {
  const std::vector<std::string>& tasks = run_->Tasks();
  if (tasks.empty()) return;
  list_->setRowCount(static_cast<int>(tasks.size()));
  for (int row = 0; row < static_cast<int>(tasks.size()); ++row) {
    list_->setItem(row, 0, new QTableWidgetItem());
    list_->setItem(row, 1, new QTableWidgetItem(Q(tasks[row])));
    list_->setItem(row, 2, new QTableWidgetItem());
    // Rows before the current one are done and rows after it are pending. PrepareTaskList has just
    // set m_nCurrent to 0, so row 0 starts as running and the rest wait.
    SetRowImage(row, row < m_nCurrent ? kDone : row == m_nCurrent ? kRunning : kPending);
  }
  list_->selectRow(m_nCurrent);
}

// An activation during a run is ignored, so the rows and the worker are not replaced under it.
// Otherwise the old thread is joined first, since assigning to a joinable std::thread ends the
// program.
void CTovikPageAgentInstallStatus::OnSetActive() {
  if (running_.load()) return;
  JoinWorker();
  PrepareTaskList();
  sheet_.SetWizButtons(CProSheetAgentInstall::kWizDisabledFinish);
  m_nOperation = sheet_.m_nOperation;

  const int op = m_nOperation;
  // Only these two operations save servers, and they do it on the GUI thread before the worker
  // starts.
  if (op == kOpAddFileServer || op == kOpInstallMovedFiler) {
    CAgentStatusRun::AddedServers added;
    added.hosts = sheet_.m_arrHosts;
    added.domains = sheet_.m_arrDomains;
    added.hostType = sheet_.m_nHostType;
    added.connectionType = sheet_.m_nConnectionType;
    added.agentServer = sheet_.m_strAgentServer;
    added.agentUser = sheet_.m_strAgentUser;
    added.agentPassword = sheet_.m_strAgentPassword;
    // The cast gives null when the main window is not a CMainFrame. The servers are then still
    // added, but no grid is refreshed.
    auto* frame = qobject_cast<CMainFrame*>(sheet_.MainWindow());
    const auto addHosts = [this, frame, &added] {
      if (sheet_.Store() == nullptr) return false;
      return console::AddFileServersAndLog(*sheet_.Store(), added.hosts, added.domains, [frame] {
        if (frame != nullptr) frame->AgentCommands().RefreshAgentGrid();
      });
    };
    std::vector<std::string> kept = run_->SaveAddedServers(op, added, addHosts);
    if (op == kOpAddFileServer && !kept.empty()) NewlyAddedFileServers() = std::move(kept);
  }
  m_nAddFileServer = sheet_.m_nAddFileServer;
  run_->BeginRun(m_nAddFileServer);
  running_.store(true);
  // The thread only runs the servers and posts the resulting button flags. The post is tied to
  // this page, so it is discarded if the page is destroyed first.
  worker_ = std::thread([this] {
    const int buttons = run_->RunAll();
    QMetaObject::invokeMethod(this, [this, buttons] { OnWorkerEnded(buttons); }, Qt::QueuedConnection);
  });
  list_->viewport()->update();
}

// Runs on the GUI thread. The join is short because posting this call was the worker's last step.
// running_ is cleared before runFinished is emitted, as AwaitWorker and validatePage rely on it.
// After a cancel the progress widgets are left alone.
void CTovikPageAgentInstallStatus::OnWorkerEnded(int buttons) {
  JoinWorker();
  running_.store(false);
  sheet_.SetWizButtons(buttons);
  if (!run_->IsCancelRequested()) {
    list_->viewport()->update();
    if (QAbstractButton* cancel = sheet_.button(QWizard::CancelButton)) cancel->setEnabled(false);
    progress_->hide();
    percent_->hide();
  }
  emit runFinished();
}

void CTovikPageAgentInstallStatus::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

// Waits in an event loop instead of joining, because OnWorkerEnded and the worker's blocking
// questions need this thread to handle events.
void CTovikPageAgentInstallStatus::AwaitWorker() {
  if (!running_.load()) return;
  // The worker's last updates come as queued calls: keep handling them.
  QEventLoop loop;
  connect(this, &CTovikPageAgentInstallStatus::runFinished, &loop, &QEventLoop::quit);
  // running_ is cleared on this same thread, so it cannot change between this check and the loop,
  // and the signal cannot be missed.
  if (running_.load()) loop.exec();
}

void CTovikPageAgentInstallStatus::OnServerStarted(int index) {
  QMetaObject::invokeMethod(
      this,
      [this, index] {
        // The check is made when the queued call runs, not when it is posted, so updates already
        // waiting at the moment of a cancel are dropped too.
        if (run_->IsCancelRequested()) return;
        m_nCurrent = index;
        SetRowImage(index, kRunning);
      },
      Qt::QueuedConnection);
}

void CTovikPageAgentInstallStatus::OnServerFinished(int index, bool ok, const std::string& text) {
  // Copied before posting, because the caller's string may be gone when the queued call runs.
  const QString shown = Q(text);
  QMetaObject::invokeMethod(
      this,
      [this, index, ok, shown] {
        if (run_->IsCancelRequested()) return;
        SetRowImage(index, ok ? kDone : kFailed);
        if (QTableWidgetItem* item = list_->item(index, 2)) item->setText(shown);
        list_->clearSelection();
        // The selection moves on to the next server: with three rows, finishing index 1 selects
        // row 2, and finishing index 2 leaves nothing selected.
        if (index + 1 < list_->rowCount()) list_->selectRow(index + 1);
        SetProgress(0);
      },
      Qt::QueuedConnection);
}

void CTovikPageAgentInstallStatus::OnProgress(int percent) {
  QMetaObject::invokeMethod(
      this,
      [this, percent] {
        if (!run_->IsCancelRequested()) SetProgress(percent);
      },
      Qt::QueuedConnection);
}

// Meant for the worker thread, which stops here until the user answers; that is why the answer can
// be written to a local variable by reference. Called on the GUI thread, the blocking call would
// wait for itself.
bool CTovikPageAgentInstallStatus::AskYesNo(const std::string& text) {
  bool yes = false;
  const QString question = Q(text);
  QMetaObject::invokeMethod(
      this,
      [this, question, &yes] {
        yes = ShowMessageBox(this, question, sheet_.windowTitle(), MsgButtons::kYesNo, MsgIcon::kQuestion) ==
              MsgAnswer::kYes;
      },
      Qt::BlockingQueuedConnection);
  return yes;
}

void CTovikPageAgentInstallStatus::SetProgress(int percent) {
  // Values outside the range are brought to its ends, so 130 fills the bar and -5 empties it.
  progress_->setValue(std::clamp(percent, progress_->minimum(), progress_->maximum()));
  const QString label = Q(PercentLabelText(percent, 0, 100));
  if (percent_->text() != label) percent_->setText(label);
}

// The worker is held while the question is open. No releases it and the run goes on; Yes requests
// the cancel, releases it and waits until it has ended, so the status message goes out with no
// worker running.
bool CTovikPageAgentInstallStatus::OnQueryCancel() {
  const bool wasRunning = running_.load();
  if (wasRunning) run_->Hold();
  const bool yes = ShowMessageBox(this, kMsgCancelWizard, Q(StatusCancelCaption(sheet_.m_nOperation)),
                                  MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
  if (!yes) {
    run_->Release();
    return false;
  }
  // Asked again and not taken from wasRunning, because the message box handles events and the run
  // may have ended while it was open.
  if (running_.load()) {
    CWaitCursor wait;
    run_->RequestCancel();
    run_->Release();
    AwaitWorker();
  } else {
    run_->Release();
  }
  SendInstallStatus();
  return true;
}

// Runs before the credentials page is activated, so that page already finds the repeat operation
// and the failed servers. Cancel is enabled again because OnWorkerEnded disabled it after a full
// run.
void CTovikPageAgentInstallStatus::OnWizardBack() {
  FailedServerLists failed;
  GetFailedServers(failed.hosts, failed.domains, failed.users);
  sheet_.PrepareRetry(failed);
  if (QAbstractButton* cancel = sheet_.button(QWizard::CancelButton)) cancel->setEnabled(true);
}

// Returning false keeps the wizard on this page while the worker runs. The add-run test uses the
// copy taken at activation, which is the value the run was started with.
bool CTovikPageAgentInstallStatus::validatePage() {
  if (running_.load()) return false;
  sheet_.m_bFinished = 1;
  if (m_nAddFileServer == 1) FinishedLastAddRun() = true;
  SendInstallStatus();
  return true;
}

// The message carries this page's address, so the receiver can read the results from the page, but
// only while the page exists.
void CTovikPageAgentInstallStatus::SendInstallStatus() {
  SendUserMessage(sheet_.MainWindow(), kInstallStatusMessage, sheet_.m_nOperation,
                  reinterpret_cast<std::intptr_t>(this));
}

// The three lists stay parallel: entry i of each describes the same failed server. They are
// cleared first, so a run without failures gives empty lists.
void CTovikPageAgentInstallStatus::GetFailedServers(std::vector<std::string>& hosts,
                                                    std::vector<std::string>& domains,
                                                    std::vector<std::string>& users) const {
  hosts.clear();
  domains.clear();
  users.clear();
  for (const StatusServer& s : run_->Failed()) {
    hosts.push_back(s.host);
    domains.push_back(s.domain);
    users.push_back(s.user);
  }
}

// With no page or no result hosts the caller's lists keep their old content; otherwise all six are
// replaced.
void CopyInstallResultLists(CTovikPageAgentInstallStatus* page, std::vector<std::string>& hosts,
                            std::vector<std::string>& domains, std::vector<std::string>& installed,
                            std::vector<std::string>& audit, std::vector<std::string>& times,
                            std::vector<std::string>& hostsCopy) {
  if (page == nullptr) return;
  const CAgentStatusRun& run = page->Run();
  if (run.m_arrResultHosts.empty()) return;
  hostsCopy = run.m_arrResultHostsCopy;
  hosts = run.m_arrResultHosts;
  domains = run.m_arrResultDomains;
  installed = run.m_arrResultInstalled;
  audit = run.m_arrResultAudit;
  times = run.m_arrResultTimes;
}
