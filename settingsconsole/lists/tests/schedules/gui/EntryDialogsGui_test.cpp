// The file-server entry dialogs, the file-server list dialog, the list entry
// dialogs and the pickers, offscreen on the real main window over real
// settings files, the real echo test and the real local host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "gui/CheckListCtrl.h"
#include "platform/net/TcpListener.h"
#include "platform/registry/Registry.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/SshHost.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"
#include "settingsconsole/lists/gui/FileServerListDlg.h"
#include "settingsconsole/lists/gui/ListEntryDialogs.h"
#include "settingsconsole/lists/gui/ListEntryRegistration.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/shell/app/SettingsConsoleProgram.h"
#include "settingsconsole/shell/gui/tests/ShellGuiFixture.h"

namespace fs = std::filesystem;

namespace {

// Finds a control by its object name, "id" followed by the resource number, at any depth below the
// dialog. A missing control is reported with its number but does not end the test; the caller then
// gets null.
template <class W>
W* Child(QWidget* dialog, int id) {
  W* w = dialog->findChild<W*>(QString("id%1").arg(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}
// Sends a real mouse click, so a disabled button does not react. Taking QAbstractButton lets it
// serve any kind of button.
void Click(QWidget* dialog, int id) { QTest::mouseClick(Child<QAbstractButton>(dialog, id), Qt::LeftButton); }
// Collects the texts of the recorded boxes. Tests often join them with "|", so that no box
// compares as "" and an unexpected second box breaks the match.
QStringList Texts(const ScopedMessageBoxAnswers& boxes) {
  QStringList out;
  for (const auto& shown : boxes.shown()) out << shown.text;
  return out;
}
// Reads one column from the top row down, so an index in the result is also the row number in the
// list.
QStringList Rows(const CCheckListCtrl* list, int column = 0) {
  QStringList out;
  for (int row = 0; row < list->GetItemCount(); ++row) out << list->GetItemText(row, column);
  return out;
}
// Converts UTF-8 strings so that results can be compared with Qt lists.
QStringList Q(const StringArray& texts) {
  QStringList out;
  for (const auto& t : texts) out << QString::fromStdString(t);
  return out;
}

// Gives each test a fixed set of domains and a temporary folder on top of the shell fixture. The
// domain source is shared by the whole program, so the previous one is saved first and put back
// afterwards.
class EntryDialogsGuiTest : public ShellGuiTest {
 protected:
  // The pages are registered once, before the first test's SetUp, and removed after the last test
  // so that they do not reach other suites in the program.
  static void SetUpTestSuite() { FrameExtensions().push_back(&RegisterMonitoringTimePages); }
  static void TearDownTestSuite() { FrameExtensions().clear(); }
  void SetUp() override {
    ShellGuiTest::SetUp();
    saved_ = DomainListSource();
    // Two fixed domains make the contents of combos and trees predictable and independent of the
    // network.
    DomainListSource() = [](StringArray& domains, std::string&) {
      domains = {"CORP", "WORKGROUP"};
      return true;
    };
    folder_ = fs::temp_directory_path() / ("entries-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    DomainListSource() = saved_;
    fs::remove_all(folder_);
    ShellGuiTest::TearDown();
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // dialog opens the path.
    std::ofstream(path) << text;
    return path.string();
  }

  DomainLister saved_;
  fs::path folder_;
};

TEST_F(EntryDialogsGuiTest, IpRangeRules) {
  struct Case {
    const char* domain;
    const char* start;
    const char* end;
    const char* refusal;  // "" accepted
    int count;
    const char* first;
  };
  // "-select-" counts as the placeholder whatever its case, while a typed domain outside the list
  // is accepted. "010" is read as decimal 10, so the last row runs from 10 to 12 and gives 3
  // addresses. An empty address gets a different message from 0.0.0.0.
  const Case cases[] = {
      {"CORP", "10.1.2.250", "10.1.2.255", "", 6, "10.1.2.250"},
      {"CORP", "10.1.2.5", "10.1.2.5", "", 1, "10.1.2.5"},
      {"CORP", "10.1.2.9", "10.1.3.1", "Improper range.", 0, ""},
      {"CORP", "10.1.2.9", "10.1.2.8", "End IP should be greater than Start IP.", 0, ""},
      {"CORP", "", "10.1.2.8", "Please enter valid start and end IP.", 0, ""},
      {"-select-", "10.1.2.1", "10.1.2.8", "Please select domain/workgroup name.", 0, ""},
      {"", "10.1.2.1", "10.1.2.8", "Please select domain/workgroup name.", 0, ""},
      {"CORP", "0.0.0.0", "10.1.2.8", "Please enter valid IP.", 0, ""},
      {"typed-domain", "10.1.2.010", "10.1.2.12", "", 3, "10.1.2.10"},
  };
  for (const Case& c : cases) {
    // A new dialog for each row keeps addresses from an earlier row out of the count.
    CTovikDlgLMHGANAddIpRange dialog(frame_.get());
    dialog.show();
    auto* combo = Child<QComboBox>(&dialog, 1017);
    EXPECT_EQ(combo->currentText(), "-Select-");
    // The placeholder and the two domains set in SetUp.
    EXPECT_EQ(combo->count(), 3);
    combo->setEditText(c.domain);
    Child<QLineEdit>(&dialog, 1018)->setText(c.start);
    Child<QLineEdit>(&dialog, 1019)->setText(c.end);
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, 1302);
    EXPECT_EQ(Texts(boxes).join("|").toStdString(), c.refusal) << c.start;
    // Must stop the test on a mismatch, because front() is read below and needs at least one
    // address.
    ASSERT_EQ(static_cast<int>(dialog.addresses.size()), c.count) << c.start;
    if (c.count > 0) {
      EXPECT_EQ(dialog.addresses.front(), c.first);
      EXPECT_EQ(dialog.GetDomainName(), c.domain);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      // A refusal leaves the dialog open so that the input can be corrected.
      EXPECT_TRUE(dialog.isVisible());
    }
  }
  // Filer mode: no domain asked, "N/A"; Escape cancels this dialog.
  CTovikDlgLMHGANAddIpRange filer(frame_.get());
  filer.mode = kFilerMode;
  filer.show();
  EXPECT_FALSE(Child<QComboBox>(&filer, 1017)->isVisible());
  Child<QLineEdit>(&filer, 1018)->setText("192.168.1.1");
  Child<QLineEdit>(&filer, 1019)->setText("192.168.1.2");
  guitest::SaveScreenshot(&filer, kShots, "dialog526-filer");
  Click(&filer, 1302);
  EXPECT_EQ(filer.GetDomainName(), "N/A");
  CTovikDlgLMHGANAddIpRange cancelled(frame_.get());
  cancelled.show();
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_FALSE(cancelled.isVisible());
}

TEST_F(EntryDialogsGuiTest, AddManuallyNamesDomainsAndAvailability) {
  CTovikDlgLMHGANAddManually dialog(frame_.get());
  dialog.show();
  auto* name = Child<QLineEdit>(&dialog, 1419);
  auto* combo = Child<QComboBox>(&dialog, 1012);
  struct Step {
    const char* name;
    const char* domain;
    const char* refusal;
  };
  // The steps share one dialog, so each builds on the rows before it. Domains are stored in upper
  // case: "corp" becomes "CORP", and "server1" with "corp" therefore collides with SERVER1 in
  // CORP. The same server in "Other" is a new row. A name of blanks counts as empty.
  const Step steps[] = {
      {"10.001.2.3", "corp", ""},
      {"fs.corp.local", "CORP", "Invalid file server name or IP."},
      {"file server", "CORP", "Invalid file server name or IP."},
      {"12345", "CORP", "Invalid file server name or IP."},
      {"  ", "CORP", "Please enter file server name or IP."},
      {"SERVER1", "-Select-", "Please select domain/workgroup name."},
      {"SERVER1", "CORP", ""},
      {"server1", "corp", "File server already exists. Please select different file server."},
      {"server1", "Other", ""},
  };
  for (const Step& s : steps) {
    name->setText(s.name);
    combo->setEditText(s.domain);
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, 1013);
    EXPECT_EQ(Texts(boxes).join("|").toStdString(), s.refusal) << s.name;
  }
  // The newest row stands on top, so the three accepted steps appear in reverse.
  EXPECT_EQ(Rows(dialog.List()), (QStringList{"server1", "SERVER1", "10.1.2.3"}));
  EXPECT_EQ(Rows(dialog.List(), 1), (QStringList{"OTHER", "CORP", "CORP"}));
  guitest::SaveScreenshot(&dialog, kShots, "dialog312");

  // The echo test, by UTF-8 name: this host answers, a TEST-NET address does
  // not. Where this process may not send ICMP the echo is a connect to the
  // host's SSH port, here a listener of the test's.
  platform::net::TcpListener listener;
  // Port 0 lets the system pick a free port. The number is therefore known only after Listen and
  // has to be written under the host's key before the first ping.
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0, 4).ok());
  ASSERT_TRUE(platform::registry::WriteDword(std::string(kRemoteHostsKey) + "\\127.0.0.1", "SshPort",
                                             listener.LocalPort())
                  .ok());
  struct Ping {
    const char* host;
    const char* answer;
  };
  // Names ending in ".invalid" are reserved and do not resolve, so this one covers a failed lookup
  // with non-ASCII letters. An empty name asks for input instead of reporting a result.
  const Ping pings[] = {{"127.0.0.1", "Selected file server is available."},
                        {"192.0.2.1", "Selected file server is not available."},
                        {"größe.invalid", "Selected file server is not available."},
                        {"", "Enter a file server name or IP."}};
  for (const Ping& p : pings) {
    name->setText(QString::fromUtf8(p.host));
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, 1015);
    EXPECT_EQ(Texts(boxes), QStringList{p.answer}) << p.host;
    // Whatever the outcome, the button has to be usable for the next try.
    EXPECT_TRUE(Child<QPushButton>(&dialog, 1015)->isEnabled());
  }

  // Row 1 is SERVER1. The rows were never ticked by hand, so new rows start ticked, and unticking
  // one leaves it out of both arrays.
  dialog.List()->SetCheck(1, false);
  Click(&dialog, 1301);
  EXPECT_EQ(dialog.names, (StringArray{"server1", "10.1.2.3"}));
  EXPECT_EQ(dialog.domains, (StringArray{"OTHER", "CORP"}));
}

