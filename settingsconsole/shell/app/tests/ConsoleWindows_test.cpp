// The settings console as the program starts it, offscreen over a fresh
// system root: its windows open at sizes that show every control and text,
// and every button of the add-rule wizard and of the agent wizards answers a
// mouse click at its centre in the shown window.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWizard>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "gui/CheckListCtrl.h"
#include "gui/ListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/TestSysRoot.h"
#include "settingsconsole/agents/gui/AgentManagementView.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "gui/testing/WindowChecks.h"
#include "settingsconsole/shell/gui/LeftTreeView.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

using windowtest::ClickAtCentre;
using windowtest::ClippedControls;
using windowtest::Join;
using windowtest::ReceivesMouseAtCentre;

// VARNEL_SCREENSHOT_DIR comes from the build and has to be a string literal, because
// QStringLiteral works on a literal only. The same directory receives the screenshots and is
// handed to the offscreen screen setup.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// The views' header strips reach two pixels past both sides by design.
std::vector<std::string> ClippedOtherThanHeaders(QWidget* window) {
  std::vector<std::string> found;
  for (const std::string& line : ClippedControls(window)) {
    // rfind with position 0 can match only at the very start, so this is a prefix test: a line
    // beginning with CBGGPExButton is dropped, while one that names it further on is kept.
    if (line.rfind("CBGGPExButton", 0) != 0) found.push_back(line);
  }
  return found;
}

template <class T>
T* Child(QWidget* parent, int id) {
  // The tests find controls by object name, built as "id" plus the number, so 1255 looks for
  // "id1255" at any depth below the parent. The result is null when no descendant has both that
  // name and type T, which is why callers check it before use.
  return parent->findChild<T*>(QString("id%1").arg(id));
}

// A modal dialog the console opens: what the test saw of it.
struct SeenModal {
  // These are copies of what was read while the dialog was open, so they stay usable after the
  // dialog is gone.
  QString className;
  QString title;
  std::vector<std::string> clipped;
};

