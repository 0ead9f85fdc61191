/*
 * Lists the schedules of one report and deletes the ticked ones without blocking the window. The
 * first show fills the list; OK copies the ticked rows, locks the dialog and starts a worker
 * thread. The worker touches no widget: it collects one outcome per schedule and posts them to the
 * dialog's own thread. There OnDeleted joins the worker, unlocks the dialog, updates the list and
 * closes it if nothing failed. While busy_ is set, OK, Cancel, Escape and the window's close
 * button have no effect.
 */
#include "reportconsole/export/gui/DeleteScheduleDlg.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "reportconsole/export/ScheduleDeletion.h"
#include "reportconsole/shell/ReportFrameLogic.h"

CDeleteScheduleDlg::CDeleteScheduleDlg(const std::string& reportTitle, QWidget* parent)
    : CReportBannerDialog(parent, 377, QString::fromUtf8(kDeleteScheduleCaption), 203, 187), title_(reportTitle) {
  prompt_ = new QLabel(QString::fromUtf8(kDeleteSchedulePrompt), this);
  prompt_->setObjectName("id1134");
  Place(prompt_, 7, 8, 186, 11);

  list_ = new CCheckListCtrl(this);
  list_->setObjectName("id1130");
  Place(list_, 7, 29, 186, 110);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  Place(line, 8, 149, 188, 1);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("IDOK");
  ok->setDefault(true);
  Place(ok, 92, 159, 50, 14);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("IDCANCEL");
  Place(cancel, 146, 159, 50, 14);
  connect(ok, &QPushButton::clicked, this, &CDeleteScheduleDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &CDeleteScheduleDlg::reject);
}

void CDeleteScheduleDlg::showEvent(QShowEvent* event) {
  CReportBannerDialog::showEvent(event);
  // A dialog can be shown more than once; without the flag a second show would add the column and
  // the rows again.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CDeleteScheduleDlg::OnInitDialog() {
  list_->InsertColumn(0, QStringLiteral("Schedule Name"), Qt::AlignLeft, 150);
  list_->SetExtendedStyle(list_->GetExtendedStyle() | CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes |
                          CListCtrl::kGridLines);
  if (QFile::exists(QStringLiteral(":/icon/378"))) {
    list_->InitHeaderCheckBox(QStringLiteral(":/icon/378"));
  } else {
    list_->InitHeaderCheckBox();
  }
  // A title that yields no section has no schedules to look up, so the list stays empty after the
  // message.
  if (ScheduleSectionName(title_).empty()) {
    ShowMessageBox(this, QString::fromUtf8(kMsgNoReportSelected), windowTitle(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  int row = 0;
  for (const std::string& name : ListReportSchedules(title_)) list_->InsertItem(row++, QString::fromStdString(name));
  SetBanner(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete schedule"));
}

CDeleteScheduleDlg::~CDeleteScheduleDlg() {
  // Destroying a std::thread that is still joinable ends the program. The join waits until the
  // running deletions are finished.
  if (worker_.joinable()) worker_.join();
}

void CDeleteScheduleDlg::reject() {
  // Neither Cancel nor Escape leaves while schedules are being deleted.
  if (busy_) return;
  CReportBannerDialog::reject();
}

void CDeleteScheduleDlg::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  CReportBannerDialog::closeEvent(event);
}

void CDeleteScheduleDlg::SetWaiting(bool waiting) {
  busy_ = waiting;
  prompt_->setText(QString::fromUtf8(waiting ? kDeleteScheduleWaiting : kDeleteSchedulePrompt));
  list_->setEnabled(!waiting);
  // The buttons are found by the object names given in the constructor, so the names must match in
  // both places.
  for (const char* name : {"IDOK", "IDCANCEL"}) {
    if (auto* button = findChild<QPushButton*>(name)) button->setEnabled(!waiting);
  }
  if (waiting) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void CDeleteScheduleDlg::OnOK() {
  if (busy_) return;
  std::vector<std::pair<int, std::string>> ticked;
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (list_->GetCheck(row)) ticked.emplace_back(row, list_->GetItemText(row, 0).toStdString());
  }
  if (ticked.empty()) {
    ShowMessageBox(this, QString::fromUtf8(kMsgSelectScheduleToDelete), windowTitle(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  SetWaiting(true);
  // Assigning to a joinable std::thread would also end the program, so an earlier worker is joined
  // first.
  if (worker_.joinable()) worker_.join();
  // A running job is ended and waited for: off this thread, so the window
  // keeps painting and answering.
  // The destructor joins the worker, so the dialog outlives it; a result
  // posted to a dialog being destroyed is dropped with its events.
  worker_ = std::thread([this, title = title_, ticked = std::move(ticked)] {
    std::vector<Outcome> outcomes;
    for (const auto& [row, name] : ticked) {
      Outcome outcome;
      outcome.row = row;
      outcome.deleted = DeleteOneReportSchedule(title, name, outcome.error);
      outcomes.push_back(std::move(outcome));
    }
    // The queued call runs OnDeleted on the dialog's thread, where widgets may be touched, and
    // carries its own copy of the outcomes.
    QMetaObject::invokeMethod(this, [this, outcomes] { OnDeleted(outcomes); }, Qt::QueuedConnection);
  });
}

void CDeleteScheduleDlg::OnDeleted(const std::vector<Outcome>& outcomes) {
  // The worker has nothing left to do after posting, so this wait is short.
  if (worker_.joinable()) worker_.join();
  SetWaiting(false);
  std::string failures;
  // Deleted rows leave the list from the bottom up, so the indexes hold.
  std::vector<int> deleted;
  for (const Outcome& outcome : outcomes) {
    if (outcome.deleted) {
      deleted.push_back(outcome.row);
    } else {
      failures += (failures.empty() ? "" : "\n") + outcome.error;
    }
  }
  // The outcomes are in ascending row order. With rows 1 and 3 deleted, removing 3 first leaves 1
  // where it was.
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) list_->DeleteItem(*it);
  if (!failures.empty()) {
    ShowMessageBox(this, QString::fromStdString(failures), windowTitle(), MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  // Reached only when no deletion failed; 1 is QDialog::Accepted.
  done(1);
}
