// The sheet around the pages: cancel and Escape, help, the connection
// properties, work off the GUI thread, the database list, the look, and the
// single running copy.
#include <QAbstractItemView>
#include <QDir>
#include <QStyle>
#include <QKeyEvent>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QWizard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SQLInfoEnumerator.h"
#include "dbwizard/TovikDatabaseConfigurationApp.h"
#include "dbwizard/WizardTheme.h"
#include "dbwizard/tests/WizardTestSupport.h"
#include "dbwizard_widgets/TovikDlgSelectPath.h"
#include "dbwizard_widgets/TovikServersList.h"
#include "gui/HelpPages.h"
#include "gui/testing/BrowserStandIn.h"
#include "gui/testing/NextModal.h"
#include "platform/ipc/Sender.h"
#include "platform/paths/Paths.h"
#include "platform/ssh/HostKeys.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/LoginRequest.h"

namespace {

using namespace wizardtest;
using audittest::DropGuard;

// Adds two things to the walk: keys that go wherever the focus is, and a way to act inside a modal
// dialog. The second is needed because the click that opens such a dialog returns only after the
// dialog has closed.
class WizardSheetTest : public WizardWalk {
 protected:
  void PressKey(Qt::Key key) {
    // The key goes to the focused control, as a real key press would, and climbs to the sheet only
    // if the controls on the way ignore it. The sheet gets it directly when nothing has the focus.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &sheet();
    QTest::keyClick(target, key);
  }

  // Runs `fill` on the next modal dialog as soon as it is open.
  void OnNextModal(std::function<void(QWidget*)> fill) {
    // Arm this before the click that opens the dialog; the ticks are then served by the dialog's
    // own event loop. As a child of the sheet the timer dies with it, so a dialog that never opens
    // leaves nothing behind.
    auto* poll = new QTimer(&sheet());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fill] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      // Stopped before `fill` runs, because `fill` may wait in an event loop of its own and a
      // further tick would then run it a second time. The timer is in the middle of its own
      // signal, so it may only be deleted later.
      poll->stop();
      poll->deleteLater();
      fill(modal);
    });
    poll->start();
  }
};

TEST_F(WizardSheetTest, CancelAsksFirstAndEscapeOnlyLeavesTheSummary) {
  Open();
  EXPECT_EQ(sheet().windowTitle(), "Database Configuration Wizard");
  EXPECT_EQ(sheet().currentPage()->objectName(), "id131");
  EXPECT_TRUE(sheet().currentPage()->findChild<QRadioButton*>("id1009")->isChecked());
  EXPECT_FALSE(sheet().button(QWizard::BackButton)->isVisible());

  // Escape on a page other than the summary does nothing at all.
  PressKey(Qt::Key_Escape);
  EXPECT_TRUE(sheet().isVisible());
  EXPECT_TRUE(Boxes(*boxes_).empty());

  // Cancel asks; No keeps the wizard.
  QTest::mouseClick(sheet().button(QWizard::CancelButton), Qt::LeftButton);
  // Boxes() writes each message box as "caption|text", so the expected string covers both parts.
  const std::string question = std::string(kWizardCaption) + "|Are you sure to cancel the wizard?";
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{question});
  EXPECT_TRUE(sheet().isVisible());

  // Truncate goes from the connection page to the summary; there Escape
  // asks the cancel question, and Yes closes.
  ChooseTask("id1045");
  Next();
  ASSERT_EQ(sheet().currentId(), 1);
  PressKey(Qt::Key_Escape);
  // Page 1 is not the summary, so Escape adds no box: the one counted here is still the question
  // from the Cancel button.
  EXPECT_EQ(Boxes(*boxes_).size(), 1u);
  // This inner set of answers takes over from boxes_ while it lives, so the next question is
  // recorded in `yes` and answered Yes.
  ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
  // Calling reject() directly asks the same question as the Cancel button. After Yes the sheet
  // hides with the result Rejected.
  sheet().reject();
  EXPECT_EQ(Boxes(yes), std::vector<std::string>{question});
  EXPECT_FALSE(sheet().isVisible());
  EXPECT_EQ(sheet().result(), QDialog::Rejected);
}

