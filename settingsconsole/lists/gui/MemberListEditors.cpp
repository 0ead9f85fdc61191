/*
 * Implements one editor dialog for six kinds of member list; the kind chooses the controls, ids
 * and texts. SetValues and the modify flag must come before RunModal, because Initialise moves the
 * values into the controls once. Members are then typed, imported or picked through the dialogs in
 * MemberEntryDialogs(), or are fixed rows with check boxes. OnOk has the entries checked and sends
 * the dialog to the console frame, whose answer decides whether it closes. GetValues returns the
 * fields captured by OnOk for file names and reads the controls for the other kinds.
 */
#include "settingsconsole/lists/gui/MemberListEditors.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <memory>
#include <utility>

#include "gui/CheckListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "platform/text/Text.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

using lists::MemberEditorKind;

// Control ids of one kind's dialog; secondList is set for events alone. The file type remove id,
// 1078, is also written out in BuildControls, so the two must change together.
struct KindIds {
  int name, description, list, secondList;
  int remove;       // 0: none
  int addMenu;      // 0: none
  int menu;         // menu resource
};

// With no default label the compiler can warn of a kind missing here; such a kind would end up
// with the event ids below.
KindIds IdsOf(MemberEditorKind kind) {
  switch (kind) {
    case MemberEditorKind::FileName: return {1057, 1058, 1059, 0, 1063, 1358, 574};
    case MemberEditorKind::FileType: return {1072, 1073, 1074, 0, 1078, 0, 0};
    case MemberEditorKind::Process: return {1087, 1088, 1089, 0, 1094, 1357, 575};
    case MemberEditorKind::Drive: return {1104, 1105, 1106, 0, 0, 0, 0};
    case MemberEditorKind::Directory: return {1121, 1122, 1123, 0, 1128, 1357, 573};
    case MemberEditorKind::Event: break;
  }
  return {1144, 1145, 1278, 1338, 0, 0, 0};
}

// For these kinds the checked rows are the members; for the others every row is one. BuildControls
// takes the list style from this and OnOk the checked count, and the choice of rows in GetValues
// has to match.
bool HasRowChecks(MemberEditorKind kind) {
  return kind == MemberEditorKind::FileType || kind == MemberEditorKind::Drive || kind == MemberEditorKind::Event;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The button's text is also its state: OnSelectAll compares it with this constant to choose
// between clearing and checking.
constexpr const char* kUnselectAll = "Un-select All";
constexpr const char* kSelectAll = "Select All";

}  // namespace

// Created on first use, so registering does not depend on the order in which statics are
// initialised. OnEntryDialog looks the dialogs up here by id.
console::IdRegistry<MemberEntryDialog>& MemberEntryDialogs() {
  static console::IdRegistry<MemberEntryDialog> registry;
  return registry;
}

CMemberListEditor::CMemberListEditor(MemberEditorKind kind, QWidget* parent)
    : CBannerDialog(parent), kind_(kind), texts_(lists::EditorTexts(kind)) {
  // Indexed with the enum's value, so the order must follow MemberEditorKind, and a new kind needs
  // an entry or the read goes past the end.
  static const char* kClassNames[] = {"CTovikLMFNAddNew",    "CTovikDlgLMFTAddNew",  "CTovikDlgLMPAddNew",
                                      "CTovikDlgLMDLAddNew", "CTovikDlgLMDIRAddNew", "CTovikLMELAddNew"};
  setObjectName(kClassNames[static_cast<int>(kind)]);
  setWindowTitle(texts_.addCaption);
  BuildControls();
}

QPushButton* CMemberListEditor::MakeButton(const QString& text, int id, int x, int y, int w) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString("id%1").arg(id));
  // Push buttons in a QDialog are auto-default, and a focused one would take Enter away from OK.
  button->setAutoDefault(false);
  button->setGeometry(x, y, w, 26);
  return button;
}

// The command id just names the action; what opens is decided by entryDialog and mode. The same id
// can stand for different items: 32844 is Scan for file names and directories but Default for
// processes.
void CMemberListEditor::AddMenuItem(QMenu* menu, const QString& text, int commandId, int entryDialog, int mode) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString("id%1").arg(commandId));
  connect(action, &QAction::triggered, this, [this, entryDialog, mode] { OnEntryDialog(entryDialog, mode); });
}