TEST_F(EntryDialogsGuiTest, ImportServersFromUtf8File) {
  const std::string path = WriteFile("servers.csv",
                                     "Server,Domain\n10.001.2.3,CORP\nABCDEFGHIJKLMNOP,CORP\nMüller-Server,WG\n"
                                     "bad name,CORP\n10.1.2.3,OTHER\n");
  CTovikLMHGANImportFile dialog(frame_.get());
  // Takes the place of the file chooser, so the click opens no further window.
  dialog.pickFile = [&](QWidget*) { return QString::fromStdString(path); };
  dialog.show();
  Click(&dialog, 1026);
  EXPECT_EQ(Rows(dialog.List()), (QStringList{"Server", "10.1.2.3", "Müller-Server", "10.1.2.3"}));
  EXPECT_EQ(Child<QLineEdit>(&dialog, 1025)->text().toStdString(), path);
  // A file that cannot be opened leaves the rows.
  dialog.pickFile = [&](QWidget*) { return QString::fromStdString((folder_ / "missing.csv").string()); };
  Click(&dialog, 1026);
  EXPECT_EQ(dialog.List()->GetItemCount(), 4);
  // Unticking the first row removes the header line from the result.
  dialog.List()->SetCheck(0, false);
  Click(&dialog, 1304);
  EXPECT_EQ(dialog.names, (StringArray{"10.1.2.3", "Müller-Server"}));
  EXPECT_EQ(dialog.domains, (StringArray{"CORP", "WG"}));
}

