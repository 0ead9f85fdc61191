#pragma once
// The database wizard's sheet: seven pages, the values they collect, the
// access object through which they reach the database server, and the
// connection file of the file server being configured. nextId() gives each
// task's page order; since every task's order is fixed from the first page
// on, the history Back walks gives each page's Back target.
//
// Work that waits on the database server runs on one worker thread at a
// time (RunBusy); meanwhile the current page shows its busy bar and the
// wizard's buttons are disabled, and the GUI thread keeps handling events.
#include <QWizard>

#include <functional>
#include <string>
#include <thread>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "dbwizard/DatabaseSettings.h"

class WizardPageBase;

class CTovikPropertySheetCommonHandler : public QWizard {
  Q_OBJECT

 public:
  // Reads DbWizardHostFile for the file server, then that server's
  // time-outs, and hands them to the access object.
  explicit CTovikPropertySheetCommonHandler(QWidget* parent = nullptr);
  ~CTovikPropertySheetCommonHandler() override;

  ST_DATABASE_SETTINGS& GetSettings() { return settings_; }
  // Texts are cut as the record holds them.
  void SetServer(const std::string& v) { settings_.server = CutSettingText(v); }
  void SetAuthentication(int v) { settings_.authentication = v; }
  void SetLogin(const std::string& v) { settings_.login = CutSettingText(v); }
  void SetPassword(const std::string& v) { settings_.password = CutSettingText(v); }
  void SetDatabase(const std::string& v) { settings_.database = CutSettingText(v); }
  void SetSize(const std::string& v) { settings_.size = CutSettingText(v); }
  void SetLogSize(const std::string& v) { settings_.logSize = CutSettingText(v); }
  void SetDataLocation(const std::string& v) { settings_.dataLocation = CutSettingText(v); }
  void SetLogLocation(const std::string& v) { settings_.logLocation = CutSettingText(v); }
  void SetIncrease(int v) { settings_.increase = v; }
  void SetShrinkMethod(const std::string& v) { settings_.shrinkMethod = CutSettingText(v); }
  void SetShrinkPercentage(const std::string& v) { settings_.shrinkPercentage = CutSettingText(v); }

  const std::string& GetTaskName() const { return task_; }
  void SetTaskName(const std::string& task) { task_ = task; }
  int GetCurrentDatabaseSize() const { return currentSizeMB_; }
  void SetCurrentDatabaseSize(int mb) { currentSizeMB_ = mb; }

  const std::string& GetConnectionTimeout() const { return connectionTimeout_; }
  const std::string& GetQueryTimeout() const { return queryTimeout_; }
  CTovikSettingsIntermediate& GetAccess() { return access_; }
  // The file server named in DbWizardHostFile; empty when started by hand.
  const std::string& GetHostName() const { return host_; }
  std::string SchemaScriptPath() const;

  // AuditDbInfoFile, the section of this file server.
  bool ReadConnection(AuditDbConnection& out);
  bool ReadTimeouts(std::string& connection, std::string& query);
  bool WriteTimeouts(const std::string& connection, const std::string& query);

  // Puts every page shown so far back to its start state (a task change).
  void ResetPages();

  // Runs work on the worker thread; the function it answers then runs on
  // the GUI thread, after the buttons came back. One at a time.
  void RunBusy(std::function<std::function<void()>()> work);
  bool IsBusy() const { return busy_; }
  // For work on the worker thread: asks a Yes/No question on the GUI thread
  // and waits for the answer.
  bool AskYesNoFromWorker(const std::string& question);

  WizardPageBase* Page(int id) const;
  int nextId() const override;

 public slots:
  // Help, F1: the wizard's page; the messages go over `over` (null: the current page).
  void OnHelp(QWidget* over = nullptr);
  void OnChangeConnectionProperties();
  void reject() override;

 signals:
  // Background work started (true) or ended (false); tests wait on it.
  void busyChanged(bool busy);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetBusy(bool busy);
  void ApplyTimeouts();
  void OnPageChanged(int id);

  ST_DATABASE_SETTINGS settings_;
  std::string task_ = kTaskCreate;
  int currentSizeMB_ = 0;
  std::string host_;
  std::string connectionTimeout_;
  std::string queryTimeout_;
  CTovikSettingsIntermediate access_;
  bool busy_ = false;
  std::thread worker_;
};