// Stacks the controls downwards, y being the top of the next row. For file names the name field is
// at 10, the list at 44, the buttons at 282 and OK at 322, in a window 362 high. The name row is
// built every time; Initialise closes the gap when it is hidden.
void CMemberListEditor::BuildControls() {
  const KindIds ids = IdsOf(kind_);
  const int width = 420;
  int y = 10;

  // The name is typed only when a list view's Add opened the editor.
  nameLabel_ = new QLabel("List Name :", this);
  nameLabel_->setGeometry(12, y + 3, 80, 20);
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName(QString("id%1").arg(ids.name));
  nameEdit_->setMaxLength(128);
  nameEdit_->setGeometry(96, y, width - 108, 24);
  descriptionEdit_ = new QLineEdit(this);
  descriptionEdit_->setObjectName(QString("id%1").arg(ids.description));
  descriptionEdit_->setMaxLength(128);
  // Never shown, but it carries the stored description through a modify, so that the save gets it
  // back.
  descriptionEdit_->hide();
  y += 34;

  const int listHeight = 230;
  // y is captured by reference, so a list lands at the height current when it is made. The two
  // event lists are made at the same y and lie on top of each other; OnTab shows one at a time.
  auto makeList = [&](int id, bool headerBox) -> CListCtrl* {
    CListCtrl* list = headerBox ? new CCheckListCtrl(this) : new CListCtrl(this);
    list->setObjectName(QString("id%1").arg(id));
    int styles = CListCtrl::kFullRowSelect;
    if (kind_ != MemberEditorKind::Event) styles |= CListCtrl::kGridLines;
    if (HasRowChecks(kind_)) styles |= CListCtrl::kCheckBoxes;
    list->SetExtendedStyle(styles);
    list->InsertColumn(0, texts_.column != nullptr ? texts_.column : "", Qt::AlignLeft, 250);
    if (kind_ == MemberEditorKind::Event) list->header()->hide();
    if (headerBox) static_cast<CCheckListCtrl*>(list)->InitHeaderCheckBox();
    list->setGeometry(12, y, width - 24, listHeight);
    return list;
  };

  switch (kind_) {
    case MemberEditorKind::Event: {
      tabs_ = new QTabBar(this);
      tabs_->setObjectName("id1146");
      tabs_->addTab("File Events");
      tabs_->addTab("Folder Events");
      tabs_->setGeometry(12, y, width - 24, 26);
      y += 28;
      list_ = makeList(ids.list, false);
      folderList_ = makeList(ids.secondList, false);
      // The event rows are fixed; what a list stores is which of them are checked. Initialise or
      // FillFromStored sets the checks.
      for (const lists::EventRow& row : lists::FileEventRows()) list_->InsertItem(list_->GetItemCount(), row.text);
      for (const lists::EventRow& row : lists::FolderEventRows())
        folderList_->InsertItem(folderList_->GetItemCount(), row.text);
      folderList_->hide();
      connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { OnTab(index); });
      for (CListCtrl* list : {list_, folderList_}) {
        connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item, int) {
          OnEventRowClicked(list, list->indexOfTopLevelItem(item));
        });
      }
      y += listHeight + 8;
      selectButton_ = MakeButton(kUnselectAll, 1357, 12, y, 100);
      connect(selectButton_, &QPushButton::clicked, this, [this] { OnSelectAll(); });
      break;
    }
    case MemberEditorKind::FileType: {
      list_ = makeList(ids.list, true);
      y += listHeight + 8;
      QPushButton* inherit = MakeButton("Inherit from List", 1075, 12, y, 112);
      QPushButton* manual = MakeButton("Add Manually", 1076, 130, y, 100);
      QPushButton* import = MakeButton("Import from File", 1077, 236, y, 112);
      y += 32;
      QPushButton* remove = MakeButton("Remove Selected", 1078, 12, y, 112);
      connect(inherit, &QPushButton::clicked, this, [this] { OnEntryDialog(324, 0); });
      connect(manual, &QPushButton::clicked, this, [this] { OnEntryDialog(325, 0); });
      connect(import, &QPushButton::clicked, this, [this] { OnEntryDialog(326, 0); });
      connect(remove, &QPushButton::clicked, this, [this] { OnRemoveChecked(); });
      break;
    }
    case MemberEditorKind::Drive: {
      list_ = makeList(ids.list, true);
      for (const std::string& drive : lists::DriveRows()) {
        const int row = list_->InsertItem(list_->GetItemCount(), Q(drive));
        // A new drive list starts with every drive checked; on a modify FillFromStored overwrites
        // these checks.
        list_->SetCheck(row, true);
      }
      y += listHeight + 8;
      break;
    }
    case MemberEditorKind::FileName:
    case MemberEditorKind::Process:
    case MemberEditorKind::Directory: {
      list_ = makeList(ids.list, false);
      // These lists have no check boxes, so OnRemove works on the selection, which may span
      // several rows.
      list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
      y += listHeight + 8;
      addMenu_ = MakeButton("Add", ids.addMenu, 12, y, 80);
      auto* menu = new QMenu(addMenu_);
      menu->setObjectName(QString("menu%1").arg(ids.menu));
      AddMenuItem(menu, "Manually", 32842,
                  kind_ == MemberEditorKind::FileName ? 321 : kind_ == MemberEditorKind::Process ? 329 : 339, 0);
      // Scan opens the same dialog, 341, for both kinds: mode 11 takes files here and mode 10
      // takes folders for directories.
      if (kind_ == MemberEditorKind::FileName) AddMenuItem(menu, "Scan", 32844, 341, 11);
      if (kind_ == MemberEditorKind::Process) AddMenuItem(menu, "Default", 32844, 330, 0);
      if (kind_ == MemberEditorKind::Directory) {
        AddMenuItem(menu, "Scan", 32844, 341, 10);
        AddMenuItem(menu, "Default", 32845, 342, 0);
      }
      addMenu_->setMenu(menu);
      QPushButton* remove = MakeButton("Remove", ids.remove, 98, y, 80);
      connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
      all_ = new QCheckBox(texts_.allText, this);
      all_->setObjectName("id1475");
      all_->setGeometry(200, y + 3, 160, 20);
      connect(all_, &QCheckBox::toggled, this, [this](bool checked) { OnAllToggled(checked); });
      // Disabled while the all box is ticked. The box itself is left out, or it could not be
      // unticked again.
      changers_ = {list_, addMenu_, remove};
      break;
    }
  }
  y += 40;
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("IDOK");
  ok_->setDefault(true);
  ok_->setGeometry(width - 184, y, 80, 26);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("IDCANCEL");
  cancel->setAutoDefault(false);
  cancel->setGeometry(width - 96, y, 80, 26);
  resize(width, y + 40);

  const bool startsEnabled = kind_ == MemberEditorKind::FileName || kind_ == MemberEditorKind::Process ||
                             kind_ == MemberEditorKind::Directory;
  // The file type, drive and event editors begin with OK off. A non-empty name turns it on through
  // OnNameChanged, and that includes a name set by Initialise, which runs after the connection
  // below is made.
  ok_->setEnabled(startsEnabled);
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Values of any other dialog type are ignored. The copies wait in the fields until Initialise puts
// them into the controls.
void CMemberListEditor::SetValues(const console::DialogValues& values) {
  const auto* list = std::get_if<console::ListDialogValues>(&values);
  if (list == nullptr) return;
  name_ = list->name;
  description_ = list->description;
  members_ = list->items;
  secondMembers_ = list->secondItems;
  nameTyped_ = list->nameTyped;
}