TEST_F(EntryDialogsGuiTest, FileServerListIsComposedAndNotStored) {
  // Counted before the dialog opens, to show at the end that composing a list stores no hosts.
  int hostsBefore = Store().GetRowCount("SELECT * FROM HostsList");
  bool opened = false;
  // Has to be set before the view command below, which opens the modal dialog and returns after it
  // has closed. The flag shows that the callback ran; without it, skipped checks would go
  // unnoticed.
  guitest::OnNextModal([&](QWidget* widget) {
    opened = true;
    auto* dialog = dynamic_cast<CTovikDlgLMHGAddNewGrp*>(widget);
    // Inside the lambda this returns from the callback, not from the test.
    ASSERT_NE(dialog, nullptr);
    StringArray next;
    StringArray nextDomains;
    // Supplies what button 1005 would otherwise fetch through a dialog of its own. The lambda
    // captures by reference, so changing next and nextDomains before a click changes what that
    // click adds.
    dialog->SetEntrySource(1005, [&](QWidget*, StringArray& names, StringArray& domains) {
      names = next;
      domains = nextDomains;
      return true;
    });
    next = {"FS1", "fs2"};
    nextDomains = {"CORP", "CORP"};
    Click(dialog, 1005);
    next = {"fs1", "FS2"};  // same servers in other case, same domains: skipped
    Click(dialog, 1005);
    next = {"fs1"};
    nextDomains = {"corp"};  // domains compare exactly: a second row
    Click(dialog, 1005);
    // Three clicks gave two rows, none and one.
    EXPECT_EQ(Rows(dialog->List()), (QStringList{"fs1", "FS1", "fs2"}));
    // The button is disabled while the list has no name; the typing below enables it.
    EXPECT_FALSE(Child<QPushButton>(dialog, 1281)->isEnabled());
    {
      ScopedMessageBoxAnswers boxes;
      // Keys are sent one at a time. The semicolon is dropped with one message, and the letters
      // after it still arrive.
      QTest::keyClicks(Child<QLineEdit>(dialog, 1000), "Branch;es");
      EXPECT_EQ(Child<QLineEdit>(dialog, 1000)->text(), "Branches");
      EXPECT_EQ(Texts(boxes).size(), 1);
    }
    // With the name given but no row ticked, OK is refused and the dialog stays open. Ticking row
    // 0 then lets the second click close it, which ends the modal call.
    for (int row = 0; row < 3; ++row) dialog->List()->SetCheck(row, false);
    ScopedMessageBoxAnswers boxes;
    Click(dialog, 1281);
    EXPECT_EQ(Texts(boxes), QStringList{"No file server is selected. Please select host or cancel to exit."});
    dialog->List()->SetCheck(0, true);
    guitest::SaveScreenshot(dialog, kShots, "dialog310");
    Click(dialog, 1281);
  });
  frame_->Hub().OnViewCommand(3, 175);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Store().GetRowCount("SELECT * FROM HostsList"), hostsBefore);

  // The first form takes the part after the slashes. The second takes the first DC entry in upper
  // case, so "DC=corp" gives "CORP" and the host dc1 is ignored. A plain name has no domain.
  EXPECT_EQ(DomainOfComputerPath("WinNT://CORP/fs1"), "CORP");
  EXPECT_EQ(DomainOfComputerPath("LDAP://dc1/CN=FS1,CN=Computers,DC=corp,DC=example"), "CORP");
  EXPECT_EQ(DomainOfComputerPath("fs1"), "");
}