TEST_F(WizardSheetTest, EscapeOnTheSummaryAsksTheCancelQuestion) {
  VARNEL_REQUIRE_PG();
  // A name unique to this test gives the last check its meaning: no database of that name can be
  // left from elsewhere.
  DropGuard db(pgtest::UniqueDatabaseName("vw_escape"));
  Open();
  // The task stays at the one checked on opening, so the three Next presses lead from page 0 over
  // 1 and 3 to the summary, page 6.
  Next();
  Type("id1018", Q(pgtest::GetCluster().SocketServer()));
  Type("id1019", Q(db.name()));
  Next();
  Next();
  ASSERT_EQ(sheet().currentId(), 6);
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(Boxes(*boxes_),
            std::vector<std::string>{std::string(kWizardCaption) + "|Are you sure to cancel the wizard?"});
  EXPECT_TRUE(sheet().isVisible());  // answered No
  // Walking as far as the summary must not have created the database.
  EXPECT_FALSE(pgtest::DatabaseExists(db.name()));
}

TEST_F(WizardSheetTest, HelpShowsTheWizardsPageOrSaysNoBrowserCouldStart) {
  const std::string page = platform::paths::ExecutableFolder() + "/help/114.html";
  // The real help page has to lie beside the test program. Without it the lookup would settle for
  // the index or nothing, and the address expected below would be wrong.
  ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
  Open();
  // This box has a caption of its own, not kWizardCaption, and its text names the page's full
  // path.
  const std::string noBrowser =
      std::string("VarnelAuditor for File Server|") + QString::fromUtf8(kNoBrowserText).arg(Q(page)).toStdString();
  {
    // The recording browser lives only in this block, so that the failing one below can take its
    // place.
    guitest::ScopedBrowser browser(guitest::ScopedBrowser::kRecords);
    QTest::mouseClick(sheet().button(QWizard::HelpButton), Qt::LeftButton);
    // The page is not necessarily opened by the time the click returns, so the test waits for it.
    // What is recorded is a file URL, not a plain path.
    ASSERT_TRUE(guitest::WaitUntil([&] { return !browser.Opened().isEmpty(); }));
    EXPECT_EQ(browser.Opened(), QStringList{QUrl::fromLocalFile(Q(page)).toString()});
  }
  guitest::ScopedBrowser browser(guitest::ScopedBrowser::kFails);
  PressKey(Qt::Key_F1);
  ASSERT_TRUE(guitest::WaitUntil([&] { return Boxes(*boxes_).size() == 1; }));
  // F1 in the connection properties the page's link opens: the wizard's page as well.
  Next();
  bool pressed = false;
  // Capturing `pressed` by reference is sound because the dialog opens and closes within the Click
  // below. The flag also shows that the dialog really came up; without it a missing dialog would
  // look like a missing box.
  OnNextModal([&pressed](QWidget* dialog) {
    QTest::keyClick(dialog, Qt::Key_F1);
    pressed = true;
    static_cast<QDialog*>(dialog)->reject();
  });
  Click("id102");
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(guitest::WaitUntil([&] { return Boxes(*boxes_).size() == 2; }));
  EXPECT_EQ(Boxes(*boxes_), (std::vector<std::string>{noBrowser, noBrowser}));

  // The page of the wizard's context, else the index; nothing when neither exists.
  const std::string programs = root_.path() + "/programs";
  std::filesystem::create_directories(programs + "/help");
  // The help folder exists but is empty, so neither the page nor the index is found and the result
  // is an empty string.
  EXPECT_EQ(FindHelpPage(programs, "114.html"), "");
  std::ofstream(programs + "/help/index.html") << "<html></html>";
  EXPECT_EQ(FindHelpPage(programs, "114.html"), programs + "/help/index.html");
  // The third argument names the page to fall back on; an empty name turns the fallback off, even
  // though index.html is there.
  EXPECT_EQ(FindHelpPage(programs, "114.html", ""), "");
  std::ofstream(programs + "/help/114.html") << "<html></html>";
  // With both files present the page asked for wins over the index.
  EXPECT_EQ(FindHelpPage(programs, "114.html"), programs + "/help/114.html");
}

