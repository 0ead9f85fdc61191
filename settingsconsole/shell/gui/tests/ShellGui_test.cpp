// The settings console's windows, offscreen over a private system root: the
// tree's file-server check, the exit question, the File Server view's
// selection pane, the rule pane and its priority dialog, the agent menu of
// the Configure Database view, the rule view's panes and Save As.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "gui/MessageBoxHelper.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/FilerStatus.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/shell/gui/AddSwitchView.h"
#include "settingsconsole/shell/gui/DatabaseSettingsView.h"
#include "settingsconsole/shell/gui/FileServerPanes.h"
#include "settingsconsole/shell/gui/LeftTreeView.h"
#include "settingsconsole/shell/gui/RuleManagementPane.h"
#include "settingsconsole/shell/gui/RulePanes.h"
#include "settingsconsole/shell/gui/RuleGridRow.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/ViewFileServer.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

// Sends a real mouse click, so selection and the frame's checks run as they do for a user. The
// item needs a place on screen, which is why callers show the frame first.
void ClickTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Runs SQL on the settings file beside the store (a trigger that makes a
// statement fail, as a broken or locked database would).
void ExecOnSettingsDb(const std::string& sql) {
  // A second connection to the same file, separate from the store's own. The error text is
  // allocated by SQLite and must go back through sqlite3_free, which accepts null when the
  // statement succeeded.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(console::SettingsDbPath().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

void WriteFilerReport(const std::string& filer, const std::u16string& text) {
  std::string dotless;
  for (char c : filer)
    if (c != '.') dotless += c;
  const std::string dir = platform::paths::Join(platform::paths::NetAppsFolder(), dotless);
  std::filesystem::create_directories(dir);
  std::ofstream out(platform::paths::Join(dir, "FilerErr.db"), std::ios::binary);
  const uint32_t n = static_cast<uint32_t>(text.size());
  const char count[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
  out.write(count, 4);
  for (char16_t unit : text) {
    const char bytes[2] = {char(unit & 0xFF), char(unit >> 8)};
    out.write(bytes, 2);
  }
}

// The result of the read is dropped and value starts empty, so the tests compare with "" to say
// that no notice was written.
std::string RegistryValue(const std::string& name) {
  std::string value;
  platform::registry::ReadString(platform::registry::kProductKey, name, value);
  return value;
}

// A file that cannot be opened reads as empty text, which then fails the caller's comparison with
// the expected content.
QString ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Answers the Save As dialog with a path and a filter (1 CSV, 2 HTML).
void AnswerSaveAs(const QString& path, int filter) {
  // Call this before the save: the dialog runs its own event loop, so the answer has to be waiting
  // when it opens. Path and filter are captured by value because the handler runs after this
  // function has returned.
  guitest::OnNextModal([path, filter](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The filter argument counts from 1 and the list from 0, so 2 picks the entry at index 1.
    dialog->selectNameFilter(dialog->nameFilters().at(filter - 1));
    // Typed into the file name box, as a person would.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    // The edit exists only in Qt's own file dialog, not in a native one, so a missing edit stops
    // the answer here.
    ASSERT_NE(name, nullptr);
    name->setText(path);
    EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(), path.toStdString());
    // QFileDialog makes accept() protected while QDialog has it public. Calling through the base
    // still runs the file dialog's own override.
    static_cast<QDialog*>(dialog)->accept();
  });
}

// The store's text of a failed write: the engine's message from the trigger.
constexpr const char* kLockedText = "rules are locked";

}  // namespace

// The same item is clicked with an empty store and again with one host, so the only difference
// between refusal and success is the host. Each block has its own answers object, which keeps the
// count of shown boxes separate.
TEST_F(ShellGuiTest, TreeItemsOtherThanAgentsBackupAndFileServersNeedAFileServer) {
  frame_->show();
  QTreeWidget* tree = frame_->findChild<QTreeWidget*>("id1");
  ASSERT_NE(tree, nullptr);
  {
    ScopedMessageBoxAnswers answers;
    ClickTreeItem(tree, TreeItem("Audit Rules"));
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Please add file server(s).");
    EXPECT_EQ(answers.shown()[0].buttons, MsgButtons::kOk);
    // A refused click must leave no trace: the tree does not keep the item as current, and the
    // view id stays at -1, its value before any view was shown.
    EXPECT_NE(tree->currentItem(), TreeItem("Audit Rules"));
    EXPECT_EQ(frame_->State().CurrentViewId(), -1);
  }
  {
    ScopedMessageBoxAnswers answers;
    ClickTreeItem(tree, TreeItem("File Servers"));
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(frame_->State().CurrentViewId(), 21);
    EXPECT_EQ(frame_->HandlerView()->ShownViewId(), 21);
  }
  // The host goes straight into the store with no refresh, so the next click passes only if the
  // check looks at the store at that moment.
  AddHost("srv1");
  {
    ScopedMessageBoxAnswers answers;
    ClickTreeItem(tree, TreeItem("Audit Rules"));
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(frame_->State().CurrentViewId(), 15);
    EXPECT_EQ(tree->currentItem(), TreeItem("Audit Rules"));
  }
  guitest::SaveScreenshot(frame_.get(), kShots, "main_frame_tree");
}

// close() returns false when the close event is refused, so the return value and the visibility
// are both checked for each answer.
TEST_F(ShellGuiTest, NoToTheExitQuestionKeepsTheWindow) {
  frame_->show();
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    EXPECT_FALSE(frame_->close());
    EXPECT_TRUE(frame_->isVisible());
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Are you sure to close the settings console?");
    EXPECT_EQ(answers.shown()[0].icon, MsgIcon::kQuestion);
  }
  ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
  EXPECT_TRUE(frame_->close());
  EXPECT_FALSE(frame_->isVisible());
}

