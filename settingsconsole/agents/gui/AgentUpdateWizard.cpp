/*
 * Takes the ticked servers from a grid page, updates them on a background thread and tells the
 * main window through the sheet whether anything was updated. The server page's validatePage
 * builds the host and domain lists, and the progress page copies them on entry, creates the run
 * and starts the thread. The thread leaves the widgets alone and queues its row, progress and end
 * callbacks to the interface thread, where OnWorkerEnd joins it. Cancel goes through the sheet's
 * reject to the current page, which may refuse to close. The flags workerDone_ and finished_
 * decide whether OnQueryCancel or OnWorkerEnd ends the wizard.
 */
#include "settingsconsole/agents/gui/AgentUpdateWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"
#include "remoteadmin/ConsoleHooks.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Holds the state number next to the icon, since a QIcon cannot be turned back into a state;
// RowImage reads it.
constexpr int kImageRole = Qt::UserRole + 1;

// The default case covers kImageWaiting, so servers not yet reached and servers that failed both
// show the warning sign.
QIcon StateIcon(int image) {
  QStyle* style = QApplication::style();
  switch (image) {
    case CPropPageAgnUpdLogin::kImageUpdated:
      return style->standardIcon(QStyle::SP_DialogApplyButton);
    case CPropPageAgnUpdLogin::kImageInProgress:
      return style->standardIcon(QStyle::SP_BrowserReload);
    default:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
  }
}

}  // namespace

// ------------------------------------------------------------ server page

CPropPageAgnUpdHost::CPropPageAgnUpdHost(CPropSheetAgentUpdate& sheet) : sheet_(sheet) {
  setObjectName("CPropPageAgnUpdHost");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel("Select file server(s) to update agent:", this);
  layout->addWidget(text);
  grid_ = new CTovikTreeGrid(this);
  grid_->setObjectName("id524");
  grid_->setMinimumSize(460, 195);
  layout->addWidget(grid_);
}

void CPropPageAgnUpdHost::initializePage() {
  // A repeated call leaves the grid alone, which keeps the user's ticks.
  if (!filled_) FillGrid();
  filled_ = true;
}

void CPropPageAgnUpdHost::FillGrid() {
  grid_->InitColumns({"File Server(s)", "Domain/Workgroup"}, {150, 100});
  // One-server mode lists just the row handed over: row[0] is the host and row[1] the domain, left
  // blank when the row has a single column.
  if (sheet_.m_nMode == 1 && !sheet_.m_arrSelectedRow.empty()) {
    const auto& row = sheet_.m_arrSelectedRow;
    grid_->AddParentRow({Q(row[0]), row.size() > 1 ? Q(row[1]) : QString()});
    return;
  }
  StringArray hosts, domains;
  sheet_.Store().GetInstalledHosts(hosts, domains);
  for (size_t i = 0; i < hosts.size(); ++i) {
    // The domain list may be shorter than the host list; hosts beyond its end get an empty domain.
    grid_->AddParentRow({Q(hosts[i]), i < domains.size() ? Q(domains[i]) : QString()});
  }
}