TEST_F(WizardSheetTest, TimeoutsComeFromTheHostsSectionAndTheLinkStoresWhatWasTyped) {
  WriteHostFile(kHost);
  // Two pairs are stored, 5/6 under no host and 17/23 under the host that the host file names.
  // Reading 17/23 below proves that the host's section is used. All of it is written before
  // Open(), which takes the values in.
  ASSERT_TRUE(AuditDbInfoFile("").WriteTimeouts("5", "6"));
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteTimeouts("17", "23"));
  Open();
  EXPECT_EQ(sheet().GetConnectionTimeout(), "17");
  EXPECT_EQ(sheet().GetQueryTimeout(), "23");
  // The sheet keeps the time-outs as text, the record set as numbers; both have to agree.
  EXPECT_EQ(sheet().GetAccess().RecordSet().GetLoginTimeout(), 17);
  EXPECT_EQ(sheet().GetAccess().RecordSet().GetQueryTimeout(), 23);

  Next();
  ASSERT_EQ(sheet().currentId(), 1);
  std::string preset;
  OnNextModal([&preset](QWidget* dialog) {
    auto* connection = dialog->findChild<QLineEdit*>("id1065");
    auto* query = dialog->findChild<QLineEdit*>("id1066");
    // The preset values are copied out here, while the dialog's fields still exist, and compared
    // after it has closed.
    preset = (connection->text() + "/" + query->text()).toStdString();
    connection->clear();
    query->setText("45");
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  });
  Click("id102");
  EXPECT_EQ(preset, "17/23");
  // The file keeps what was typed; an empty time-out counts 30 seconds.
  std::string connection, query;
  ASSERT_TRUE(AuditDbInfoFile(kHost).ReadTimeouts(connection, query));
  EXPECT_EQ(connection, "");
  EXPECT_EQ(query, "45");
  EXPECT_EQ(sheet().GetAccess().RecordSet().GetLoginTimeout(), 30);
  EXPECT_EQ(sheet().GetAccess().RecordSet().GetQueryTimeout(), 45);
  // Saving touches the host's section only: the pair stored under no host still begins with 5.
  ASSERT_TRUE(AuditDbInfoFile("").ReadTimeouts(connection, query));
  EXPECT_EQ(connection, "5");

  // Cancel changes nothing.
  OnNextModal([](QWidget* dialog) {
    // 99 is typed but not confirmed, so the file must still hold the 45 from the first visit.
    dialog->findChild<QLineEdit*>("id1066")->setText("99");
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  });
  Click("id102");
  ASSERT_TRUE(AuditDbInfoFile(kHost).ReadTimeouts(connection, query));
  EXPECT_EQ(query, "45");
}

TEST_F(WizardSheetTest, WithoutAConnectionFileBothTimeoutsAreThirty) {
  Open();
  EXPECT_EQ(sheet().GetConnectionTimeout(), "30");
  EXPECT_EQ(sheet().GetQueryTimeout(), "30");
  EXPECT_EQ(sheet().GetAccess().RecordSet().GetLoginTimeout(), 30);
}

