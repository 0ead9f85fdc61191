#pragma once
// CTovikPageAgentInstallStatus: the last page of every agent wizard run. It
// performs the sheet's operation on each listed server on a worker thread
// (CAgentStatusRun), shows one row per server, the progress of the current
// one, and offers Back for a repeat run on the servers that failed.
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settingsconsole/agents/AgentStatusRun.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class QLabel;
class QProgressBar;
class QTableWidget;

class CTovikPageAgentInstallStatus : public CAgentWizardPage, private IStatusRunView {
  Q_OBJECT

 public:
  // State images of the rows.
  enum RowImage { kDone = 0, kRunning = 1, kFailed = 2, kPending = 3 };
  // WM_USER+107 to the main window.
  static constexpr int kInstallStatusMessage = 107;

  using RunnerFactory = std::function<std::unique_ptr<IServerOperationRunner>(CSettingDBManagement* store)>;
  // Tests script the engine; default: CAgentEngineRunner.
  static void SetRunnerFactory(RunnerFactory factory);

  explicit CTovikPageAgentInstallStatus(CProSheetAgentInstall& sheet);
  ~CTovikPageAgentInstallStatus() override;

  void OnSetActive() override;
  bool OnQueryCancel() override;
  void OnWizardBack() override;
  bool validatePage() override;  // OnWizardFinish

  bool IsRunning() const { return running_.load(); }
  CAgentStatusRun& Run() { return *run_; }
  // False until a run has installed a filer agent.
  bool FilerAgentInstalled() const { return run_ && run_->FilerAgentInstalled(); }
  QTableWidget* List() const { return list_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* PercentLabel() const { return percent_; }
  // The row's state image (RowImage), -1 without the row.
  int RowImageOf(int row) const;
  void GetFailedServers(std::vector<std::string>& hosts, std::vector<std::string>& domains,
                        std::vector<std::string>& users) const;
  void SetProgress(int percent);

 signals:
  // The worker ended (on the interface thread, after its last update).
  void runFinished();

 private:
  void PrepareTaskList();
  void FillTaskRows();
  void SetRowImage(int row, RowImage image);
  void OnWorkerEnded(int buttons);
  void JoinWorker();
  void AwaitWorker();
  void SendInstallStatus();

  // IStatusRunView, called on the worker thread.
  void OnServerStarted(int index) override;
  void OnServerFinished(int index, bool ok, const std::string& text) override;
  void OnProgress(int percent) override;
  bool AskYesNo(const std::string& text) override;

  QTableWidget* list_;
  QProgressBar* progress_;
  QLabel* percent_;
  std::unique_ptr<IServerOperationRunner> runner_;
  std::unique_ptr<CAgentStatusRun> run_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  int m_nOperation = -1;
  int m_nAddFileServer = -1;
  int m_nCurrent = 0;
};

// CopyInstallResultLists: the page's result lists for the main window;
// nothing when no server was handled.
void CopyInstallResultLists(CTovikPageAgentInstallStatus* page, std::vector<std::string>& hosts,
                            std::vector<std::string>& domains, std::vector<std::string>& installed,
                            std::vector<std::string>& audit, std::vector<std::string>& times,
                            std::vector<std::string>& hostsCopy);

// The main window's list of the file servers the last add-file-server run
// added (for the add-rule offer after Finish).
std::vector<std::string>& NewlyAddedFileServers();
// Set when the status page's Finish ended an add-file-server run.
bool& FinishedLastAddRun();