TEST_F(EntryDialogsGuiTest, FileTypesByHandImportAndInherit) {
  // By hand.
  CListEntryManualDlg manual(lists::EntryKind::FileTypes, frame_.get());
  manual.show();
  auto* edit = Child<QLineEdit>(&manual, 1080);
  // "txt" is stored as ".txt", so ".TXT" is a duplicate when compared without case. "*.log" is
  // kept as typed.
  for (const char* typed : {"txt", "*.log", ".TXT"}) {
    edit->setText(typed);
    ScopedMessageBoxAnswers boxes;
    Click(&manual, 1081);
    if (std::string(typed) == ".TXT") {
      EXPECT_EQ(Texts(boxes), QStringList{"Selected file mask already exists in the list."});
    }
  }
  EXPECT_EQ(Rows(manual.List()), (QStringList{"*.log", ".txt"}));
  {
    ScopedMessageBoxAnswers boxes;
    edit->clear();
    // Typed key by key, so that the check during editing runs.
    QTest::keyClicks(edit, "a;b");
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(Texts(boxes).size(), 1);
  }
  // Escape must not close the dialog and lose the rows collected so far.
  QTest::keyClick(&manual, Qt::Key_Escape);
  EXPECT_TRUE(manual.isVisible());
  Click(&manual, 1309);
  EXPECT_EQ(Q(manual.result), (QStringList{"*.log", ".txt"}));

  // From a CSV file with a header line; OK drops the file's own duplicates.
  const std::string path = WriteFile("types.csv", "File Type,Meaning\n.doc,Word\n.DOC\n,empty\n.xls\n");
  CListEntryImportDlg import(lists::EntryKind::FileTypes, frame_.get());
  import.pickFile = [&](QWidget*) { return QString::fromStdString(path); };
  import.show();
  Click(&import, 1085);
  // The header and the line with an empty first field give no row. ".DOC" is still listed here and
  // is dropped when OK is clicked.
  EXPECT_EQ(Rows(import.List()), (QStringList{".doc", ".DOC", ".xls"}));
  Click(&import, 1085);  // twice: replaced, not doubled
  EXPECT_EQ(import.List()->GetItemCount(), 3);
  Click(&import, 1310);
  EXPECT_EQ(Q(import.result), (QStringList{".doc", ".xls"}));

  // Inherit: a member in two lists is taken once; an unticked list gives nothing.
  ASSERT_TRUE(Store().SaveFileTypeList("office", "-", {".doc", ".xls"}));
  ASSERT_TRUE(Store().SaveFileTypeList("texts", "-", {".txt", ".doc"}));
  ASSERT_TRUE(Store().SaveFileTypeList("media", "-", {".mp3"}));
  CListEntryInheritDlg inherit(lists::EntryKind::FileTypes, frame_.get());
  inherit.show();
  guitest::SaveScreenshot(&inherit, kShots, "dialog324");
  QStringList lists;
  for (int k = 0; k < inherit.Tree()->topLevelItemCount(); ++k) {
    QTreeWidgetItem* node = inherit.Tree()->topLevelItem(k);
    lists << node->text(0);
    if (node->text(0) == "media") {
      // Leaves a ticked ".mp3" under an unticked list. The result has no ".mp3", so the mark on
      // the list decides before the marks on its members.
      CTovikTreeCtrl::UncheckSubtree(node);
      CTovikTreeCtrl::SetCheckImage(node->child(0), CTovikTreeCtrl::kChecked);  // the list stays unticked
      CTovikTreeCtrl::SetCheckImage(node, CTovikTreeCtrl::kUnchecked);
    }
  }
  EXPECT_TRUE(lists.contains("office") && lists.contains("texts") && lists.contains("media"));
  Click(&inherit, 1308);
  QStringList got = Q(inherit.result);
  // Sorted because the order in which the lists are read is not what this test checks.
  got.sort();
  EXPECT_EQ(got, (QStringList{".doc", ".txt", ".xls"}));

  // The editors reach these dialogs by resource id.
  for (int id : {325, 326, 324, 329, 331, 328, 339, 340, 338, 321, 322, 320, 330, 342, 341})
    EXPECT_NE(MemberEntryDialogs().Find(id), nullptr) << id;
}

