/*
 * Lets the user build an alert query line by line and hand it to the main frame. The list box
 * holds the working query: an edit copies its rows into a rules::Lines, passes them to a function
 * from the rules namespace and writes the result back through SetLines. New lines come from a
 * small modal condition dialog, or the text of a stored query is appended. Prefilling through
 * SetQuery comes before the dialog runs. The final OK checks the input, then sends a pointer to
 * the dialog, so the values can be fetched while it is still open.
 */
#include "settingsconsole/rules/gui/DlgQMCreateQuery.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/SmallLists.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

constexpr const char* kAddQuery = "Add Query";
constexpr const char* kCreateQuery = "Create Query";
const QString kForbidden = QStringLiteral("\\/:*?\"<>|;'");
// The order the message lists them in.
const QString kForbiddenShown = QStringLiteral("\\/:*?\"<>|;'");

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

// The object name carries the command id. With autoDefault off, Enter does not press the button
// that happens to have the focus, so it goes to the dialog's default button, OK.
QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString("id%1").arg(id));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// ---------------------------------------------------------------- condition

CTovikDlgQMCQAddQuery::CTovikDlgQMCQAddQuery(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgQMCQAddQuery");
  setWindowTitle(kCreateQuery);
  const DialogUnits units(font());
  units.Place(new QLabel("Select object name :", this), 7, 7, 100, 8);
  fields_ = new QListWidget(this);
  fields_->setObjectName("id1161");
  units.Place(fields_, 7, 17, 100, 50);
  units.Place(new QLabel("Select object operator :", this), 115, 7, 100, 8);
  operators_ = new QComboBox(this);
  operators_->setObjectName("id1162");
  units.Place(operators_, 115, 17, 100, 14);
  units.Place(new QLabel("Enter object value :", this), 7, 75, 100, 8);
  value_ = new QLineEdit(this);
  value_->setObjectName("id1163");
  value_->setMaxLength(rules::kQueryValueLimit);
  units.Place(value_, 7, 85, 208, 14);
  events_ = new QComboBox(this);
  events_->setObjectName("id1434");
  // Same rectangle as the text field above: the two editors share the spot and OnFieldChanged
  // shows one of them at a time.
  units.Place(events_, 7, 85, 208, 14);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1329");
  ok_->setDefault(true);
  units.Place(ok_, 111, 107, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  cancel->setAutoDefault(false);
  units.Place(cancel, 165, 107, 50, 14);
  resize(units.X(222), units.Y(128));

  for (const std::string& field : rules::QueryFields()) fields_->addItem(QString::fromStdString(field));
  for (const std::string& op : rules::QueryOperators()) operators_->addItem(QString::fromStdString(op));
  operators_->setCurrentIndex(0);
  for (const std::string& event : rules::QueryEventNames()) events_->addItem(QString::fromStdString(event));
  events_->setCurrentIndex(0);
  events_->hide();

  connect(fields_, &QListWidget::currentRowChanged, this, [this] { OnFieldChanged(); });
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgQMCQAddQuery::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Stores the texts without touching the controls; showEvent puts them in, so the call belongs
// before exec().
void CTovikDlgQMCQAddQuery::SetCondition(const QString& field, const QString& op, const QString& value) {
  preField_ = field;
  preOp_ = op;
  preValue_ = value;
}

// Fills the controls from SetCondition when the dialog shows. An empty value means a new
// condition: the caption and the defaults stay, even if a field or operator was given.
void CTovikDlgQMCQAddQuery::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (preValue_.isEmpty()) return;
  setWindowTitle("Modify Query");
  const QString value = preValue_.trimmed();
  for (int i = 0; i < operators_->count(); ++i) {
    if (operators_->itemText(i).compare(preOp_, Qt::CaseInsensitive) == 0) operators_->setCurrentIndex(i);
  }
  for (int i = 0; i < fields_->count(); ++i) {
    // Prefix match without regard to case; the first hit wins. The isEmpty test matters because
    // every text starts with an empty string, so without it a missing field would select row 0.
    if (!preField_.isEmpty() && fields_->item(i)->text().startsWith(preField_, Qt::CaseInsensitive)) {
      fields_->setCurrentRow(i);
      break;
    }
  }
  if (preField_ == "Event Name") {
    for (int i = 0; i < events_->count(); ++i) {
      if (events_->itemText(i).compare(value, Qt::CaseInsensitive) == 0) events_->setCurrentIndex(i);
    }
  } else {
    value_->setText(value);
  }
  // A second showing must not overwrite what the user has changed, so the prefill is used up here.
  preField_.clear();
  preOp_.clear();
  preValue_.clear();
}

void CTovikDlgQMCQAddQuery::OnFieldChanged() {
  QListWidgetItem* item = fields_->currentItem();
  const bool event = item != nullptr && item->text() == "Event Name";
  events_->setVisible(event);
  value_->setVisible(!event);
}

// Results are written after the checks have passed, so a dialog that was not accepted gives empty
// texts from Field(), Operator() and Value().
void CTovikDlgQMCQAddQuery::OnOk() {
  QListWidgetItem* item = fields_->currentItem();
  if (item == nullptr) {
    Inform(this, "Please select a object name.", kCreateQuery);
    return;
  }
  const QString field = item->text();
  // An event comes from the fixed list as it stands; typed text loses its outer blanks, so "   "
  // counts as no value in the next check.
  const QString value = field == "Event Name" ? events_->currentText() : value_->text().trimmed();
  if (value.isEmpty()) {
    Inform(this, "Please enter field value.", kCreateQuery);
    return;
  }
  const std::string refused = rules::CheckConditionValue(value.toStdString());
  if (!refused.empty()) {
    Inform(this, QString::fromStdString(refused), kCreateQuery);
    return;
  }
  resultField_ = field;
  resultOp_ = operators_->currentText();
  resultValue_ = value;
  accept();
}

// ----------------------------------------------------------- add existing

CTovikDlgQMCQAddExisting::CTovikDlgQMCQAddExisting(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgQMCQAddExisting");
  setWindowTitle("Add From Existing");
  const DialogUnits units(font());
  units.Place(new QLabel("Existing Query List:", this), 7, 7, 100, 8);
  list_ = new QTreeWidget(this);
  list_->setObjectName("id1164");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"Query Name", "Query Subject", "Description"});
  for (int c = 0; c < 3; ++c) list_->header()->resizeSection(c, 150);
  units.Place(list_, 7, 17, 300, 110);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("id1331");
  ok->setDefault(true);
  units.Place(ok, 203, 133, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  cancel->setAutoDefault(false);
  units.Place(cancel, 257, 133, 50, 14);
  resize(units.X(314), units.Y(154));

  // Without a main frame there is no store to read and the list stays empty; OnOk then asks for a
  // selection.
  if (IConsoleFrame* frame = ConsoleFrame()) {
    StringArray names, subjects, descriptions, values;
    frame->Store().GetQueries(names, subjects, descriptions, values);
    for (size_t i = 0; i < names.size(); ++i) {
      auto* row = new QTreeWidgetItem(list_);
      row->setText(0, QString::fromStdString(names[i]));
      if (i < subjects.size()) row->setText(1, QString::fromStdString(subjects[i]));
      if (i < descriptions.size()) row->setText(2, QString::fromStdString(descriptions[i]));
    }
  }
  connect(ok, &QPushButton::clicked, this, &CTovikDlgQMCQAddExisting::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the store again instead of keeping the query texts from the constructor, then looks the
// chosen row up by name. If the name has gone or the frame is missing, the result is empty and the
// dialog is still accepted.
void CTovikDlgQMCQAddExisting::OnOk() {
  QTreeWidgetItem* row = list_->currentItem();
  if (row == nullptr || !row->isSelected()) {
    Inform(this, "Please select a query.", "Add From Existing");
    return;
  }
  result_.clear();
  if (IConsoleFrame* frame = ConsoleFrame()) {
    StringArray names, subjects, descriptions, values;
    frame->Store().GetQueries(names, subjects, descriptions, values);
    const std::string chosen = row->text(0).toStdString();
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
      if (names[i] == chosen) {
        result_ = QString::fromStdString(values[i]);
        break;
      }
    }
  }
  accept();
}

// ----------------------------------------------------------------- builder

CTovikDlgQMCreateQuery::CTovikDlgQMCreateQuery(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgQMCreateQuery");
  setWindowTitle(kAddQuery);
  const DialogUnits units(font());
  units.Place(new QLabel("Build query to send alert(s).", this), 7, 5, 200, 8);
  units.Place(new QLabel("Query Name :", this), 7, 19, 55, 8);
  name_ = new QLineEdit(this);
  name_->setObjectName("id1148");
  name_->setMaxLength(128);
  units.Place(name_, 65, 17, 250, 14);
  units.Place(new QLabel("Subject:", this), 7, 37, 55, 8);
  subject_ = new QLineEdit(this);
  subject_->setObjectName("id1161");
  subject_->setMaxLength(128);
  units.Place(subject_, 65, 35, 250, 14);
  units.Place(new QLabel("Description : ", this), 7, 55, 55, 8);
  description_ = new QLineEdit(this);
  description_->setObjectName("id1149");
  description_->setMaxLength(128);
  units.Place(description_, 65, 53, 250, 14);

  auto* group = new QGroupBox("Create query", this);
  units.Place(group, 7, 72, 308, 140);
  join_ = new QComboBox(this);
  join_->setObjectName("id1154");
  join_->addItems({"AND", "OR"});
  join_->setCurrentIndex(0);
  units.Place(join_, 14, 84, 40, 14);
  lines_ = new CHScrollListBox(this);
  lines_->setObjectName("id1159");
  units.Place(lines_, 14, 102, 230, 104);

  auto* create = Button(this, 1150, "Create Query");
  units.Place(create, 250, 84, 60, 14);
  auto* modify = Button(this, 1151, "Modify Query");
  units.Place(modify, 250, 101, 60, 14);
  auto* remove = Button(this, 1152, "Remove Query");
  units.Place(remove, 250, 118, 60, 14);
  auto* existing = Button(this, 1153, "Add from Existing");
  units.Place(existing, 250, 135, 60, 14);
  auto* removeAll = Button(this, 1160, "Remove All");
  units.Place(removeAll, 250, 152, 60, 14);
  // The ids are the command numbers OnBracket switches on, so a new entry here needs a case there.
  // Plus buttons add a bracket, minus buttons remove one.
  const struct {
    int id;
    const char* text;
    int x;
  } brackets[] = {{1155, "+(", 60}, {1156, "+)", 82}, {1157, "-(", 104}, {1158, "-)", 126}};
  for (const auto& b : brackets) {
    auto* button = Button(this, b.id, b.text);
    units.Place(button, b.x, 84, 20, 14);
    // Copied so that the lambda holds the number itself; b refers to a local array that is gone by
    // the time the button is clicked.
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { OnBracket(id); });
  }
  shiftUp_ = Button(this, 1357, QString::fromUtf8("\u25B2"));
  shiftUp_->setToolTip("Shift Up");
  units.Place(shiftUp_, 150, 84, 20, 14);
  shiftDown_ = Button(this, 1435, QString::fromUtf8("\u25BC"));
  shiftDown_->setToolTip("Shift Down");
  units.Place(shiftDown_, 172, 84, 20, 14);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1291");
  ok_->setDefault(true);
  units.Place(ok_, 211, 220, 50, 14);
  auto* cancel = Button(this, 2, "Cancel");
  units.Place(cancel, 265, 220, 50, 14);
  resize(units.X(322), units.Y(241));

  ok_->setEnabled(false);
  shiftUp_->setEnabled(false);
  shiftDown_->setEnabled(false);

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText(
      "Enter alert query name, subject and description. Click create query button to add fields and values to the "
      "query.");

  connect(name_, &QLineEdit::textChanged, this, &CTovikDlgQMCreateQuery::OnNameChanged);
  connect(join_, &QComboBox::currentIndexChanged, this, [this] { OnJoinChanged(); });
  connect(lines_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(create, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnCreate);
  connect(modify, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnModify);
  connect(remove, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnRemove);
  connect(existing, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnAddExisting);
  connect(removeAll, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnRemoveAll);
  connect(shiftUp_, &QPushButton::clicked, this, [this] { OnShift(true); });
  connect(shiftDown_, &QPushButton::clicked, this, [this] { OnShift(false); });
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgQMCreateQuery::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CTovikDlgQMCreateQuery::Caption() const { return windowTitle(); }

// Takes effect at once, unlike SetCondition in the condition dialog. With an empty name
// ApplyPrefill leaves the dialog in its add state.
void CTovikDlgQMCreateQuery::SetQuery(const QString& name, const QString& subject, const QString& description,
                                      const QString& text) {
  preName_ = name;
  preSubject_ = subject;
  preDescription_ = description;
  preText_ = text;
  ApplyPrefill();
}

void CTovikDlgQMCreateQuery::showEvent(QShowEvent* event) {
  CBannerDialog::showEvent(event);
  name_->setFocus();
}

void CTovikDlgQMCreateQuery::ApplyPrefill() {
  if (preName_.isEmpty()) return;
  setWindowTitle("Modify Query");
  // Read-only blocks typing, not setText: the next line still fires OnNameChanged, which is what
  // enables OK for a prefilled query.
  name_->setReadOnly(true);
  name_->setText(preName_);
  subject_->setText(preSubject_);
  description_->setText(preDescription_);
  SetLines(rules::SplitQueryText(preText_.toStdString()), -1);
  preName_.clear();
  preSubject_.clear();
  preDescription_.clear();
  preText_.clear();
}

// Removes forbidden characters whether typed or pasted. Pasting "a:b*c" gives "abc" with the
// cursor at 3, after a message. The name is checked whole, so a bad character in the middle is
// caught as well as one at the end.
void CTovikDlgQMCreateQuery::OnNameChanged(const QString& typed) {
  if (cleaning_) return;
  QString cleaned;
  for (const QChar ch : typed) {
    if (!kForbidden.contains(ch)) cleaned += ch;
  }
  if (cleaned != typed) {
    Inform(this, "Query name cannot contain following characters:\r\n " + kForbiddenShown, kAddQuery);
    // setText fires textChanged again; the flag makes that nested call return at once, so the
    // message appears once per edit and OK is set below from the cleaned text.
    cleaning_ = true;
    name_->setText(cleaned);
    name_->setCursorPosition(static_cast<int>(cleaned.size()));
    cleaning_ = false;
  }
  ok_->setEnabled(!cleaned.trimmed().isEmpty());
}

// Row i of the list becomes element i, so a list row can be used directly as an index in the rules
// functions. The copy is independent: changes show after SetLines writes them back.
rules::Lines CTovikDlgQMCreateQuery::Lines() const {
  rules::Lines lines;
  for (int i = 0; i < lines_->count(); ++i) lines.push_back(lines_->GetText(i).toStdString());
  return lines;
}

// Replaces the whole list and selects one row, or none when the index is out of range: with two
// lines, 0 and 1 select, while 2 or -1 clears.
void CTovikDlgQMCreateQuery::SetLines(const rules::Lines& lines, int select) {
  lines_->ResetContent();
  for (const std::string& line : lines) lines_->AddString(QString::fromStdString(line));
  if (select >= 0 && select < lines_->count()) {
    lines_->setCurrentRow(select);
    lines_->item(select)->setSelected(true);
  } else {
    lines_->clearSelection();
    lines_->setCurrentRow(-1);
    // With nothing selected there is nothing to move; the arrows go off here without depending on
    // a selection signal.
    shiftUp_->setEnabled(false);
    shiftDown_->setEnabled(false);
  }
  lines_->update();
}

// Keeps the arrows from offering a move past the ends. With three rows, row 0 allows down, row 1
// both and row 2 up; a single row allows neither.
void CTovikDlgQMCreateQuery::OnSelectionChanged() {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  const int count = lines_->count();
  if (row < 0 || count <= 1) {
    shiftUp_->setEnabled(false);
    shiftDown_->setEnabled(false);
    return;
  }
  shiftUp_->setEnabled(row != 0);
  shiftDown_->setEnabled(row != count - 1);
}

// Appends one condition, joined with the AND or OR that the combo shows. The rows come back
// without a selection, so the next change of the combo sets the join for a further condition and
// does not rewrite this one.
void CTovikDlgQMCreateQuery::OnCreate() {
  CTovikDlgQMCQAddQuery condition(this);
  if (condition.exec() != QDialog::Accepted) return;
  if (condition.Field().isEmpty() && condition.Operator().isEmpty() && condition.Value().isEmpty()) return;
  rules::Lines lines = Lines();
  rules::AppendCondition(lines,
                         rules::ConditionText(condition.Field().toStdString(), condition.Operator().toStdString(),
                                              condition.Value().toStdString()),
                         join_->currentText().toStdString());
  SetLines(lines, -1);
}

// The line is taken apart twice: SplitLine gives its body, SplitCondition the field, operator and
// value that prefill the dialog. ReplaceCondition then gets the original lines and the row with
// the new condition text, and the row stays selected.
void CTovikDlgQMCreateQuery::OnModify() {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  if (row < 0) {
    Inform(this, "Please select a query from the list to modify.", kAddQuery);
    return;
  }
  rules::Lines lines = Lines();
  rules::QueryCondition parts;
  rules::SplitCondition(rules::SplitLine(lines[static_cast<size_t>(row)]).body, parts);
  CTovikDlgQMCQAddQuery condition(this);
  condition.SetCondition(QString::fromStdString(parts.field), QString::fromStdString(parts.op),
                         QString::fromStdString(parts.value));
  if (condition.exec() != QDialog::Accepted) return;
  if (condition.Field().isEmpty() && condition.Operator().isEmpty() && condition.Value().isEmpty()) return;
  rules::ReplaceCondition(lines, static_cast<size_t>(row),
                          rules::ConditionText(condition.Field().toStdString(), condition.Operator().toStdString(),
                                               condition.Value().toStdString()));
  SetLines(lines, row);
}

void CTovikDlgQMCreateQuery::OnRemove() {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  if (row < 0) {
    Inform(this, "Please select a query from the list to remove.", kAddQuery);
    return;
  }
  if (ShowMessageBox(this, "Are you sure to remove the selected query?", kAddQuery, MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes)
    return;
  rules::Lines lines = Lines();
  rules::RemoveLine(lines, static_cast<size_t>(row));
  SetLines(lines, -1);
}

void CTovikDlgQMCreateQuery::OnRemoveAll() {
  if (lines_->count() == 0) return;
  if (ShowMessageBox(this, "Are you sure to clear the query?", kAddQuery, MsgButtons::kYesNo, MsgIcon::kQuestion) !=
      MsgAnswer::kYes)
    return;
  SetLines({}, -1);
}

void CTovikDlgQMCreateQuery::OnAddExisting() {
  CTovikDlgQMCQAddExisting existing(this);
  if (existing.exec() != QDialog::Accepted) return;
  rules::Lines lines = Lines();
  rules::AppendExisting(lines, existing.Result().toStdString(), join_->currentText().toStdString());
  SetLines(lines, -1);
}

// Without a selection the click does nothing, and an unknown id returns before the list is
// rewritten. The row stays selected, so brackets can be added or removed repeatedly on the same
// line.
void CTovikDlgQMCreateQuery::OnBracket(int commandId) {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  if (row < 0) return;
  rules::Lines lines = Lines();
  const auto at = static_cast<size_t>(row);
  switch (commandId) {
    case 1155: rules::AddOpeningBracket(lines, at); break;
    case 1156: rules::AddClosingBracket(lines, at); break;
    case 1157: rules::RemoveOpeningBracket(lines, at); break;
    case 1158: rules::RemoveClosingBracket(lines, at); break;
    default: return;
  }
  SetLines(lines, row);
}

// ShiftLine refuses a move by returning false, and the list is then left as it is. Otherwise the
// selection follows the line: row 2 moved up ends up selected as row 1, so repeated clicks carry
// the same line further.
void CTovikDlgQMCreateQuery::OnShift(bool up) {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  if (row < 0) return;
  rules::Lines lines = Lines();
  if (!rules::ShiftLine(lines, static_cast<size_t>(row), up)) return;
  SetLines(lines, up ? row - 1 : row + 1);
  OnSelectionChanged();
}

// The combo has two uses. With a selected row it rewrites that row's join, and the list is
// refreshed when ChangeJoin reports a change; without one it merely sets the join for the next
// line added.
void CTovikDlgQMCreateQuery::OnJoinChanged() {
  const int row = lines_->selectedItems().isEmpty() ? -1 : lines_->row(lines_->selectedItems().front());
  if (row < 0) return;
  rules::Lines lines = Lines();
  if (rules::ChangeJoin(lines, static_cast<size_t>(row), join_->currentText().toStdString())) SetLines(lines, row);
}

// Mind the order of the outputs: description, subject, name, text, while SetQuery takes name,
// subject, description, text. They have the same type, so a swap would compile.
bool CTovikDlgQMCreateQuery::GetQuery(QString& description, QString& subject, QString& name, QString& text) const {
  description = description_->text().trimmed();
  subject = subject_->text().trimmed();
  name = name_->text().trimmed();
  text = QString::fromStdString(rules::JoinQueryLines(Lines()));
  return true;
}

// Stops at the first failed check and leaves the dialog open with its content intact. The order
// runs from the text fields to the lines, then brackets, then length.
void CTovikDlgQMCreateQuery::OnOk() {
  const QString caption = Caption();
  if (name_->text().trimmed().isEmpty()) {
    Inform(this, "Please enter query name.", caption);
    return;
  }
  if (subject_->text().trimmed().isEmpty()) {
    Inform(this, "Please enter query subject.", caption);
    return;
  }
  if (name_->text().trimmed().compare("-Select-", Qt::CaseInsensitive) == 0) {
    Inform(this, "Please enter different query name as this name is used as keyword for the software.", caption);
    return;
  }
  const rules::Lines lines = Lines();
  if (lines.empty()) {
    Inform(this, "Please create a query or click cancel to exit.", caption);
    return;
  }
  // An empty string means the check passed; otherwise it is the message to show.
  const std::string brackets = rules::CheckBrackets(lines);
  if (!brackets.empty()) {
    Inform(this, QString::fromStdString(brackets), kAddQuery);
    return;
  }
  if (!rules::QueryLengthAllowed(lines)) {
    ShowMessageBox(this, "Maximum 2500 characters can be used in a query.", QString(), MsgButtons::kOk,
                   MsgIcon::kError);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The class has two bases, so a pointer to the dialog and one to its ISettingsDialog part can
  // differ in address. The cast comes before the conversion to an integer, and the receiver has to
  // convert back to this same type.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  if (SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

void CTovikDlgQMCreateQuery::SetValues(const console::DialogValues& values) {
  if (const auto* query = std::get_if<console::QueryDialogValues>(&values)) {
    SetQuery(QString::fromStdString(query->name), QString::fromStdString(query->subject),
             QString::fromStdString(query->description), QString::fromStdString(query->value));
  }
}

// Goes through GetQuery, so the trimming and the joining of lines exist in one place.
console::DialogValues CTovikDlgQMCreateQuery::GetValues() const {
  QString description, subject, name, text;
  GetQuery(description, subject, name, text);
  console::QueryDialogValues values;
  values.name = name.toStdString();
  values.subject = subject.toStdString();
  values.description = description.toStdString();
  values.value = text.toStdString();
  return values;
}