int CMemberListEditor::RunModal() {
  Initialise();
  return exec();
}

// Guarded to run once, because the upward shift and the shrinking of the window would add up on a
// second call.
void CMemberListEditor::Initialise() {
  if (initialised_) return;
  initialised_ = true;
  const bool modify = modifyFlag_ != 0;
  // The name is typed only for an add that no policy editor or wizard named.
  const bool typed = !modify && nameTyped_;
  nameLabel_->setVisible(typed);
  nameEdit_->setVisible(typed);
  if (!typed) {
    // The hidden name row leaves no gap.
    const int rowHeight = nameEdit_->geometry().bottom() + 1;
    // bottom() is the last pixel inside the field, 10 + 24 - 1 = 33, so rowHeight is 34: the list
    // moves from 44 to 10 and a window 362 high shrinks to 328. This is done before InitBanner, so
    // the banner is not shifted.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (child != nameEdit_ && child != nameLabel_ && child->y() >= rowHeight)
        child->move(child->x(), child->y() - rowHeight);
    }
    resize(width(), height() - rowHeight);
  }
  if (texts_.banner != nullptr) {
    ownerDialog_ = this;
    InitBanner(&banner_, this);
    SetBannerText(texts_.banner);
  }
  if (!modify) {
    // A name handed over by the caller fires textChanged here, which enables OK even though the
    // field may be hidden.
    nameEdit_->setText(Q(name_));
    name_.clear();
    if (typed) nameEdit_->setFocus();
    if (kind_ == MemberEditorKind::Event) {
      // A new event list starts with everything checked except one file event. The button keeps
      // the Un-select All text it was built with, since a partly checked list does not change it.
      for (int row = 0; row < list_->GetItemCount(); ++row)
        list_->SetCheck(row, list_->GetItemText(row, 0) != lists::kUncheckedByDefaultEvent);
      for (int row = 0; row < folderList_->GetItemCount(); ++row) folderList_->SetCheck(row, true);
    }
    return;
  }
  setWindowTitle(texts_.modifyCaption);
  nameEdit_->setReadOnly(true);
  nameEdit_->setText(Q(name_));
  descriptionEdit_->setText(Q(description_));
  FillFromStored();
  // From here on the controls hold the values; for file names OnOk fills name_, description_ and
  // members_ again.
  name_.clear();
  description_.clear();
  members_.clear();
  secondMembers_.clear();
}