TEST_F(EntryDialogsGuiTest, SingleEntriesAndDefaults) {
  struct Case {
    lists::EntryKind kind;
    int edit, ok;
    const char* typed;
    const char* refusal;
  };
  // Each kind has its own ids for the edit field and the OK button. Blanks alone count as no
  // process name, a doubled backslash inside a directory is refused, and blanks around a directory
  // are accepted.
  const Case cases[] = {
      {lists::EntryKind::Processes, 1096, 1312, "  ", "Please enter a process name."},
      {lists::EntryKind::Directories, 1131, 1320, "C:\\\\Data", "Invalid directory."},
      {lists::EntryKind::Directories, 1131, 1320, " C:\\Data ", ""},
      {lists::EntryKind::FileNames, 1065, 1306, "", "Please enter a file name."},
      {lists::EntryKind::FileNames, 1065, 1306, "*.tmp", ""},
  };
  for (const Case& c : cases) {
    CListEntryManualDlg dialog(c.kind, frame_.get());
    dialog.show();
    Child<QLineEdit>(&dialog, c.edit)->setText(c.typed);
    ScopedMessageBoxAnswers boxes;
    Click(&dialog, c.ok);
    EXPECT_EQ(Texts(boxes).join("|").toStdString(), c.refusal) << c.typed;
    // The result is empty exactly when a refusal is expected.
    EXPECT_EQ(dialog.result.empty(), *c.refusal != '\0') << c.typed;
  }

  CTovikDlgLMPANDefaultProcess processes(frame_.get());
  processes.show();
  QStringList running = Rows(processes.List());
  // The test program is certain to be running, so it looks for itself; this text must follow the
  // program's name.
  EXPECT_TRUE(running.contains("lists_schedules_gui_tests"));
  // removeDuplicates returns how many entries it removed. It works on a copy, so the row numbers
  // in running stay valid for the tick below.
  EXPECT_EQ(QStringList(running).removeDuplicates(), 0);
  {
    ScopedMessageBoxAnswers boxes;
    // No process is ticked at first, so OK without a choice is refused.
    Click(&processes, 1313);
    EXPECT_EQ(Texts(boxes), QStringList{"Please select process(es) or click cancel to exit."});
  }
  processes.List()->SetCheck(static_cast<int>(running.indexOf("lists_schedules_gui_tests")), true);
  Click(&processes, 1313);
  EXPECT_EQ(Q(processes.result), QStringList{"lists_schedules_gui_tests"});

  CTovikDlgLMDIRANAddDefault folders(frame_.get());
  folders.show();
  EXPECT_EQ(Rows(folders.List()), (QStringList{"System32", "WINDOWS", "Program Files", "CommonFiles",
                                               "Application Data", "Temp", "All Users"}));
  // Row 5 is "Temp", counted from 0 in the fixed order above.
  folders.List()->SetCheck(5, true);
  Click(&folders, 1321);
  EXPECT_EQ(Q(folders.result), QStringList{"Temp"});
}

