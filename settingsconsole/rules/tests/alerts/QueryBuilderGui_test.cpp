// The query builder and view 17 on the real main window, offscreen: the
// controls are clicked, the store's rows and the server's verdicts checked.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "alertquery/AlertQuery.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/rules/gui/DlgQMCreateQuery.h"
#include "settingsconsole/rules/gui/QueryManagementView.h"
#include "settingsconsole/shell/AlertChangeMarker.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsconsole/rules/tests/alerts/AlertsGuiFixture.h"

namespace {

// Builds and edits alert queries through the query builder's real controls, then compares the
// lines shown, the text in the store and the evaluator's verdict on sample events. A click that
// opens a modal dialog does not return until that dialog closes, so its answer is scheduled with
// WhenModal beforehand and runs from a timer inside the nested event loop. Two tests enter through
// view 17's Add and Modify buttons; the others show a builder directly, so only the dialogs it
// opens are modal.
void Click(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Answers the condition dialog that the next click opens.
void WhenConditionDialog(const QString& field, const QString& op, const QString& value, bool ok = true) {
  // Captures by value: the lambda runs from a timer after this function has returned, when
  // references to its parameters could no longer be relied on.
  WhenModal<CTovikDlgQMCQAddQuery>([=](CTovikDlgQMCQAddQuery* dialog) {
    auto* fields = Child<QListWidget>(dialog, 1161);
    const auto found = fields->findItems(field, Qt::MatchExactly);
    if (!found.isEmpty()) fields->setCurrentItem(found.front());
    Child<QComboBox>(dialog, 1162)->setCurrentText(op);
    // An event condition takes its value from the combo 1434, the other fields from the line edit
    // 1163.
    if (field == "Event Name") {
      Child<QComboBox>(dialog, 1434)->setCurrentText(value);
    } else {
      auto* edit = Child<QLineEdit>(dialog, 1163);
      // Typing adds to what the edit already holds, so it is emptied first.
      edit->clear();
      QTest::keyClicks(edit, value);
    }
    if (ok) {
      // A refused value leaves the dialog open. Without the reject that follows, its modal loop
      // would go on and the click that opened it would not return.
      QTest::mouseClick(Child<QPushButton>(dialog, 1329), Qt::LeftButton);
      if (dialog->isVisible()) dialog->reject();  // refused: give up
    } else {
      dialog->reject();
    }
  });
}

// The answer has to be scheduled before the click, which blocks until the condition dialog is
// closed. When the value is refused the builder simply gains no line, so callers check LinesOf to
// learn the outcome.
void AddCondition(QWidget* builder, const QString& field, const QString& op, const QString& value) {
  WhenConditionDialog(field, op, value);
  Click(Child<QPushButton>(builder, 1150));
}

QStringList LinesOf(QWidget* builder) {
  QStringList lines;
  auto* list = Child<QListWidget>(builder, 1159);
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// Row -1 clears the current line, as QListWidget defines it.
void SelectLine(QWidget* builder, int row) { Child<QListWidget>(builder, 1159)->setCurrentRow(row); }

// Builds the facts of one event from its short code. The folder flag comes from an F anywhere in
// the code, so "FDE" gives 1 and "DE" gives 0; the description that Event Name conditions compare
// with comes from DescribeEventCode, whose verdict is not used here.
ST_ALERT_EVENT_INFO Event(const std::string& path, const std::string& code, const std::string& process = "") {
  ST_ALERT_EVENT_INFO facts;
  facts.path = path;
  facts.process = process;
  facts.folderFlag = code.find('F') != std::string::npos ? 1 : 0;
  std::string verdict;
  DescribeEventCode(code, facts.eventDescription, verdict);
  return facts;
}

// Normalises the stored text before evaluating it, so the verdict is not taken on the raw
// line-by-line form that the builder saves.
bool ServerMatches(const std::string& stored, const ST_ALERT_EVENT_INFO& facts) {
  return EvaluateAlertQuery(NormalizeAlertQuery(stored), facts);
}

class QueryBuilderGuiTest : public AlertsGuiTest {
 protected:
  // Looked up anew at each call; the result is null when view 17 is missing or of another class,
  // so a test should assert it once before relying on it.
  CTovikQueryManagementView* View() {
    return qobject_cast<CTovikQueryManagementView*>(frame_->HandlerView()->View(CTovikQueryManagementView::kViewId));
  }
  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a string. A failed lookup is therefore recorded and the test goes on.
  std::string StoredText(const std::string& name) {
    std::string subject, description, value;
    EXPECT_TRUE(Store().GetQueryDetails(name, subject, description, value)) << Store().GetErrorText();
    return value;
  }
};

TEST_F(QueryBuilderGuiTest, FinanceQueryBuiltInTheViewIsStoredAndMatchesDeletesThere) {
  // Clears any earlier marker, so that finding the file after the save proves that this save wrote
  // it. Removing a file that does not exist is no error.
  std::filesystem::remove(AlertChangeMarkerPath());
  frame_->show();
  SendUserMessage(frame_.get(), 11, CTovikQueryManagementView::kViewId, 0);
  ASSERT_NE(View(), nullptr);

  // Shows that the lambda really ran: WhenModal gives up silently after its time limit, and the
  // checks inside would then be skipped without a failure.
  bool filled = false;
  WhenModal<CTovikDlgQMCreateQuery>([&](CTovikDlgQMCreateQuery* builder) {
    EXPECT_EQ(builder->windowTitle(), "Add Query");
    // OK is disabled while the required fields are empty; Click asserts that it is enabled by the
    // time it is used below.
    EXPECT_FALSE(Child<QPushButton>(builder, 1291)->isEnabled());
    // Typed with outer blanks and capitals on purpose: the query is found and listed further down
    // as "finance deletes".
    QTest::keyClicks(Child<QLineEdit>(builder, 1148), " Finance Deletes ");
    QTest::keyClicks(Child<QLineEdit>(builder, 1161), "Delete in finance");
    QTest::keyClicks(Child<QLineEdit>(builder, 1149), "what finance loses");
    AddCondition(builder, "Path Name", "Contains", "finance");
    // The join word goes onto the line before the new one, so this second condition puts AND at
    // the end of the Path Name line and the last line carries none.
    AddCondition(builder, "Event Name", "Equals to", "File Delete");
    EXPECT_EQ(LinesOf(builder),
              (QStringList{"Path Name Contains \"finance\" AND", "Event Name Equals to \"File Delete\""}));
    guitest::SaveScreenshot(builder, kShots, "query-builder-finance");
    filled = true;
    Click(Child<QPushButton>(builder, 1291));
    // If OK was refused the builder is still open, and it must be closed for the Add click below
    // to return.
    if (builder->isVisible()) builder->reject();
  });
  Click(Child<QToolButton>(View(), CTovikQueryManagementView::kAdd));
  ASSERT_TRUE(filled);

  const std::string text = StoredText("finance deletes");
  EXPECT_EQ(text, "Path Name Contains \"finance\" AND\nEvent Name Equals to \"File Delete\"");
  EXPECT_TRUE(std::filesystem::exists(AlertChangeMarkerPath()));
  ASSERT_EQ(View()->QueryGrid()->GetRowCount(), 1);
  EXPECT_EQ(View()->QueryGrid()->GetRow(0)->text(0).toStdString(), "finance deletes");
  guitest::SaveScreenshot(View(), kShots, "query-view");

  struct Case {
    ST_ALERT_EVENT_INFO facts;
    bool alert;
  } cases[] = {
      {Event("\\\\FS01\\data\\finance\\q1.xls", "DE"), true},
      {Event("\\\\FS01\\data\\finance\\q1.xls", "RD"), false},
      {Event("\\\\FS01\\data\\sales\\q1.xls", "DE"), false},
      {Event("\\\\FS01\\data\\finance\\old", "FDE"), false},
  };
  // Both conditions must hold. The first event meets both, the second fails on the event, the
  // third on the path, and the folder delete has the right path but not the description "File
  // Delete".
  for (const Case& c : cases) EXPECT_EQ(ServerMatches(text, c.facts), c.alert) << c.facts.path;

  // A second new query named like it in other case is refused; the builder stays.
  ScopedMessageBoxAnswers boxes;
  bool stayed = false;
  WhenModal<CTovikDlgQMCreateQuery>([&](CTovikDlgQMCreateQuery* builder) {
    QTest::keyClicks(Child<QLineEdit>(builder, 1148), "FINANCE deletes");
    QTest::keyClicks(Child<QLineEdit>(builder, 1161), "other");
    AddCondition(builder, "File Mask", "Equals to", "*.doc");
    Click(Child<QPushButton>(builder, 1291));
    // Has to be read before the reject, which hides the builder whatever OK did.
    stayed = builder->isVisible();
    builder->reject();
  });
  Click(Child<QToolButton>(View(), CTovikQueryManagementView::kAdd));
  EXPECT_TRUE(stayed);
  // Exactly one box also shows that the File Mask condition was accepted without a message of its
  // own.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Query with this name already exists.");
  EXPECT_EQ(StoredText("finance deletes"), text);
}

// The stored text has brackets and the letters AND inside quoted values, which a plain search for
// brackets or join words would take for structure. Opening, modifying and saving must return it
// character for character.
TEST_F(QueryBuilderGuiTest, ModifyKeepsTheStoredLinesAndValuesThatLookLikeJoinWords) {
  const std::string stored =
      "((File Mask Equals to \"a (1).doc\") OR\nProcess Name Contains \"word\") AND\nPath Name Contains \"x ANDROID\"";
  // Saved before the view is opened, so that its grid already lists the query.
  ASSERT_TRUE(Store().SaveQuery("android", "phones", "", stored));
  frame_->show();
  SendUserMessage(frame_.get(), 11, CTovikQueryManagementView::kViewId, 0);
  CTovikNonExpPlainGrid* grid = View()->QueryGrid();
  ASSERT_EQ(grid->GetRowCount(), 1);
  // Modify works on the selected row, so one must be current before the button is clicked.
  grid->SetCurSel(grid->GetRow(0));

  bool checked = false;
  WhenModal<CTovikDlgQMCreateQuery>([&](CTovikDlgQMCreateQuery* builder) {
    EXPECT_EQ(builder->windowTitle(), "Modify Query");
    EXPECT_TRUE(Child<QLineEdit>(builder, 1148)->isReadOnly());
    EXPECT_EQ(LinesOf(builder).join('\n').toStdString(), stored);
    // Modify each line without changing it: the condition dialog shows the
    // parts, its OK rebuilds the same line.
    for (int row = 0; row < 3; ++row) {
      SelectLine(builder, row);
      QString shownValue;
      WhenModal<CTovikDlgQMCQAddQuery>([&](CTovikDlgQMCQAddQuery* condition) {
        EXPECT_EQ(condition->windowTitle(), "Modify Query");
        shownValue = Child<QLineEdit>(condition, 1163)->text();
        QTest::mouseClick(Child<QPushButton>(condition, 1329), Qt::LeftButton);
      });
      // Blocks until the condition dialog is closed, which is why the lambda may fill shownValue
      // by reference and the check below can read it.
      Click(Child<QPushButton>(builder, 1151));
      if (row == 2) {
        EXPECT_EQ(shownValue, "x ANDROID");
      }
    }
    EXPECT_EQ(LinesOf(builder).join('\n').toStdString(), stored);
    checked = true;
    Click(Child<QPushButton>(builder, 1291));
    if (builder->isVisible()) builder->reject();
  });
  Click(Child<QToolButton>(View(), CTovikQueryManagementView::kModify));
  ASSERT_TRUE(checked);
  EXPECT_EQ(StoredText("android"), stored);
  // Here the file mask fails on b.txt, so the process decides the bracketed part: winword.exe
  // contains "word" and the query matches. With notepad.exe both sides of the OR fail, and the
  // matching path cannot help across the AND.
  EXPECT_TRUE(ServerMatches(stored, Event("C:\\x ANDROID\\b.txt", "RD", "winword.exe")));
  EXPECT_FALSE(ServerMatches(stored, Event("C:\\x ANDROID\\b.txt", "RD", "notepad.exe")));
}

TEST_F(QueryBuilderGuiTest, EventConditionsUseTheEventListNeverTheValueEdit) {
  CTovikDlgQMCreateQuery builder(frame_.get());
  builder.SetModifyFlag(1);
  // The text is handed straight to the builder, so this test needs no stored query. The value
  // itself contains brackets, which must not be cut off when the event is looked up in the list.
  builder.SetQuery("folders", "s", "", "Event Name Equals to \"Folder Open (Fail)\"");
  builder.show();
  SelectLine(&builder, 0);
  bool checked = false;
  WhenModal<CTovikDlgQMCQAddQuery>([&](CTovikDlgQMCQAddQuery* condition) {
    // Visibility can be tested here because WhenModal waits for the dialog to be shown; a child of
    // a hidden dialog counts as not visible.
    EXPECT_TRUE(Child<QComboBox>(condition, 1434)->isVisible());
    EXPECT_FALSE(Child<QLineEdit>(condition, 1163)->isVisible());
    EXPECT_EQ(Child<QComboBox>(condition, 1434)->currentText(), "Folder Open (Fail)");
    EXPECT_EQ(Child<QComboBox>(condition, 1434)->count(), 23);
    Child<QComboBox>(condition, 1434)->setCurrentText("Folder Delete");
    QTest::mouseClick(Child<QPushButton>(condition, 1329), Qt::LeftButton);
    checked = true;
  });
  Click(Child<QPushButton>(&builder, 1151));
  ASSERT_TRUE(checked);
  EXPECT_EQ(LinesOf(&builder), QStringList{"Event Name Equals to \"Folder Delete\""});
}

TEST_F(QueryBuilderGuiTest, ButtonsShapeTheLinesTheServerEvaluates) {
  // The one query in the store, so the first item in the add-existing list further down has to be
  // this one.
  ASSERT_TRUE(Store().SaveQuery("owners", "owner", "", "Event Name Equals to \"File Security Change (Owner)\""));
  CTovikDlgQMCreateQuery builder(frame_.get());
  builder.show();
  auto* join = Child<QComboBox>(&builder, 1154);
  // Queues Yes for the question that removing a line asks.
  ScopedMessageBoxAnswers boxes({MsgAnswer::kYes});

  AddCondition(&builder, "File Mask", "Equals to", "a (1).doc");
  // The combo's word at the time of each Add ends the previous line: OR is set before the Process
  // Name line and so ends the File Mask line, and the AND set after it ends the next two.
  join->setCurrentText("OR");
  AddCondition(&builder, "Process Name", "Contains", "word");
  join->setCurrentText("AND");
  AddCondition(&builder, "Path Name", "Contains", "finance");
  AddCondition(&builder, "Event Name", "Equals to", "Folder Open (Fail)");
  EXPECT_EQ(LinesOf(&builder), (QStringList{"File Mask Equals to \"a (1).doc\" OR", "Process Name Contains \"word\" AND",
                                            "Path Name Contains \"finance\" AND",
                                            "Event Name Equals to \"Folder Open (Fail)\""}));
  // Remove the last line (Yes): the new last line loses its join word.
  SelectLine(&builder, 3);
  Click(Child<QPushButton>(&builder, 1152));
  EXPECT_EQ(LinesOf(&builder).back(), "Path Name Contains \"finance\"");

  // Group the first two lines.
  SelectLine(&builder, 0);
  Click(Child<QPushButton>(&builder, 1155));
  SelectLine(&builder, 1);
  Click(Child<QPushButton>(&builder, 1156));
  EXPECT_EQ(LinesOf(&builder)[1], "Process Name Contains \"word\") AND");
  // Shift Down on the first line moves its body only, then back up.
  SelectLine(&builder, 0);
  // The first line cannot move up, so the shift-up button is disabled while it is selected.
  EXPECT_FALSE(Child<QPushButton>(&builder, 1357)->isEnabled());
  Click(Child<QPushButton>(&builder, 1435));
  EXPECT_EQ(LinesOf(&builder)[0], "(Process Name Contains \"word\" OR");
  EXPECT_EQ(LinesOf(&builder)[1], "File Mask Equals to \"a (1).doc\") AND");
  // Click asserts that this button is enabled, which it was not on the first line. So the
  // selection must have followed the moved condition to the second line, and shifting up brings it
  // back.
  Click(Child<QPushButton>(&builder, 1357));
  EXPECT_EQ(LinesOf(&builder)[0], "(File Mask Equals to \"a (1).doc\" OR");
  // The combo switches the selected line's join word.
  SelectLine(&builder, 1);
  // With a line selected, the combo rewrites that line's join word at once. The combo then stays
  // on OR, which is the word the stored query is appended with below.
  join->setCurrentText("OR");
  EXPECT_EQ(LinesOf(&builder)[1], "Process Name Contains \"word\") OR");
  // Add from existing appends the stored lines with the combo's word.
  SelectLine(&builder, -1);
  WhenModal<CTovikDlgQMCQAddExisting>([](CTovikDlgQMCQAddExisting* existing) {
    auto* list = existing->findChild<QTreeWidget*>("id1164");
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(Child<QPushButton>(existing, 1331), Qt::LeftButton);
  });
  Click(Child<QPushButton>(&builder, 1153));
  guitest::SaveScreenshot(&builder, kShots, "query-builder-buttons");

  const rules::Lines lines = builder.Lines();
  // Three lines were left after the removal, and the stored query adds one. The Path Name line had
  // lost its join word as the last line and gets OR now that another follows it.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Path Name Contains \"finance\" OR");
  EXPECT_EQ(rules::CheckBrackets(lines), "");
  const std::string text = rules::JoinQueryLines(lines);
  // (mask OR process) OR finance OR owner-change
  struct Case {
    ST_ALERT_EVENT_INFO facts;
    bool alert;
  } cases[] = {
      {Event("C:\\x\\a (1).doc", "RD"), true},
      {Event("C:\\x\\b.doc", "RD", "winword.exe"), true},
      {Event("C:\\finance\\b.doc", "RD"), true},
      {Event("C:\\x\\b.doc", "OS"), true},
      {Event("C:\\x\\b.doc", "RD"), false},
  };
  // With OR between all parts one match is enough. Each of the first four events meets just one
  // condition, in the order mask, process, path and owner change, so a lost line would turn one of
  // them false; the last event meets none.
  for (const Case& c : cases) EXPECT_EQ(ServerMatches(text, c.facts), c.alert) << c.facts.path;
}

TEST_F(QueryBuilderGuiTest, OkRefusesBadInputAndKeepsTheDialog) {
  CTovikDlgQMCreateQuery builder(frame_.get());
  builder.show();
  ScopedMessageBoxAnswers boxes;
  auto* name = Child<QLineEdit>(&builder, 1148);
  QTest::keyClicks(name, "a;b'c");
  // The semicolon and the apostrophe are dropped while the letters typed around them stay, and the
  // cursor ends after the third letter.
  EXPECT_EQ(name->text(), "abc");
  EXPECT_EQ(name->cursorPosition(), 3);
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_TRUE(boxes.shown()[0].text.startsWith("Query name cannot contain following characters:"));

  // A value the server would split is refused in the condition dialog.
  for (const QString& bad : {QString("say \"hi\""), QString("a AND b"), QString("x OR y")}) {
    // The helper rejects the condition dialog when its OK is refused, so a bad value shows up as
    // an empty line list.
    AddCondition(&builder, "Path Name", "Contains", bad);
    EXPECT_TRUE(LinesOf(&builder).isEmpty()) << bad.toStdString();
  }
  const size_t before = boxes.shown().size();
  QTest::keyClicks(Child<QLineEdit>(&builder, 1161), "subject");
  // Name and subject are filled and Click has checked that OK is enabled, so what is left to
  // refuse is the empty list of lines.
  Click(Child<QPushButton>(&builder, 1291));
  EXPECT_EQ(boxes.shown().back().text, "Please create a query or click cancel to exit.");

  // Two bracket pairs on one line.
  AddCondition(&builder, "Path Name", "Contains", "x");
  SelectLine(&builder, 0);
  // Gives two opening and two closing brackets around one condition. They balance, yet the query
  // is refused because the second pair is superfluous.
  for (int id : {1155, 1155, 1156, 1156}) Click(Child<QPushButton>(&builder, id));
  Click(Child<QPushButton>(&builder, 1291));
  EXPECT_EQ(boxes.shown().back().text, "Some extra brackets exist in query. Please remove them.");
  EXPECT_GT(boxes.shown().size(), before);
  EXPECT_TRUE(builder.isVisible());
  StringArray names, subjects, descriptions, values;
  ASSERT_TRUE(Store().GetQueries(names, subjects, descriptions, values));
  // None of the refused OK clicks may have left a query in the store.
  EXPECT_TRUE(names.empty());
}

TEST_F(QueryBuilderGuiTest, TextOf2499CharactersIsStoredAnd2500Refused) {
  auto textOf = [](size_t total) {
    const std::string head = "Path Name Contains \"";
    // The head is 20 characters and the closing quote one more, so a total of 2499 needs 2478
    // letters x.
    return head + std::string(total - head.size() - 1, 'x') + "\"";
  };
  for (size_t total : {size_t{2499}, size_t{2500}}) {
    // Created anew for each length, so the box count of one pass does not include the other's.
    ScopedMessageBoxAnswers boxes;
    CTovikDlgQMCreateQuery builder(frame_.get());
    builder.SetModifyFlag(1);
    const std::string name = "long" + std::to_string(total);
    builder.SetQuery(QString::fromStdString(name), "s", "", QString::fromStdString(textOf(total)));
    builder.show();
    Click(Child<QPushButton>(&builder, 1291));
    std::string subject, description, value;
    if (total == 2499) {
      EXPECT_TRUE(boxes.shown().empty());
      ASSERT_TRUE(Store().GetQueryDetails(name, subject, description, value));
      EXPECT_EQ(value.size(), 2499u);
    } else {
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].text, "Maximum 2500 characters can be used in a query.");
      EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::kError);
      EXPECT_TRUE(builder.isVisible());
      StringArray names, subjects, descriptions, values;
      Store().GetQueries(names, subjects, descriptions, values);
      // Relies on the loop order: 2499 was saved in the first pass, and the refused text must not
      // have joined it.
      EXPECT_EQ(names, StringArray{"long2499"});
    }
  }
}

}  // namespace