// A server that takes the connection but never answers: the GUI thread
// keeps serving events while Next waits, and the buttons come back with the
// error once the connection time-out has run out.
TEST_F(WizardSheetTest, NextAgainstAServerThatNeverAnswersKeepsTheWindowAlive) {
  // No accept() is ever called. The system completes the connection for a listening socket by
  // itself, so the client gets connected and then waits for a reply that never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof(address);
  // The port was left at 0, which lets the system pick a free one; getsockname() tells which, and
  // it goes into the server name typed below.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  WriteHostFile(kHost);
  // Four seconds keep the test short and still leave room for up to about 200 ticks of the 20 ms
  // timer, of which the test asks for only three.
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteTimeouts("4", "4"));
  Open();
  Next();
  Type("id1018", Q(server));
  Type("id1019", "never");
  // SQL authentication has to be chosen before the login is typed, because the login box is
  // disabled under Windows authentication.
  Click("id1004");
  Type("id1005", "auditor");
  Type("id1006", "Secret-pw-1");

  // Counts the timer's ticks the GUI thread handles while Next waits.
  int ticksWhileBusy = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [this, &ticksWhileBusy] {
    if (!sheet().IsBusy()) return;
    // The count is compared before it is raised, so only the first busy tick takes the screenshot.
    if (ticksWhileBusy++ == 0) Shot("listener_busy");
  });
  ticker.start(20);
  // Clicked directly rather than through Next(), which would wait for the work to end and leave no
  // busy state to look at.
  QTest::mouseClick(sheet().button(QWizard::NextButton), Qt::LeftButton);
  ASSERT_TRUE(sheet().IsBusy());
  EXPECT_FALSE(sheet().button(QWizard::NextButton)->isEnabled());
  EXPECT_FALSE(sheet().button(QWizard::BackButton)->isEnabled());
  EXPECT_FALSE(sheet().button(QWizard::CancelButton)->isEnabled());
  EXPECT_TRUE(sheet().currentPage()->findChild<QProgressBar*>("busyBar")->isVisible());
  // Closing is refused while the work runs.
  sheet().reject();
  // The refusal is silent as well: the single box counted at the end is the connection error, not
  // a cancel question.
  EXPECT_TRUE(sheet().isVisible());
  // The ticks are counted while this waits. The listener is closed only afterwards, since closing
  // it earlier would break the connection and end the wait before the time-out.
  WaitIdle();
  ::close(listener);
  EXPECT_GE(ticksWhileBusy, 3);

  EXPECT_EQ(sheet().currentId(), 1);
  EXPECT_TRUE(sheet().button(QWizard::NextButton)->isEnabled());
  EXPECT_TRUE(sheet().button(QWizard::BackButton)->isEnabled());
  EXPECT_TRUE(sheet().button(QWizard::CancelButton)->isEnabled());
  EXPECT_FALSE(sheet().currentPage()->findChild<QProgressBar*>("busyBar")->isVisible());
  const auto boxes = Boxes(*boxes_);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind() with position 0 can match only at the start, so this checks that the box carries the
  // wizard's caption. The error text itself is left open.
  EXPECT_EQ(boxes[0].rfind(std::string(kWizardCaption) + "|", 0), 0u);
  EXPECT_EQ(boxes[0].find("Secret-pw-1"), std::string::npos) << boxes[0];
}

TEST_F(WizardSheetTest, AWrongPasswordIsNeverShown) {
  VARNEL_REQUIRE_PG();
  Open();
  Next();
  Type("id1018", Q(pgtest::GetCluster().TcpServer()));
  Type("id1019", "vw_never");
  Click("id1004");
  Type("id1005", Q(pgtest::GetCluster().sqlUser));
  Type("id1006", "Wrong-Pw-42");
  // The password must not be readable in its field, and below not in the error box either.
  EXPECT_EQ(Control<QLineEdit>("id1006")->echoMode(), QLineEdit::Password);
  Next();
  EXPECT_EQ(sheet().currentId(), 1);
  const auto boxes = Boxes(*boxes_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].find("Wrong-Pw-42"), std::string::npos) << boxes[0];
}

