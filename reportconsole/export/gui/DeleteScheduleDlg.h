#pragma once
// "Delete Schedule": the schedules of the current report, each with a check
// box (the header's box ticks or clears them all); OK deletes the ticked
// ones in list order. A schedule that could not be removed whole is named
// and stays listed, and the dialog stays open.
//
// Deleting a running schedule ends its job and waits for the program to go,
// which can take seconds: the deletions run on a worker thread while the
// dialog says that it waits and takes no input; it closes when they are done.
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reportconsole/data/dialogs/ReportDialogBase.h"

class CCheckListCtrl;
class QLabel;

inline constexpr const char* kDeleteScheduleCaption = "Delete Schedule";
inline constexpr const char* kDeleteSchedulePrompt = "Select scheduled task which you want to delete.";
inline constexpr const char* kDeleteScheduleWaiting = "Deleting the selected schedules, please wait...";

class CDeleteScheduleDlg : public CReportBannerDialog {
  Q_OBJECT

 public:
  // reportTitle: the current report's title (its text before "<" names the
  // schedule list's section).
  explicit CDeleteScheduleDlg(const std::string& reportTitle, QWidget* parent = nullptr);
  ~CDeleteScheduleDlg() override;

  CCheckListCtrl* List() const { return list_; }
  void OnOK();
  // True while the deletions run.
  bool Busy() const { return busy_; }
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Outcome {
    int row = 0;
    bool deleted = false;
    std::string error;
  };
  void OnInitDialog();
  void SetWaiting(bool waiting);
  void OnDeleted(const std::vector<Outcome>& outcomes);

  std::string title_;
  CCheckListCtrl* list_ = nullptr;
  QLabel* prompt_ = nullptr;
  bool initialised_ = false;
  bool busy_ = false;
  std::thread worker_;
};
