/*
 * Shows one event as read-only boxes plus a list of its security changes, and lets the user step
 * to neighbouring events. SetEventRows only stores the event; the first showEvent sets the buttons
 * and hands the stored data to ShowEventRow, which fills the boxes and the list. Previous and Next
 * move nothing themselves: they call the step handler or, without one, message the main window,
 * and whoever answers can refill the same dialog through ShowEventRow and SetStepStates.
 * ShowEventRow must therefore replace whatever the last event left, including the list's columns
 * and its group mode.
 */
#include "reportconsole/shell/grids/EventViewerDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/UserMessage.h"
#include "reportconsole/shell/ReportPaneMessage.h"
#include "reportconsole/shell/SecurityText.h"

namespace {

// Headers and rows both carry a group id, so the id alone cannot tell them apart; the second role
// is set on headers only, and Rows() relies on it.
constexpr int kGroupIdRole = Qt::UserRole + 1;
constexpr int kGroupHeaderRole = Qt::UserRole + 2;

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string WithoutLineFeeds(std::string s) {
  std::erase(s, '\n');
  return s;
}

}  // namespace

CListCtrl_Groups::CListCtrl_Groups(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformRowHeights(true);
}

// Sets the mode for later AddRow calls and moves no row already in the list, so call it before
// adding rows. In group view items are not expandable by the user, which keeps the groups open.
void CListCtrl_Groups::EnableGroupView(bool enable) {
  groupView_ = enable;
  setRootIsDecorated(false);
  setItemsExpandable(!enable);
}

// An index past the end is cut to the number of top items, so the header is then appended.
void CListCtrl_Groups::InsertGroupHeader(int index, int groupId, const QString& header) {
  auto* group = new QTreeWidgetItem(QStringList{header});
  group->setData(0, kGroupIdRole, groupId);
  group->setData(0, kGroupHeaderRole, true);
  group->setFirstColumnSpanned(true);
  QFont font = group->font(0);
  font.setBold(true);
  group->setFont(0, font);
  // Enabled but not selectable: a click cannot pick a header as if it were a row.
  group->setFlags(Qt::ItemIsEnabled);
  insertTopLevelItem(std::min(index, topLevelItemCount()), group);
  // Spanning and expanding work through the view that holds the item, so both must follow the
  // insertion.
  group->setFirstColumnSpanned(true);
  group->setExpanded(true);
}

// Looks for the group by a linear search of the top items, so the header must be inserted before
// its rows. Without group view, with a negative id or with no match the row goes to the top level,
// so it is never lost. The tree owns the returned item.
QTreeWidgetItem* CListCtrl_Groups::AddRow(const QStringList& texts, int groupId) {
  auto* item = new QTreeWidgetItem(texts);
  item->setData(0, kGroupIdRole, groupId);
  if (groupView_ && groupId >= 0) {
    for (int i = 0; i < topLevelItemCount(); ++i) {
      QTreeWidgetItem* group = topLevelItem(i);
      if (group->data(0, kGroupIdRole).toInt() == groupId) {
        group->addChild(item);
        group->setExpanded(true);
        return item;
      }
    }
  }
  addTopLevelItem(item);
  return item;
}

int CListCtrl_Groups::GetItemGroupId(const QTreeWidgetItem* item) const {
  return item == nullptr ? -1 : item->data(0, kGroupIdRole).toInt();
}

// Decides by the header mark of each top item and not by the current mode, so a list holding both
// headers and ungrouped rows is still read correctly.
QList<QTreeWidgetItem*> CListCtrl_Groups::Rows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    if (top->data(0, kGroupHeaderRole).toBool()) {
      for (int c = 0; c < top->childCount(); ++c) rows.append(top->child(c));
    } else {
      rows.append(top);
    }
  }
  return rows;
}