TEST_F(ShellGuiTest, UnregisteredViewsLeaveTheirPagesOut) {
  const auto& views = frame_->HandlerView()->Views();
  // Walks ids 0 to 21 and expects pages for 0, 1, 20 and 21 alone. Registering another view means
  // extending this condition.
  for (int id = 0; id < 22; ++id) {
    EXPECT_EQ(views.count(id) != 0, id == 0 || id == 1 || id == 20 || id == 21) << id;
  }
  // Showing a view without a page changes nothing on screen.
  frame_->HandlerView()->OnShowView(21);
  frame_->HandlerView()->OnShowView(7);
  // The frame is not shown in this test, so isVisible() would be false for any page. isVisibleTo
  // asks whether the page would appear if the handler view did.
  EXPECT_EQ(frame_->HandlerView()->View(21)->isVisibleTo(frame_->HandlerView()), true);
}

// The names are chosen to trap a loose match: "srv10" stands first in the list and begins with
// "SRV1" when case is ignored. A prefix search for "SRV1" would land on it.
TEST_F(ShellGuiTest, SelectionPaneReselectsByWholeNameAndRemovesFileServers) {
  AddHost("srv10");
  AddHost("SRV1");
  AddHost("srv2");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgFileServerSelection* pane = view->SelectionPane();
  QComboBox* combo = pane->ServerCombo();
  view->OnRefreshAll();
  ASSERT_EQ(combo->count(), 3);
  // No server was current before, so the refresh falls back to the first entry, which is the first
  // host added.
  EXPECT_EQ(CurrentFileServer(), "srv10");

  // The user picks "SRV1"; a reload keeps it, never "srv10" that begins with it.
  combo->setCurrentIndex(1);
  // The handler is called directly after the index is set, since it is what carries the choice
  // over to CurrentFileServer.
  pane->OnSelChange();
  EXPECT_EQ(CurrentFileServer(), "SRV1");
  // Deleted behind the pane's back, so the reload sees a changed list and still has to find "SRV1"
  // again.
  ASSERT_TRUE(Store().DeleteHost("srv2"));
  pane->LoadFileServers();
  EXPECT_EQ(combo->currentText(), "SRV1");
  EXPECT_EQ(CurrentFileServer(), "SRV1");

  // No keeps the server; Yes removes it with its rule entry and activity row.
  AddRule("r1", "SRV1,srv10");
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    pane->OnRemoveFileServer();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Are you sure to remove SRV1 file server?");
    EXPECT_EQ(answers.shown()[0].caption, "Remove File Server");
  }
  EXPECT_EQ(combo->count(), 2);
  // The server does not answer: Yes to removing it anyway.
  {
    // Two questions are answered in order: the first confirms the removal, the second agrees to go
    // on although the server does not answer.
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes, MsgAnswer::kYes});
    pane->OnRemoveFileServer();
  }
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), "srv10");
  EXPECT_EQ(CurrentFileServer(), "srv10");
  StringArray ruleIds, statuses, alerts;
  // The call must succeed and give no rows. The rule r1 also names srv10, so it is SRV1's own
  // entry that has to be gone, not the rule.
  ASSERT_TRUE(Store().GetHostRules("SRV1", ruleIds, statuses, alerts));
  EXPECT_TRUE(ruleIds.empty());

  // The only server removed: list and current server empty.
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes, MsgAnswer::kYes});
    pane->OnRemoveFileServer();
  }
  EXPECT_EQ(combo->count(), 0);
  EXPECT_TRUE(CurrentFileServer().isEmpty());
  EXPECT_TRUE(pane->GetCurrentFileServer().isEmpty());
}

