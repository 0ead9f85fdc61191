// View 2, the progress window and the small dialogs, offscreen on the real
// main window over real settings files: the details beside the grid, the
// refusals of Modify and of the removal, Stop ending the agent refresh's
// worker, and the three-way and user-information answers.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/ObjectLists.h"
#include "settingsconsole/lists/gui/DlgErrorUserInfo.h"
#include "settingsconsole/lists/gui/ListsRegistration.h"
#include "settingsconsole/lists/gui/ListManagementView.h"
#include "settingsconsole/lists/gui/ModifyAuditListDlg.h"
#include "settingsconsole/lists/gui/ObjectListPages.h"
#include "settingsconsole/lists/gui/RefreshDlg.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace {

// Collects the texts of the boxes recorded so far, in the order shown() lists them. The tests
// compare the whole list, so an extra box fails a test just as a missing one does.
QStringList Boxes(const ScopedMessageBoxAnswers& answers) {
  QStringList out;
  for (const auto& shown : answers.shown()) out << shown.text;
  return out;
}

class ObjectListsGuiTest : public ShellGuiTest {
 protected:
  // gtest runs this before the first test's SetUp, so the registration is in place when the base
  // fixture prepares frame_. The matching pop_back takes off whatever is last, so code run in
  // between must leave this entry at the end of the list.
  static void SetUpTestSuite() { FrameExtensions().push_back(&RegisterObjectListPages); }
  static void TearDownTestSuite() { FrameExtensions().pop_back(); }

  // Gives null when the handler has no view of this type under the id. The other helpers use the
  // result without a check, which is why the first test asserts it before anything else.
  CTovikListManagementView* View() {
    return dynamic_cast<CTovikListManagementView*>(frame_->HandlerView()->View(CTovikListManagementView::kViewId));
  }
  // Stores the object-list row and two of its private lists, drives and processes; the other kinds
  // are left without one. The private names start with the lower-cased list name, so "Sales" gets
  // "salesdrivelist" and "salesprocesslist". A failed ASSERT leaves only this helper: the calling
  // test goes on, already marked as failed.
  void SaveObjectList(const std::string& name) {
    ST_OBJECT_LIST_INFO entry;
    entry.name = name;
    entry.monitoringTimeList = "Default Monitoring Time List";
    ASSERT_TRUE(entry.Save(Store())) << Store().GetErrorText();
    const std::string base = PrivateListName(name, "");
    ASSERT_TRUE(Store().SaveDriveList(base + "drivelist", "-", {"C:"}));
    ASSERT_TRUE(Store().SaveProcessList(base + "processlist", "-", {"word.exe"}));
  }
  // Sorted by name, so callers can test membership but learn nothing about the order of the grid's
  // rows.
  QStringList GridNames() {
    QStringList names;
    for (int i = 0; i < View()->ObjectListGrid()->GetRowCount(); ++i) {
      names << View()->ObjectListGrid()->GetRow(i)->text(0);
    }
    names.sort();
    return names;
  }
  // Flattens the details tree to "kind|value" texts such as "Drives|C:", leaving out the group
  // rows. The cast relies on the items of this grid being CGridRow objects.
  QStringList Details() {
    QStringList rows;
    QTreeWidgetItemIterator it(View()->DetailsGrid());
    for (; *it; ++it) {
      auto* row = static_cast<CGridRow*>(*it);
      if (!row->IsGroup()) rows << row->text(0) + "|" + row->text(1);
    }
    return rows;
  }
  // Goes through the rows by their first column and makes the match current. When no row has the
  // name, the earlier selection stays and the closing assertion reports the mismatch.
  void Select(const QString& name) {
    CTovikNonExpPlainGrid* grid = View()->ObjectListGrid();
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      if (grid->GetRow(i)->text(0) == name) grid->SetCurSel(grid->GetRow(i));
    }
    ASSERT_EQ(View()->ObjectListGrid()->GetCurSel()->text(0), name);
  }
  // Brings the view up inside the visible frame. The tests save their lists before calling this,
  // so that the grid has them when it fills.
  void Show() {
    frame_->show();
    frame_->OnSelectView(CTovikListManagementView::kViewId);
    frame_->HandlerView()->OnShowView(CTovikListManagementView::kViewId);
  }
  // Finds the tool button by its object name, "id" plus the command number, and clicks it with a
  // real mouse event, so a disabled button would not react. Scoped box answers must exist before
  // the call, because the command runs during the click.
  void Click(int id) { QTest::mouseClick(View()->findChild<QToolButton*>(QString("id%1").arg(id)), Qt::LeftButton); }
  // Counts the rows with exactly this name and returns the number as text. The name is bound as a
  // parameter; a table name cannot be bound in SQL, so it is joined into the statement.
  std::string Count(const std::string& table, const std::string& name) {
    StringArray rows[1];
    Store().ReadColumns("SELECT List_Name FROM " + table + " WHERE List_Name = ?", rows, {name});
    return std::to_string(rows[0].size());
  }
};