// Each test gets its own fixture object, and with it a new system root, a newly filled store and a
// new console window. Nothing one test stores through the console is there for the next.
class ConsoleWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen setup stays ahead of guitest::App(), since Qt chooses its platform settings while
    // the application object is being constructed.
    windowtest::UseDesktopSizedOffscreenScreen(kShots.toStdString());
    guitest::App();
    // The store the window opens: two file servers (one with its agent), an
    // e-mail and an SMS recipient, a query.
    std::filesystem::create_directories(std::filesystem::path(console::SettingsDbPath()).parent_path());
    // A fatal failure in SetUp skips the test body but TearDown still runs, so TearDown has to
    // cope with window_ being null.
    ASSERT_TRUE(console::EnsureSettingsDatabase(console::SettingsDbPath()));
    {
      // The inner block destroys this store object before the console starts and works with the
      // same database file.
      CSettingDBManagement store;
      ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
      // The two lists pair up by position, so both hosts land in WORKGROUP. FS01 alone gets an
      // installed status below, and the update wizard's test counts on exactly one row in its
      // server grid.
      ASSERT_TRUE(store.AddHosts({"FS01", "FS02"}, {"WORKGROUP", "WORKGROUP"}));
      ASSERT_TRUE(store.SaveEmailRecipient("auditor", "the auditor", "auditor@example.test"));
      // The saved e-mail and SMS recipients are what the alert pages' pickers offer later. Without
      // them the add-rule test could not expect one row in each recipient list.
      ASSERT_TRUE(store.SaveSmsRecipient("duty phone", "on call", "+15550100"));
      ASSERT_TRUE(store.SetInstalledStatus("FS01", "WORKGROUP", 1));
      // A query stored before: the wizard's combo offers it first.
      ASSERT_TRUE(store.SaveQuery("older query", "Older", "", "\"File Name\" = \"a.txt\""));
    }
    InstallSettingsConsoleStartup();
    window_ = StartSettingsConsoleWindow();
    // The click helpers work from real widget positions, so no test body may begin before the
    // frame is shown. The processEvents call after it lets pending layout and paint events finish.
    ASSERT_TRUE(guitest::WaitUntil([this] { return window_->frame.isVisible(); }));
    QApplication::processEvents();
  }

  void TearDown() override {
    // A modal left open by a failed step ends before the frame goes.
    for (int i = 0; i < 10 && QApplication::activeModalWidget() != nullptr; ++i) {
      // done() closes one dialog per pass, and processing events lets the modal beneath it become
      // the active one. The limit of ten passes keeps the loop finite if a modal widget is not a
      // QDialog and cannot be ended this way.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
      QApplication::processEvents();
    }
    // The window goes here, while root_ and the database under it still exist.
    window_.reset();
  }

  CMainFrame& Frame() { return window_->frame; }

  // Shows a view by clicking its item in the settings tree.
  void ShowViewByTree(int viewId) {
    // The ASSERT macros return from this helper alone, not from the calling test, and need it to
    // return void. The same holds for the other helpers and lambdas here that use them.
    auto* tree = Frame().findChild<CTovikLeftTreeView*>();
    ASSERT_NE(tree, nullptr);
    QTreeWidget* items = tree->Tree();
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(items); *it != nullptr; ++it) {
      // The view id sits in the user-role data of column 0. There is no break, so the last item
      // with a matching id is the one clicked.
      if ((*it)->data(0, Qt::UserRole).toInt() == viewId) found = *it;
    }
    ASSERT_NE(found, nullptr) << viewId;
    // Scrolling comes before the rectangle is read, because visualItemRect is relative to the
    // viewport and an item outside the visible part could not be hit. The click goes to the
    // viewport, the widget that receives an item view's mouse events.
    items->scrollToItem(found);
    const QRect rect = items->visualItemRect(found);
    windowtest::ClickAt(items->viewport(), rect.center());
  }

  // Answers the next modal with `answer`, remembering what it was.
  void AnswerNextModal(std::function<void(QWidget*)> answer) {
    guitest::OnNextModal([this, answer](QWidget* modal) {
      seen_.push_back({modal->metaObject()->className(), modal->windowTitle(), ClippedControls(modal)});
      answer(modal);
    });
  }

  static void Close(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* escape = box->escapeButton();
      if (escape == nullptr && !box->buttons().isEmpty()) escape = box->buttons().last();
      if (escape != nullptr) {
        ClickAtCentre(escape);
        return;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
  }

  // Clicks `control` at its centre; the modal it opens gets `answer`.
  // Returns the modal's class name, empty when none opened.
  std::string ClickForModal(QWidget* control, const std::function<void(QWidget*)>& answer) {
    // The answer is armed before the click because a modal dialog may run its own event loop
    // inside the click handler, and the click would then not return until something closed the
    // dialog. The modal is recorded and photographed before the answer runs, since the answer
    // normally closes it.
    windowtest::ModalAnswer modal(control->window(), [this, answer](QWidget* m) {
      seen_.push_back({m->metaObject()->className(), m->windowTitle(), ClippedControls(m)});
      guitest::SaveScreenshot(m, kShots, QString("modal_") + m->metaObject()->className());
      answer(m);
    });
    // This separates a control that is covered or cut off at its centre from one that gets the
    // click and does nothing.
    EXPECT_TRUE(ReceivesMouseAtCentre(control)) << Name(control);
    ClickAtCentre(control);
    // A modal may also open a little after the click returns. When none opens, the full two
    // seconds pass, so each click on a plain radio button or check box costs that long.
    guitest::WaitUntil([&] { return modal.Seen(); }, 2000);
    // A modal without text leaves the earlier message in place, so a check of lastBoxText_ belongs
    // directly after the click that should produce the message.
    if (modal.Seen() && !modal.text.isEmpty()) lastBoxText_ = modal.text.toStdString();
    return modal.className.toStdString();
  }

  // Opens the combo's list with a click and clicks the item with `text`.
  void ChooseByMouse(QComboBox* combo, const QString& text) {
    // Choosing an item such as "Create new policy" can itself open a dialog, so the caller must
    // have its ModalAnswer in place before calling this.
    ASSERT_TRUE(ReceivesMouseAtCentre(combo)) << Name(combo);
    ClickAtCentre(combo);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(guitest::WaitUntil([list] { return list->isVisible(); }, 3000));
    // findText returns -1 for a text the combo lacks, and the assertion stops there instead of
    // clicking at the rectangle of a row that does not exist.
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QRect rect = list->visualRect(combo->model()->index(row, 0));
    windowtest::ClickAt(list->viewport(), rect.center());
  }

  static std::string Name(QWidget* w) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
    // A combo of class QComboBox named id1255 reads as "QComboBox id1255 ''"; the quoted part is
    // filled for buttons only.
    return (QString(w->metaObject()->className()) + " " + w->objectName() + " '" + text + "'").toStdString();
  }

  static void Reject(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      // Message boxes are left through a real click, on the escape button or, when the box reports
      // none, on the last button it lists. Other dialogs are ended directly with the Rejected
      // result.
      QAbstractButton* button = box->escapeButton();
      if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().last();
      if (button != nullptr) ClickAtCentre(button);
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
  }

  void Shot(QWidget* w, const QString& name) {
    // Pending layout requests are handled first, so that both the picture and the clipping check
    // see the final geometry.
    QApplication::processEvents();
    guitest::SaveScreenshot(w, kShots, name);
    EXPECT_EQ(Join(ClippedControls(w)), "") << name.toStdString();
  }

  void Next(QWizard* sheet) {
    QAbstractButton* next = sheet->button(QWizard::NextButton);
    // The page id is the measure of success: a page that refuses to be left keeps the same id, and
    // the test then reports which page it was.
    const int before = sheet->currentId();
    ClickAtCentre(next);
    EXPECT_NE(sheet->currentId(), before) << "Next stayed on page " << before;
  }

  void RunAddRuleWizard(CAddWizardSheet& sheet);
  void ClickPageButtons(QWizard& sheet, const QString& shot);
  void ClickAlertPage(CAddWizardSheet& sheet, CRuleAlertPage* page, bool checkFirstRow);

  // Holds the text of the last modal that had one, as seen by ClickForModal.
  std::string lastBoxText_;
  // Declared before window_, so even without TearDown the window would be destroyed before the
  // system root it runs on.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<SettingsConsoleWindow> window_;
  // Clipped controls of modals are gathered here instead of failing on the spot. The add-rule test
  // goes through the list after the wizard has closed, so one bad dialog does not stop the later
  // steps.
  std::vector<SeenModal> seen_;
};