TEST_F(WizardSheetTest, TheDatabaseListFillsFromTheServerWhenItDropsDown) {
  VARNEL_REQUIRE_PG();
  // A database that really exists on the server, so that there is a known name to look for in the
  // filled list.
  pgtest::ScratchDatabase listed("vw_listed");
  Open();
  ChooseTask("id1010");
  Next();
  auto* list = Control<QComboBox>("id1002");
  // Without a server there is nothing to list.
  list->showPopup();
  WaitIdle();
  EXPECT_EQ(Boxes(*boxes_), std::vector<std::string>{std::string(kWizardCaption) + "|Please select SQL Server name."});
  // The refused request leaves the list with its single entry.
  EXPECT_EQ(list->count(), 1);

  Type("id1018", Q(pgtest::GetCluster().SocketServer()));
  Type("id1002", "typed");
  list->showPopup();
  WaitIdle();
  // Still the one box from before, so this time the list was filled without a complaint.
  EXPECT_EQ(Boxes(*boxes_).size(), 1u);
  EXPECT_GE(list->findText(Q(listed.name())), 0);
  // Filling replaces the entries but must not replace what the user has typed.
  EXPECT_EQ(list->currentText(), "typed");
  // Filled, the list shows its databases.
  EXPECT_TRUE(list->view()->isVisible());
  list->hidePopup();

  // SQL authentication without a login asks for it first.
  Click("id1004");
  list->showPopup();
  WaitIdle();
  EXPECT_EQ(Boxes(*boxes_).back(), std::string(kWizardCaption) + "|Please enter login name.");
  // The names read under Windows authentication are gone and one blank entry is left, so no list
  // from another login stays on offer.
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), "");

  // So does the delete page's.
  CloseSheet();
  Open();
  ChooseTask("id1011");
  Next();
  Type("id1016", Q(pgtest::GetCluster().SocketServer()));
  // The earlier pointer died with the closed sheet, so the control has to be looked up again on
  // the new one. The server box has another name on this page too, id1016 instead of id1018.
  list = Control<QComboBox>("id1002");
  list->showPopup();
  WaitIdle();
  EXPECT_GE(list->findText(Q(listed.name())), 0);
  EXPECT_TRUE(list->view()->isVisible());
  Shot("delete_2_list");
  list->hidePopup();
}