TEST_F(ShellGuiTest, UnreachableFileServerIsRemovedOnlyWhenTheUserSaysSo) {
  // Names under .invalid never resolve, so no agent answers for it.
  AddHost("fs1.invalid");
  AddRule("r1", "fs1.invalid");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgFileServerSelection* pane = view->SelectionPane();
  view->OnRefreshAll();
  ASSERT_EQ(pane->ServerCombo()->count(), 1);
  {
    // Yes to the removal and No to the second question. The refusal comes after the first Yes, so
    // this shows that nothing is deleted until both are answered.
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes, MsgAnswer::kNo});
    pane->OnRemoveFileServer();
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[1].text, "File server is not accessible. Do you want to remove file server?");
    EXPECT_EQ(answers.shown()[1].buttons, MsgButtons::kYesNo);
    EXPECT_EQ(answers.shown()[1].icon, MsgIcon::kQuestion);
  }
  // No: nothing of the server went, its rule entry included.
  EXPECT_EQ(pane->ServerCombo()->count(), 1);
  StringArray ruleIds, statuses, alerts;
  ASSERT_TRUE(Store().GetHostRules("fs1.invalid", ruleIds, statuses, alerts));
  EXPECT_EQ(ruleIds.size(), 1u);
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes, MsgAnswer::kYes});
    pane->OnRemoveFileServer();
    EXPECT_EQ(answers.shown().size(), 2u);
  }
  EXPECT_EQ(pane->ServerCombo()->count(), 0);
  // The vectors still hold the row from the earlier call, so the empty result also depends on
  // GetHostRules clearing what it is given.
  ASSERT_TRUE(Store().GetHostRules("fs1.invalid", ruleIds, statuses, alerts));
  EXPECT_TRUE(ruleIds.empty());
}

TEST_F(ShellGuiTest, SelectionPaneShowsEachFilerErrorText) {
  AddHost("10.0.0.5");
  ASSERT_TRUE(Store().SaveAgentHostInfo("10.0.0.5", 1, "agenthost", 0, "", "", ""));
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgFileServerSelection* pane = view->SelectionPane();
  struct Case {
    std::u16string report;
    QString shown;
  };
  // Shared by two cases below, since errors 53 and 1203 lead to the same text.
  const QString k53 =
      "Error:- Agent can not make connection to netapp filer.it may be due to netapp filer unavailable or share "
      "folder not open from agent system.";
  // The order of the checks matters: a report naming both 53 and 233 shows the text for 233, so
  // 233 has to be tested before 53. A connected filer gives an empty line. An error without a text
  // of its own, such as 5, is shown as reported, with "FILER_INFO//" replaced by "Error:- ".
  const Case cases[] = {
      {u"FILER_INFO//Connected", ""},
      {u"FILER_INFO//Error: 233 pipe", "Error:- Agent can not make connection to netapp filer due to required some "
                                       "settings. Please change your local policies(security options) settings on "
                                       "agent system."},
      {u"FILER_INFO//Error: 53 and Error: 233", "Error:- Agent can not make connection to netapp filer due to "
                                                "required some settings. Please change your local policies(security "
                                                "options) settings on agent system."},
      {u"FILER_INFO//Error: 53 path", k53},
      {u"FILER_INFO//Error: 1203 no net", k53},
      {u"FILER_INFO//Error: 59 share",
       "Error:- Agent can not make connection to netapp filer because share folder not open from agent system."},
      {u"FILER_INFO//Error: 1326 logon", "Error:- Agent can not make connection to netapp filer due to logon failure "
                                         "or time not sync with filer. Please change settings."},
      {u"FILER_INFO//Error: 5 Access is denied.", "Error:- Error: 5 Access is denied."},
  };
  for (const Case& c : cases) {
    WriteFilerReport("10.0.0.5", c.report);
    view->OnRefreshAll();
    EXPECT_EQ(pane->StatusLine()->text(), c.shown);
    // For a filer the line stays in place even when its text is empty; only its content changes
    // from case to case.
    EXPECT_EQ(pane->StatusLine()->isHidden(), false);
  }
  // A count past the reading buffer, or past the end of the file, leaves the line empty.
  WriteFilerReport("10.0.0.5", std::u16string(2048, u'x'));
  view->OnRefreshAll();
  EXPECT_EQ(pane->StatusLine()->text(), "");
  {
    std::ofstream cut(platform::paths::Join(platform::paths::Join(platform::paths::NetAppsFolder(), "10005"),
                                            "FilerErr.db"),
                      std::ios::binary | std::ios::trunc);
    // The count claims ten units, which would need 20 bytes after the header, but only the two
    // units of "Er" follow. The pane must not show such a partial text.
    const char bytes[] = {10, 0, 0, 0, 'E', 0, 'r', 0};
    cut.write(bytes, sizeof bytes);
  }
  view->OnRefreshAll();
  EXPECT_EQ(pane->StatusLine()->text(), "");
  view->resize(900, 600);
  view->show();
  WriteFilerReport("10.0.0.5", u"FILER_INFO//Error: 1326 logon");
  view->OnRefreshAll();
  guitest::SaveScreenshot(view, kShots, "file_server_filer_error");

  // A Windows file server has neither the agent button nor a status line.
  AddHost("winsrv");
  pane->ServerCombo()->setCurrentIndex(1);
  pane->OnSelChange();
  EXPECT_TRUE(pane->StatusLine()->isHidden());
  EXPECT_TRUE(pane->findChild<QWidget*>("id1361")->isHidden());
}

