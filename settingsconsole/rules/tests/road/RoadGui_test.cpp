// The main road through the console's widgets, offscreen, with real files and
// processes: the mail account aimed at the SMTP peer, e-mail and SMS
// recipients, the modem settings with the modem peer, the finance query built
// in the builder, a policy with a directory list made in the policy editor and
// a rule for FS01 with that query and both recipients made in the add-rule
// wizard. FS01's rule set is assembled by the store and
// read back by the agent's codec; a real AuditServer on the private
// PostgreSQL cluster, started before the rule existed, reloads on the alert
// marker and turns an uploaded delete under \finance\ into one mail and one
// SMS, while a read there or a delete elsewhere gives none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWizard>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "agent/RuleEvaluation.h"
#include "agent/RuleSetFile.h"
#include "agent/RulesSet.h"
#include "agent/TovikSocketComm.h"
#include "common/StringListNoCase.h"
#include "auditdb/AuditDbInfoFile.h"
#include "auditdb/SqlDialect.h"
#include "auditdb/TovikSettingsIntermediate.h"
#include "auditdb/tests/PgTestCluster.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"
#include "peers/modem/testing/ModemPeerProcess.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/Paths.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"
#include "platform/text/ByteReader.h"
#include "platform/text/Text.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/lists/gui/ListsRegistration.h"
#include "settingsconsole/rules/gui/AccountViews.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "gui/CheckComboBox.h"
#include "gui/CheckListCtrl.h"
#include "gui/ListCtrl.h"
#include "settingsconsole/rules/gui/DlgPMAddNewPolicy.h"
#include "settingsconsole/rules/gui/DlgQMCreateQuery.h"
#include "settingsconsole/rules/gui/MessageServiceDialogs.h"
#include "settingsconsole/rules/gui/QueryManagementView.h"
#include "settingsconsole/rules/gui/RecipientDialogs.h"
#include "settingsconsole/rules/gui/RulesRegistration.h"
#include "settingsconsole/rules/tests/road/RoadProcesses.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/AgentRuleSetWriter.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the console's dialogs as a person would, from the mail account to a finished rule, then
// checks that the rule works in the agent's evaluation and in a running server. The fixture owns
// the main window, and its step methods leave the stored names of the query, policy and recipients
// in members that the add-rule step needs, so their order matters. Dialogs are modal: a handler is
// armed first, then the click that opens the dialog runs until the handler closes it. The server
// starts before the rule is saved and must pick it up by reloading. Alerts are counted as mails
// and SMS that reach the two peers.
const QString kShots = QStringLiteral(VARNEL_SCREENSHOT_DIR);

// The console's store knows the filer by this name, and the events carry it in their paths; the
// audit database info file is kept under the address below.
constexpr const char* kFiler = "FS01";
// Nothing connects to this address: the uploads go to the server on the local machine.
constexpr const char* kFilerAddress = "10.9.8.7";
// Stored with the filer as its agent system and later given by the uploading agent as its own host
// name, so both sides agree.
constexpr const char* kAgent = "AGENT01";
// Typed into the query builder as the mail subject and searched for in the delivered mail.
constexpr const char* kSubject = "Delete in finance";

// Calls `act` once a visible modal dialog of class T is the active one.
template <class T>
void WhenModal(std::function<void(T*)> act, int limitMs = 20000) {
  // The timer has no parent and outlives this function, so it deletes itself once it has finished.
  // Arm it before the click that opens the dialog: that click does not return while the dialog is
  // open, and only the dialog's own event loop lets the timer run.
  auto* timer = new QTimer;
  // Shared between ticks through the lambda's copy, since a local variable would be gone by the
  // first tick.
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, act, limitMs] {
    T* found = qobject_cast<T*>(QApplication::activeModalWidget());
    *waited += 10;
    // Keeps polling until the dialog shows or the limit is reached. With the default 20000 ms and
    // 10 ms a tick, that is 2000 ticks; then the timer ends without calling `act`, which is why
    // callers set a flag inside `act` and check it afterwards.
    if ((found == nullptr || !found->isVisible()) && *waited < limitMs) return;
    // Stopped before `act` runs, because `act` may open further dialogs whose event loops would
    // otherwise fire this timer again.
    timer->stop();
    timer->deleteLater();
    if (found != nullptr && found->isVisible()) act(found);
  });
  timer->start(10);
}

