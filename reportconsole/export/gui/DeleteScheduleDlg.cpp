#include "reportconsole/export/gui/DeleteScheduleDlg.h"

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
  if (ScheduleSectionName(title_).empty()) {
    ShowMessageBox(this, QString::fromUtf8(kMsgNoReportSelected), windowTitle(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  int row = 0;
  for (const std::string& name : ListReportSchedules(title_)) list_->InsertItem(row++, QString::fromStdString(name));
  SetBanner(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete schedule"));
}

void CDeleteScheduleDlg::OnOK() {
  std::vector<int> ticked;
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (list_->GetCheck(row)) ticked.push_back(row);
  }
  if (ticked.empty()) {
    ShowMessageBox(this, QString::fromUtf8(kMsgSelectScheduleToDelete), windowTitle(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  std::string failures;
  // Deleted rows leave the list from the bottom up, so the indexes hold.
  std::vector<int> deleted;
  for (int row : ticked) {
    std::string error;
    if (DeleteOneReportSchedule(title_, list_->GetItemText(row, 0).toStdString(), error)) {
      deleted.push_back(row);
    } else {
      failures += (failures.empty() ? "" : "\n") + error;
    }
  }
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) list_->DeleteItem(*it);
  if (!failures.empty()) {
    ShowMessageBox(this, QString::fromStdString(failures), windowTitle(), MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  done(1);
}
