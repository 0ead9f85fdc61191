/*
 * Fills the console's registries with factories for the query, account, policy and rule windows.
 * Registering builds no window: each lambda creates its view or dialog when the registry calls it,
 * a view under the parent passed in and a dialog under the owner looked up at that moment.
 * RegisterPoliciesRulesAndAlerts queues this work as a frame extension, because the dialog
 * registry and the rule editors need a CMainFrame to register with.
 */
#include "settingsconsole/rules/gui/RulesRegistration.h"

#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/DlgRMAppendRule.h"
#include "settingsconsole/rules/gui/DlgPMAddNewPolicy.h"
#include "settingsconsole/rules/gui/DlgQMCreateQuery.h"
#include "settingsconsole/rules/gui/MessageServiceDialogs.h"
#include "settingsconsole/rules/gui/PolicyManagementView.h"
#include "settingsconsole/rules/gui/RecipientDialogs.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/rules/gui/RuleManagementView.h"
#include "settingsconsole/rules/gui/QueryManagementView.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Called inside the factories, so the owner is the frame of the moment when a dialog opens.
// Without a frame, or if its window is not a QWidget, the dialog is built without an owner.
QWidget* DialogOwner() {
  IConsoleFrame* frame = ConsoleFrame();
  return frame == nullptr ? nullptr : qobject_cast<QWidget*>(frame->Window());
}

}  // namespace

void RegisterRulesViews() {
  ViewRegistry().Register(CTovikQueryManagementView::kViewId,
                          [](QWidget* parent) { return new CTovikQueryManagementView(parent); });
  ViewRegistry().Register(CTovikTabCtrl::kMessageServiceView,
                          [](QWidget* parent) { return new CTovikMessageServiceSettingsView(parent); });
  ViewRegistry().Register(CTovikTabCtrl::kRecipientView, [](QWidget* parent) { return new CTovikRecipientView(parent); });
  ViewRegistry().Register(CTovikPolicyManagementView::kViewId,
                          [](QWidget* parent) { return new CTovikPolicyManagementView(parent); });
  ViewRegistry().Register(CTovikRuleManagementView::kViewId,
                          [](QWidget* parent) { return new CTovikRuleManagementView(parent); });
  RegisterAlertAccountWindows();
}

void RegisterRulesDialogs(console::DialogRegistry& dialogs) {
  using namespace console::dialog;
  // Each factory returns a unique_ptr, so whoever asks for a dialog owns it, unlike the views
  // above, which are returned as raw pointers.
  dialogs.Register(kQuery, [] { return std::make_unique<CTovikDlgQMCreateQuery>(DialogOwner()); });
  dialogs.Register(kEmailAccount, [] { return std::make_unique<CTovikDlgMSSEmailAcAdd>(DialogOwner()); });
  dialogs.Register(kSmsAccount, [] { return std::make_unique<CTovikDlgMSSSMSAdd>(DialogOwner()); });
  dialogs.Register(kEmailRecipient, [] { return std::make_unique<CTovikDlgRECEMAILAdd>(DialogOwner()); });
  dialogs.Register(kNetworkUserRecipient, [] { return std::make_unique<CTovikDlgRECNWAddUser>(DialogOwner()); });
  dialogs.Register(kSmsRecipient, [] { return std::make_unique<CTovikDlgRECSmsAdd>(DialogOwner()); });
  dialogs.Register(kModemSettings, [] { return std::make_unique<CTovikDlgRECSmsSetting>(DialogOwner()); });
  dialogs.Register(kRule, [] { return std::make_unique<CTovikDlgRMAppendRule>(DialogOwner()); });
  RegisterPolicyEditor(dialogs);
}

void RegisterPoliciesRulesAndAlerts() {
  // A second call must do nothing, or each frame would run the extension twice and register
  // everything again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The lambda captures nothing, so it can safely run long after this function has returned.
  FrameExtensions().push_back([](CMainFrame& frame) {
    RegisterRulesViews();
    RegisterRulesDialogs(frame.Dialogs());
    RegisterRuleEditors(frame);
  });
}