// Controls are found by object name, "id" followed by the number, so 1169 looks for "id1169" at
// any depth below the parent. The result is null if no such child of type T exists.
template <class T>
T* Child(QWidget* parent, int id) {
  return parent->findChild<T*>(QString("id%1").arg(id));
}

// A disabled button would ignore the click without a word, so that is checked first. A failed
// ASSERT leaves only this helper; the caller carries on. If the click opens a modal dialog, this
// returns after that dialog closes.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

void Type(QWidget* dialog, int id, const QString& text) {
  auto* edit = Child<QLineEdit>(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  // The field may already hold a value, and key clicks would add to it.
  edit->clear();
  QTest::keyClicks(edit, text);
}

// A file that cannot be opened gives an empty string, so the later search for a text in it fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tests the condition before the clock, so it is tried at least once and once more after the last
// sleep. The loop sleeps without handling Qt events, so it suits work done by other processes, not
// by this program's widgets.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// One upload record: fields 1 to 8 joined by "|", then field 9 and "##",
// as a counted UTF-16 text.
std::string Record(const std::vector<std::string>& fields) {
  std::string text;
  // Short input is padded with empty fields and anything past the eighth is dropped: {"a", "b"}
  // becomes "a|b|||||||(null)##".
  for (size_t i = 0; i < 8; ++i) text += (i < fields.size() ? fields[i] : std::string()) + "|";
  text += "(null)##";
  std::string out;
  // The count in front of the text lets records be joined into one batch by plain concatenation,
  // as the test does with its first two.
  platform::text::AppendCountedUtf16(out, platform::text::Utf8ToUtf16(text));
  return out;
}

// A marker that does not exist yet counts as the earliest possible time, so both creating it and
// rewriting it show up as a change.
fs::file_time_type MarkerTime() {
  std::error_code ec;
  const auto t = fs::last_write_time(AlertChangeMarkerPath(), ec);
  return ec ? fs::file_time_type::min() : t;
}

// Holds the console window and the names that earlier steps stored. Each step is a void method
// because ASSERT needs that, and a fatal failure in one does not stop the test body by itself.
class RoadGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitest::App();
    SetCurrentFileServer(QString());
    for (const char* folder : {"SettingsConsole", "DBSetting", "VarnelZyrNettApps", "dev", "mail", "modem"})
      fs::create_directories(root_.path() + "/" + folder);
    // The server binds a free port and reports it.
    ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, "Agent Communication Port", "0").ok());
    // What the program registers before it builds the window.
    RegisterListsAndUsers();
    RegisterPoliciesRulesAndAlerts();
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1100, 800);
    frame_->show();
  }
  // Runs after a failed test too. The window goes first, while the temporary root it works in
  // still exists. The database name is empty if the audit database step never ran; FORCE ends
  // sessions that are still connected, which would otherwise make PostgreSQL refuse the drop.
  void TearDown() override {
    frame_.reset();
    SetCurrentFileServer(QString());
    if (!database_.empty())
      pgtest::AdminExecute("DROP DATABASE IF EXISTS " + sqldialect::QuoteIdentifier(database_) + " WITH (FORCE)");
  }

  // The window's own store, so checks read through the same object the dialogs save with. It may
  // be used only while the frame exists.
  CSettingDBManagement& Store() { return frame_->Store(); }

  // Opens the view through the frame's message and then fetches it. The result is null when the
  // view under this id is not a V.
  template <class V>
  V* ShowView(int viewId) {
    SendUserMessage(frame_.get(), 11, viewId, 0);
    return qobject_cast<V*>(frame_->HandlerView()->View(viewId));
  }

  // The database wizard's part: an audit database for FS01's address.
  void CreateAuditDatabase() {
    // Kept in the member before the database is created, so TearDown also removes one whose
    // creation failed halfway; IF EXISTS covers the case where nothing was made.
    database_ = pgtest::UniqueDatabaseName("vroad");
    CTovikSettingsIntermediate wizard;
    wizard.SetProgramFolder(std::getenv("VARNEL_BIN_DIR"));
    ST_DATABASE_TASK task;
    task.server = pgtest::GetCluster().SocketServer();
    task.database = database_;
    ASSERT_TRUE(wizard.CreateAuditDatabase(task)) << wizard.GetLastErrorText();
    wizard.Disconnect();
    // The file is found by the filer's address, the same one the uploading agent is given later.
    AuditDbInfoFile info(kFilerAddress);
    ASSERT_TRUE(info.WriteConnection({task.server, database_, "", "", "0"})) << info.GetErrorText();
  }

  // The file-server wizard's part: FS01, a filer served by agent system AGENT01.
  void AddFiler() {
    // The host is stored before the agent data that refers to it.
    ASSERT_TRUE(Store().AddHosts({kFiler}, {"CORP"})) << Store().GetErrorText();
    ASSERT_TRUE(Store().SaveAgentHostInfo(kFiler, 1, kAgent, 0, "", "", "")) << Store().GetErrorText();
  }

  // Adds the account through its dialog and sends a test mail from there first. That mail stays in
  // the peer's folder, so the final count must start from a baseline and not from zero.
  void AddMailAccount(smtppeer::testing::SmtpPeerProcess& smtp) {
    CTovikAccountTabView* tab = ShowView<CTovikMessageServiceSettingsView>(18)->Tab(51);
    ASSERT_NE(tab, nullptr);
    bool done = false;
    WhenModal<CTovikDlgMSSEmailAcAdd>([&](CTovikDlgMSSEmailAcAdd* dialog) {
      Type(dialog, 1169, "127.0.0.1");
      Type(dialog, 1170, QString::number(smtp.port()));
      Type(dialog, 1173, "auditor@example.com");
      {
        // These recorded boxes end with the inner block, before the next recorder, which answers
        // Yes, takes over for the save.
        ScopedMessageBoxAnswers boxes;
        WhenModal<CTovikDlgMSSEMAILADDSendTestMsg>([](CTovikDlgMSSEMAILADDSendTestMsg* test) {
          Type(test, 1177, "admin@example.com");
          Type(test, 1174, "road test mail");
          Click(Child<QPushButton>(test, 1348));
          // A dialog that refused the input would stay open and block the test for good, so it is
          // closed by hand; the box count below then reports the problem.
          if (test->isVisible()) test->reject();
        });
        Click(Child<QPushButton>(dialog, 1175));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "Test message sent successfully. Please check recipient account for confirmation.");
      }
      ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});
      Click(Child<QPushButton>(dialog, 1293));
      EXPECT_FALSE(dialog->isVisible());
      // Reached only if no ASSERT above returned from the lambda, so the flag proves that the
      // whole dialog was worked through.
      done = true;
    });
    Click(Child<QToolButton>(tab, 194));
    ASSERT_TRUE(done);
    ASSERT_EQ(smtp.Messages().size(), 1u);
    EXPECT_NE(ReadFile(smtp.Messages()[0]).find("road test mail"), std::string::npos);
  }

  // Adds one e-mail and one SMS recipient, each through its own tab and dialog.
  void AddRecipients() {
    auto* view = ShowView<CTovikRecipientView>(19);
    ASSERT_NE(view, nullptr);
    bool mailDone = false;
    WhenModal<CTovikDlgRECEMAILAdd>([&](CTovikDlgRECEMAILAdd* dialog) {
      Type(dialog, 1182, "Security desk");
      Type(dialog, 1184, "desk@example.com");
      Click(Child<QPushButton>(dialog, 1295));
      // Read before the forced close below, so it is true only when the dialog accepted the input
      // and closed itself.
      mailDone = !dialog->isVisible();
      if (dialog->isVisible()) dialog->reject();
    });
    Click(Child<QToolButton>(view->Tab(54), 102));
    ASSERT_TRUE(mailDone);
    bool smsDone = false;
    WhenModal<CTovikDlgRECSmsAdd>([&](CTovikDlgRECSmsAdd* dialog) {
      Type(dialog, 1191, "Duty phone");
      Type(dialog, 1193, "+447700900456");
      Click(Child<QPushButton>(dialog, 1298));
      smsDone = !dialog->isVisible();
      if (dialog->isVisible()) dialog->reject();
    });
    Click(Child<QToolButton>(view->Tab(56), 114));
    ASSERT_TRUE(smsDone);
    EXPECT_EQ(view->Tab(54)->Grid()->GetRowCount(), 1);
    EXPECT_EQ(view->Tab(56)->Grid()->GetRowCount(), 1);
    // The names as the dialogs stored them.
    StringArray names, descriptions, values;
    // The typed values are compared, but the names are taken as the store holds them, because the
    // rule wizard's picker is searched for exactly that text.
    ASSERT_TRUE(Store().GetEmailRecipients(names, descriptions, values));
    ASSERT_EQ(values, StringArray{"desk@example.com"});
    mailRecipient_ = names[0];
    names.clear();
    values.clear();
    ASSERT_TRUE(Store().GetSmsRecipients(names, descriptions, values));
    ASSERT_EQ(values, StringArray{"+447700900456"});
    smsRecipient_ = names[0];
  }

  // Enters the port, sends a test SMS from the dialog and saves. The port number 3 must fit the
  // device path the modem peer was started on, which ends in COM3. The test SMS remains among the
  // peer's messages, so it too belongs to the later baseline.
  void SetModem(modempeer::testing::ModemPeerProcess& modem) {
    auto* view = ShowView<CTovikRecipientView>(19);
    bool ran = false;
    WhenModal<CTovikDlgRECSmsSetting>([&](CTovikDlgRECSmsSetting* dialog) {
      Type(dialog, 1429, "3");  // <root>/dev/COM3
      Type(dialog, 1430, "5");
      Click(Child<QCheckBox>(dialog, 1432));
      ScopedMessageBoxAnswers boxes;
      Type(dialog, 1433, "+447700900123");
      Click(Child<QPushButton>(dialog, 1357));
      // Checked first, since back() on an empty list is undefined.
      ASSERT_FALSE(boxes.shown().empty());
      EXPECT_EQ(boxes.shown().back().text, "Test message sent successfully.");
      Click(Child<QPushButton>(dialog, 1));
      ran = !dialog->isVisible();
    });
    Click(Child<QToolButton>(view->Tab(56), 321));
    ASSERT_TRUE(ran);
    bool sawSubmit = false;
    // rfind with position 0 tests for a prefix: AT+CMGS is the standard modem command that submits
    // an SMS, and its argument varies.
    for (const std::string& command : modem.Commands()) sawSubmit |= command.rfind("AT+CMGS", 0) == 0;
    EXPECT_TRUE(sawSubmit);
    ASSERT_EQ(modem.Messages().size(), 1u);
  }

  // Adds one condition through the small dialog opened from the builder. It sets no flag of its
  // own: a condition that was not added shows up when BuildQuery compares the stored query text.
  void AddCondition(QWidget* builder, const QString& field, const QString& op, const QString& value) {
    WhenModal<CTovikDlgQMCQAddQuery>([=](CTovikDlgQMCQAddQuery* dialog) {
      auto* fields = Child<QListWidget>(dialog, 1161);
      const auto found = fields->findItems(field, Qt::MatchExactly);
      if (!found.isEmpty()) fields->setCurrentItem(found.front());
      Child<QComboBox>(dialog, 1162)->setCurrentText(op);
      // An event name is picked from a combo box, while the other field used here takes typed
      // text.
      if (field == "Event Name") {
        Child<QComboBox>(dialog, 1434)->setCurrentText(value);
      } else {
        Type(dialog, 1163, value);
      }
      Click(Child<QPushButton>(dialog, 1329));
      if (dialog->isVisible()) dialog->reject();
    });
    // Returns once the dialog has closed, so two calls in a row add their conditions in that
    // order.
    Click(Child<QPushButton>(builder, 1150));
  }

  // Builds the query with two conditions and reads it back from the store. The order of the calls
  // shows in the result: the path condition, then " AND" and a line break, then the event
  // condition.
  void BuildQuery() {
    auto* view = ShowView<CTovikQueryManagementView>(CTovikQueryManagementView::kViewId);
    ASSERT_NE(view, nullptr);
    bool filled = false;
    WhenModal<CTovikDlgQMCreateQuery>([&](CTovikDlgQMCreateQuery* builder) {
      QTest::keyClicks(Child<QLineEdit>(builder, 1148), "Finance deletes");
      QTest::keyClicks(Child<QLineEdit>(builder, 1161), kSubject);
      AddCondition(builder, "Path Name", "Contains", "finance");
      AddCondition(builder, "Event Name", "Equals to", "File Delete");
      guitest::SaveScreenshot(builder, kShots, "road-query");
      // Says only that the builder was filled in; whether it was saved is settled by reading the
      // store below.
      filled = true;
      Click(Child<QPushButton>(builder, 1291));
      if (builder->isVisible()) builder->reject();
    });
    Click(Child<QToolButton>(view, CTovikQueryManagementView::kAdd));
    ASSERT_TRUE(filled);
    StringArray names, subjects, descriptions, values;
    ASSERT_TRUE(Store().GetQueries(names, subjects, descriptions, values)) << Store().GetErrorText();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(EqualsNoCase(names[0], "Finance deletes")) << names[0];
    // The stored spelling may differ in case from the typed one, and the rule wizard's combo box
    // is searched with this value.
    query_ = names[0];
    std::string subject, description, value;
    ASSERT_TRUE(Store().GetQueryDetails(query_, subject, description, value)) << Store().GetErrorText();
    EXPECT_EQ(value, "Path Name Contains \"finance\" AND\nEvent Name Equals to \"File Delete\"");
    EXPECT_EQ(subject, kSubject);
  }

  // View 11's Add: the policy editor with a directory list holding "finance",
  // entered through the directory editor's "Manually".
  void AddPolicy() {
    // Three dialogs are nested here: the policy editor, the directory editor and the manual entry.
    // Each flag is set in the handler of its own dialog, so a failure shows which level did not
    // close.
    bool edited = false, entered = false, closed = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* dialog = dynamic_cast<CTovikDlgPMAddNewPolicy*>(w);
      ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
      QTest::keyClicks(dialog->findChild<QLineEdit*>("id1194"), "Finance");
      QTest::keyClicks(dialog->findChild<QLineEdit*>("id1195"), "Finance folders");
      // Armed just before the button that opens the directory editor, and in turn arms the handler
      // for the entry dialog, because each opening call blocks until its dialog is closed.
      guitest::OnNextModal([&](QWidget* editor) {
        guitest::OnNextModal([&](QWidget* entry) {
          Type(entry, 1131, "finance");
          Click(Child<QPushButton>(entry, 1320));
          entered = !entry->isVisible();
          if (entry->isVisible()) entry->close();
        });
        // The directory editor's button carries a menu, and its first entry opens the manual
        // input; a new first entry would break this step.
        editor->findChild<QPushButton*>("id1357")->menu()->actions().front()->trigger();
        Click(editor->findChild<QPushButton*>("IDOK"));
        edited = !editor->isVisible();
        if (editor->isVisible()) editor->close();
      });
      dialog->findChild<QComboBox*>("id1434")->setCurrentText("Directory");
      Click(dialog->findChild<QPushButton*>("id1198"));
      guitest::SaveScreenshot(dialog, kShots, "road-policy");
      ScopedMessageBoxAnswers boxes;
      Click(dialog->findChild<QPushButton*>("id1290"));
      closed = !dialog->isVisible();
      if (dialog->isVisible()) {
        // Used only when the save was refused: the recorder answers Yes to whatever question
        // closing the editor may raise, so the test can go on to fail properly.
        ScopedMessageBoxAnswers yes({MsgAnswer::kYes});
        dialog->reject();
      }
    });
    frame_->Hub().OnViewCommand(11, 204);
    ASSERT_TRUE(entered);
    ASSERT_TRUE(edited);
    ASSERT_TRUE(closed);
    StringArray names, descriptions;
    ASSERT_TRUE(Store().GetPolicies(names, descriptions));
    for (const std::string& name : names) {
      // The comparison ignores case, and the stored spelling is kept for the wizard and the
      // rule-set check.
      if (EqualsNoCase(name, "Finance")) policy_ = name;
    }
    ASSERT_FALSE(policy_.empty());
  }

  // Picks the named recipient in the channel page's picker.
  static void PickRecipient(CRuleAlertPage* page, const std::string& name, int okId) {
    // Serves both alert channels: the pages are the same class, and only the id of the picker's OK
    // button differs.
    bool picked = false;
    WhenModal<CRecipientPicker>([&](CRecipientPicker* picker) {
      for (int row = 0; row < picker->List()->GetItemCount(); ++row) {
        if (picker->List()->GetItemText(row, 0).toStdString() == name) picker->List()->SetCheck(row, true);
      }
      Click(Child<QPushButton>(picker, okId));
      picked = !picker->isVisible();
      if (picker->isVisible()) picker->reject();
    });
    QPushButton* add = nullptr;
    // The button is looked up by its caption, so renaming it in the page breaks this search.
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      if (button->text() == "Add Recipient") add = button;
    }
    ASSERT_NE(add, nullptr);
    if (add->isVisible()) {
      // A simulated click needs a visible button; the page behind the other tab is therefore
      // driven by calling its handler.
      QTest::mouseClick(add, Qt::LeftButton);
    } else {
      page->OnAddRecipient();  // the page's tab is not the one shown
    }
    EXPECT_TRUE(picked) << name;
  }

  static void Press(CAddWizardSheet* sheet, QWizard::WizardButton which) {
    QAbstractButton* button = sheet->button(which);
    // Visibility counts as well as enabling, because a wizard shows a button only on the pages
    // where it applies.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << which;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The add-rule wizard: a rule for FS01 with the policy, the query and both recipients.
  void AddRule() {
    // Walks the wizard page by page. After each Next the current page is checked, since a page
    // that rejects its input keeps the wizard where it is.
    bool finished = false;
    guitest::OnNextModal([&](QWidget* w) {
      auto* sheet = dynamic_cast<CAddWizardSheet*>(w);
      ASSERT_NE(sheet, nullptr) << w->metaObject()->className();
      QTest::keyClicks(Child<QLineEdit>(sheet->first, 32800), "Finance watch");
      auto* servers = Child<CCheckComboBox>(sheet->first, 1248);
      // Every row is set, not only the wanted one, so a server that was already ticked cannot slip
      // into the rule.
      for (int row = 0; row < servers->count(); ++row) servers->SetCheck(row, servers->itemText(row) == kFiler ? 1 : 0);
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->policyPage);
      auto* policy = Child<QComboBox>(sheet->policyPage, 1255);
      // findText gives -1 for an unknown name, which clears the selection; the comparison after it
      // catches that.
      policy->setCurrentIndex(policy->findText(QString::fromStdString(policy_)));
      ASSERT_EQ(policy->currentText().toStdString(), policy_);
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->usersPage);
      // The users page is left as it opens; the rule-set check later expects the resulting "Any
      // Live User".
      Press(sheet, QWizard::NextButton);
      ASSERT_EQ(sheet->currentPage(), sheet->alertPage);
      Click(Child<QCheckBox>(sheet->alertPage, 1256));
      auto* query = Child<QComboBox>(sheet->alertPage, 1257);
      query->setCurrentIndex(query->findText(QString::fromStdString(query_)));
      ASSERT_EQ(query->currentText().toStdString(), query_);
      PickRecipient(sheet->alertPage->AlertTabs().email, mailRecipient_, 1343);
      PickRecipient(sheet->alertPage->AlertTabs().sms, smsRecipient_, 1347);
      guitest::SaveScreenshot(sheet, kShots, "road-rule-wizard");
      ScopedMessageBoxAnswers boxes;
      Press(sheet, QWizard::FinishButton);
      // A message box at Finish is reported as a failure with its text, which says more than the
      // flag alone.
      for (const auto& shown : boxes.shown()) ADD_FAILURE() << shown.text.toStdString();
      finished = sheet->result() == QDialog::Accepted;
      if (sheet->isVisible()) sheet->reject();
    });
    frame_->RunAddRuleWizard(QString());
    ASSERT_TRUE(finished);
  }

  // Declared first and so destroyed last, after the members that may still use files below it.
  platform::paths::TestSysRoot root_;
  std::unique_ptr<CMainFrame> frame_;
  std::string database_;
  std::string query_, mailRecipient_, smsRecipient_, policy_;
};

