#pragma once
// The "Uninstall" dialog: shows the filer, account and policy of this
// filer folder and, on OK, runs the policy remover and removes the filer.
// The remover and the removal run on a worker thread; the dialog stays
// responsive and refuses to close meanwhile.
#include <QDialog>

#include <thread>

#include "agenthost/Uninstall/FilerRemoval.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CUninstallDlg : public QDialog {
  Q_OBJECT

 public:
  CUninstallDlg(const std::string& ownFolder, HostServices& services, QWidget* parent = nullptr,
                FilerRemovalConstants constants = {});
  ~CUninstallDlg() override;

  // Fills the controls from "AuditAgentInfo.ini". False, after telling the
  // user, when there is nothing to show: the dialog is not to be run then.
  bool OnInitDialog();

 public slots:
  void OnOK();
  void reject() override;

 signals:
  // The dialog closed after OK; removed tells whether the filer was removed.
  void removalFinished(bool removed);

 private:
  void OnRemoverEnded(int exitCode);
  void StartRemoval();
  void Finish(bool removed);
  void SetBusy(bool busy);
  template <typename Work, typename Then>
  void RunInBackground(Work work, Then then);

  FilerRemoval removal_;
  QLineEdit* filer_;     // id1000
  QLineEdit* user_;      // id1001
  QLineEdit* password_;  // id1002
  QLabel* policy_;       // id1004
  QPushButton* ok_;      // id1005
  QPushButton* cancel_;
  bool busy_ = false;
  std::thread worker_;
};