// The share browser on this host: drives, a folder below "/", files in mode 11.
TEST_F(EntryDialogsGuiTest, ScanOfTheLocalHost) {
  WriteFile("a.doc", "x");
  fs::create_directories(folder_ / "sub");
  // The host has to be in the store before the dialog is made, so that the combo can offer it.
  ASSERT_TRUE(Store().AddHosts({"localhost"}, {"WORKGROUP"}));
  // Opens the tree from the server down to the temporary folder and returns that folder's node, or
  // null when a step is not found, so the caller has to check. For a folder such as /tmp/entries-7
  // it passes "/", "tmp" and "entries-7". A node has to be expanded before its children can be
  // searched.
  auto walk = [&](CTovikDlgLMDIRANScan& dialog) -> QTreeWidgetItem* {
    auto* combo = dialog.Servers();
    combo->setCurrentIndex(combo->findText("localhost"));
    // Setting the index in code does not send activated, which Qt keeps for a choice by the user,
    // so it is sent by hand.
    emit combo->activated(combo->currentIndex());
    QTreeWidgetItem* node = dialog.Tree()->topLevelItem(0)->child(0);  // the server
    dialog.Expand(node);
    QTreeWidgetItem* next = nullptr;
    for (int k = 0; k < node->childCount(); ++k) {
      if (node->child(k)->text(0) == "/") next = node->child(k);
    }
    if (next == nullptr) return nullptr;
    // relative_path() leaves out the leading "/", which the drive node already stands for.
    for (const fs::path& part : folder_.relative_path()) {
      dialog.Expand(next);
      QTreeWidgetItem* found = nullptr;
      for (int k = 0; k < next->childCount(); ++k) {
        if (next->child(k)->text(0) == QString::fromStdString(part.string())) found = next->child(k);
      }
      if (found == nullptr) return nullptr;
      next = found;
    }
    return next;
  };

  CTovikDlgLMDIRANScan files(frame_.get());
  files.mode = 11;
  files.show();
  QTreeWidgetItem* folder = walk(files);
  ASSERT_NE(folder, nullptr);
  // The walk returns the folder itself unexpanded, so its files have to be listed first.
  files.Expand(folder);
  QTreeWidgetItem* doc = nullptr;
  for (int k = 0; k < folder->childCount(); ++k) {
    if (folder->child(k)->text(0) == "a.doc") doc = folder->child(k);
  }
  ASSERT_NE(doc, nullptr);
  {
    ScopedMessageBoxAnswers boxes;
    // Mode 11 takes files, so the folder is refused. Nothing has been added then, and OK is
    // refused as well.
    files.Tree()->setCurrentItem(folder);
    Click(&files, 1142);
    EXPECT_EQ(Texts(boxes), QStringList{"Selected item cannot be added ."});
    Click(&files, 1323);
    EXPECT_EQ(Texts(boxes).last(), "Please select atleast one file name to add.");
  }
  files.Tree()->setCurrentItem(doc);
  Click(&files, 1142);
  {
    ScopedMessageBoxAnswers boxes;
    // The same node a second time is reported and not added twice, as the single result below
    // confirms.
    Click(&files, 1142);
    EXPECT_EQ(Texts(boxes), QStringList{"Selected item already added to the list."});
  }
  guitest::SaveScreenshot(&files, kShots, "dialog341-files");
  Click(&files, 1323);
  EXPECT_EQ(Q(files.result), QStringList{"a.doc"});

  CTovikDlgLMDIRANScan dirs(frame_.get());
  dirs.mode = 10;
  dirs.show();
  folder = walk(dirs);
  ASSERT_NE(folder, nullptr);
  // In mode 10 the same folder is accepted, and the result is its full path, whereas mode 11
  // returned the bare file name.
  dirs.Tree()->setCurrentItem(folder);
  Click(&dirs, 1142);
  // The topmost node is no directory. Refusing it leaves the folder added before in place.
  dirs.Tree()->setCurrentItem(dirs.Tree()->topLevelItem(0));
  {
    ScopedMessageBoxAnswers boxes;
    Click(&dirs, 1142);
    EXPECT_EQ(Texts(boxes), QStringList{"Please select at least one directory."});
  }
  Click(&dirs, 1323);
  EXPECT_EQ(Q(dirs.result), QStringList{QString::fromStdString(folder_.string())});

  // Keys: Down never lists a node, any other key lists one without children.
  CTovikDlgLMDIRANScan keys(frame_.get());
  keys.mode = 10;
  keys.show();
  auto* combo = keys.Servers();
  combo->setCurrentIndex(combo->findText("localhost"));
  emit combo->activated(combo->currentIndex());
  QTreeWidgetItem* server = keys.Tree()->topLevelItem(0)->child(0);
  keys.Tree()->setCurrentItem(server);
  QTest::keyClick(keys.Tree(), Qt::Key_Down);
  EXPECT_EQ(server->childCount(), 0);
  // Down may have moved the selection, so the server is made current again before the next key.
  keys.Tree()->setCurrentItem(server);
  QTest::keyClick(keys.Tree(), Qt::Key_Up);
  ASSERT_GT(server->childCount(), 0);
  // The share heading comes after the drives. It groups share folders and cannot be added itself.
  EXPECT_EQ(server->child(server->childCount() - 1)->text(0), "Share Folder(s)");
  keys.Tree()->setCurrentItem(server->child(server->childCount() - 1));
  {
    ScopedMessageBoxAnswers boxes;
    Click(&keys, 1142);
    EXPECT_EQ(Texts(boxes), QStringList{"Selected item can not be added."});
  }
  // "-Select File Server-" again empties the tree.
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  EXPECT_EQ(keys.Tree()->topLevelItemCount(), 0);
}