TEST_F(ObjectListsGuiTest, ShowingTheViewSelectsTheFirstListAndShowsItsMembers) {
  SaveObjectList("Sales");
  // Stops the test here if the registration did not provide the view, since the lines below
  // dereference it.
  ASSERT_NE(View(), nullptr);
  Show();
  EXPECT_TRUE(GridNames().contains("Sales"));
  // The refill selected the first row, and the details followed it.
  CGridRow* first = View()->ObjectListGrid()->GetCurSel();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, View()->ObjectListGrid()->GetRow(0));
  EXPECT_FALSE(Details().isEmpty());
  Select("Sales");
  // The selection was made from code, so the test sends the view this message itself and reads the
  // details only afterwards.
  SendUserMessage(View(), 21, 0, 0);
  QStringList details = Details();
  details.sort();
  // Sales has private lists for drives and processes only, so these two show stored items, "C:"
  // and "word.exe", while the other four kinds show their default texts. Sorting beforehand makes
  // the comparison independent of the tree's order.
  EXPECT_EQ(details.join(", ").toStdString(),
            "Directories|All Directories, Drives|C:, Events|All Events, File Masks|All Files, Monitoring Time|Always, "
            "Processes|word.exe");
  // The frame shows the view's agent-update notice with the others'.
  AddHost("srv1", "1");
  frame_->ShowAgentUpdateNotice(true, false);
  EXPECT_TRUE(View()->UpdateBanner()->isVisible());
  frame_->resize(1100, 760);
  guitest::SaveScreenshot(frame_.get(), kShots, "list-management-view");
}

// Takes the removal through its outcomes in turn: built-in, in use, declined, failing in the
// database, and done. The database is counted as well as the grid, because a list missing from the
// grid could still have private lists stored.
TEST_F(ObjectListsGuiTest, RemoveRefusesBuiltInAndUsedListsAndRemovesAnUnusedOneWhole) {
  SaveObjectList("Sales");
  SaveObjectList("Used");
  // The policy names the list in upper case while it was saved as "Used", so the refusal below
  // also shows that the use check ignores case.
  Store().ExecuteSql("INSERT INTO Settings_Rules (Policy_ID, Rule_Name) VALUES (3, 'USED')", {});
  Show();

  Select("All Objects");
  {
    // A Yes is ready although no question is expected: if the view asked before refusing, the
    // question would appear in the recorded texts and the comparison would fail.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikListManagementView::kRemove);
    EXPECT_EQ(Boxes(boxes), QStringList{"Default Object List cannot be removed."});
  }
  Select("Used");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikListManagementView::kRemove);
    // The order matters: the question comes first, and the use check refuses only after the Yes.
    EXPECT_EQ(Boxes(boxes), (QStringList{"Are you sure to remove selected object list?",
                                         "Selected Object List cannot be removed as it is assigned to policy."}));
  }
  EXPECT_EQ(Count("Settings_DriveList", "useddrivelist"), "1");
  Select("Sales");
  {
    // Answering No must leave the list in place, which the grid check after this block confirms.
    ScopedMessageBoxAnswers boxes({MsgAnswer::kNo});
    Click(CTovikListManagementView::kRemove);
  }
  EXPECT_TRUE(GridNames().contains("Sales"));

  // A delete that fails midway keeps everything and shows the store's text.
  Store().ExecuteSql("CREATE TRIGGER inject BEFORE DELETE ON Settings_ProcessList BEGIN SELECT RAISE(ABORT, "
                     "'injected'); END",
                     {});
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikListManagementView::kRemove);
    EXPECT_EQ(Boxes(boxes), (QStringList{"Are you sure to remove selected object list?", "injected"}));
  }
  // The drive list is still stored although the removal failed on the process lists, so the failed
  // attempt left no partial deletion behind.
  EXPECT_EQ(Count("Settings_DriveList", "salesdrivelist"), "1");
  EXPECT_TRUE(GridNames().contains("Sales"));
  // While the trigger exists, deleting a process list fails, so it has to go before the removal
  // that is meant to succeed.
  Store().ExecuteSql("DROP TRIGGER inject", {});

  Select("Sales");
  {
    ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
    Click(CTovikListManagementView::kRemove);
    EXPECT_EQ(Boxes(boxes), QStringList{"Are you sure to remove selected object list?"});
  }
  EXPECT_FALSE(GridNames().contains("Sales"));
  EXPECT_EQ(Count("Settings_DriveList", "salesdrivelist"), "0");
  EXPECT_EQ(Count("Settings_ProcessList", "salesprocesslist"), "0");
  // The other object list keeps its private drive list, so the removal went by the selected list's
  // own names.
  EXPECT_EQ(Count("Settings_DriveList", "useddrivelist"), "1");
}

