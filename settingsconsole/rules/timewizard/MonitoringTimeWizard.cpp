/*
 * Turns the dialog that modifies a monitoring time list into one that adds a list. The constructor
 * loads a blank schedule, frees the name field and leads OK to OnAdd. There the session checks the
 * name, the controls are turned into fields and the session stores the row; the dialog is accepted
 * only after all three succeed.
 */
#include "settingsconsole/rules/timewizard/MonitoringTimeWizard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "settingsconsole/shell/ActivityLog.h"

CMonitoringTimeWizard::CMonitoringTimeWizard(CSettingDBManagement& store, std::vector<std::string> knownNames,
                                             QWidget* parent)
    : CTovikDlgLMMTModify(parent), session_(store, std::move(knownNames)) {
  setObjectName("CMonitoringTimeWizard");
  setWindowTitle(kTitle);
  // A new list starts as Always, the schedule of the default list; loading
  // it applies the type's rule to the controls.
  ST_MONITORING_TIME_INFO always;
  always.values.fill("-");
  always.values[kMtListName] = lists::kDefaultMonitoringTimeList;
  always.values[kMtType] = lists::ScheduleTypeText(lists::ScheduleType::Always);
  SetMonitoringTime(always);
  // Cleared after the load, because the loaded row carries the default list's name.
  auto* name = findChild<QLineEdit*>("id1419");
  name->clear();
  name->setReadOnly(false);
  name->setFocus();
  // OK stores here: there is no console window to hand the row to.
  auto* ok = findChild<QPushButton*>(QString("id%1").arg(kOkId));
  // Drops the button's connections to this dialog; a handler left connected would run beside
  // OnAdd.
  ok->disconnect(this);
  connect(ok, &QPushButton::clicked, this, &CMonitoringTimeWizard::OnAdd);
}

void CMonitoringTimeWizard::OnAdd() {
  lists::ScheduleFields fields{};
  fields[kMtListName] = findChild<QLineEdit*>("id1419")->text().trimmed().toStdString();
  const QString description = findChild<QLineEdit*>("id1334")->text();
  // An empty description is stored as "-".
  fields[kMtDescription] = description.isEmpty() ? "-" : description.toStdString();
  if (const std::string refusal = session_.CheckName(fields[kMtListName]); !refusal.empty()) {
    Info(QString::fromStdString(refusal), kTitle);
    return;
  }
  if (const std::string refusal = lists::BuildScheduleFields(Controls().Choice(), lists::kModifyDialogMessages, fields);
      !refusal.empty()) {
    Info(QString::fromStdString(refusal), kTitle);
    return;
  }
  ST_MONITORING_TIME_INFO row;
  lists::CopyScheduleFields(fields, row);
  std::string error;
  // Store checks the name again, so it can still refuse one that passed above.
  if (!session_.Store(row, error)) {
    ShowMessageBox(this, QString::fromStdString(error), kTitle, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  console::WriteActivityLog("Time list added", row.values[kMtListName]);
  accept();
}