bool CPropPageAgnUpdHost::validatePage() {
  // Next can be pressed again after a refusal, so both lists start empty or servers would be added
  // twice.
  hosts_.clear();
  domains_.clear();
  for (int i = 0; i < grid_->GetRowCount(); ++i) {
    CGridRow* row = grid_->GetRow(i);
    if (row == nullptr || CTovikTreeGrid::GetCheckImage(row) != CTovikTreeGrid::kTicked) continue;
    AppendUpdateServer(hosts_, domains_, row->text(0).toStdString(), row->text(1).toStdString());
  }
  if (hosts_.empty()) {
    ShowMessageBox(this, kSelectFileServerToUpdate, kUpdateAgentCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return false;
  }
  return true;
}

bool CPropPageAgnUpdHost::OnQueryCancel() {
  // The run starts on the next page, so nothing can have been updated yet.
  sheet_.Notify(0);
  return true;
}

// ----------------------------------------------------------- progress page

CPropPageAgnUpdLogin::CPropPageAgnUpdLogin(CPropSheetAgentUpdate& sheet) : sheet_(sheet) {
  setObjectName("CPropPageAgnUpdLogin");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Selected file server:", this));
  list_ = new QTreeWidget(this);
  list_->setObjectName("id1423");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({" ", "File Server", "Update Status"});
  list_->setColumnWidth(0, 22);
  list_->setColumnWidth(1, 250);
  list_->setColumnWidth(2, 310);
  list_->setIconSize(QSize(16, 16));
  layout->addWidget(list_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("id1410");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  layout->addWidget(progress_);
}

CPropPageAgnUpdLogin::~CPropPageAgnUpdLogin() {
  if (run_) {
    // The flag is set before the gate opens, so a worker held there finds the cancel when it goes
    // on. The thread uses this page and run_, so it has to end before the members are destroyed.
    // run_ is null if the progress page was not entered.
    run_->m_bCancel = 1;
    run_->Gate().Release();
  }
  JoinRefusingQuestions(worker_);
}

int CPropPageAgnUpdLogin::RowImage(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item == nullptr ? -1 : item->data(0, kImageRole).toInt();
}

void CPropPageAgnUpdLogin::SetRowImage(int row, int image) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (item == nullptr) return;
  item->setData(0, kImageRole, image);
  item->setIcon(0, StateIcon(image));
}

void CPropPageAgnUpdLogin::initializePage() {
  hosts_ = sheet_.HostPage()->Hosts();
  domains_ = sheet_.HostPage()->Domains();
  // The order matters: prepareRun changes the run before the thread uses it, and FillList reads
  // the run's current index. The thread starts last, when the rows it will update exist.
  run_ = std::make_unique<CAgentUpdateRun>(sheet_.Store(), hosts_, domains_);
  if (sheet_.prepareRun) sheet_.prepareRun(*run_);
  FillList();
  StartWorker();
}

void CPropPageAgnUpdLogin::FillList() {
  list_->clear();
  const int current = run_ ? run_->m_nCurrent.load() : 0;
  for (size_t i = 0; i < hosts_.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(1, Q(kUpdateRowPrefix + hosts_[i]));
    const int row = static_cast<int>(i);
    // Rows before the current index count as updated. With three servers and m_nCurrent at 1, row
    // 0 is updated, row 1 in progress and row 2 waiting.
    SetRowImage(row, row < current ? kImageUpdated : row == current ? kImageInProgress : kImageWaiting);
    if (row == current) {
      list_->setCurrentItem(item);
      item->setSelected(true);
    }
  }
}

void CPropPageAgnUpdLogin::StartWorker() {
  workerDone_ = false;
  QPointer<CPropPageAgnUpdLogin> self(this);
  // The thread keeps this raw pointer, so run_ must not be replaced or reset until the thread has
  // been joined.
  CAgentUpdateRun* run = run_.get();
  // Widgets may be used on the interface thread only, so the call goes through the page's event
  // queue. Queued calls keep their order, so OnWorkerEnd, posted last, arrives after the row
  // updates. The QPointer test skips the call if the page is gone.
  auto post = [self](std::function<void()> call) {
    QMetaObject::invokeMethod(
        self.data(), [self, call = std::move(call)] {
          if (self) call();
        },
        Qt::QueuedConnection);
  };
  worker_ = std::thread([this, run, post] {
    CAgentUpdateRun::Callbacks callbacks;
    callbacks.progress = [this, post](int position) { post([this, position] { progress_->setValue(position); }); };
    callbacks.rowStarted = [this, post](int index) {
      post([this, index] {
        SetRowImage(index, kImageInProgress);
        if (QTreeWidgetItem* item = list_->topLevelItem(index)) {
          list_->setCurrentItem(item);
          item->setSelected(true);
        }
      });
    };
    callbacks.rowDone = [this, post](int index, bool ok, const std::string& status) {
      post([this, index, ok, status] {
        // A failed server gets the waiting image; its status text in the last column is what tells
        // the two apart.
        SetRowImage(index, ok ? kImageUpdated : kImageWaiting);
        if (QTreeWidgetItem* item = list_->topLevelItem(index)) {
          item->setText(2, Q(status));
          item->setSelected(false);
        }
        // The following row is marked at once, without waiting for its rowStarted. After the last
        // server topLevelItem gives null, as for index 3 with three rows, and nothing is marked.
        if (QTreeWidgetItem* next = list_->topLevelItem(index + 1)) {
          SetRowImage(index + 1, kImageInProgress);
          list_->setCurrentItem(next);
          next->setSelected(true);
        }
      });
    };
    callbacks.hideProgress = [this, post] { post([this] { progress_->hide(); }); };
    const bool completed = run->Run(callbacks);
    post([this, completed] { OnWorkerEnd(completed); });
  });
}

void CPropPageAgnUpdLogin::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CPropPageAgnUpdLogin::OnWorkerEnd(bool completed) {
  // Posting this call is the thread's last step, so the join is short. workerDone_ is set before
  // the signal because OnQueryCancel tests it as soon as the signal ends its waiting loop.
  JoinWorker();
  workerDone_ = true;
  emit workerFinished();
  if (!completed) {
    // Cancel was confirmed while the worker ran: it ends the wizard.
    if (!finished_) {
      finished_ = true;
      sheet_.Notify(AnyUpdated());
      sheet_.EndWizard();
    }
    return;
  }
  // Makes QWizard ask isComplete again, which now enables Finish.
  emit completeChanged();
  if (QAbstractButton* cancel = sheet_.button(QWizard::CancelButton)) cancel->setEnabled(false);
}

bool CPropPageAgnUpdLogin::isComplete() const { return workerDone_ && run_ && !run_->m_bCancel; }

bool CPropPageAgnUpdLogin::OnQueryCancel() {
  if (WorkerRunning()) {
    // The gate is held while the question is open and has to be released on either answer, or the
    // worker would stay blocked.
    run_->Gate().Hold();
    const MsgAnswer answer =
        ShowMessageBox(this, kMsgCancelWizard, kUpdateAgentCaption, MsgButtons::kYesNo, MsgIcon::kQuestion);
    if (answer != MsgAnswer::kYes) {
      run_->Gate().Release();
      return false;
    }
    setCursor(Qt::WaitCursor);
    // The worker sees the flag at its next step and ends the wizard itself.
    finished_ = true;
    run_->m_bCancel = 1;
    run_->Gate().Release();
    // The worker may have ended while the question was open, its end being handled by the message
    // box's event loop. Its signal is then already gone, and waiting would take the full five
    // seconds.
    if (!workerDone_) {
      // Queued row updates and the worker's end are handled while waiting.
      QEventLoop loop;
      connect(this, &CPropPageAgnUpdLogin::workerFinished, &loop, &QEventLoop::quit);
      QTimer::singleShot(5000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    unsetCursor();
    list_->viewport()->update();
    if (QAbstractButton* cancel = sheet_.button(QWizard::CancelButton)) cancel->setEnabled(false);
    // The five seconds ran out with the worker still busy. The wizard stays open, and clearing
    // finished_ lets OnWorkerEnd notify and close it when the worker stops.
    if (!workerDone_) {
      finished_ = false;
      return false;
    }
    sheet_.Notify(AnyUpdated());
    return true;
  }
  sheet_.Notify(AnyUpdated());
  return true;
}

void CPropPageAgnUpdLogin::OnWizardFinish() { sheet_.Notify(AnyUpdated()); }

// ------------------------------------------------------------------ sheet

CPropSheetAgentUpdate::CPropSheetAgentUpdate(CSettingDBManagement& store, QWidget* parent)
    : CBannerProperySheet(kUpdateAgentCaption, parent), store_(store) {
  setObjectName("CPropSheetAgentUpdate");
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::HaveHelpButton, false);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  // Without Back the progress page is not entered a second time. That matters because StartWorker
  // assigns worker_, and assigning over a thread not yet joined terminates the program.
  setOption(QWizard::NoBackButtonOnLastPage, true);
  EnablePageHeader();
  SetHeaderIcon(QIcon::fromTheme("system-software-update"));
  AddPageDescription("Click Next to update agent.");
  AddPageDescription("Status...");
  hostPage_ = new CPropPageAgnUpdHost(*this);
  progressPage_ = new CPropPageAgnUpdLogin(*this);
  addPage(hostPage_);
  addPage(progressPage_);
}

CPropSheetAgentUpdate::~CPropSheetAgentUpdate() = default;

void CPropSheetAgentUpdate::Notify(int anyUpdated) {
  if (notifyMainWindow) notifyMainWindow(anyUpdated, m_nMode);
}

void CPropSheetAgentUpdate::reject() {
  // The current page decides whether the wizard may close. EndWizard calls done directly and so
  // skips this question.
  const bool close = currentPage() == progressPage_ ? progressPage_->OnQueryCancel() : hostPage_->OnQueryCancel();
  if (close) CBannerProperySheet::reject();
}

void CPropSheetAgentUpdate::accept() {
  progressPage_->OnWizardFinish();
  CBannerProperySheet::accept();
}

// ------------------------------------------------------------ main window

void RunAgentUpdateSheet(CMainFrame& frame, long origin, const std::vector<std::string>& row) {
  CPropSheetAgentUpdate sheet(frame.Store(), &frame);
  if (origin == 1 || origin == 2) {
    if (row.empty()) return;
    // At most three columns are taken: a row of five gives its first three, a row of two gives
    // both.
    sheet.m_arrSelectedRow.assign(row.begin(), row.begin() + std::min<size_t>(3, row.size()));
    sheet.m_nMode = 1;
  }
  CMainFrame* f = &frame;
  sheet.notifyMainWindow = [f](int anyUpdated, int mode) { f->AgentCommands().OnAgentUpdateDone(anyUpdated, mode); };
  StringArray hosts, domains;
  // A failed read and an empty list are treated alike: the notice appears and the wizard does not
  // open.
  if (!frame.Store().GetInstalledHosts(hosts, domains) || hosts.empty()) {
    ShowMessageBox(&frame, console::kAgentNotInstalledAnywhere, kUpdateAgentCaption, MsgButtons::kOk,
                   MsgIcon::kInformation);
    frame.ShowAgentUpdateNotice(false, false);
    return;
  }
  sheet.exec();
}

void RegisterAgentUpdateWizard() {
  static bool registered = false;
  // A second call would add the extension to the list again.
  if (registered) return;
  registered = true;
  FrameExtensions().push_back([](CMainFrame& frame) {
    CMainFrame* f = &frame;
    frame.AgentCommands().updateWizardFor = [f](long origin, const StringArray& row) {
      RunAgentUpdateSheet(*f, origin, row);
    };
  });
}