// Follows one rule from the dialogs to delivered alerts, in three stages: set up and save, check
// the rule set as the agent reads it, then upload events and count what the peers received.
TEST_F(RoadGuiTest, AlertAccountsQueryPolicyAndRuleBecomeOneMailAndOneSmsForADeleteInFinance) {
  VARNEL_REQUIRE_PG();
  CreateAuditDatabase();
  AddFiler();

  smtppeer::testing::SmtpPeerProcess smtp({root_.path() + "/mail", "none", {}, "", "", {}});
  ASSERT_TRUE(smtp.running()) << smtp.error();
  modempeer::testing::ModemPeerProcess modem({root_.path() + "/dev/COM3", root_.path() + "/modem", {}, false});
  ASSERT_TRUE(modem.running()) << modem.error();

  AddMailAccount(smtp);
  AddRecipients();
  SetModem(modem);
  BuildQuery();
  AddPolicy();
  // ASSERT in a step leaves only that step, so the test has to ask here whether to go on; the rule
  // wizard would otherwise work with empty names.
  if (HasFatalFailure()) return;

  // The server starts before the rule exists: only a reload can bring it.
  roadtest::AuditServerChild server({"VARNEL_SERVER_TIMINGS=bindDelay=0,settingsReloadPeriod=200"});
  const uint16_t port = server.WaitForPort();
  ASSERT_NE(port, 0) << server.output();

  // Taken just before the wizard runs, so a marker written by an earlier step cannot pass for the
  // rule's own.
  const auto markerBefore = MarkerTime();
  AddRule();
  if (HasFatalFailure()) return;
  EXPECT_NE(MarkerTime(), markerBefore);
  guitest::SaveScreenshot(frame_.get(), kShots, "road-console");

  // FS01's rule set, assembled by the store, read by the agent's codec.
  const std::string agentFolder = root_.path() + "/QvrAgent/fs01";
  fs::create_directories(agentFolder);
  const std::string settPath = agentFolder + "/Sett.ndr";
  const platform::Result written = WriteAgentRuleSetFile(Store(), kFiler, kFilerAddress, "CORP", settPath);
  ASSERT_TRUE(written.ok()) << written.error();
  StringArray ruleIds, statuses, alerts;
  ASSERT_TRUE(Store().GetHostRules(kFiler, ruleIds, statuses, alerts));
  ASSERT_EQ(ruleIds.size(), 1u);
  // The store assigned this id. The uploaded events must carry it, as it ties them to the rule and
  // its alert.
  const std::string ruleId = ruleIds[0];
  CRulesSet set;
  ASSERT_EQ(LoadRuleSetFile(settPath, set).status, RuleSetLoadStatus::kLoaded);
  ASSERT_EQ(set.rules.size(), 1u);
  ASSERT_FALSE(set.rules[0].policies.empty());
  const CUserPolicy& policy = set.rules[0].policies[0];
  EXPECT_EQ(policy.ruleId, ruleId);
  EXPECT_EQ(policy.usersMode, 2);
  EXPECT_EQ(policy.userName, "Any Live User");
  EXPECT_EQ(policy.policyName, policy_);
  ASSERT_EQ(policy.policyRules.size(), 1u);
  EXPECT_TRUE(EqualsNoCase(policy.policyRules[0].directories.listName, "FinanceObjectListDirectoryList"))
      << policy.policyRules[0].directories.listName;
  EXPECT_EQ(policy.policyRules[0].directories.items, (std::vector<std::string>{"finance"}));
  EXPECT_EQ(policy.policyRules[0].directories.include, 1);
  // The agent keeps a delete in finance under this rule, whatever the file's
  // name, and nothing elsewhere.
  auto verdict = [&](const char* path) {
    // Each call varies only the path, so a different verdict can come only from the directory list
    // "finance".
    ST_EVENT_INFO e;
    e.userName = "CORP\\ann";
    e.operation = EventOperation::kDelete;
    e.path = path;
    e.processName = "excel.exe";
    return EvaluateRuleSet(set, e, 10 * 3600);
  };
  EXPECT_TRUE(verdict("C:\\vol\\finance\\q2.xls").kept);
  EXPECT_EQ(verdict("C:\\vol\\finance\\q2.xls").ruleId, ruleId);
  EXPECT_FALSE(verdict("C:\\vol\\sales\\q2.xls").kept);

  // Let the server's reload see the marker, then upload as FS01's agent.
  std::this_thread::sleep_for(1500ms);
  AgentTimings timings;
  timings.closeDelay = 0ms;
  CTovikSocketComm agent(AgentExchangeContext{agentFolder, kFilerAddress, kFiler, timings});
  agent.SetHostFacts(kAgent, "127.0.0.1");
  // The test mail and test SMS sent from the dialogs are already there, so the counts start at one
  // each and only growth matters.
  const size_t mailsBefore = smtp.Messages().size();
  const size_t smsBefore = modem.Messages().size();
  // A read in finance and a delete elsewhere first: neither alerts.
  ASSERT_TRUE(agent.SendEventBatch(
      Record({"'2026-03-02T10:00:00'", "CORP\\ann", "RD", "\\\\FS01\\vol\\finance\\q1.xls", "", "excel.exe", ruleId,
              "PC-7"}) +
          Record({"'2026-03-02T10:00:01'", "CORP\\ann", "DE", "\\\\FS01\\vol\\sales\\q1.xls", "", "excel.exe", ruleId,
                  "PC-7"}),
      "127.0.0.1", std::to_string(port)))
      << agent.LastError();
  // Sent after the two events that must stay silent, so any alert they wrongly cause has had a
  // head start and falls into the final count.
  ASSERT_TRUE(agent.SendEventBatch(Record({"'2026-03-02T10:00:02'", "CORP\\ann", "DE",
                                           "\\\\FS01\\vol\\finance\\q1.xls", "", "excel.exe", ruleId, "PC-7"}),
                                   "127.0.0.1", std::to_string(port)))
      << agent.LastError();
  // Mail and SMS travel separately, so both must have grown. More than one new message passes here
  // and is caught by the exact counts below.
  ASSERT_TRUE(WaitFor([&] { return smtp.Messages().size() > mailsBefore && modem.Messages().size() > smsBefore; }))
      << smtp.Messages().size() << " mails, " << modem.Messages().size() << " SMS; server log: "
      << ReadFile(root_.path() + "/ZyrErrLog.txt");
  // Give stray alerts of the first batch time to arrive before counting.
  std::this_thread::sleep_for(1000ms);
  const auto mails = smtp.Messages();
  // Exactly one more: with one test mail before, a total of three would mean that the read or the
  // sales delete alerted too.
  ASSERT_EQ(mails.size(), mailsBefore + 1);
  const std::string mail = ReadFile(mails.back());
  EXPECT_NE(mail.find(std::string("Subject: ") + kSubject), std::string::npos) << mail;
  EXPECT_NE(mail.find("X-Peer-Rcpt-To: <desk@example.com>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Rule Name: Finance watch"), std::string::npos) << mail;
  // The path shows that the mail is about the delete in finance and not the one in sales.
  EXPECT_NE(mail.find("\\\\FS01\\vol\\finance\\q1.xls"), std::string::npos) << mail;
  const auto texts = modem.Messages();
  ASSERT_EQ(texts.size(), smsBefore + 1);
  // The number belongs to the recipient picked in the wizard, not to the one the modem dialog's
  // test message went to.
  EXPECT_EQ(texts.back().number, "+447700900456");
  EXPECT_NE(texts.back().text.find("Rule Name: Finance watch"), std::string::npos) << texts.back().text;
}

}  // namespace