// Three dialogs run in turn: moves then Cancel, moves then OK, and a move with no row chosen. The
// registry value tells whether the notice was sent, so it must be empty after the first and "TRUE"
// after the second.
TEST_F(ShellGuiTest, PriorityDialogStoresOneTwoThreeOnOkAndNothingOnCancel) {
  AddHost("srv1", "1", "1");
  const std::string a = AddRule("alpha", "srv1");
  const std::string b = AddRule("beta", "srv1");
  const std::string c = AddRule("gamma", "srv1");
  // The rule pane works on the current file server, so it is set before FillRuleCombo, here
  // without going through the selection pane.
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgRuleManagement* pane = view->RulePane();
  pane->FillRuleCombo();
  ASSERT_EQ(pane->RuleCombo()->count(), 3);

  // Reads the rule ids afresh on each call. The store returns them in priority order, so comparing
  // the lists compares the priorities.
  auto order = [&] {
    StringArray ids, statuses, alerts;
    EXPECT_TRUE(Store().GetHostRules("srv1", ids, statuses, alerts));
    return ids;
  };
  // Cancel after moves: nothing stored.
  guitest::OnNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CDlgRuleSetPeriority*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Rows count from 0, so row 2 is "gamma", and the argument 2 of MoveCurrentRow moves the
    // current row up. Without the reject the order would have changed, which makes the Cancel
    // check meaningful.
    dialog->Grid()->SetCurSel(dialog->Grid()->GetRow(2));
    dialog->MoveCurrentRow(2);
    dialog->reject();
  });
  pane->OnSetPriority();
  EXPECT_EQ(order(), (StringArray{a, b, c}));
  EXPECT_EQ(RegistryValue("Agent Update Status"), "");

  // "gamma" up twice from place 3, then OK: gamma 1, alpha 2, beta 3.
  guitest::OnNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CDlgRuleSetPeriority*>(modal);
    ASSERT_NE(dialog, nullptr);
    CTovikNonExpIconicBtnGrid* grid = dialog->Grid();
    ASSERT_EQ(grid->GetRowCount(), 3);
    // The row is chosen once only: the current row travels with the move, so the following moves
    // continue with "gamma" from its new place.
    grid->SetCurSel(grid->GetRow(2));
    SendUserMessage(grid, 18, 2, 0);  // the "Increase Priority" button
    dialog->MoveCurrentRow(2);
    dialog->MoveCurrentRow(2);  // the first row cannot go higher
    EXPECT_EQ(grid->GetRow(0)->text(2), "gamma");
    guitest::SaveScreenshot(dialog, kShots, "rule_priority_dialog");
    dialog->accept();
  });
  pane->OnSetPriority();
  EXPECT_EQ(order(), (StringArray{c, a, b}));
  StringArray names, alertStates, ruleStates, servers, modes, policies, ids;
  // The priorities themselves are 1, 2, 3.
  sqlite3* db = nullptr;
  // Goes to the table directly because GetHostRules shows only the order. Priorities such as 2, 5,
  // 9 would give the same order but are not what OK must store.
  ASSERT_EQ(sqlite3_open(console::SettingsDbPath().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Rule_ID, Priority FROM Settings_Rule_InfoStatus WHERE Host_Name='srv1' "
                                   "ORDER BY Priority",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  std::vector<std::pair<std::string, int>> stored;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // SQLite owns the column text and may free it on the next step, so it is copied into a
    // std::string at once. The cast is needed because SQLite returns unsigned characters.
    stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int(stmt, 1));
  }
  // The statement has to be finalized before the close; sqlite3_close refuses with SQLITE_BUSY
  // while one is still open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, int>>{{c, 1}, {a, 2}, {b, 3}}));
  EXPECT_EQ(pane->RuleCombo()->itemText(0), "gamma");
  EXPECT_EQ(RegistryValue("Agent Update Status"), "TRUE");  // the notice after OK

  // Without a current row the dialog asks for one.
  guitest::OnNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CDlgRuleSetPeriority*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->Grid()->SetCurSel(nullptr);
    // Set up inside the handler because the message box appears while the priority dialog is still
    // running.
    ScopedMessageBoxAnswers answers;
    dialog->MoveCurrentRow(3);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "Select rule to set priority.");
    dialog->reject();
  });
  pane->OnSetPriority();
}