// Runs while the wizard is modal and takes its pages in order, each step starting on the page
// where the previous Next ended. A fatal failure returns early and leaves the wizard open, which
// TearDown then closes.
void ConsoleWindowsTest::RunAddRuleWizard(CAddWizardSheet& sheet) {
  QApplication::processEvents();
  // Step 1: a name typed, the servers as offered.
  Shot(&sheet, "add_rule_1_name");
  auto* name = Child<QLineEdit>(&sheet, 32800);
  ASSERT_NE(name, nullptr);
  ClickAtCentre(name);
  // QTest::keyClicks sends keys straight to the given widget whether or not it has focus, so the
  // typing alone would not prove that the click worked.
  EXPECT_TRUE(name->hasFocus());
  QTest::keyClicks(name, "Mouse Rule");
  Next(&sheet);

  // Step 2: the policy radios, then a policy made from the combo's last item.
  Shot(&sheet, "add_rule_2_policy");
  auto* combo = Child<QComboBox>(&sheet, 1255);
  ASSERT_NE(combo, nullptr);
  // The order matters: 1252 and 1253 must leave the combo disabled and 1254 must enable it. With
  // 1254 last, the combo is ready for the choices that follow.
  for (int id : {1252, 1253, 1254}) {
    auto* radio = Child<QRadioButton>(&sheet, id);
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(ReceivesMouseAtCentre(radio)) << Name(radio);
    ClickAtCentre(radio);
    EXPECT_TRUE(radio->isChecked()) << Name(radio);
    EXPECT_EQ(combo->isEnabled(), id == 1254);
  }
  {
    // Cancelled, the dialog adds nothing and "Audit All" stays chosen.
    windowtest::ModalAnswer cancelled(&sheet, Reject);
    ChooseByMouse(combo, "Create new policy");
    ASSERT_TRUE(guitest::WaitUntil([&] { return cancelled.Seen(); }, 5000));
  }
  EXPECT_EQ(combo->currentText().toStdString(), "Audit All");
  {
    // This answer lives in a block of its own, after the cancelling one has been destroyed, so the
    // second dialog cannot be answered by the first handler.
    windowtest::ModalAnswer policy(&sheet, [this](QWidget* dialog) {
      seen_.push_back({dialog->metaObject()->className(), dialog->windowTitle(), ClippedControls(dialog)});
      guitest::SaveScreenshot(dialog, kShots, "add_rule_new_policy");
      auto* policyName = Child<QLineEdit>(dialog, 1194);
      ASSERT_NE(policyName, nullptr);
      QTest::keyClicks(policyName, "Mouse Policy");
      ClickAtCentre(Child<QPushButton>(dialog, 1290));
    });
    ChooseByMouse(combo, "Create new policy");
    ASSERT_TRUE(guitest::WaitUntil([&] { return policy.Seen(); }, 5000));
    EXPECT_EQ(policy.className.toStdString(), "CTovikDlgPMAddNewPolicy");
  }
  // The name was typed as "Mouse Policy" but the combo is expected to show it in lower case; the
  // query further down follows the same pattern.
  EXPECT_EQ(combo->currentText().toStdString(), "mouse policy");
  Next(&sheet);

  // Step 3: the users' mode, Add User, Add Group and Remove.
  Shot(&sheet, "add_rule_3_users");
  auto* mode = Child<QComboBox>(&sheet, 1434);
  ASSERT_NE(mode, nullptr);
  // The mode is switched first because Add User and Add Group are asserted to be enabled under it.
  // Both of their dialogs are rejected, so Remove is then clicked with nothing chosen and has to
  // answer with its message.
  ChooseByMouse(mode, "Include Selected Users");
  EXPECT_EQ(mode->currentText().toStdString(), "Include Selected Users");
  for (int id : {1357, 1396}) {
    auto* button = Child<QPushButton>(&sheet, id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << Name(button);
    EXPECT_NE(ClickForModal(button, Reject), "") << Name(button);
  }
  auto* remove = Child<QPushButton>(&sheet, 1397);
  ASSERT_NE(remove, nullptr);
  EXPECT_NE(ClickForModal(remove, Reject), "") << Name(remove);
  EXPECT_EQ(lastBoxText_, "Please select user or group to remove.");
  ChooseByMouse(mode, "All users");
  Next(&sheet);

  // Step 4: Send Alert, each tab and each page's buttons.
  Shot(&sheet, "add_rule_4_alert");
  auto* sendAlert = Child<QCheckBox>(&sheet, 1256);
  ASSERT_NE(sendAlert, nullptr);
  // The tabs are asserted to be enabled right after this click, and the tab and page clicks below
  // need them so.
  ClickAtCentre(sendAlert);
  ASSERT_TRUE(sendAlert->isChecked());
  const RuleAlertTabs& tabs = sheet.alertPage->AlertTabs();
  ASSERT_TRUE(tabs.tabs->isEnabled());
  QTabBar* bar = tabs.tabs->GetTabBar();
  // The array order has to match the tab order, since the loop uses one index for both. The flag
  // tab != 1 is true for e-mail (0) and SMS (2), which have a stored recipient, and false for
  // network (1), where SetUp stored none.
  const CRuleAlertPage* pages[] = {tabs.email, tabs.network, tabs.sms};
  for (int tab = 0; tab < 3; ++tab) {
    windowtest::ClickAt(bar, bar->tabRect(tab).center());
    EXPECT_EQ(bar->currentIndex(), tab);
    EXPECT_TRUE(pages[tab]->isVisible()) << "tab " << tab;
    Shot(&sheet, QString("add_rule_4_alert_tab%1").arg(tab));
    ClickAlertPage(sheet, const_cast<CRuleAlertPage*>(pages[tab]), tab != 1);
  }
  windowtest::ClickAt(bar, bar->tabRect(0).center());

  // A query made from the combo's last item is the one chosen.
  auto* query = Child<QComboBox>(&sheet, 1257);
  ASSERT_NE(query, nullptr);
  {
    windowtest::ModalAnswer builder(&sheet, [this](QWidget* dialog) {
      seen_.push_back({dialog->metaObject()->className(), dialog->windowTitle(), ClippedControls(dialog)});
      guitest::SaveScreenshot(dialog, kShots, "add_rule_new_query");
      QTest::keyClicks(Child<QLineEdit>(dialog, 1148), "Mouse Query");
      QTest::keyClicks(Child<QLineEdit>(dialog, 1161), "Deleted files");
      // Three modal levels are stacked here: the wizard, the query dialog and the condition
      // dialog. The condition has to be completed and closed before the click on 1291 below can
      // finish the query.
      ClickForModal(Child<QPushButton>(dialog, 1150), [this](QWidget* condition) {
        seen_.push_back({condition->metaObject()->className(), condition->windowTitle(), ClippedControls(condition)});
        auto* fields = condition->findChild<QListWidget*>("id1161");
        ASSERT_NE(fields, nullptr);
        ASSERT_GT(fields->count(), 0);
        windowtest::ClickAt(fields->viewport(), fields->visualItemRect(fields->item(0)).center());
        auto* value = Child<QLineEdit>(condition, 1163);
        // The value edit is filled only when it is visible once the first field has been chosen.
        if (value->isVisible()) QTest::keyClicks(value, "secret");
        ClickAtCentre(Child<QPushButton>(condition, 1329));
      });
      ClickAtCentre(Child<QPushButton>(dialog, 1291));
    });
    ChooseByMouse(query, "Create new query");
    ASSERT_TRUE(guitest::WaitUntil([&] { return builder.Seen(); }, 5000));
  }
  EXPECT_EQ(query->currentText().toStdString(), "mouse query");

  // Finish stores the rule with what was chosen.
  QAbstractButton* finish = sheet.button(QWizard::FinishButton);
  ASSERT_TRUE(finish->isVisible());
  ClickAtCentre(finish);
  // The wizard hiding is the sign that Finish was accepted, so the database is read only after
  // that. If it stays open, the last message box text is printed with the failure.
  ASSERT_TRUE(guitest::WaitUntil([&] { return !sheet.isVisible(); }, 5000)) << lastBoxText_;
  ST_RULE_INFO stored;
  // A separate store object reads the file again, so the check covers what was really written. The
  // database was new in SetUp, hence the list must hold exactly this one rule.
  CSettingDBManagement store;
  ASSERT_TRUE(store.OpenDatabase(console::SettingsDbPath()));
  StringArray rules;
  ASSERT_TRUE(store.GetRuleNames(rules));
  EXPECT_EQ(rules, StringArray{"Mouse Rule"});
}

void ConsoleWindowsTest::ClickAlertPage(CAddWizardSheet& sheet, CRuleAlertPage* page, bool hasRecipient) {
  std::vector<QPushButton*> buttons;
  for (QPushButton* button : page->findChildren<QPushButton*>()) {
    // Hidden buttons are left out up front, as a user could not click them.
    if (button->isVisible()) buttons.push_back(button);
  }
  EXPECT_GE(buttons.size(), 2u);
  CListCtrl* list = page->List();
  for (QPushButton* button : buttons) {
    ASSERT_TRUE(button->isEnabled()) << Name(button);
    const QString text = button->text();
    // What a button should do is decided by its text, so a changed caption would send it to the
    // final branch, where any dialog that opens is accepted.
    if (text == "Add Recipient") {
      const std::string opened = ClickForModal(button, [hasRecipient](QWidget* picker) {
        auto* recipients = picker->findChild<CCheckListCtrl*>();
        // Without a usable recipient the picker is just cancelled. Otherwise its first row is
        // ticked and OK clicked, which should leave one entry in the page's list.
        if (!hasRecipient || recipients == nullptr || recipients->GetItemCount() == 0) {
          Reject(picker);
          return;
        }
        recipients->SetCheck(0, true);
        for (QPushButton* ok : picker->findChildren<QPushButton*>()) {
          if (ok->text() == "OK") ClickAtCentre(ok);
        }
      });
      EXPECT_NE(opened, "") << Name(button);
      if (hasRecipient) { EXPECT_EQ(list->GetItemCount(), 1) << Name(button); }
    } else if (text == "Remove") {
      // Both the current item and the selection are cleared, so that Remove has nothing to work on
      // and must show its message instead of a question.
      list->setCurrentItem(nullptr);
      list->clearSelection();
      EXPECT_NE(ClickForModal(button, Reject), "") << Name(button);
      EXPECT_EQ(lastBoxText_, "Please select a recipient account to remove.");
      // The count is tested again because the buttons come in child order: if Remove is reached
      // before Add Recipient, the list is still empty and there is no row to select.
      if (hasRecipient && list->GetItemCount() > 0) {
        // Keeps the recipient: the question answered No.
        list->setCurrentItem(list->topLevelItem(0));
        EXPECT_NE(ClickForModal(button, [](QWidget* box) { windowtest::ClickBoxButton(box, "No"); }), "");
        EXPECT_EQ(list->GetItemCount(), 1);
      }
    } else {
      // Server or modem settings: the channel's settings dialog.
      EXPECT_NE(ClickForModal(button, Reject), "") << Name(button);
    }
  }
  (void)sheet;
}

// Runs `act` with the wizard once the click that opens it has shown it.
void WithModal(const std::function<void(QWidget*)>& act) {
  guitest::OnNextModal(act);
}

TEST_F(ConsoleWindowsTest, NothingClippedInTheMainWindowAtItsStartSize) {
  guitest::SaveScreenshot(&Frame(), kShots, "settings_console_start");
  // A window smaller than its minimum size hint would squeeze its layout, so the start size is
  // checked apart from the clipping.
  EXPECT_GE(Frame().width(), Frame().minimumSizeHint().width());
  EXPECT_GE(Frame().height(), Frame().minimumSizeHint().height());
  for (int view : {console::kViewRuleManagement, console::kViewAgentConfiguration}) {
    ShowViewByTree(view);
    QApplication::processEvents();
    guitest::SaveScreenshot(&Frame(), kShots, QString("settings_console_view_%1").arg(view));
    EXPECT_EQ(Join(ClippedOtherThanHeaders(&Frame())), "") << "view " << view;
  }
  // At its smallest the rule view's task pane scrolls instead of cutting its groups off.
  Frame().resize(Frame().minimumSize());
  ShowViewByTree(console::kViewRuleManagement);
  QApplication::processEvents();
  guitest::SaveScreenshot(&Frame(), kShots, "settings_console_smallest_view_15");
  EXPECT_EQ(Join(ClippedOtherThanHeaders(&Frame())), "");
}

TEST_F(ConsoleWindowsTest, EveryControlAnswersTheMouseInTheAddRuleWizard) {
  ShowViewByTree(console::kViewRuleManagement);
  QPushButton* add = Child<QPushButton>(&Frame(), 1491);
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(ReceivesMouseAtCentre(add));

  bool ran = false;
  WithModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<CAddWizardSheet*>(modal);
    ASSERT_NE(sheet, nullptr) << modal->metaObject()->className();
    // Set only after the cast has succeeded, so a different modal in the wizard's place leaves it
    // false and the test fails.
    ran = true;
    RunAddRuleWizard(*sheet);
  });
  // The whole wizard run is expected to happen inside this click, so ran is read straight
  // afterwards, with no wait.
  ClickAtCentre(add);
  EXPECT_TRUE(ran);
  for (const SeenModal& modal : seen_) {
    EXPECT_EQ(Join(modal.clipped), "") << modal.className.toStdString() << " " << modal.title.toStdString();
  }
}