// A built-in list is refused before any wizard runs. (Add and Modify through
// the real wizard are the object-list wizard's program test.)
TEST_F(ObjectListsGuiTest, ModifyRefusesABuiltInList) {
  Show();
  ScopedMessageBoxAnswers boxes;
  Select("Shared Objects Only");
  Click(CTovikListManagementView::kModify);
  EXPECT_EQ(Boxes(boxes), QStringList{"Default object list cannot be modified."});
  // The refusal must also leave the view's modify flag at 0, not just show the message.
  EXPECT_EQ(View()->ModifyFlag(), 0);
}

// Runs a refresh over three hosts and presses Stop while the second is being probed. The probe
// waits until the press has been made, so the result does not depend on timing: one host done, one
// in progress, one not begun.
TEST_F(ObjectListsGuiTest, StopEndsTheAgentRefreshWorkerAndTheOwnerComesBackOnce) {
  for (const char* host : {"srv1", "srv2", "srv3"}) ASSERT_TRUE(Store().AddHosts({host}, {"CORP"}));
  std::mutex gate;
  std::condition_variable cv;
  bool secondProbing = false, released = false;
  std::vector<std::string> probed;
  // Replaces the real probe. The mutex guards probed, secondProbing and released, which the probe
  // and the timer's handler share. The lambda holds references to these locals, so they must
  // outlive the refresh.
  frame_->AgentCommands().prober = [&](const console::AgentProbeTarget& target) {
    std::unique_lock<std::mutex> lock(gate);
    probed.push_back(target.host);
    if (target.host == "srv2") {
      secondProbing = true;
      // Waiting gives up the mutex, so the timer's handler can take it and see secondProbing. The
      // predicate covers a wake-up that came early or without cause, and the 20 seconds keep a
      // missed Stop from hanging the test.
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
    }
    return console::AgentProbeOutcome{true, 114, ""};
  };
  frame_->show();
  bool ownerDisabled = false, stopDisabled = false;
  QString textAfterStop;
  QTimer presser;
  presser.setInterval(10);
  // Polls every 10 ms on the test's thread. It returns early until the dialog exists and srv2 is
  // being probed, and again once released is set, so Stop is pressed in the middle of a probe.
  QObject::connect(&presser, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<CRefreshDlg*>(frame_->AgentCommands().RefreshDialog());
    {
      std::lock_guard<std::mutex> lock(gate);
      if (dialog == nullptr || !secondProbing || released) return;
    }
    // Both halves matter: the main window must be blocked while the dialog still takes input, or
    // Stop could not be clicked.
    ownerDisabled = !frame_->isEnabled() && dialog->isEnabled();
    guitest::SaveScreenshot(dialog, kShots, "refresh-dialog");
    auto* stop = dialog->findChild<QPushButton*>("id1416");
    QTest::mouseClick(stop, Qt::LeftButton);
    // Read before released is set, while srv2's probe is still held. The button and the text must
    // therefore change on the click itself, not when the worker ends.
    stopDisabled = !stop->isEnabled();
    textAfterStop = dialog->findChild<QLabel*>("id1415")->text();
    {
      std::lock_guard<std::mutex> lock(gate);
      released = true;
    }
    cv.notify_all();
  });
  presser.start();
  {
    ScopedMessageBoxAnswers boxes;
    // The timer can fire only if this call processes events while the worker runs. Everything
    // checked below is read after it has returned.
    frame_->AgentCommands().RefreshAllFileServers();
  }
  presser.stop();
  EXPECT_TRUE(released);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(stopDisabled);
  EXPECT_EQ(textAfterStop, "Please wait while it stops.");
  // The probe in progress is allowed to finish, so srv2 is listed; srv3 is absent because Stop
  // took effect between two hosts.
  EXPECT_EQ(probed, (std::vector<std::string>{"srv1", "srv2"}));
  EXPECT_EQ(frame_->AgentCommands().RefreshDialog(), nullptr);
  EXPECT_TRUE(frame_->isEnabled());
}