TEST_F(WizardSheetTest, BrowseOffersTheConfiguredServers) {
  // The stream below creates the file but not its folder, so the folder has to be there first.
  platform::paths::EnsureFolder(platform::paths::SettingsConsoleFolder());
  std::ofstream(CSQLInfoEnumerator::ServerListFilePath()) << "dbhost:5433\n";
  Open();
  Next();
  OnNextModal([](QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>("id1022");
    ASSERT_NE(list, nullptr);
    // The dialog may open before its list is filled, and OK may become enabled later still. Both
    // waits keep events running, and a click on a disabled button would do nothing.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->count() > 0; }, 20000));
    auto* ok = dialog->findChild<QPushButton*>("IDOK");
    ASSERT_TRUE(QTest::qWaitFor([ok] { return ok->isEnabled(); }, 20000));
    list->setCurrentRow(0);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  Click("id1020");
  // The entry written as "dbhost:5433" comes back in capitals. Taking a server also sets the
  // database box to its prompt, since a database chosen earlier need not exist there.
  EXPECT_EQ(Control<QLineEdit>("id1018")->text(), "DBHOST:5433");
  EXPECT_EQ(Control<QComboBox>("id1002")->currentText(), "<Select Database>");
}

TEST_F(WizardSheetTest, ATaskChangePutsTheLaterPagesBack) {
  WriteHostFile(kHost);
  // Stored before Open() with a login and password, so that the empty login box below shows that
  // these are not offered.
  ASSERT_TRUE(AuditDbInfoFile(kHost).WriteConnection({"storedhost", "storeddb", "sa", "pw", "1"}));
  Open();
  ChooseTask("id1044");
  Next();
  // The stored connection, but Windows authentication and no login.
  EXPECT_EQ(Control<QLineEdit>("id1018")->text(), "storedhost");
  EXPECT_EQ(Control<QComboBox>("id1002")->currentText(), "storeddb");
  EXPECT_TRUE(Control<QRadioButton>("id1003")->isChecked());
  EXPECT_EQ(Control<QLineEdit>("id1005")->text(), "");
  EXPECT_FALSE(Control("id1005")->isEnabled());
  Type("id1018", "typedhost");
  Click("id1004");
  Type("id1005", "someone");
  // Back to page 0, the only page on which ChooseTask() works. Picking another task there must
  // discard the host and login just typed and bring back the stored connection.
  Back();
  ChooseTask("id1009");
  Next();
  EXPECT_EQ(Control<QLineEdit>("id1018")->text(), "storedhost");
  EXPECT_TRUE(Control<QRadioButton>("id1003")->isChecked());
  EXPECT_EQ(Control<QLineEdit>("id1005")->text(), "");
  Shot("create_1_stored_connection");
}

// The "..." buttons of the sizes page open the folder picker on the
// machine the server names (this one for a socket), and OK fills the box.
TEST_F(WizardSheetTest, TheFolderButtonsPickAFolderOnTheServersMachine) {
  VARNEL_REQUIRE_PG();
  const std::string target = root_.path() + "/sqldata";
  // The folder is made on this machine, which is also the one the picker shows for a socket
  // connection.
  std::filesystem::create_directories(target);
  Open();
  Next();
  Type("id1018", Q(pgtest::GetCluster().SocketServer()));
  Type("id1019", "vw_never_made");
  Next();
  ASSERT_EQ(sheet().currentId(), 3);
  Click("id1034");
  std::string machine;
  OnNextModal([&machine, target](QWidget* dialog) {
    auto* picker = qobject_cast<CTovikDlgSelectPath*>(dialog);
    ASSERT_NE(picker, nullptr);
    machine = dialog->findChild<QLineEdit*>("id1057")->text().toStdString();
    auto* tree = dialog->findChild<QTreeWidget*>("id1053");
    auto expand = [picker, tree](QTreeWidgetItem* item) {
      // The spy is set up before expanding, since the folder may be read during the call itself.
      // In that case the count is already above 0, and waiting for a second signal would run the
      // full 20 seconds.
      QSignalSpy read(picker, &CTovikDlgSelectPath::readFinished);
      tree->expandItem(item);
      EXPECT_TRUE(read.count() > 0 || read.wait(20000));
    };
    // Down from the machine through the root disk and every folder above the
    // target (the temporary folder may lie deeper than /tmp) to the target.
    QTreeWidgetItem* item = tree->topLevelItem(0);
    expand(item);
    std::vector<std::string> steps = {"/"};
    // The search starts at 1 to skip the leading slash. For a target of /tmp/x/sqldata the steps
    // become "/", "/tmp", "/tmp/x" and, added after the loop, the target itself.
    for (std::size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1)) {
      steps.push_back(target.substr(0, slash));
    }
    steps.push_back(target);
    for (const std::string& step : steps) {
      // The next folder is looked for among the children of the current item, which must have been
      // expanded first. The target is only selected, so it is not expanded.
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount(); ++i) {
        if (CTovikDlgSelectPath::ItemPath(item->child(i)).toStdString() == step) next = item->child(i);
      }
      ASSERT_NE(next, nullptr) << step;
      item = next;
      if (step != target) expand(item);
    }
    tree->setCurrentItem(item);
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  });
  Click("id1037");
  // The machine's name comes first, off the GUI thread; then the picker runs.
  WaitIdle();
  EXPECT_EQ(machine, "localhost");
  EXPECT_EQ(Control<QLineEdit>("id1035")->text().toStdString(), target);
  // Only the box belonging to the pressed button is filled; the other stays empty.
  EXPECT_EQ(Control<QLineEdit>("id1036")->text(), "");
}