// Each action is tried while the trigger rejects updates, and the display has to go on showing
// what is stored. The trigger is then dropped and the same pane must work again, so a failure may
// leave nothing behind in it.
TEST_F(ShellGuiTest, RulePaneStoreFailuresShowTheStoreTextAndNoNotice) {
  AddHost("srv1", "1", "1");
  const std::string a = AddRule("alpha", "srv1");
  const std::string b = AddRule("beta", "srv1");
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgRuleManagement* pane = view->RulePane();
  pane->FillRuleCombo();
  QLabel* link = pane->findChild<QLabel*>("id1488");
  ASSERT_EQ(link->text(), "Enabled");
  // The trigger aborts updates of this table only. Reads and inserts still work, so the pane can
  // load its data, and the message given to RAISE is the text the store passes on.
  ExecOnSettingsDb(
      "CREATE TRIGGER locked BEFORE UPDATE ON Settings_Rule_InfoStatus BEGIN SELECT RAISE(ABORT, 'rules are "
      "locked'); END;");

  // Switching the rule off fails: the store's text, no notice, the link as stored.
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    pane->OnRuleStatusLink();
    // Two boxes for one action: the question, then the store's error. The answer Yes belongs to
    // the question.
    ASSERT_EQ(answers.shown().size(), 2u);
    EXPECT_EQ(answers.shown()[0].text, "Do you really want to disable the rule?");
    EXPECT_EQ(answers.shown()[1].text, kLockedText);
    EXPECT_EQ(answers.shown()[1].icon, MsgIcon::kError);
  }
  EXPECT_EQ(link->text(), "Enabled");
  EXPECT_EQ(RegistryValue("Agent Update Status"), "");

  // Priorities: all or nothing.
  guitest::OnNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CDlgRuleSetPeriority*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Row 1 is "beta"; moving it up would give beta, alpha. Since the write fails, the combo must
    // still begin with "alpha" afterwards.
    dialog->Grid()->SetCurSel(dialog->Grid()->GetRow(1));
    dialog->MoveCurrentRow(2);
    dialog->accept();
  });
  {
    ScopedMessageBoxAnswers answers;
    pane->OnSetPriority();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, kLockedText);
  }
  EXPECT_EQ(RegistryValue("Agent Update Status"), "");
  EXPECT_EQ(pane->RuleCombo()->itemText(0), "alpha");

  // Moving down fails the same way.
  {
    ScopedMessageBoxAnswers answers;
    // Acts on the rule chosen in the combo, which is still "alpha" after the failed attempts.
    pane->OnMoveRuleDown();
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, kLockedText);
  }
  ExecOnSettingsDb("DROP TRIGGER locked;");
  {
    ScopedMessageBoxAnswers answers;
    pane->OnMoveRuleDown();
    EXPECT_TRUE(answers.shown().empty());
  }
  // The display is read back: beta is first now and stays chosen? alpha stays chosen, now second.
  EXPECT_EQ(pane->RuleCombo()->itemText(0), "beta");
  // Only the places were swapped, alpha from 1 to 2 and beta from 2 to 1. The choice follows the
  // rule's name and not its index, so the place field now reads 2.
  EXPECT_EQ(pane->RuleCombo()->currentText(), "alpha");
  EXPECT_EQ(pane->findChild<QLineEdit*>("id1485")->text(), "2");
  (void)b;

  // The link switches on Yes and the notice follows.
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kYes});
    pane->OnRuleStatusLink();
  }
  EXPECT_EQ(link->text(), "Disabled");
  // Checks the stored status beside the link's text, since the link alone could change without a
  // write.
  EXPECT_EQ(Store().GetHostRuleStatus(a, "srv1"), 0);
  {
    ScopedMessageBoxAnswers answers({MsgAnswer::kNo});
    pane->OnRuleStatusLink();
  }
  EXPECT_EQ(link->text(), "Disabled");
}

// Both selection panes are given a first name that starts with the second one, as in the file
// server test. The rule pane fills from the store, the rule view's pane from a grid.
TEST_F(ShellGuiTest, RuleComboReselectsByWholeName) {
  AddHost("srv1");
  AddRule("srv10", "srv1");
  AddRule("SRV1", "srv1");
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CViewFileServer*>(frame_->HandlerView()->View(21));
  CDlgRuleManagement* pane = view->RulePane();
  pane->FillRuleCombo();
  pane->RuleCombo()->setCurrentIndex(1);
  pane->FillRuleCombo();
  EXPECT_EQ(pane->RuleCombo()->currentText(), "SRV1");
  // The field shows the place of the chosen rule counted from 1, so 2 confirms that the details
  // were reloaded for "SRV1" and not for the first entry.
  EXPECT_EQ(pane->findChild<QLineEdit*>("id1485")->text(), "2");

  // The rule view's selection pane does the same with the rule grid.
  CTovikNonExpIconicBtnGrid grid;
  // One width for each of the nine columns: four button columns without a heading, four text
  // columns and the id. The lists of headings and widths have to stay equally long.
  QList<int> widths{20, 20, 20, 20, 100, 100, 100, 100, 10};
  grid.InitColumns(15, {"", "", "", "", "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"}, widths);
  AddRuleGridRow(grid, {console::RuleRowCells("srv10", "srv1", "2", "0", "", "1"), {}});
  AddRuleGridRow(grid, {console::RuleRowCells("srv1", "srv1", "2", "0", "", "2"), {}});
  CDlgRuleSelection selection(nullptr);
  selection.FillRuleCombo(&grid);
  selection.RuleCombo()->setCurrentIndex(1);
  // Stores the chosen name as the remembered rule; the next FillRuleCombo looks for that name in
  // the new list.
  selection.OnSelChange();
  selection.FillRuleCombo(&grid);
  EXPECT_EQ(selection.RuleCombo()->currentText(), "srv1");
  // Removes the remembered rule "srv1" from the grid. With no match left, the fill falls back to
  // index 0 and remembers "srv10" in its place.
  grid.RemoveRow(1);
  selection.FillRuleCombo(&grid);
  EXPECT_EQ(selection.RuleCombo()->currentIndex(), 0);
  EXPECT_EQ(selection.RememberedRule(), "srv10");
}