// Every button of a wizard's current page other than the wizard's own:
// each opens a dialog (answered here) or changes the page.
void ConsoleWindowsTest::ClickPageButtons(QWizard& sheet, const QString& shot) {
  Shot(&sheet, shot);
  QWizardPage* page = sheet.currentPage();
  ASSERT_NE(page, nullptr);
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
    // Visibility and enabled state are read at each button's turn, because an earlier click on the
    // page may have changed them.
    if (!button->isVisible() || !button->isEnabled()) continue;
    // A button with a menu: each of its items opens its dialog.
    QMenu* menu = nullptr;
    if (auto* push = qobject_cast<QPushButton*>(button)) menu = push->menu();
    if (auto* tool = qobject_cast<QToolButton*>(button)) menu = tool->menu();
    if (menu != nullptr) {
      for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled()) continue;
        // Ampersands mark mnemonics in action texts, so "&Remove" becomes "Remove", the form used
        // to pick the item from the open menu.
        const QString text = QString(action->text()).remove('&');
        // One click has to lead through two stages, so the menu handler is armed before
        // ClickForModal arms its own for the dialog. The text is captured by value because the
        // handler runs later.
        guitest::OnNextMenu([text](QMenu* shown) { guitest::ChooseMenuItem(shown, text); }, 3000);
        EXPECT_NE(ClickForModal(button, Reject), "")
            << Name(button) << " menu item " << text.toStdString() << " on " << shot.toStdString() << " opened nothing";
      }
      continue;
    }
    // The state has to be read before the click to tell whether a check box changed: ticked before
    // and clear after counts as acted. A radio button that was already chosen also passes, since
    // only its being checked afterwards counts.
    const bool wasChecked = button->isChecked();
    const std::string opened = ClickForModal(button, Reject);
    if (!opened.empty()) continue;
    // A radio button is chosen by its click, a check box changes; any other button opens something.
    const bool acted = button->isCheckable() && (button->autoExclusive() ? button->isChecked()
                                                                         : button->isChecked() != wasChecked);
    EXPECT_TRUE(acted) << Name(button) << " on " << shot.toStdString() << " did nothing";
  }
}