TEST(WizardThemeTest, TheThemeFileNamesAPalette) {
  App();
  platform::paths::TestSysRoot root;
  // Without a theme file the number is 0.
  EXPECT_EQ(ReadThemeNumber(), 0);
  const std::string path = platform::paths::Join(root.path(), kThemeFileName);
  std::ofstream(path) << "216\r\nignored\n";
  // Only the first line counts, and the carriage return at its end does no harm.
  EXPECT_EQ(ReadThemeNumber(), 216);
  std::ofstream(path) << "";
  EXPECT_EQ(ReadThemeNumber(), 0);
  EXPECT_LT(ThemePalette(216).color(QPalette::Window).lightness(), 128);  // Obsidian Black is dark
  // 999 and 0 both give the palette of 215, the default. In the loop below the other eight numbers
  // from 210 to 218 must each differ from it.
  EXPECT_EQ(ThemePalette(999), ThemePalette(215));
  EXPECT_EQ(ThemePalette(0), ThemePalette(215));
  for (int theme = 210; theme <= 218; ++theme) {
    if (theme != 215) {
      EXPECT_NE(ThemePalette(theme), ThemePalette(215)) << theme;
    }
  }

  // How the default and the dark look show; the other tests keep Qt's own.
  const QPalette palette = QApplication::palette();
  // Style and palette belong to the whole application, which the tests share, so both are kept for
  // restoring. The style is kept by name because setting a new one deletes the old object.
  const QString style = QApplication::style()->name();
  QDir().mkpath(QString::fromStdString(ScreenshotFolder()));
  for (int theme : {0, 216}) {
    ApplyTheme(theme);
    // Made after the theme is applied, and anew for each theme, so that no look carries over from
    // the round before.
    CTovikPropertySheetCommonHandler sheet;
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const std::string shot = ScreenshotFolder() + "/theme_" + std::to_string(theme) + "_task.png";
    EXPECT_TRUE(sheet.grab().save(QString::fromStdString(shot)));
  }
  QApplication::setStyle(style);
  // The palette is set last, so that it holds whatever the change of style does to it.
  QApplication::setPalette(palette);
}

// A second DbConfigWizard brings the running one to the front and ends.
TEST(WizardSingleInstanceTest, ASecondStartRaisesTheFirstAndEnds) {
  App();
  platform::paths::TestSysRoot root;
  CTovikDatabaseConfigurationApp first;
  ASSERT_TRUE(first.InitInstance());
  first.Sheet()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.Sheet()));
  // Another window takes the activation away from the first sheet. Otherwise the last check would
  // pass even if the second start raised nothing.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&other] { return QApplication::activeWindow() == &other; }, 5000));

  // The second copy is a real process of its own. The test must not block while waiting for it,
  // because this same thread has to answer its request.
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  second.start(QString::fromStdString(audittest::BinFolder() + "DbConfigWizard"), {});
  ASSERT_TRUE(second.waitForStarted(10000));
  // The GUI thread serves the raise request while the second copy waits.
  EXPECT_TRUE(QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  // Finding a running copy counts as success, not as an error.
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&first] { return QApplication::activeWindow() == first.Sheet(); }, 5000));
  first.Sheet()->hide();
}

}  // namespace

// DbConfigWizard's start-up installs what a remote host's folder picker asks
// of a person: the login dialog, message boxes and the host-key question.
TEST(DbWizardStartupHooks, TheRemoteHostQuestionsAreInstalled) {
  wizardtest::App();
  platform::paths::TestSysRoot root;
  CTovikDatabaseConfigurationApp wizard;
  ASSERT_TRUE(wizard.InitInstance());
  for (const ConsoleHookState& hook : ConsoleFacingHooks()) {
    // Only hooks marked as needed by every program that works with remote hosts are demanded; the
    // others are passed over. InitInstance() must have run before, as it does the installing.
    if (hook.forEveryRemoteHostProgram) { EXPECT_TRUE(hook.installed) << hook.name << " is not installed"; }
  }
  wizard.Sheet()->hide();
}
