// The prompt edit, the tip combo box and the summary text control, driven
// with real keys and mouse events on the offscreen platform.
#include <QAbstractItemView>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include <gtest/gtest.h>

#include "dbwizard_widgets/DialogIds.h"
#include "dbwizard_widgets/RichEditCtrlFS.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "dbwizard_widgets/tests/WidgetsTestSupport.h"

namespace {

using widgetstest::App;

// Each row runs its steps on a new edit and gives what the getters must return afterwards. In
// every row a shown prompt has a non-empty placeholder and a hidden one an empty placeholder,
// because SetPromptShown changes both together.
struct PromptCase {
  const char* what;
  std::function<void(CXEditPrompt&)> steps;
  QString text;
  bool promptShown;
  QString placeholder;  // what the edit draws in grey
};

TEST(XEditPromptTest, PromptIsNeverContentAndLeavesOnTheFirstKeyOrClick) {
  App();
  const QString sql = QStringLiteral("<Enter SQL Server>");
  const PromptCase cases[] = {
      {"fresh", [](CXEditPrompt&) {}, "", true, "<Enter text here>"},
      {"own prompt", [&](CXEditPrompt& e) { e.SetPromptText(sql); }, "", true, sql},
      {"empty text keeps the prompt", [&](CXEditPrompt& e) { e.SetPromptText(sql); e.SetWindowText(""); }, "", true, sql},
      {"the prompt's own text keeps it",
       [&](CXEditPrompt& e) {
         // The second call meets promptShown_ with a text equal to prompt_, so SetWindowText
         // returns before setText and the edit stays empty.
         e.SetPromptText(sql);
         e.SetWindowText(sql);
       },
       "", true, sql},
      {"other text ends it", [&](CXEditPrompt& e) { e.SetPromptText(sql); e.SetWindowText("srv1"); }, "srv1", false, ""},
      {"a key acts on the emptied edit",
       [&](CXEditPrompt& e) {
         // keyPressEvent switches the prompt off and then hands the same event to QLineEdit, so
         // the first key is typed as "a" and not used up by ending the prompt.
         e.SetPromptText(sql);
         QTest::keyClick(&e, Qt::Key_A);
       },
       "a", false, ""},
      {"a click ends it", [&](CXEditPrompt& e) { QTest::mouseClick(&e, Qt::LeftButton); }, "", false, ""},
      {"a right click ends it", [&](CXEditPrompt& e) { QTest::mousePress(&e, Qt::RightButton); }, "", false, ""},
      {"it does not come back by itself",
       [&](CXEditPrompt& e) {
         // The first key ends the prompt. The two backspaces take "ab" to "a" and then to nothing,
         // and the textChanged handler only ever switches the prompt off, so the emptied edit
         // stays without one.
         QTest::keyClicks(&e, "ab");
         QTest::keyClick(&e, Qt::Key_Backspace);
         QTest::keyClick(&e, Qt::Key_Backspace);
       },
       "", false, ""},
      {"the owner shows it again",
       [&](CXEditPrompt& e) {
         // ShowPromptText has to clear "srv1" as well as restore the flag, since a placeholder is
         // drawn only in an empty edit.
         e.SetPromptText(sql);
         e.SetWindowText("srv1");
         e.ShowPromptText();
       },
       "", true, sql},
      {"an empty prompt never shows",
       [&](CXEditPrompt& e) {
         // The empty prompt sets promptShown_ to false, and ShowPromptText then passes
         // !prompt_.isEmpty(), which is false again, so asking for the prompt cannot bring it
         // back.
         e.SetPromptText("");
         e.ShowPromptText();
         e.SetWindowText("");
       },
       "", false, ""},
      {"until a prompt is set and shown",
       [&](CXEditPrompt& e) {
         // With the prompt off, SetPromptText only stores the new text. Without the ShowPromptText
         // call the placeholder would still be empty here.
         e.SetPromptText("");
         e.SetPromptText(sql);
         e.ShowPromptText();
       },
       "", true, sql},
      {"pasted content ends it", [&](CXEditPrompt& e) { e.setText("pasted"); e.clear(); }, "", false, ""},
  };
  // The last row calls setText directly, past SetWindowText, so only the textChanged handler can
  // end its prompt; the clear that follows must not restore it.
  for (const PromptCase& c : cases) {
    CXEditPrompt edit;
    edit.show();
    c.steps(edit);
    EXPECT_EQ(edit.GetWindowText(), c.text) << c.what;
    EXPECT_EQ(edit.text(), c.text) << c.what;
    EXPECT_EQ(edit.IsPromptShown(), c.promptShown) << c.what;
    EXPECT_EQ(edit.placeholderText(), c.placeholder) << c.what;
  }
}

TEST(XEditPromptTest, PromptDrawsInItsColour) {
  App();
  CXEditPrompt edit;
  // This colour comes from the constructor, which applies promptColor_ to the palette before
  // anyone calls SetPromptColor.
  EXPECT_EQ(edit.palette().color(QPalette::PlaceholderText), QColor(150, 150, 150));
  edit.SetPromptColor(QColor(192, 192, 192));
  // The text is set after the colour, so the next check also shows that a new prompt leaves the
  // palette alone.
  edit.SetPromptText(QStringLiteral("<Enter SQL Server>"));
  EXPECT_EQ(edit.palette().color(QPalette::PlaceholderText), QColor(192, 192, 192));
  edit.resize(200, edit.sizeHint().height());
  edit.show();
  widgetstest::SaveScreenshot(&edit, "prompt_edit");
}

// A page that fills its combo box when told the list drops down.
class FillingPage : public QWidget {
 public:
  int notices = 0;
  // Starts as true so that the later check for false passes only if the notice arrived and found
  // the list closed.
  bool listVisibleAtNotice = true;
  // Must be set before the list is opened, since event() uses it without a null check.
  CTTComboBox* combo = nullptr;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kComboDropDownEvent) {
      ++notices;
      listVisibleAtNotice = combo->view()->isVisible();
      // Clearing first makes the count exactly 2 however often the notice comes.
      combo->clear();
      combo->addItems({"audit", "audit_2024"});
      return true;
    }
    return QWidget::event(e);
  }
};

