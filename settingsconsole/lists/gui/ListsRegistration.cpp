#include "settingsconsole/lists/gui/ListsRegistration.h"

#include "settingsconsole/lists/gui/HostGroupListView.h"
#include "settingsconsole/lists/gui/ListEntryRegistration.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/lists/gui/MemberListViews.h"
#include "settingsconsole/lists/gui/ObjectListPages.h"
#include "settingsconsole/lists/gui/UserGroupView.h"
#include "settingsconsole/shell/gui/MainFrame.h"

void RegisterListsAndUsers() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  FrameExtensions().push_back([](CMainFrame& frame) {
    // Each area registers its views (ViewRegistry()), its dialogs
    // (frame.Dialogs()) and its hub operations (frame.Hub()) on its own line.
    // Object lists, list management, progress and object-list modify dialogs.
    RegisterObjectListPages(frame);
    // Member lists and their editors.
    RegisterMemberListViews();
    RegisterHostGroupListView();
    RegisterMemberListEditors(frame.Dialogs(), &frame);
    // Monitoring times, file-server entries, pickers.
    RegisterMonitoringTimePages(frame);
    // Users and user groups.
    RegisterUserPages(frame);
  });
}
