// The rule grid's buttons on the real main window: the File Server view's
// rule pane lends the frame its grid; the rule switch and the alert switch
// reach the store through the view command hub and the cells show the result.
#include <gtest/gtest.h>

#include <QTest>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/SettingsModification.h"
#include "settingsconsole/shell/gui/RuleManagementPane.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/ViewFileServer.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

int ButtonState(CTovikNonExpIconicBtnGrid* grid, int column) {
  const auto* button = dynamic_cast<const CButtonItem*>(grid->GetRow(0)->GetItem(column));
  return button == nullptr ? -1 : button->GetState();
}

}  // namespace

TEST_F(ShellGuiTest, OverviewRuleButtonsChangeTheStoreAndShowIt) {
  AddHost("srv1", "1", "1");
  const std::string id = AddRule("alpha", "srv1");
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  view->OnRefreshAll();
  CTovikNonExpIconicBtnGrid* grid = frame_->OverviewRuleGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetRowCount(), 1);
  grid->SetCurSel(grid->GetRow(0));
  EXPECT_EQ(ButtonState(grid, 1), 5);

  // Rule switch (265 off): every server's row, and the cell shows "disabled".
  SendUserMessage(frame_.get(), 14, 1, 265);
  EXPECT_EQ(Store().GetHostRuleStatus(id, "srv1"), 0);
  EXPECT_EQ(ButtonState(grid, 1), 4);

  // The alert cell asks the frame: no query and no recipients, so no.
  ASSERT_TRUE(Hooks().isRuleAlertConfigured);
  EXPECT_FALSE(Hooks().isRuleAlertConfigured(grid));
  // A refused enable click arrives as 319: its refusal is the one message.
  {
    ScopedMessageBoxAnswers boxes;
    SendUserMessage(frame_.get(), 14, 1, 319);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Rule Management");
    EXPECT_EQ(boxes.shown()[0].text.toStdString(), console::kAlertNotConfigured);
  }
  ST_RULE_INFO rule;
  ASSERT_TRUE(Store().GetRuleDetails(id, rule));
  EXPECT_EQ(rule.alertStatus, 0);
}
