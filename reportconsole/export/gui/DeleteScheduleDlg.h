#pragma once
// "Delete Schedule": the schedules of the current report, each with a check
// box (the header's box ticks or clears them all); OK deletes the ticked
// ones in list order. A schedule that could not be removed whole is named
// and stays listed, and the dialog stays open.
#include <string>

#include "reportconsole/data/dialogs/ReportDialogBase.h"

class CCheckListCtrl;
class QLabel;

inline constexpr const char* kDeleteScheduleCaption = "Delete Schedule";
inline constexpr const char* kDeleteSchedulePrompt = "Select scheduled task which you want to delete.";

class CDeleteScheduleDlg : public CReportBannerDialog {
  Q_OBJECT

 public:
  // reportTitle: the current report's title (its text before "<" names the
  // schedule list's section).
  explicit CDeleteScheduleDlg(const std::string& reportTitle, QWidget* parent = nullptr);

  CCheckListCtrl* List() const { return list_; }
  void OnOK();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();

  std::string title_;
  CCheckListCtrl* list_ = nullptr;
  QLabel* prompt_ = nullptr;
  bool initialised_ = false;
};