// Checks the pure decision first, as a table of status texts, and then the real menu for one
// stored host before and after its audit status changes.
TEST_F(ShellGuiTest, AgentMenuFollowsTheStatusRow) {
  using namespace agentmenu;
  struct Case {
    QString agent, audit;
    std::optional<std::set<int>> items;
  };
  // The agent text is compared with its case, so "installed" gets no menu. An audit text that goes
  // on after "Auditing Started" still counts as started. std::nullopt differs from a set: it says
  // there is no menu for this pair of texts, as for "Auditing Paused".
  const Case cases[] = {
      {"Not Installed", "Auditing Stopped", std::set<int>{kInstall, kProperties, kRefresh}},
      {"File Server Logon Failure", "", std::set<int>{kInstall, kProperties, kRefresh}},
      {"Invalid Domain/Workgroup", "", std::set<int>{kProperties, kRefresh}},
      {kOldAgentText, "Auditing Started", std::set<int>{kUninstall, kStopAuditing, kProperties, kRefresh}},
      {"Installed Via Foreign Server", "Auditing Stopped", std::set<int>{kUninstall, kProperties, kRefresh}},
      {"Installed", "Auditing Started (No rule applied)",
       std::set<int>{kUninstall, kStopAuditing, kUpdateAgent, kProperties, kRefresh}},
      {"Installed", "Auditing Stopped", std::set<int>{kUninstall, kStartAuditing, kUpdateAgent, kProperties, kRefresh}},
      {"Installed", "Auditing Paused", std::nullopt},
      {"installed", "Auditing Stopped", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AgentMenuEnabledItems(c.agent, c.audit), c.items) << c.agent.toStdString();

  // The menu itself, for an installed agent whose auditing stopped.
  AddHost("srv1", "1", "0");
  SetCurrentFileServer("srv1");
  auto* view = static_cast<CTovikDatabaseSettingsView*>(frame_->HandlerView()->View(1));
  view->OnRefreshGrids(0);
  ASSERT_EQ(view->StatusGrid()->GetRowCount(), 1);
  EXPECT_EQ(view->StatusGrid()->GetRow(0)->text(2), "Installed");
  EXPECT_EQ(view->StatusGrid()->GetRow(0)->text(3), "Auditing Stopped");
  // The menu is built for the current row, so one has to be chosen before it is opened.
  view->StatusGrid()->SetCurSel(view->StatusGrid()->GetRow(0));
  std::map<QString, bool> enabled;
  // The handler must be in place before the menu opens. It notes the state of each entry and
  // closes the menu so that the call below can return. Capturing enabled by reference works
  // because the handler runs during that call.
  guitest::OnNextMenu([&enabled](QMenu* menu) {
    for (QAction* action : menu->actions()) enabled[action->text()] = action->isEnabled();
    menu->close();
  });
  view->OnStatusGridContextMenu();
  EXPECT_TRUE(enabled["Start Auditing"]);
  EXPECT_FALSE(enabled["Stop Auditing"]);
  EXPECT_FALSE(enabled["Install Agent"]);
  EXPECT_TRUE(enabled["Update Agent"]);

  // After the agent starts auditing the menu turns round.
  ASSERT_TRUE(Store().SetAuditStatus("srv1", "CORP", 1));
  view->OnRefreshGrids(0);
  // The refresh reads the rows again, so the row is fetched and chosen anew instead of relying on
  // the earlier pointer.
  view->StatusGrid()->SetCurSel(view->StatusGrid()->GetRow(0));
  enabled.clear();
  guitest::OnNextMenu([&enabled](QMenu* menu) {
    for (QAction* action : menu->actions()) enabled[action->text()] = action->isEnabled();
    menu->close();
  });
  view->OnStatusGridContextMenu();
  EXPECT_FALSE(enabled["Start Auditing"]);
  EXPECT_TRUE(enabled["Stop Auditing"]);
}

// Twenty users are more than the three lists can hold, so the pane shows the first 15 and the
// separate dialog shows them all.
TEST_F(ShellGuiTest, RulePanesShowFiveFiveFiveOfTwentyUsers) {
  AddHost("srv1");
  StringArray users;
  for (int i = 1; i <= 20; ++i) users.push_back("corp\\user" + std::to_string(i));
  users[0] = std::string(40, 'a');
  const std::string id = AddRule("twenty", "srv1", 0, users);
  CTovikNonExpIconicBtnGrid grid;
  QList<int> widths{20, 20, 20, 20, 100, 100, 100, 100, 10};
  grid.InitColumns(15, {"", "", "", "", "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"}, widths);
  // No user names are put into the row, so what the panes show beyond it has to come from the
  // store.
  AddRuleGridRow(grid, {console::RuleRowCells("twenty", "srv1", "0", "0", "", id), {}});
  grid.SetButtonItem(0, 0, 0, &grid.GetButtonImages());
  grid.SetCurSel(grid.GetRow(0));

  // Declared before the panes that take it as parent. They are destroyed first and detach
  // themselves; the other way round the parent would delete objects that live on the stack.
  QWidget host;
  CDlgRuleUsers usersPane(&host, &host);
  usersPane.ShowSelectedRule(&grid);
  EXPECT_EQ(usersPane.Label()->text(), "Included Users :");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(usersPane.List(i)->count(), 5) << i;
  // A list line starts with a space, and the 40 letters are cut to 29 followed by three dots.
  EXPECT_EQ(usersPane.List(0)->item(0)->text(), " " + QString(29, 'a') + "...");
  // Three lists of five: index 4 of list 2 is 2 * 5 + 4 = 14 counted from 0, which is user15.
  EXPECT_EQ(usersPane.List(2)->item(4)->text(), " corp\\user15");
  // Takes a pointer to the rule held by usersPane, so the pane must outlive this dialog. Here the
  // names are not shortened.
  CDlgRuleUsersMoreUsers more(1498, &usersPane.Rule());
  EXPECT_EQ(more.windowTitle(), "Users Included in the Rule");
  ASSERT_EQ(more.List()->topLevelItemCount(), 20);
  EXPECT_EQ(more.List()->topLevelItem(0)->text(0), " " + QString(40, 'a'));

  // No alert query: "Not configured" and the no-alert text.
  CDlgRuleAlerts alerts(&host, &host);
  alerts.ShowSelectedRule(&grid);
  // The rule was stored without an alert query, so the pane must say so in the name field, in its
  // list and through the extra text.
  EXPECT_EQ(alerts.QueryName()->text(), "Not configured");
  EXPECT_FALSE(alerts.NoAlertText()->isHidden());
  EXPECT_EQ(alerts.List(2)->item(0)->text(), " Not configured");

  CDlgRuleSummary summary(&host, &host);
  summary.ShowSelectedRule(&grid);
  EXPECT_EQ(summary.findChild<QLineEdit*>("id1490")->text(), "srv1");
  EXPECT_EQ(summary.findChild<QLabel*>("id1488")->text(), "Enabled");
  EXPECT_EQ(summary.findChild<QLabel*>("id1489")->text(), "Disabled");
  usersPane.resize(640, 140);
  usersPane.show();
  guitest::SaveScreenshot(&usersPane, kShots, "rule_users_pane");
}

// Runs the three kinds of grid through their own save methods and compares the files on disk. The
// view is made on its own, because saving needs only the grid and the answers to the dialog.
TEST_F(ShellGuiTest, SaveAsWritesCsvAndHtml) {
  CTovikSetViewIDView view(7);
  const QString folder = QString::fromStdString(root_.path());

  // An empty grid: a message, no dialog.
  CTovikNonExpPlainGrid empty;
  QList<int> widths{100, 100};
  empty.InitColumns(1, {"Name", "Description"}, widths);
  {
    ScopedMessageBoxAnswers answers;
    view.SaveNonExpGridAs(&empty);
    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].text, "No data found to be saved.");
  }

  CTovikNonExpPlainGrid flat;
  widths = {100, 100};
  flat.InitColumns(2, {"Name", "Description"}, widths);
  flat.AddRow({"finance", "money, \"tight\""});
  flat.AddRow({"hr", "people"});
  AnswerSaveAs(folder + "/flat.csv", 1);
  view.SaveNonExpGridAs(&flat);
  // A field with a comma or a quote is wrapped in quotes and its inner quotes are doubled, while
  // plain fields stay bare. Lines end with CR LF, the last one included.
  EXPECT_EQ(ReadAll(folder + "/flat.csv"), "Name,Description\r\nfinance,\"money, \"\"tight\"\"\"\r\nhr,people\r\n");

  AnswerSaveAs(folder + "/flat.html", 2);
  view.SaveNonExpGridAs(&flat);
  const QString page = ReadAll(folder + "/flat.html");
  EXPECT_NE(page.indexOf("flat.html"), -1);
  // The page is HTML, so the ampersand of the heading and the quotes in the data must appear as
  // entities.
  EXPECT_NE(page.indexOf("Creation Date &amp; Time : "), -1) << page.toStdString();
  EXPECT_NE(page.indexOf("money, &quot;tight&quot;"), -1);
  EXPECT_EQ(page.indexOf(folder), -1);  // the title is the bare file name

  // Grouped: two groups of three members, the group column last.
  CTovikExpPlainGrid grouped;
  grouped.InitColumns(5, 3, {"List", "Item", "Description"}, {100, 100, 100});
  for (const char* group : {"b list", "a list"}) {
    for (int i = 1; i <= 3; ++i) grouped.AddRow({group, QString("item%1").arg(i), "d"});
  }
  AnswerSaveAs(folder + "/grouped.csv", 1);
  view.SaveExpGridAs(&grouped);
  const QStringList lines = ReadAll(folder + "/grouped.csv").split("\r\n", Qt::SkipEmptyParts);
  // One heading line and 2 * 3 member lines. The group rows add no lines of their own, and
  // SkipEmptyParts drops the empty piece after the final line break.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "Item,Description,List");
  // The first data line may belong to either group, so the test does not fix the order of the
  // groups.
  EXPECT_TRUE(lines[1].endsWith(",d,a list") || lines[1].endsWith(",d,b list")) << lines[1].toStdString();

  // The rule grid: neither the button columns nor the id; the header block first.
  CTovikNonExpIconicBtnGrid rules;
  widths = {20, 20, 20, 20, 100, 100, 100, 100, 10};
  rules.InitColumns(15, {"", "", "", "", "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"}, widths);
  AddRuleGridRow(rules, {console::RuleRowCells("watch", "Default File Server Group", "2", "1", "", "7"), {}});
  AnswerSaveAs(folder + "/rules.csv", 1);
  view.SaveIconicBtnGridAs(&rules);
  const QString csv = ReadAll(folder + "/rules.csv");
  EXPECT_TRUE(csv.startsWith("Software    :VarnelAuditor for File Server - Settings Console\r\n")) << csv.toStdString();
  EXPECT_NE(csv.indexOf("Rule Name,File Servers,Users,Assigned Policy\r\n"), -1) << csv.toStdString();
  // The file holds the display texts and not the stored codes: "Default File Server Group" is
  // written as "All File Server Group", users mode 2 as "All users" and policy mode 1 as "Group
  // Policy".
  EXPECT_NE(csv.indexOf("watch,All File Server Group,All users,Group Policy\r\n"), -1);

  // Cancel writes nothing and shows nothing.
  guitest::OnNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  {
    ScopedMessageBoxAnswers answers;
    view.SaveNonExpGridAs(&flat);
    EXPECT_TRUE(answers.shown().empty());
  }
}