TEST(TTComboBoxTest, TellsItsParentBeforeTheListDropsDown) {
  App();
  FillingPage page;
  auto* combo = new CTTComboBox(&page);
  page.combo = combo;
  combo->SetDropDownNotice(kComboDropDownEvent);
  page.show();
  combo->showPopup();
  // Nothing waits between showPopup and this check, so the notice has to be delivered during the
  // call, not queued for later.
  EXPECT_EQ(page.notices, 1);
  EXPECT_FALSE(page.listVisibleAtNotice);  // told first, then shown with what it filled
  EXPECT_EQ(combo->count(), 2);
  EXPECT_TRUE(combo->view()->isVisible());
  combo->hidePopup();

  // The settings console's combo sends nothing.
  combo->SetDropDownNotice(QEvent::None);
  combo->showPopup();
  // Still 1 from the first opening: with QEvent::None the second opening adds no notice.
  EXPECT_EQ(page.notices, 1);
  combo->hidePopup();
}

// Moves the pointer over a row of the open list.
void HoverRow(CTTComboBox& combo, int row) {
  QAbstractItemView* view = combo.view();
  // visualRect answers in viewport coordinates, so both the move and the event below go to the
  // viewport and not to the view around it.
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  QTest::mouseMove(view->viewport(), rect.center());
  // The event is also built by hand and sent directly, so the list has handled a move over this
  // row by the time the function returns, whether or not the platform delivers one for the
  // pointer.
  QMouseEvent move(QEvent::MouseMove, rect.center(), view->viewport()->mapToGlobal(rect.center()), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
}

TEST(TTComboBoxTest, ListItemsWiderThanTheirRowShowTheirFullTextInTheSharedTip) {
  App();
  QWidget dialog;
  auto* layout = new QHBoxLayout(&dialog);
  auto* first = new CTTComboBox(&dialog);
  auto* second = new CTTComboBox(&dialog);
  const QString longName = QStringLiteral("VarnelAuditDatabase_for_the_main_file_server_of_the_head_office_2024");
  // Field and list are both held at 120 pixels, which leaves room for "short" but not for
  // longName; a list free to widen to its items would give no reason for a tip.
  for (CTTComboBox* c : {first, second}) {
    c->addItems({"short", longName});
    c->setFixedWidth(120);
    c->view()->setMinimumWidth(0);
    c->view()->setFixedWidth(120);
    layout->addWidget(c);
  }
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  first->showPopup();
  HoverRow(*first, 0);
  EXPECT_FALSE(QToolTip::isVisible());  // fits its row: no tip
  HoverRow(*first, 1);
  // The tip may come after a delay, so it is awaited for up to five seconds; the ASSERT stops the
  // test before the text of a tip that never came is compared.
  ASSERT_TRUE(widgetstest::WaitUntil([] { return QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(QToolTip::text(), longName);
  widgetstest::SaveScreenshot(first->view()->window(), "tip_combo_list");
  first->hidePopup();  // leaving the list ends the tip
  EXPECT_TRUE(widgetstest::WaitUntil([] { return !QToolTip::isVisible(); }, 5000));

  // The tip outlives one combo box and serves the other.
  delete first;
  // Both boxes hold the same longName, so the text alone would not tell whose tip it is. The tip
  // was seen to go before the first box was deleted, so one that shows now comes from the second.
  second->showPopup();
  HoverRow(*second, 1);
  ASSERT_TRUE(widgetstest::WaitUntil([] { return QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(QToolTip::text(), longName);
  second->hidePopup();
}

TEST(TTComboBoxTest, TheFieldShowsItsTextWhenItDoesNotFit) {
  App();
  QWidget dialog;
  auto* combo = new CTTComboBox(&dialog);
  combo->setFixedWidth(90);
  combo->addItems({"ab", "a_database_name_much_wider_than_the_field"});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // At 90 pixels "ab" fits and the long name does not, so the same two rows serve the plain field
  // and, further down, the editable one.
  struct Case {
    int index;
    bool tip;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    // Removes the tip of the pass before. The editable loop starts with index 0 right after index
    // 1 showed a tip, and that one must not be taken for its own.
    QToolTip::hideText();
    combo->setCurrentIndex(c.index);
    const QPoint at(10, combo->height() / 2);
    // Sending the help event directly stands for resting the pointer on the field, without waiting
    // for the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, combo->mapToGlobal(at));
    QApplication::sendEvent(combo, &help);
    EXPECT_TRUE(widgetstest::WaitUntil([&] { return QToolTip::isVisible() == c.tip; }, 3000)) << c.index;
    if (c.tip) {
      EXPECT_EQ(QToolTip::text(), combo->currentText());
    }
  }
  // A drop-down combo with an edit: its edit shows the tip of what is typed.
  combo->setEditable(true);
  for (const Case& c : cases) {
    QToolTip::hideText();
    combo->setCurrentIndex(c.index);
    // lineEdit() is null while a combo box is not editable, so it is fetched only after
    // setEditable(true). The edit covers the field, so the help event goes to it and not to the
    // combo box.
    QLineEdit* edit = combo->lineEdit();
    const QPoint at(5, edit->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &help);
    // A hidden tip fades out over a moment.
    EXPECT_TRUE(widgetstest::WaitUntil([&] { return QToolTip::isVisible() == c.tip; }, 3000)) << "editable " << c.index;
  }
}

// Plain and bold runs of the document, as (text, bold) pairs.
std::vector<std::pair<QString, bool>> Runs(const QTextEdit& edit) {
  // Neighbouring fragments of equal weight are joined, also across blocks, so the result does not
  // depend on how the document splits its text. Line breaks separate blocks and appear in no run.
  std::vector<std::pair<QString, bool>> runs;
  for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const bool bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
      if (!runs.empty() && runs.back().second == bold) {
        runs.back().first += it.fragment().text();
      } else {
        runs.emplace_back(it.fragment().text(), bold);
      }
    }
  }
  return runs;
}

TEST(RichEditCtrlFSTest, ToggleBoldFlipsAUniformSelectionAndBoldsAMixedOne) {
  App();
  using Runs_ = std::vector<std::pair<QString, bool>>;
  struct Case {
    const char* what;
    bool boldFirstHalf;
    bool boldSecondHalf;
    // Positions lie between characters: 0 to 6 is all of "abcdef", 3 to 6 is "def".
    int from, to;  // the selection
    Runs_ expected;
  } cases[] = {
      {"all plain becomes bold", false, false, 0, 6, {{"abcdef", true}}},
      {"all bold becomes plain", true, true, 0, 6, {{"abcdef", false}}},
      {"partly bold becomes all bold", true, false, 0, 6, {{"abcdef", true}}},
      {"a plain part of a bold text", true, false, 3, 6, {{"abcdef", true}}},
      {"a bold part alone", true, false, 0, 3, {{"abcdef", false}}},
  };
  for (const Case& c : cases) {
    CRichEditCtrlFS edit;
    // With nothing selected, ToggleBold sets the weight of the text inserted next. For true and
    // false it is called before "abc" and again before "def", giving bold then plain; for true and
    // true only the first call happens.
    if (c.boldFirstHalf) edit.ToggleBold();
    edit.InsertText("abc");
    if (c.boldFirstHalf != c.boldSecondHalf) edit.ToggleBold();
    edit.InsertText("def");
    QTextCursor cursor = edit.textCursor();
    // The first call places the anchor and the second moves only the position, which makes the
    // selection.
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only once it is set back.
    edit.setTextCursor(cursor);
    // In the fourth row "def" turns bold beside the bold "abc", and in the last "abc" turns plain
    // beside the plain "def", so both end as a single run.
    edit.ToggleBold();
    EXPECT_EQ(Runs(edit), c.expected) << c.what;
  }
}

TEST(RichEditCtrlFSTest, TheSummaryIsWrittenAsInsertsBetweenToggles) {
  App();
  CRichEditCtrlFS edit;
  edit.ToggleBold();
  edit.InsertText("Database Name: ");
  edit.ToggleBold();
  edit.InsertText("audit\n");
  edit.ToggleBold();
  edit.InsertText("Server: ");
  edit.ToggleBold();
  edit.InsertText("/tmp/pg:5432");
  // "audit" has no line break here because Runs drops it; the plain text check below covers the
  // break.
  const std::vector<std::pair<QString, bool>> expected = {
      {"Database Name: ", true}, {"audit", false}, {"Server: ", true}, {"/tmp/pg:5432", false}};
  EXPECT_EQ(Runs(edit), expected);
  EXPECT_EQ(edit.toPlainText(), "Database Name: audit\nServer: /tmp/pg:5432");
  edit.resize(300, 80);
  edit.show();
  widgetstest::SaveScreenshot(&edit, "summary_text");
}

}  // namespace
