/*
 * Carries out what a save asks of the main frame: it reaches the store, puts up message boxes and
 * refreshes views. A box is parented on the sending dialog when that dialog is a widget, otherwise
 * on the main frame. Grid refills go from a SaveGrid value through ViewOfSaveGrid to a view ID,
 * which the frame then refreshes. The object keeps a reference to the frame, so the frame must
 * outlive it.
 */
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"

#include <QWidget>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Cross-casts from the dialog interface to QWidget. A dialog that is not a widget, or a null
// owner, gives null, and the callers then use the main frame as parent.
QWidget* OwnerWidget(console::ISettingsDialog* owner) { return dynamic_cast<QWidget*>(owner); }

QString CaptionOf(const std::string& caption) {
  return QString::fromStdString(caption.empty() ? console::kConsoleCaption : caption);
}

}  // namespace

// The three recipient grids share one view. A value outside the listed cases gives -1, which
// RefreshGrid takes as nothing to refresh.
int ViewOfSaveGrid(console::SaveGrid grid) {
  using G = console::SaveGrid;
  switch (grid) {
    case G::MonitoringTimes: return console::kViewMonitoringTimeList;
    case G::FileNameLists: return console::kViewFileNameList;
    case G::FileTypeLists: return console::kViewFileTypeList;
    case G::ProcessLists: return console::kViewProcessList;
    case G::DriveLists: return console::kViewDriveList;
    case G::DirectoryLists: return console::kViewDirectoryList;
    case G::EventLists: return console::kViewEventList;
    case G::Policies: return console::kViewPolicyManagement;
    case G::Users: return console::kViewUser;
    case G::UserGroups: return console::kViewUserGroup;
    case G::Queries: return console::kViewQueryManagement;
    case G::Backups: return console::kViewBackupSettings;
    case G::EmailRecipients:
    case G::NetworkRecipients:
    case G::SmsRecipients: return console::kViewRecipients;
    case G::Rules: return console::kViewRuleManagement;
    case G::AgentGrid: return console::kViewAgentConfiguration;
  }
  return -1;
}

CSettingDBManagement& CMainFrameSaveFrame::Store() { return frame_.Store(); }

void CMainFrameSaveFrame::ShowMessage(console::ISettingsDialog* owner, const std::string& text,
                                      const std::string& caption, console::MessageIcon icon) {
  QWidget* parent = owner != nullptr ? OwnerWidget(owner) : nullptr;
  ShowMessageBox(parent != nullptr ? parent : &frame_, QString::fromStdString(text), CaptionOf(caption),
                 MsgButtons::kOk, ToMsgIcon(icon));
}

bool CMainFrameSaveFrame::AskYesNo(console::ISettingsDialog* owner, const std::string& text,
                                   const std::string& caption) {
  QWidget* parent = owner != nullptr ? OwnerWidget(owner) : nullptr;
  // Any answer other than Yes, such as closing the box, counts as No.
  return ShowMessageBox(parent != nullptr ? parent : &frame_, QString::fromStdString(text), CaptionOf(caption),
                        MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
}

bool CMainFrameSaveFrame::ConfirmBlockedUsers(console::ISettingsDialog* owner, int mode, const StringArray& users,
                                              const StringArray& groups) {
  // When set, the callback decides alone and the plain box below is not shown.
  if (blockedUsersDialog) return blockedUsersDialog(owner, mode, users, groups);
  // Mode 101 selects the "replace" wording; any other mode gets "modify".
  QString text = mode == 101 ? "Cannot replace following user(s) to new group as they are running under rule "
                               "managemnt. Do you wish to continue with rest of the users?"
                             : "Cannot modify following user(s) to new group as they are running under rule "
                               "managemnt. Do you wish to continue with rest of the users?";
  text += "\n";
  // Users and groups are paired by index. With users {ann, bob} and groups {Staff} the lines read
  // "ann (Staff)" and "bob ()", so a short group list is not read past its end.
  for (size_t i = 0; i < users.size(); ++i) {
    text += "\n" + QString::fromStdString(users[i]) + " (" +
            QString::fromStdString(i < groups.size() ? groups[i] : std::string()) + ")";
  }
  QWidget* parent = OwnerWidget(owner);
  return ShowMessageBox(parent != nullptr ? parent : &frame_, text, CaptionOf(""), MsgButtons::kOkCancel,
                        MsgIcon::kWarning) == MsgAnswer::kOk;
}

void CMainFrameSaveFrame::RefreshGrid(console::SaveGrid grid) {
  const int viewId = ViewOfSaveGrid(grid);
  if (viewId >= 0) frame_.RefreshView(viewId);
}

void CMainFrameSaveFrame::ShowAgentUpdateNotice() { frame_.ShowAgentUpdateNotice(true, false); }

void CMainFrameSaveFrame::ReloadActiveView() {
  CTovikSettingHandlerView* handler = frame_.HandlerView();
  if (handler == nullptr) return;
  // The number is an offset from WM_USER, and the message goes straight to the view now shown;
  // with no such view nothing is sent.
  if (CTovikSetViewIDView* view = handler->View(handler->ShownViewId())) SendUserMessage(view, 21, 0, 0);
}