void CMemberListEditor::FillFromStored() {
  switch (kind_) {
    case MemberEditorKind::FileName:
    case MemberEditorKind::Process:
    case MemberEditorKind::Directory: {
      // Ticking the box is enough: no rows are added, and the toggle disables the list and its
      // buttons through OnAllToggled.
      if (lists::StoredListIsAll(kind_, members_)) {
        all_->setChecked(true);
        return;
      }
      all_->setChecked(false);
      StringArray shown = members_;
      // Directories are listed in code-unit order.
      if (kind_ == MemberEditorKind::Directory) {
        // The comparison is case-sensitive, so capitals come first: "D:\Zeta" is listed before
        // "D:\alpha".
        std::sort(shown.begin(), shown.end(),
                  [](const std::string& a, const std::string& b) { return Q(a) < Q(b); });
      }
      for (const std::string& member : shown) list_->InsertItem(list_->GetItemCount(), Q(member));
      return;
    }
    case MemberEditorKind::FileType:
      for (const std::string& member : members_) {
        const int row = list_->InsertItem(list_->GetItemCount(), Q(member));
        list_->SetCheck(row, true);
      }
      return;
    case MemberEditorKind::Drive: {
      const std::vector<bool> checked = lists::CheckedDriveRows(members_);
      // Needs one flag for each drive row, in the same order as the rows; the index is not checked
      // against the vector's size.
      for (int row = 0; row < list_->GetItemCount(); ++row) list_->SetCheck(row, checked[static_cast<size_t>(row)]);
      return;
    }
    case MemberEditorKind::Event:
      for (auto [list, stored] : {std::pair{list_, &members_}, std::pair{folderList_, &secondMembers_}}) {
        // Case is ignored, so a stored name matches a row spelled with other capitals and is saved
        // next time in the row's spelling. A stored name that matches no row is not shown and is
        // not returned by GetValues.
        for (int row = 0; row < list->GetItemCount(); ++row)
          list->SetCheck(row, FindStringNoCase(list->GetItemText(row, 0).toStdString(), *stored) >= 0);
      }
      UpdateSelectButton();
      return;
  }
}

console::DialogValues CMemberListEditor::GetValues() const {
  console::ListDialogValues values;
  values.nameTyped = nameTyped_;
  // Read from the fields and not from the controls: Initialise clears name_, so until an OK has
  // run the name returned is empty.
  if (kind_ == MemberEditorKind::FileName) {
    // What the last OK captured.
    values.name = name_;
    values.description = description_;
    values.items = members_;
    return values;
  }
  values.name = platform::text::TrimWhite(nameEdit_->text().toStdString());
  values.description = platform::text::TrimWhite(descriptionEdit_->text().toStdString());
  switch (kind_) {
    case MemberEditorKind::Process:
    case MemberEditorKind::Directory:
      if (all_->isChecked()) {
        // The box's text becomes the single member and any rows still in the disabled list are
        // ignored.
        values.items = {texts_.allText};
      } else {
        values.items = RowTexts(list_, false);
      }
      break;
    case MemberEditorKind::Event:
      values.items = RowTexts(list_, true);
      values.secondItems = RowTexts(folderList_, true);
      break;
    default:
      // File types and drives: an unchecked row stays visible but is not part of what is saved.
      values.items = RowTexts(list_, true);
      break;
  }
  return values;
}

StringArray CMemberListEditor::RowTexts(const CListCtrl* list, bool checkedOnly) const {
  StringArray texts;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    if (!checkedOnly || list->GetCheck(row)) texts.push_back(list->GetItemText(row, 0).toStdString());
  }
  return texts;
}