TEST_F(ShellGuiTest, SwitchViewTabsShowTheirPageAndTellTheFrame) {
  // Starts from a known id, since the steps check what the frame holds after each click. The state
  // is not reset between the two cases.
  frame_->State().SetCurrentViewId(19);
  struct Step {
    int tab;
    int currentViewAfter;
  };
  // For view 19 the id after a click is 54 plus the tab, so tab 2 gives 56. For view 18 it is 51
  // plus the tab, except that tab 1 leaves the value alone, which is why 53 is still expected
  // after it.
  const struct {
    int viewId;
    QStringList labels;
    std::vector<Step> steps;
  } cases[] = {
      // Recipients: each new tab is a sub-view; the same tab again says nothing.
      {19, {"Email Recipients", "Network Recipients", "SMS Recipients"}, {{1, 55}, {2, 56}, {2, 56}, {0, 54}}},
      // Message services: the middle tab only shows its page.
      {18, {"Email Settings", "Network Settings", "SMS Settings"}, {{2, 53}, {1, 53}, {0, 51}}},
  };
  for (const auto& c : cases) {
    CTovikAddSwitchView view(c.viewId);
    for (const QString& label : c.labels) view.AddView(new QWidget, label);
    view.resize(700, 500);
    // The view must be shown and laid out before the clicks, because tabRect is read from the live
    // tab bar.
    view.show();
    CTovikTabCtrl* tabs = view.TabControl();
    EXPECT_TRUE(tabs->isVisible()) << c.viewId;
    // A margin of 10 at the left, right and bottom and 65 at the top: 700 - 2 * 10 = 680 wide and
    // 500 - 65 - 10 = 425 high.
    EXPECT_EQ(tabs->geometry(), QRect(10, 65, 680, 425)) << c.viewId;
    ASSERT_EQ(tabs->count(), 3);
    for (const Step& step : c.steps) {
      QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(step.tab).center());
      EXPECT_EQ(tabs->currentWidget(), view.ChildViews()[step.tab]) << c.viewId << " tab " << step.tab;
      EXPECT_TRUE(view.ChildViews()[step.tab]->isVisible());
      EXPECT_EQ(frame_->State().CurrentViewId(), step.currentViewAfter) << c.viewId << " tab " << step.tab;
    }
    if (c.viewId == 19) {
      // The last step for the recipients went back to the first tab, so the current page is 0
      // again.
      EXPECT_EQ(tabs->GetCurrentRecipientPage(), 0);
    }
    guitest::SaveScreenshot(&view, kShots, c.viewId == 19 ? "switch_view_recipients" : "switch_view_services");
  }

  // Any other switch view keeps its strip out of sight: only the navigation switches.
  CTovikAddSwitchView other(7);
  other.AddView(new QWidget, "one");
  other.resize(700, 500);
  other.show();
  // The view itself is shown here, so an invisible strip means that it was hidden on purpose and
  // not merely that its parent is off screen.
  EXPECT_FALSE(other.TabControl()->isVisible());
}