TEST_F(ConsoleWindowsTest, EveryControlAnswersTheMouseInTheUpdateAgentWizard) {
  auto* view = Frame().findChild<CTovikAgentManagementView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isVisible());
  CGeneralTaskPane* tasks = view->TasksPane();
  ASSERT_NE(tasks, nullptr);
  // "Update Agent" is the seventh task of the first group.
  const QRect update = tasks->GetTaskRect(0, 6);
  // Indexes start at 0, so (0, 6) is the first group's seventh task. An invalid rectangle would
  // give a meaningless click position, so the test stops here instead.
  ASSERT_TRUE(update.isValid());
  bool ran = false;
  WithModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<QWizard*>(modal);
    ASSERT_NE(sheet, nullptr) << modal->metaObject()->className();
    ran = true;
    QApplication::processEvents();
    EXPECT_GE(sheet->width(), sheet->minimumSizeHint().width());
    ClickPageButtons(*sheet, "update_agent_1_servers");
    // The offered server's box cleared by a click on it; Next with no server
    // ticked is refused with a message.
    auto* grid = sheet->findChild<CTovikTreeGrid*>("id524");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 1);
    CGridRow* row = grid->GetRow(0);
    // ClickPageButtons has just worked through this page, so the tick is confirmed again: the
    // single click below clears the box only if it starts out ticked.
    ASSERT_EQ(CTovikTreeGrid::GetCheckImage(row), CTovikTreeGrid::kTicked);
    const QRect rect = grid->visualItemRect(row);
    // The click point is the middle between the box's left and right edges, counted from where
    // column 0 starts in the viewport. With edges at 2 and 14, say, it would be 8 pixels in, at
    // the row's vertical centre.
    windowtest::ClickAt(grid->viewport(),
                        QPoint(grid->columnViewportPosition(0) + (CTovikTreeGrid::kTopBoxLeft + CTovikTreeGrid::kTopBoxRight) / 2,
                               rect.center().y()));
    ASSERT_NE(CTovikTreeGrid::GetCheckImage(row), CTovikTreeGrid::kTicked);
    // Rejecting the message returns to the wizard, which must still be open for the Cancel click
    // that follows.
    EXPECT_NE(ClickForModal(sheet->button(QWizard::NextButton), Reject), "");
    // Cancel ends the wizard.
    ClickAtCentre(sheet->button(QWizard::CancelButton));
    EXPECT_TRUE(guitest::WaitUntil([sheet] { return !sheet->isVisible(); }, 3000));
  });
  windowtest::ClickAt(tasks, update.center());
  EXPECT_TRUE(guitest::WaitUntil([&] { return ran; }, 3000));
  EXPECT_TRUE(ran);
}