CTovikDlgEventViewer::CTovikDlgEventViewer(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Event Viewer"));
  setObjectName(QStringLiteral("id347"));
  auto* grid = new QGridLayout;
  struct Box {
    int id;
    const char* label;
    int field;
    bool hidden;
  };
  // The third value is the index into the event's fields. A box with -1 is not entered in boxes_
  // and gets no text from ShowEventRow, while field 9 is hidden but still filled, so FieldText(9)
  // works.
  const Box boxes[] = {
      {1055, "File Server : ", 1, false},      {1033, "When Changed :", 0, false},
      {1065, "Who Changed : ", 2, false},      {1067, "File Name :", 3, false},
      {1073, "Path :", 10, false},             {1068, "Rename Path :", 4, false},
      {1069, "What Changed :", 5, false},      {1070, "Event Status :", 6, false},
      {1071, "Process Name :", 7, false},      {1131, "Where(Workstation) :", 8, false},
      {1132, "Where(IP) :", 9, true},          {1066, "Is Directory :", -1, true},
  };
  // Advances only for visible boxes, so a hidden one leaves no empty line: the twelve entries take
  // grid rows 0 to 9.
  int row = 0;
  for (const Box& b : boxes) {
    auto* label = new QLabel(QString::fromLatin1(b.label), this);
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setObjectName(QStringLiteral("id%1").arg(b.id));
    if (b.field >= 0) boxes_[b.field] = edit;
    if (b.hidden) {
      label->hide();
      edit->hide();
      continue;
    }
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  auto* group = new QGroupBox(QStringLiteral("Security Changes"), this);
  list_ = new CListCtrl_Groups(group);
  list_->setObjectName(QStringLiteral("id1130"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(list_);

  previous_ = new QPushButton(QStringLiteral("Previous"), this);
  previous_->setObjectName(QStringLiteral("id1072"));
  next_ = new QPushButton(QStringLiteral("Next"), this);
  next_->setObjectName(QStringLiteral("id1025"));
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QStringLiteral("id2"));
  close_->setDefault(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("id1"));
  ok->hide();
  // A QDialog lets an auto-default button take over Enter when it gets the focus. With that off,
  // only the explicit setDefault calls decide among these three.
  for (QPushButton* b : {previous_, next_, close_}) b->setAutoDefault(false);
  connect(previous_, &QPushButton::clicked, this, &CTovikDlgEventViewer::OnPrevious);
  connect(next_, &QPushButton::clicked, this, &CTovikDlgEventViewer::OnNext);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(previous_);
  buttons->addWidget(next_);
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(group, 1);
  layout->addLayout(buttons);
  resize(660, 560);
}

// Reads the box and not the stored fields, so the text is empty until ShowEventRow has run and
// lacks the line feeds removed there.
QString CTovikDlgEventViewer::FieldText(int field) const {
  auto it = boxes_.find(field);
  return it == boxes_.end() ? QString() : it->second->text();
}

// Only stores the values. Once the dialog has been shown, a further call changes nothing on
// screen; use ShowEventRow and SetStepStates then.
void CTovikDlgEventViewer::SetEventRows(const std::vector<std::string>& fields, int position, int count,
                                        const std::string& securityText) {
  eventFields_ = fields;
  position_ = position;
  count_ = count;
  securityText_ = securityText;
}

// A dialog can be shown again after being hidden; the flag keeps that from putting back the first
// event after the user has stepped on.
void CTovikDlgEventViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (initialised_) return;
  initialised_ = true;
  InitButtons();
  ShowEventRow(securityText_, eventFields_);
}

// The position counts from 0: with 5 records, position 4 disables Next and makes Previous the
// default. In the middle, at position 2, no branch applies and Close stays the default.
void CTovikDlgEventViewer::InitButtons() {
  auto makeDefault = [this](QPushButton* button) {
    close_->setDefault(false);
    previous_->setDefault(button == previous_);
    next_->setDefault(button == next_);
    button->setFocus();
  };
  if (count_ == 1) {
    previous_->setEnabled(false);
    makeDefault(next_);
    next_->setEnabled(false);
    makeDefault(previous_);
  }
  if (position_ == 0) {
    previous_->setEnabled(false);
    makeDefault(next_);
  }
  if (position_ == count_ - 1) {
    next_->setEnabled(false);
    makeDefault(previous_);
  }
}

void CTovikDlgEventViewer::ShowEventRow(const std::string& securityText, const std::vector<std::string>& fields) {
  list_->clear();
  const bool owner = SecurityTextIsOwnerChange(securityText);
  // Columns and headings are set anew for each event, since stepping can lead from a permission
  // change to an owner change and back.
  if (owner) {
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Owner")});
    list_->setColumnWidth(0, 200);
  } else {
    list_->setColumnCount(5);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Permissions"),
                            QStringLiteral("Inherited"), QStringLiteral("Applies To")});
    const int widths[] = {175, 100, 175, 175, 100};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
  }
  // A field past the end reads as empty, so a short record clears a box instead of leaving the
  // previous event's text in it.
  auto field = [&](int i) { return i < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(i)] : std::string(); };
  for (auto& [index, box] : boxes_) {
    std::string text = field(index);
    if (index == 2 || index == 3 || index == 4 || index == 10) text = WithoutLineFeeds(text);
    box->setText(Q(text));
    // setText leaves the cursor at the end, which would scroll a long path to its tail; this shows
    // its beginning.
    box->setCursorPosition(0);
  }
  // Must be set before the entries are added below, because AddSecurityRow passes it to the
  // decoder.
  whatChanged_ = field(5);

  if (owner) {
    std::string before, after;
    SecurityTextOwners(securityText, before, after);
    list_->setUpdatesEnabled(false);
    list_->EnableGroupView(true);
    // Each header goes in before its row, as AddRow finds the group by its id, here 0 and 1.
    list_->InsertGroupHeader(0, 0, QStringLiteral("Owner Before Change"));
    list_->AddRow({Q(before)}, 0);
    list_->InsertGroupHeader(1, 1, QStringLiteral("Owner After Change"));
    list_->AddRow({Q(after)}, 1);
    list_->setUpdatesEnabled(true);
    return;
  }
  // The previous event may have left group view on.
  list_->EnableGroupView(false);
  if (securityText.empty()) return;
  for (const std::string& entry : SecurityTextEntries(securityText)) AddSecurityRow(entry);
}