TEST_F(ObjectListsGuiTest, RefreshDialogSetsTheAtomicFlagAndReleasesItsOwnerExactlyOnce) {
  // A worker of its own reading the flag, as a creator's worker does.
  QWidget owner;
  owner.show();
  std::atomic<int> stopFlag{0};
  std::atomic<bool> workerDone{false};
  int enabledChanges = 0;
  // Counts the changes of the owner's enabled state. Qt sends this event only for a real change,
  // so a repeated enable would not count. Returning false lets the event go on to the owner.
  struct Watch : QObject {
    int* changes;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::EnabledChange) ++*changes;
      return false;
    }
  } watch;
  watch.changes = &enabledChanges;
  owner.installEventFilter(&watch);
  {
    // The dialog gets a pointer to the flag, not a copy, so the flag is declared outside this
    // block and outlives both the dialog and the worker.
    CRefreshDlg dialog("Connecting with agent system...", true, &stopFlag);
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    dialog.show();
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
    std::thread worker([&] {
      while (stopFlag.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      workerDone = true;
    });
    dialog.SetMessageText("Step two");
    EXPECT_EQ(dialog.findChild<QLabel*>("id1415")->text(), "Step two");
    // A plain QDialog closes on Escape. This one must stay, since closing it would not tell the
    // worker to stop.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    auto* stop = dialog.findChild<QPushButton*>("id1416");
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);  // disabled: no second request
    // Returns only once the worker has seen a non-zero flag, so a Stop button that failed to set
    // it would block the test here.
    worker.join();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(stopFlag.load(), 1);
    // Releases the owner at once, while the dialog object still exists. OwnerDisabled() then turns
    // false, which leaves the destructor nothing to undo.
    dialog.DestroyWindow();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(dialog.OwnerDisabled());
  }
  // Disabled once, enabled once, the destructor added nothing.
  EXPECT_EQ(enabledChanges, 2);
  EXPECT_TRUE(owner.isEnabled());

  // Without Stop no key acts on the window; the destructor alone releases.
  {
    CRefreshDlg dialog("Connecting with agent system...", false);
    ASSERT_TRUE(dialog.CreateModeless(&owner));
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QPushButton*>("id1416")->isVisible());
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&] { finished = true; });
    // Escape and Return are the keys by which a QDialog is normally rejected or accepted; the
    // finished signal would reveal either, even if the window were still visible.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(owner.isEnabled());
  }
  EXPECT_TRUE(owner.isEnabled());
  // Two changes from the first dialog plus one disable and one enable from this one make four.
  EXPECT_EQ(enabledChanges, 4);

  // An owner that was already disabled stays so.
  owner.setEnabled(false);
  {
    CRefreshDlg dialog("Refreshing...", true);
    dialog.CreateModeless(&owner);
    // The dialog did not disable this owner itself, so it must not claim to have done so;
    // otherwise its destructor would enable a window that somebody else had disabled.
    EXPECT_FALSE(dialog.OwnerDisabled());
  }
  EXPECT_FALSE(owner.isEnabled());
}