TEST_F(ConsoleWindowsTest, EveryControlAnswersTheMouseInTheAddFileServerWizards) {
  // Both wizards are opened from the same window, so the first must be closed before the second
  // pass can click the button again.
  for (const char* item : {"Windows File Server", "NetApp Filer"}) {
    SCOPED_TRACE(item);
    auto* add = Frame().findChild<QToolButton*>("id32834");
    ASSERT_NE(add, nullptr);
    bool ran = false;
    // Menu and wizard handlers are both armed before the click, because the click opens the menu
    // and the chosen item then opens the wizard.
    guitest::OnNextMenu([item](QMenu* menu) { guitest::ChooseMenuItem(menu, item); });
    WithModal([&, item](QWidget* modal) {
      auto* sheet = qobject_cast<QWizard*>(modal);
      ASSERT_NE(sheet, nullptr) << modal->metaObject()->className();
      ran = true;
      QApplication::processEvents();
      // The first three letters keep the screenshots apart: "Win" gives add_file_server_Win_page1
      // and "Net" gives add_file_server_Net_page1.
      ClickPageButtons(*sheet, QString("add_file_server_%1_page1").arg(QString(item).left(3)));
      // Cancel ends the wizard (a question first, answered Yes, when it asks).
      windowtest::ModalAnswer question(sheet, [](QWidget* box) { windowtest::ClickBoxButton(box, "Yes"); });
      ClickAtCentre(sheet->button(QWizard::CancelButton));
      EXPECT_TRUE(guitest::WaitUntil([sheet] { return !sheet->isVisible(); }, 3000));
    });
    ClickAtCentre(add);
    EXPECT_TRUE(guitest::WaitUntil([&] { return ran; }, 5000));
    EXPECT_TRUE(ran);
  }
}