// An entry that cannot be decoded adds no row. The order of the texts must match the five headings
// set in ShowEventRow.
void CTovikDlgEventViewer::AddSecurityRow(const std::string& entry) {
  SecurityTextRow row;
  if (!SecurityTextDecodeEntry(entry, whatChanged_, row)) return;
  list_->AddRow({Q(row.name), Q(row.type), Q(row.permissions), Q(row.inherited), Q(row.appliesTo)});
}

// With both directions open, or neither, the default button and the focus stay as they are, so a
// user stepping through the middle keeps the button in use.
void CTovikDlgEventViewer::SetStepStates(bool previous, bool next) {
  previous_->setEnabled(previous);
  next_->setEnabled(next);
  QPushButton* focus = !previous && next ? next_ : (!next && previous ? previous_ : nullptr);
  if (focus == nullptr) return;
  close_->setDefault(false);
  previous_->setDefault(focus == previous_);
  next_->setDefault(focus == next_);
  focus->setFocus();
}

// The message number is passed as its distance from 1024. The dialog travels as a plain pointer in
// an integer, so the receiver may use it only while the dialog exists. Without a parent the target
// window is null.
void CTovikDlgEventViewer::SendConfirm(int buttonId) {
  QWidget* mainWindow = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  SendUserMessage(mainWindow, RPM_DIALOG_CONFIRM - 1024, buttonId, reinterpret_cast<std::intptr_t>(this));
}

// A set handler replaces the message entirely; the two are never both used for one click.
void CTovikDlgEventViewer::OnPrevious() {
  if (stepHandler_) {
    stepHandler_(kPreviousId, this);
    return;
  }
  SendConfirm(kPreviousId);
}

void CTovikDlgEventViewer::OnNext() {
  if (stepHandler_) {
    stepHandler_(kNextId, this);
    return;
  }
  SendConfirm(kNextId);
}

// QDialog's own handler would reject the dialog on Escape, so the key is consumed before reaching
// it. Other keys pass on, which keeps Enter working for the default button.
void CTovikDlgEventViewer::keyPressEvent(QKeyEvent* event) {
  // Escape does not close the viewer; Close does.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
