#pragma once
// "Daily Report Monitoring": the scheduled reports sent today and those still
// to be sent today, grouped under those two captions, read once when the
// dialog opens; "Save" writes the list as an HTML page.
#include <functional>
#include <vector>

#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/export/ScheduleMonitor.h"

class QTreeWidget;

inline constexpr const char* kRepMonCaption = "Daily Report Monitoring";
inline constexpr const char* kRepMonBanner = "View the list of scheduled reports sent today";

class CRepMonDlg : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CRepMonDlg(QWidget* parent = nullptr, const ScheduledJobSource& source = {});

  // The grid: one top-level row per group (its caption spanning the row),
  // the group's reports below it in columns "Report Name", "Schedule Name",
  // "Time".
  QTreeWidget* Grid() const { return grid_; }
  const std::vector<MonitorRow>& Rows() const { return rows_; }

  // "Save": asks for an .html file and writes the list; any other
  // extension (letter case ignored) writes nothing.
  void OnSave();
  // Writes the page; shows the outcome over the dialog.
  bool SaveListAsHtml(const QString& path);

  // The save dialog; tests put their answer in place. Empty: cancelled.
  using SavePathPrompt = std::function<QString(QWidget* parent)>;
  static SavePathPrompt& SavePathPromptHook();

 private:
  void FillGrid();

  QTreeWidget* grid_ = nullptr;
  std::vector<MonitorRow> rows_;
};