// Every dialog the console registers for its views' commands opens showing
// all its controls and texts.
TEST_F(ConsoleWindowsTest, NothingClippedInAnyRegisteredDialog) {
  console::DialogRegistry& dialogs = Frame().Dialogs();
  const std::vector<int> ids = dialogs.Ids();
  ASSERT_FALSE(ids.empty());
  for (int id : ids) {
    // Find yields a factory, and calling it creates the dialog. The ids come from the registry
    // itself, so the lookup is dereferenced directly; a factory may still return null, and that id
    // is skipped.
    std::unique_ptr<console::ISettingsDialog> dialog = (*dialogs.Find(id))();
    if (dialog == nullptr) continue;
    // Starting from a non-empty text makes a dialog that never appears fail the final comparison,
    // which only an empty string passes.
    std::string clipped = "not shown";
    windowtest::ModalAnswer answer(&Frame(), [&](QWidget* modal) {
      QApplication::processEvents();
      guitest::SaveScreenshot(modal, kShots, QString("dialog_%1_%2").arg(id).arg(modal->metaObject()->className()));
      clipped = Join(ClippedControls(modal));
      if (auto* shown = qobject_cast<QDialog*>(modal)) shown->done(QDialog::Rejected);
    });
    // The answer is already armed here and ends the dialog with done(), so RunModal can return and
    // the loop can go on to the next id.
    dialog->RunModal();
    guitest::WaitUntil([&] { return answer.Seen(); }, 1000);
    EXPECT_EQ(clipped, "") << "dialog " << id << " " << answer.className.toStdString();
  }
}

}  // namespace
