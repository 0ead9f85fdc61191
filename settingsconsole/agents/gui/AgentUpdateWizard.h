#pragma once
// The "Update Agent" wizard: the servers to update ticked on the first
// page, the update run on a worker thread with one row per server on the
// second. Both pages tell the main window the outcome (WM_USER+111:
// anything updated, mode) through the sheet's notifier.
#include <QPointer>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settingsconsole/agents/AgentUpdateRun.h"
#include "settingsconsole/foundation/BannerDialog.h"

class CSettingDBManagement;
class CTovikTreeGrid;
class CPropSheetAgentUpdate;
class QProgressBar;
class QTreeWidget;

class CPropPageAgnUpdHost : public QWizardPage {
  Q_OBJECT

 public:
  static constexpr int kGridId = 524;

  explicit CPropPageAgnUpdHost(CPropSheetAgentUpdate& sheet);

  void initializePage() override;
  bool validatePage() override;
  bool OnQueryCancel();

  CTovikTreeGrid* Grid() const { return grid_; }
  const std::vector<std::string>& Hosts() const { return hosts_; }
  const std::vector<std::string>& Domains() const { return domains_; }

 private:
  void FillGrid();

  CPropSheetAgentUpdate& sheet_;
  CTovikTreeGrid* grid_;
  std::vector<std::string> hosts_, domains_;
  bool filled_ = false;
};

class CPropPageAgnUpdLogin : public QWizardPage {
  Q_OBJECT

 public:
  // Images of the progress list.
  static constexpr int kImageUpdated = 0;
  static constexpr int kImageInProgress = 1;
  static constexpr int kImageWaiting = 2;

  explicit CPropPageAgnUpdLogin(CPropSheetAgentUpdate& sheet);
  ~CPropPageAgnUpdLogin() override;

  void initializePage() override;
  bool isComplete() const override;
  bool OnQueryCancel();
  void OnWizardFinish();

  QTreeWidget* List() const { return list_; }
  QProgressBar* Progress() const { return progress_; }
  // Image of a row (0 updated, 1 in progress, 2 waiting or failed).
  int RowImage(int row) const;
  bool WorkerRunning() const { return worker_.joinable() && !workerDone_; }
  int AnyUpdated() const { return run_ ? run_->m_bAnyUpdated.load() : 0; }
  CAgentUpdateRun* Run() const { return run_.get(); }

 signals:
  void workerFinished();

 private:
  void FillList();
  void SetRowImage(int row, int image);
  void StartWorker();
  void OnWorkerEnd(bool completed);
  void JoinWorker();

  CPropSheetAgentUpdate& sheet_;
  QTreeWidget* list_;
  QProgressBar* progress_;
  std::vector<std::string> hosts_, domains_;
  std::unique_ptr<CAgentUpdateRun> run_;
  std::thread worker_;
  bool workerDone_ = false;
  bool finished_ = false;
};

class CPropSheetAgentUpdate : public CBannerProperySheet {
  Q_OBJECT

 public:
  explicit CPropSheetAgentUpdate(CSettingDBManagement& store, QWidget* parent = nullptr);
  ~CPropSheetAgentUpdate() override;

  CSettingDBManagement& Store() { return store_; }
  CPropPageAgnUpdHost* HostPage() const { return hostPage_; }
  CPropPageAgnUpdLogin* ProgressPage() const { return progressPage_; }

  // WM_USER+111 to the main window (wParam, lParam).
  std::function<void(int anyUpdated, int mode)> notifyMainWindow;
  // Shapes each run before it starts (tests give the updater and clock).
  std::function<void(CAgentUpdateRun&)> prepareRun;

  void Notify(int anyUpdated);
  // Ends the modal run without asking (the worker stopped on Cancel).
  void EndWizard() { done(QDialog::Rejected); }

  std::vector<std::string> m_arrSelectedRow;
  int m_nMode = 0;

 public slots:
  void reject() override;
  void accept() override;

 private:
  CSettingDBManagement& store_;
  CPropPageAgnUpdHost* hostPage_;
  CPropPageAgnUpdLogin* progressPage_;
};

class CMainFrame;
// Opens the wizard as the main window does on WM_USER+110: origin 1 or 2
// with the row of the grid it came from selects the one-server mode; a
// store without installed servers shows the notice instead.
void RunAgentUpdateSheet(CMainFrame& frame, long origin, const std::vector<std::string>& row);
void RegisterAgentUpdateWizard();