TEST_F(ObjectListsGuiTest, ModifyAuditListDialogAnswersOneThreeTwo) {
  struct Case {
    const char* button;  // empty: the close box; "Escape" first, then the close box
    int result;
  };
  // Answers 1 and 3 have one button each, while the id2 button and the close box share 2.
  // QDialog's own result for a close is 0, so the dialog has to set the 2 itself.
  for (const Case& c : {Case{"id1", 1}, Case{"id1476", 3}, Case{"id2", 2}, Case{"", 2}, Case{"Escape", 2}}) {
    SCOPED_TRACE(c.button);
    CModifyAuditListDlg dialog(frame_.get());
    // Has to be set up before exec(), which does not return until the dialog has been answered.
    guitest::OnNextModal([&](QWidget* modal) {
      if (std::string(c.button) == "Escape") {
        // Escape must not answer the dialog. It is still visible after the key, and the close that
        // follows is what gives the 2.
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_TRUE(modal->isVisible());
        guitest::SaveScreenshot(modal, kShots, "modify-object-list");
        modal->close();
      } else if (*c.button == '\0') {
        modal->close();
      } else {
        QTest::mouseClick(modal->findChild<QPushButton*>(c.button), Qt::LeftButton);
      }
    });
    EXPECT_EQ(dialog.exec(), c.result);
  }
}

// Shows the blocked-users dialog in both modes. The mode picks the sentence and the button decides
// the returned value: id1 lets the save go on, id2 stops it.
TEST_F(ObjectListsGuiTest, UserInformationListsTheBlockedUsersAndAnswersTheGroupSave) {
  struct Case {
    int mode;
    const char* button;
    bool goOn;
    const char* text;
  };
  const Case cases[] = {
      {101, "id1", true, "Cannot replace following user(s) to new group as they are running under rule managemnt."},
      {102, "id2", false, "Cannot modify following user(s) to new group as they are running under rule managemnt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    QStringList rows;
    QString text;
    guitest::OnNextModal([&](QWidget* modal) {
      // The label and the rows are copied out while the dialog is open, then compared after the
      // call has returned.
      text = modal->findChild<QLabel*>("id1441")->text();
      QTreeWidgetItemIterator it(modal->findChild<QTreeWidget*>("id1423"));
      for (; *it; ++it) rows << (*it)->text(0) + "|" + (*it)->text(1);
      QTest::keyClick(modal, Qt::Key_Escape);
      EXPECT_TRUE(modal->isVisible());
      guitest::SaveScreenshot(modal, kShots, QString("user-information-%1").arg(c.mode));
      QTest::mouseClick(modal->findChild<QPushButton*>(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(frame_->SaveFrame().ConfirmBlockedUsers(nullptr, c.mode, {"CORP\\ann", "CORP\\bob"},
                                                      {"sales", "finance"}),
              c.goOn);
    EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
    // The two arrays are paired by position, with the group in the first column: ann, the first
    // user, goes with sales, and bob with finance.
    EXPECT_EQ(rows, (QStringList{"sales|CORP\\ann", "finance|CORP\\bob"}));
  }
}

// The program's own registration, as its main calls it before the frame.
class ListsRegistrationTest : public ShellGuiTest {
 protected:
  void SetUp() override {
    // Comes before the base SetUp so that the registrations exist when the frame is prepared.
    // SetUp runs for every test of the suite, so a second test here would register again.
    RegisterListsAndUsers();
    ShellGuiTest::SetUp();
  }
};

// This suite does not add RegisterObjectListPages itself, so the view and both dialog hooks must
// come from RegisterListsAndUsers. The casts to bool check that a callable is set, without opening
// a dialog.
TEST_F(ListsRegistrationTest, TheProgramsFrameGetsViewTwoAndTheTwoDialogs) {
  EXPECT_NE(dynamic_cast<CTovikListManagementView*>(frame_->HandlerView()->View(CTovikListManagementView::kViewId)),
            nullptr);
  EXPECT_TRUE(static_cast<bool>(frame_->AgentCommands().refreshDialogFactory));
  EXPECT_TRUE(static_cast<bool>(frame_->SaveFrame().blockedUsersDialog));
}

}  // namespace