int CMemberListEditor::CheckedCount(const CListCtrl* list) const {
  int count = 0;
  for (int row = 0; row < list->GetItemCount(); ++row) count += list->GetCheck(row) ? 1 : 0;
  return count;
}

void CMemberListEditor::ShowInfo(const QString& text, const QString& caption) {
  ShowMessageBox(this, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

void CMemberListEditor::keyPressEvent(QKeyEvent* event) {
  // Escape never closes an editor; Cancel does.
  if (event->key() == Qt::Key_Escape) {
    // QDialog's own handler would reject on Escape, so the key is used up here and does not reach
    // it.
    event->accept();
    return;
  }
  CBannerDialog::keyPressEvent(event);
}

// Runs on each change of the name. Taking characters out can leave a blank at an edge, hence the
// second trim; a name of blanks alone ends up empty and turns OK off.
void CMemberListEditor::OnNameChanged() {
  const std::string typed = platform::text::TrimWhite(nameEdit_->text().toStdString());
  bool removed = false;
  const std::string clean = platform::text::TrimWhite(lists::RemoveForbiddenListNameCharacters(typed, removed));
  if (removed) {
    ShowInfo(Q(lists::ForbiddenListNameMessage()), texts_.nameMessageCaption);
    // Keeps the setText below from entering this method again; OK is set from the cleaned name at
    // the end, so the blocked signal is not missed.
    const QSignalBlocker block(nameEdit_);
    nameEdit_->setText(Q(clean));
    nameEdit_->selectAll();
    nameEdit_->setCursorPosition(static_cast<int>(nameEdit_->text().size()));
  }
  ok_->setEnabled(!clean.empty());
}

// The rows are disabled, not deleted, so unticking the box brings the earlier members back into
// use.
void CMemberListEditor::OnAllToggled(bool checked) {
  for (QWidget* widget : changers_) widget->setEnabled(!checked);
}

// An id that is not registered, or has an empty function, yields no results. All present rows,
// checked or not, are handed to PlanMemberInsertions along with the results, and directories are
// asked to go in at the top.
void CMemberListEditor::OnEntryDialog(int entryDialog, int mode) {
  const StringArray before = RowTexts(list_, false);
  StringArray results;
  if (const MemberEntryDialog* open = MemberEntryDialogs().Find(entryDialog); open != nullptr && *open)
    results = (*open)(this, mode);
  const bool atTop = kind_ == MemberEditorKind::Directory;
  for (const lists::MemberInsertion& insertion : lists::PlanMemberInsertions(before, results, atTop)) {
    // Each row number applies to the list as the earlier insertions left it, so the plan must be
    // carried out in its own order.
    const int row = list_->InsertItem(insertion.row, Q(insertion.text));
    // Only checked file types are saved, so a new one has to start checked or it would be lost on
    // OK.
    if (kind_ == MemberEditorKind::FileType) list_->SetCheck(row, true);
  }
}

void CMemberListEditor::OnRemove() {
  QList<int> rows;
  for (QTreeWidgetItem* item : list_->selectedItems()) rows << list_->indexOfTopLevelItem(item);
  if (rows.isEmpty()) {
    ShowInfo(texts_.removeNothingMessage, texts_.removeCaption);
    return;
  }
  // Highest row first, because a deletion moves up the rows below it: with rows 1 and 3 selected,
  // deleting 1 first would turn 3 into 2 and the wrong row would go next.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  for (int row : rows) list_->DeleteItem(row);
}

void CMemberListEditor::OnRemoveChecked() {
  // The cast holds because only the file type editor connects this method, and its list is made
  // with a header check box.
  auto* list = static_cast<CCheckListCtrl*>(list_);
  if (CheckedCount(list) == 0) {
    ShowInfo(texts_.removeNothingMessage, texts_.removeCaption);
  } else if (ShowMessageBox(this, "Are you sure to remove selected file type(s) from list?", texts_.removeCaption,
                            MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes) {
    for (int row = list->GetItemCount() - 1; row >= 0; --row) {
      if (list->GetCheck(row)) list->DeleteItem(row);
    }
  }
  // Reached on every path, so a list without rows does not keep a ticked header box.
  if (list->GetItemCount() == 0) list->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kUnchecked);
}

// Only the event editor has tabs; for every other kind this is the one list.
CListCtrl* CMemberListEditor::CurrentList() const {
  return tabs_ != nullptr && tabs_->currentIndex() == 1 ? folderList_ : list_;
}

// Changes the tab in view and leaves the other list's checks alone.
void CMemberListEditor::OnSelectAll() {
  CListCtrl* list = CurrentList();
  const bool clear = selectButton_->text() == kUnselectAll;
  for (int row = 0; row < list->GetItemCount(); ++row) list->SetCheck(row, !clear);
  selectButton_->setText(clear ? kSelectAll : kUnselectAll);
}

// A partly checked list keeps the present text: of 10 rows, 10 checked gives Un-select All, 0
// gives Select All, and 3 changes nothing. A list without rows counts as fully checked.
void CMemberListEditor::UpdateSelectButton() {
  CListCtrl* list = CurrentList();
  const int checked = CheckedCount(list);
  if (checked == list->GetItemCount()) {
    selectButton_->setText(kUnselectAll);
  } else if (checked == 0) {
    selectButton_->setText(kSelectAll);
  }
}

void CMemberListEditor::OnEventRowClicked(CListCtrl* list, int row) {
  if (row < 0) return;
  // The click has toggled the row's box already (Qt toggles before it tells).
  const int checked = CheckedCount(list);
  if (checked == list->GetItemCount()) {
    selectButton_->setText(kUnselectAll);
  } else if (checked == 0) {
    selectButton_->setText(kSelectAll);
  }
}

void CMemberListEditor::OnTab(int index) {
  list_->setVisible(index == 0);
  folderList_->setVisible(index == 1);
  // One button serves both lists, so its text has to be worked out again for the list now shown;
  // the tab bar already reports the new index.
  UpdateSelectButton();
}

void CMemberListEditor::OnOk() {
  lists::MemberEditorState state;
  state.name = nameEdit_->text().toStdString();
  state.allChecked = all_ != nullptr && all_->isChecked();
  // Both event lists are counted together, here and in checkedCount, so the check below judges
  // their total and not the tab in view.
  state.rowCount = list_->GetItemCount() + (folderList_ != nullptr ? folderList_->GetItemCount() : 0);
  if (HasRowChecks(kind_))
    state.checkedCount = CheckedCount(list_) + (folderList_ != nullptr ? CheckedCount(folderList_) : 0);
  if (kind_ == MemberEditorKind::FileName) {
    // Emptied before the check, so a refused OK leaves no members of an earlier attempt for
    // GetValues to return.
    members_.clear();
    name_ = platform::text::TrimWhite(state.name);
  }
  const std::string refusal = lists::CheckMemberEditorOk(kind_, state);
  if (!refusal.empty()) {
    ShowInfo(Q(refusal), windowTitle());
    return;
  }
  if (kind_ == MemberEditorKind::FileName) {
    description_ = descriptionEdit_->text().toStdString();
    members_ = state.allChecked ? StringArray{texts_.allText} : RowTexts(list_, false);
  }
  IConsoleFrame* frame = ConsoleFrame();
  // With no console frame there is nobody to save, and the editor stays open.
  if (frame == nullptr) return;
  std::intptr_t answer = 0;
  {
    // Held by pointer so that the event editor can go without it; the block ends the wait cursor
    // before the dialog closes.
    std::unique_ptr<CWaitCursor> wait;
    if (kind_ != MemberEditorKind::Event) wait = std::make_unique<CWaitCursor>();
    // The message is sent by its offset from WM_USER, which is 1024. The pointer is converted to
    // ISettingsDialog before it becomes an integer, as that base may lie at another address than
    // the dialog; the receiver must turn it back into that same type.
    answer = SendUserMessage(frame->Window(), console::msg::kSaveSettings - 1024, texts_.okId,
                             reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(this)));
  }
  // An answer of 0 keeps the editor open with everything entered still in place.
  if (answer != 0) accept();
}

// Each opening gets a fresh editor, which it needs because Initialise works only once per object.
// The owner is captured as a plain pointer and must outlive the use of these entries.
void RegisterMemberListEditors(console::DialogRegistry& dialogs, QWidget* owner) {
  dialogs.Register(319, [owner] { return std::make_unique<CTovikLMFNAddNew>(owner); });
  dialogs.Register(323, [owner] { return std::make_unique<CTovikDlgLMFTAddNew>(owner); });
  dialogs.Register(327, [owner] { return std::make_unique<CTovikDlgLMPAddNew>(owner); });
  dialogs.Register(332, [owner] { return std::make_unique<CTovikDlgLMDLAddNew>(owner); });
  dialogs.Register(337, [owner] { return std::make_unique<CTovikDlgLMDIRAddNew>(owner); });
  dialogs.Register(343, [owner] { return std::make_unique<CTovikLMELAddNew>(owner); });
}