TEST_F(EntryDialogsGuiTest, NetworkPickerErrorStatusAndKeys) {
  CTovikLMHGANScanAdd scan(frame_.get());
  scan.show();
  // One node for each domain from SetUp.
  ASSERT_EQ(scan.Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(scan.Tree()->topLevelItem(0)->text(0), "CORP");
  {
    ScopedMessageBoxAnswers boxes;
    Click(&scan, 1303);
    EXPECT_EQ(Texts(boxes), QStringList{"Please select file server(s) to add to the software."});
  }
  // Servers already under a domain: ticked ones are taken with their domain.
  QTreeWidgetItem* corp = scan.Tree()->topLevelItem(0);
  // The servers are put in by hand, so the test does not depend on what a network scan finds.
  for (const char* name : {"fs1", "fs2"})
    scan.Tree()->InsertItemWithImage(corp, 3, -1, name, 0);
  // The child's mark and the parent's are set separately; the partly ticked domain stands for one
  // server of two.
  CTovikTreeCtrl::SetCheckImage(corp->child(1), CTovikTreeCtrl::kChecked);
  CTovikTreeCtrl::SetCheckImage(corp, CTovikTreeCtrl::kPartlyChecked);
  Click(&scan, 1303);
  EXPECT_EQ(scan.names, StringArray{"fs2"});
  EXPECT_EQ(scan.domains, StringArray{"CORP"});

  // A failed domain listing is shown and leaves the tree empty.
  DomainListSource() = [](StringArray&, std::string& error) {
    error = "The workgroup cannot be read.";
    return false;
  };
  // (Its box comes through the message sink the console's start-up installs.)
  InstallSettingsConsoleStartup();
  // Declared outside the block because the recorder of the boxes ends with it.
  QStringList shown;
  {
    ScopedMessageBoxAnswers boxes;
    CTovikLMHGANScanAdd failing(frame_.get());
    failing.show();
    EXPECT_EQ(failing.Tree()->topLevelItemCount(), 0);
    shown = Texts(boxes);
  }
  EXPECT_EQ(shown, QStringList{"The workgroup cannot be read."});

  CTovikDlgErrorHost errors(frame_.get());
  // Three servers but two messages: rows are made for complete pairs, so fs3 gets none.
  errors.SetErrorList({"fs1", "fs2", "fs3"}, {"Access denied.", "Not reachable."});
  errors.show();
  auto* list = Child<QTreeWidget>(&errors, 1423);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), "fs2");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Not reachable.");

  // Escape closes none of these; the remove dialog swallows Enter too.
  CTovikDlgLMHGANInheritList inherit(frame_.get());
  inherit.show();
  QTest::keyClick(&inherit, Qt::Key_Escape);
  EXPECT_TRUE(inherit.isVisible());
  {
    ScopedMessageBoxAnswers boxes;
    // With an empty grid there is nothing to take, and the dialog stays open for the rows added
    // below.
    Click(&inherit, 1300);
    EXPECT_EQ(Texts(boxes), QStringList{"Please select file server(s) or click cancel to exit."});
  }
  // Ticked rows under a parent are taken, each name once.
  CGridRow* group = inherit.Grid()->AddParentRow({"branches", ""});
  inherit.Grid()->AddChildRow(group, {"fs1", "CORP"});
  CGridRow* second = inherit.Grid()->AddChildRow(group, {"fs2", "CORP"});
  inherit.Grid()->AddChildRow(group, {"FS1", "WG"});
  // Child rows start ticked, so toggling fs2 unticks it. "FS1" in WG is skipped because names are
  // compared without case and the domain does not count, which leaves fs1 with CORP.
  inherit.Grid()->ToggleRow(second);
  Click(&inherit, 1300);
  EXPECT_EQ(inherit.names, (StringArray{"fs1"}));
  EXPECT_EQ(inherit.domains, (StringArray{"CORP"}));
  CTovikLMHGANRemove remove(frame_.get());
  remove.show();
  QTest::keyClick(&remove, Qt::Key_Escape);
  QTest::keyClick(&remove, Qt::Key_Return);
  EXPECT_TRUE(remove.isVisible());
}

}  // namespace
