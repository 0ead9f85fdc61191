/*
 * Shows today's scheduled reports as a tree and can write the same list to a page. The constructor
 * lays out the widgets, collects the rows once into rows_ and has FillGrid turn them into grouped
 * tree items. Saving hands rows_ to the page writer rather than reading the tree or the source
 * again, so the page holds what was found when the dialog was built, even if it has been open for
 * hours.
 */
#include "reportconsole/export/gui/RepMonDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/export/ReportExporter.h"

// One function-local object serves the whole process: a prompt assigned through the returned
// reference stays in force for later dialogs until an empty function replaces it.
CRepMonDlg::SavePathPrompt& CRepMonDlg::SavePathPromptHook() {
  static SavePathPrompt prompt;
  return prompt;
}

CRepMonDlg::CRepMonDlg(QWidget* parent, const ScheduledJobSource& source)
    : CReportBannerDialog(parent, 389, QString::fromUtf8(kRepMonCaption), 344, 202) {
  auto* text = new QLabel(QStringLiteral("Daily report monitoring"), this);
  Place(text, 11, 8, 194, 8);

  grid_ = new QTreeWidget(this);
  grid_->setObjectName("id1144");
  grid_->setColumnCount(3);
  grid_->setHeaderLabels({QStringLiteral("Report Name"), QStringLiteral("Schedule Name"), QStringLiteral("Time")});
  for (int c = 0; c < 3; ++c) grid_->setColumnWidth(c, 150);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setRootIsDecorated(true);
  Place(grid_, 7, 22, 330, 133);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  Place(line, 7, 170, 330, 1);

  auto* save = new QPushButton(QStringLiteral("Save"), this);
  save->setObjectName("id1146");
  Place(save, 233, 178, 50, 14);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("IDOK");
  ok->setDefault(true);
  Place(ok, 285, 178, 50, 14);
  connect(save, &QPushButton::clicked, this, &CRepMonDlg::OnSave);
  // 1 is QDialog::Accepted, the value that callers compare exec() with.
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });

  SetBanner(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString::fromUtf8(kRepMonBanner));

  // Collecting runs inside the constructor and holds up the GUI thread, hence the wait cursor.
  // Override cursors stack, so this one needs its matching restore. FillGrid needs both grid_ and
  // rows_ ready.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  rows_ = CollectDailyReportMonitor(source);
  FillGrid();
  QApplication::restoreOverrideCursor();
}

void CRepMonDlg::FillGrid() {
  grid_->setUpdatesEnabled(false);
  QTreeWidgetItem* group = nullptr;
  for (const MonitorRow& row : rows_) {
    const QString caption = QString::fromStdString(row.group);
    // Compares only with the latest group, so rows of one group must be adjacent: captions A, A, B
    // give two top-level rows, but A, B, A would give three.
    if (group == nullptr || group->text(0) != caption) {
      group = new QTreeWidgetItem(grid_, QStringList{caption});
      group->setFirstColumnSpanned(true);
      group->setExpanded(true);
    }
    new QTreeWidgetItem(group, QStringList{QString::fromStdString(row.reportName),
                                           QString::fromStdString(row.scheduleName),
                                           QString::fromStdString(row.time)});
  }
  grid_->expandAll();
  grid_->setUpdatesEnabled(true);
}

void CRepMonDlg::OnSave() {
  QString path;
  if (SavePathPrompt& prompt = SavePathPromptHook()) {
    path = prompt(this);
  } else {
    // Only the page is written, so only the page is offered.
    QFileDialog dialog(this, QStringLiteral("Save as"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("html Files (*.html)"));
    dialog.setDefaultSuffix(QStringLiteral("html"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
  }
  if (path.isEmpty()) return;
  // The suffix is what follows the last dot: "day.HTML" passes, while "day.html.txt" ends here
  // without a message. This also covers paths from the hook, which skip the file dialog's default
  // suffix.
  if (QFileInfo(path).suffix().compare(QStringLiteral("html"), Qt::CaseInsensitive) != 0) return;
  SaveListAsHtml(path);
}

bool CRepMonDlg::SaveListAsHtml(const QString& path) {
  std::string error;
  if (!SaveMonitorListAsHtml(path.toStdString(), rows_, error)) {
    ShowMessageBox(this, QString::fromStdString(error), windowTitle(), MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  ShowMessageBox(this, QString::fromUtf8(kMsgReportSaved), windowTitle(), MsgButtons::kOk, MsgIcon::kInformation);
  return true;
}
