/*
 * Hooks the object-list dialogs into a main frame as callbacks that run when the frame asks for
 * them. The blocked-users callback keeps a reference to the frame and uses it as parent when the
 * owner is null or no widget.
 */
#include "settingsconsole/lists/gui/ObjectListPages.h"

#include <QWidget>

#include "settingsconsole/lists/gui/DlgErrorUserInfo.h"
#include "settingsconsole/lists/gui/ListManagementView.h"
#include "settingsconsole/lists/gui/RefreshDlg.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"

void RegisterObjectListPages(CMainFrame& frame) {
  RegisterListManagementView();
  frame.AgentCommands().refreshDialogFactory = [](QWidget* owner, std::function<void()> stop) -> QDialog* {
    auto* dialog = new CRefreshDlg("Refreshing...", true);
    // No stop flag is passed above, so Stop reaches the caller through this signal alone.
    QObject::connect(dialog, &CRefreshDlg::stopRequested, dialog, [stop = std::move(stop)] { stop(); });
    dialog->CreateModeless(owner);
    return dialog;
  };
  frame.SaveFrame().blockedUsersDialog = [&frame](console::ISettingsDialog* owner, int mode, const StringArray& users,
                                                  const StringArray& groups) {
    auto* parent = dynamic_cast<QWidget*>(owner);
    return AskBlockedUsers(parent != nullptr ? parent : &frame, mode, users, groups);
  };
}
