/*
 * Lets an administrator build or change a policy: the widgets hold the name, the description and
 * the Include/Exclude choices, while the policy editor session holds the member lists and the
 * object-list rows. A policy to modify has to be handed to the session before the first show,
 * because that show decides between the new and the modify path and fills the widgets. After a
 * member list is edited, the grid is refilled from the session, and the scope summary is derived
 * from the grid. OK plans the save, keeps the plan in pending_ while the main frame handles the
 * dialog, and tells the session about it after a nonzero answer. Cancel asks first and closes once
 * the session has undone its work.
 */
#include "settingsconsole/rules/gui/DlgPMAddNewPolicy.h"

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/CustomGridCtrl.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/lists/MemberListEditing.h"
#include "settingsconsole/rules/PolicyScope.h"
#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

using rules::PolicyListKind;

constexpr const char* kAddCaption = "Add New Policy";
constexpr const char* kModifyCaption = "Modify Policy";
// The list grid's groups that carry an Include/Exclude choice.
const char* const kChoiceGroups[] = {"Drives", "Directories", "File Masks", "File Type", "Processes", "Events"};
// Picture indexes of the object-list table's strip.
constexpr int kImageInclude = 4;
constexpr int kImageExclude = 5;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// An explicit store wins; without one the console frame's store is used, so a frame must exist by
// then.
CSettingDBManagement& StoreOf(CSettingDBManagement* store) {
  if (store != nullptr) return *store;
  return ConsoleFrame()->Store();
}

QPushButton* Button(QWidget* parent, int id, const QString& text, QStyle::StandardPixmap icon) {
  auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  button->setObjectName(QString("id%1").arg(id));
  // Qt would otherwise let Enter press whichever of these buttons has the focus; with this off,
  // Enter stays with the default button, OK.
  button->setAutoDefault(false);
  return button;
}

// The kind an entry of the drop-down 1434 names.
std::optional<PolicyListKind> KindOfObjectChoice(const QString& text) {
  if (text == "Directory") return PolicyListKind::Directory;
  if (text == "File Mask") return PolicyListKind::FileName;
  if (text == "Process") return PolicyListKind::Process;
  if (text == "Event") return PolicyListKind::Event;
  if (text == "Monitoring Time") return PolicyListKind::MonitoringTime;
  // No kind means that OnAdd opens no editor.
  return std::nullopt;
}

}  // namespace

// The session is built on store_, so store_ must stay declared ahead of session_ in the class:
// members are initialised in declaration order. No policy is read here; that waits for Open.
CTovikDlgPMAddNewPolicy::CTovikDlgPMAddNewPolicy(QWidget* parent, CSettingDBManagement* store)
    : CBannerDialog(parent),
      store_(StoreOf(store)),
      session_(std::make_unique<rules::CPolicyEditorSession>(store_)) {
  setObjectName("CTovikDlgPMAddNewPolicy");
  setWindowTitle(kAddCaption);
  const DialogUnits units(font());

  auto label = [&](const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    units.Place(l, x, y, w, 8);
    return l;
  };
  label("Enter policy name and click Add button to add objects.", 8, 4, 300);
  label("Policy Name :", 7, 22, 58);
  label("Description :", 7, 40, 58);
  label("Objects :", 7, 58, 58);
  label("Object Lists :", 8, 75, 58)->hide();

  name_ = new QLineEdit(this);
  name_->setObjectName("id1194");
  name_->setMaxLength(128);
  units.Place(name_, 68, 20, 206, 14);
  description_ = new QLineEdit(this);
  description_->setObjectName("id1195");
  description_->setMaxLength(128);
  units.Place(description_, 68, 38, 206, 14);
  objects_ = new QComboBox(this);
  objects_->setObjectName("id1434");
  // KindOfObjectChoice compares these texts exactly, so a changed or added entry needs the same
  // change there, or Add does nothing for it.
  objects_->addItems({"Directory", "File Mask", "Process", "Event", "Monitoring Time"});
  objects_->setCurrentIndex(0);
  units.Place(objects_, 68, 56, 206, 14);

  QPushButton* add = Button(this, 1198, "Add", QStyle::SP_FileDialogNewFolder);
  units.Place(add, 277, 56, 50, 14);
  QPushButton* modify = Button(this, 1357, "Modify", QStyle::SP_FileDialogDetailedView);
  units.Place(modify, 277, 87, 50, 14);
  QPushButton* remove = Button(this, 1197, "Remove", QStyle::SP_TrashIcon);
  units.Place(remove, 277, 103, 50, 14);

  auto* frame = new QFrame(this);
  frame->setObjectName("id1474");
  frame->setFrameShape(QFrame::Box);
  units.Place(frame, 12, 86, 262, 103);
  grid_ = new CCustomGridCtrl(this);
  grid_->setObjectName(QString("id%1").arg(kGridId));
  // The grid copies the frame's rectangle, so the frame has to be placed first.
  grid_->setGeometry(frame->geometry());
  // The entries' column fills the frame, so the group rows' Include and
  // Exclude stay readable at this font.
  grid_->InitColumns({"List Name", "Name"}, {100, std::max(300, frame->width() - 6)});

  summary_ = new QLabel(this);
  summary_->setObjectName("id1450");
  summary_->setWordWrap(true);
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  units.Place(summary_, 13, 193, 262, 23);

  auto* unused = new QListWidget(this);
  unused->setObjectName("id1196");
  units.Place(unused, 95, 203, 177, 27);
  unused->hide();

  // A hidden mirror of the session's object-list rows, filled by RefreshObjectListTable. Its 16
  // columns are two button columns followed by the 14 texts of a row, so text c sits in column c +
  // 2.
  table_ = new CTovikNonExpIconicBtnGrid(this);
  table_->setObjectName(QString("id%1").arg(kObjectListTableId));
  table_->setGeometry(10, 140, 400, 140);
  QList<int> widths = {20, 20, 300, 120, 70, 100, 70, 90, 90, 70, 10, 10, 10, 10, 10, 10};
  table_->InitColumns(kObjectListTableId,
                      {"", "", "Object List Name", "Monitoring Time List", "Drive List", "Directory List",
                       "File Name List", "File Type List", "Process List", "Event List", "DriveIE", "DirectoryIE",
                       "FilenameIE", "FileTypeIE", "ProcessIE", "EventIE"},
                      widths);
  for (int column = 3; column <= 15; ++column) table_->setColumnHidden(column, true);
  table_->hide();

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  units.Place(line, 4, 229, 322, 1);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName(QString("id%1").arg(kOkId));
  ok_->setDefault(true);
  // OK starts disabled because the name is empty; OnNameChanged, or Open for an existing policy,
  // enables it.
  ok_->setEnabled(false);
  units.Place(ok_, 223, 237, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("IDCANCEL");
  cancel->setAutoDefault(false);
  units.Place(cancel, 276, 237, 50, 14);
  resize(units.X(334), units.Y(260));

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Enter policy name, description and add object(s).");
  banner_.SetIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));

  connect(name_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
  connect(add, &QPushButton::clicked, this, &CTovikDlgPMAddNewPolicy::OnAdd);
  connect(modify, &QPushButton::clicked, this, &CTovikDlgPMAddNewPolicy::OnModify);
  connect(remove, &QPushButton::clicked, this, &CTovikDlgPMAddNewPolicy::OnRemove);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgPMAddNewPolicy::OnOk);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  // Has to follow the creation of both grid_ and summary_, as it reads one and writes the other.
  UpdateScopeSummary();
}

CTovikDlgPMAddNewPolicy::~CTovikDlgPMAddNewPolicy() = default;

// Hands the policy to the session and touches no widget. Open copies it into the fields on the
// first show, so a call after that would leave the old texts on screen.
void CTovikDlgPMAddNewPolicy::LoadPolicy(const ST_POLICY_INFO& policy) { session_->LoadPolicy(policy); }

// Builds the record from what the dialog holds now: name and description from the fields, the
// arrays from the session's rows. The Include/Exclude ticks in the grid are not read here; they
// reach the session through AddObjectListRow and PlanSave.
bool CTovikDlgPMAddNewPolicy::GetPolicy(ST_POLICY_INFO& policy) const {
  using P = ST_POLICY_INFO;
  policy = ST_POLICY_INFO();
  policy.name = S(name_->text().trimmed());
  policy.description = S(description_->text().trimmed());
  // Table columns after the buttons, and the record's array of each.
  constexpr P::Array kArrays[rules::kObjectListTableTexts] = {
      P::kObjectLists,  P::kMonitoringTimeLists, P::kDriveLists,     P::kDirectoryLists, P::kFileNameLists,
      P::kFileTypeLists, P::kProcessLists,       P::kEventLists,     P::kDriveStatus,    P::kDirectoryStatus,
      P::kFileNameStatus, P::kFileTypeStatus,    P::kProcessStatus,  P::kEventStatus};
  // Rows are turned into parallel arrays: with two object lists, each array named in kArrays gets
  // two elements, and index 1 in all of them describes the second list. The order of kArrays must
  // therefore follow the order of the row texts, for example text 2 for the drive list and text 8
  // for its status.
  for (const StringArray& row : session_->TableRows()) {
    for (int c = 0; c < rules::kObjectListTableTexts; ++c) policy.arrays[kArrays[c]].push_back(row[c]);
  }
  return true;
}

// ------------------------------------------------------------ opening

int CTovikDlgPMAddNewPolicy::RunModal() {
  return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel;
}

void CTovikDlgPMAddNewPolicy::showEvent(QShowEvent* event) {
  CBannerDialog::showEvent(event);
  // A dialog that is hidden and shown again gets another show event; opening twice would overwrite
  // what was typed or start the session anew.
  if (!opened_) Open();
}

void CTovikDlgPMAddNewPolicy::Open() {
  opened_ = true;
  if (!session_->IsModify()) {
    // Working lists of an editor that never ended, no policy's.
    session_->OpenNew();
  } else {
    setWindowTitle(kModifyCaption);
    banner_.SetIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // setText emits textChanged at once, and the flag makes OnNameChanged return, so a loaded name
    // is shown as stored without the forbidden-character message. That also skips the enabling of
    // OK, which is why it is done by hand below.
    cleaning_ = true;
    name_->setText(Q(session_->Policy().name));
    cleaning_ = false;
    // A modified policy keeps its name; the description and the lists remain editable.
    name_->setReadOnly(true);
    description_->setText(Q(session_->Policy().description));
    ok_->setEnabled(!name_->text().trimmed().isEmpty());
  }
  FillGrid(session_->Base());
  RefreshObjectListTable();
}

// ------------------------------------------------------------ the name

void CTovikDlgPMAddNewPolicy::OnNameChanged() {
  // Guards against re-entry: the setText calls in Open and further down in this method would
  // otherwise run the check again.
  if (cleaning_) return;
  bool removed = false;
  // The check works on the trimmed text, but the field is rewritten only if a character was
  // removed, so a blank typed between two words is not taken away while typing.
  const std::string clean = lists::RemoveForbiddenListNameCharacters(S(name_->text().trimmed()), removed);
  if (removed) {
    ShowMessageBox(this, Q(lists::ForbiddenListNameMessage()), kAddCaption, MsgButtons::kOk, MsgIcon::kInformation);
    cleaning_ = true;
    name_->setText(Q(clean));
    name_->setCursorPosition(static_cast<int>(name_->text().size()));
    cleaning_ = false;
  }
  // Trimmed once more because removing a character can leave a blank at the edge. A name that
  // consists of nothing but blanks and forbidden characters keeps OK disabled.
  ok_->setEnabled(!QString::fromStdString(clean).trimmed().isEmpty());
}

// ------------------------------------------------------------ the list grid

std::vector<rules::PolicyGroupChoice> CTovikDlgPMAddNewPolicy::Choices() const {
  std::vector<rules::PolicyGroupChoice> choices;
  for (const char* group : kChoiceGroups) {
    // A group for which the grid has no choice is left out, so the result can be shorter than
    // kChoiceGroups. The first box of a choice is Include, the second Exclude.
    const std::optional<GroupChoice> choice = grid_->GetGroupChoice(QString(group));
    if (choice) choices.push_back({group, choice->firstChecked, choice->secondChecked});
  }
  return choices;
}

// Flattens the grid into group and entry texts; EditMemberList passes them to the session, which
// derives the editor command from them.
std::vector<rules::PolicyGridRow> CTovikDlgPMAddNewPolicy::GridRows() const {
  std::vector<rules::PolicyGridRow> rows;
  for (int i = 0; i < grid_->GetRowCount(); ++i) {
    const CGridRow* row = grid_->GetRow(i);
    rows.push_back({S(row->text(0)), S(row->text(1))});
  }
  return rows;
}

// Rebuilds the grid from the session's rows for the given base and then restores the choices. They
// have to be read before RemoveAll, since the grid is the place where unsaved ticks live.
void CTovikDlgPMAddNewPolicy::FillGrid(const std::string& base) {
  // A choice the administrator made stays while its group does.
  const std::vector<rules::PolicyGroupChoice> before = Choices();
  grid_->RemoveAll();
  for (const rules::PolicyGridRow& row : session_->GridRows(base)) grid_->AddRow({Q(row.group), Q(row.entry)});
  grid_->expandAll();

  for (const char* group : kChoiceGroups) {
    std::optional<GroupChoice> choice = grid_->GetGroupChoice(QString(group));
    if (!choice) continue;
    // The session's status serves groups that were not in the grid before, which on the first fill
    // means all of them. If Drives was already shown with Exclude ticked and the session says
    // Include, the loop below keeps Exclude.
    std::string status = session_->GroupStatus(group);
    for (const rules::PolicyGroupChoice& kept : before) {
      if (kept.group == group) status = kept.include ? "Include" : kept.exclude ? "Exclude" : std::string();
    }
    // An empty or different status leaves the choice as the grid created it.
    if (status == "Include" || status == "Exclude") {
      choice->firstChecked = status == "Include";
      choice->secondChecked = status == "Exclude";
      grid_->SetGroupChoice(QString(group), *choice);
    }
  }
  UpdateScopeSummary();
}

// Condenses the grid into one record per group, with its caption, first entry and choice, and lets
// PolicyScopeSummary word the text.
void CTovikDlgPMAddNewPolicy::UpdateScopeSummary() {
  std::vector<rules::ScopeGroup> groups;
  for (int i = 0; i < grid_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* group = grid_->topLevelItem(i);
    // A group without entries has no child 0 to read the name from, and it adds nothing to the
    // scope.
    if (group->childCount() == 0) continue;
    rules::ScopeGroup scope;
    scope.caption = S(group->text(0));
    scope.firstEntry = S(group->child(0)->text(1));
    const std::optional<GroupChoice> choice = grid_->GetGroupChoice(group);
    scope.hasChoice = choice.has_value();
    if (choice) {
      scope.include = choice->firstChecked;
      scope.exclude = choice->secondChecked;
    }
    groups.push_back(scope);
  }
  summary_->setText(Q(rules::PolicyScopeSummary(groups)));
}

QString CTovikDlgPMAddNewPolicy::Summary() const { return summary_->text(); }

void CTovikDlgPMAddNewPolicy::RefreshObjectListTable() {
  table_->RemoveAll();
  int index = 0;
  for (const StringArray& row : session_->TableRows()) {
    // Placeholders for the two button columns; without them the texts and images would shift left
    // by two.
    QStringList texts = {"", ""};
    QList<int> images = {-1, -1};
    for (int c = 0; c < rules::kObjectListTableTexts; ++c) {
      QString text = Q(row[c]);
      int image = -1;
      // Drive to event lists (columns 2-7) show their kind's status.
      if (c >= 2 && c <= 7) {
        // This text stands for no list of that kind, so it is shown as a dash without a picture.
        if (text.compare("-Select-", Qt::CaseInsensitive) == 0) {
          text = "-";
        } else {
          // The status sits six texts after its list: the drive list is text 2 and its status text
          // 8, the event list text 7 and its status text 13. Any status other than Include, an
          // empty one too, gets the Exclude picture.
          const QString status = Q(row[c + 6]);
          image = status.compare("Include", Qt::CaseInsensitive) == 0 ? kImageInclude : kImageExclude;
        }
      }
      texts << text;
      images << image;
    }
    table_->AddRowWithImages(texts, images);
    // The buttons are set by row index, so the row must be added first and index must advance once
    // per row.
    table_->SetButtonItem(0, index, CButtonItem::kDecreasePriority, &table_->GetButtonImages());
    table_->SetButtonItem(1, index, CButtonItem::kIncreasePriority, &table_->GetButtonImages());
    ++index;
  }
}

// ------------------------------------------------------------ editing

void CTovikDlgPMAddNewPolicy::OnAdd() {
  // Add does not settle whether a list is created or changed; EditMemberList asks the session,
  // whose command can turn out to be a modify.
  if (const std::optional<PolicyListKind> kind = KindOfObjectChoice(objects_->currentText())) EditMemberList(*kind);
}

void CTovikDlgPMAddNewPolicy::OnModify() {
  const CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) {
    ShowMessageBox(this, "Please select list to modify.", windowTitle(), MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // An entry stands for its group here: selecting a single directory opens the editor for the
  // whole directory list.
  const QTreeWidgetItem* group = row->IsGroup() ? row : row->parent();
  if (group == nullptr) return;
  if (const std::optional<PolicyListKind> kind = rules::KindOfGroup(S(group->text(0)))) EditMemberList(*kind);
}

// Runs the editor for one kind of list and brings the grid, the session's row and the table up to
// date. Monitoring times have their own dialog on this store; the other kinds are opened by the
// main frame through a view and command id. The editor's outcome is not examined, so the steps
// after it also run when the user cancelled.
void CTovikDlgPMAddNewPolicy::EditMemberList(PolicyListKind kind) {
  const rules::MemberListCommand command = session_->EditCommand(kind, GridRows());
  // Taken once before the editor runs, so the refill and the object-list row refer to the same
  // base.
  const std::string base = session_->Base();
  if (kind == PolicyListKind::MonitoringTime) {
    CMonitoringTimeDlg editor(this, &store_);
    editor.SetBaseName(base);
    if (command.modify) editor.SetLoad(true, command.listName);
    editor.exec();
  } else if (IConsoleFrame* frame = ConsoleFrame()) {
    // The name travels through the main frame's state, since the message carries just the two ids;
    // it must be set before sending.
    if (auto* main = qobject_cast<CMainFrame*>(frame->Window())) main->State().SetCurrentListName(command.listName);
    SendUserMessage(frame->Window(), 14, command.viewId, command.commandId);
  }
  // The grid comes first because Choices reads it: a group that this edit has just created has no
  // choice to pass to AddObjectListRow until it is in the grid.
  FillGrid(base);
  session_->AddObjectListRow(base, Choices());
  RefreshObjectListTable();
}

void CTovikDlgPMAddNewPolicy::OnRemove() {
  const CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) {
    ShowMessageBox(this, "Please select list to remove", windowTitle(), MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  // An empty base means there is no object list to remove from, and the user is told so before any
  // confirmation is asked.
  const std::string base = session_->RemoveBase();
  if (base.empty()) {
    ShowMessageBox(this, "Please select Object List to remove.", windowTitle(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  const QTreeWidgetItem* group = row->IsGroup() ? row : row->parent();
  if (group == nullptr) return;
  const std::optional<PolicyListKind> kind = rules::KindOfGroup(S(group->text(0)));
  if (!kind) return;
  // A selected group row removes the whole list of that kind, a selected entry row just that
  // entry. Either way the session is changed after a Yes, and the grid is refilled from it
  // afterwards.
  if (row->IsGroup()) {
    if (ShowMessageBox(this, "Are you sure to remove selected list?", windowTitle(), MsgButtons::kYesNo,
                       MsgIcon::kQuestion) != MsgAnswer::kYes)
      return;
    session_->RemoveList(base, *kind);
  } else {
    if (ShowMessageBox(this, "Do you really want to remove selected item?", windowTitle(), MsgButtons::kYesNo,
                       MsgIcon::kQuestion) != MsgAnswer::kYes)
      return;
    session_->RemoveEntry(base, *kind, S(row->text(1)));
  }
  FillGrid(base);
}

void CTovikDlgPMAddNewPolicy::ShowContextMenu() {
  QMenu menu(this);
  menu.setObjectName("menu611");
  QAction* modify = menu.addAction("Modify");
  modify->setObjectName("id32853");
  QAction* remove = menu.addAction("Remove");
  remove->setObjectName("id32857");
  // exec returns null when the menu is dismissed, which matches neither action.
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen == modify) OnModify();
  if (chosen == remove) OnRemove();
}

// ------------------------------------------------------------ OK and Cancel

void CTovikDlgPMAddNewPolicy::OnOk() {
  // The name is checked before a plan is made, so a refused name leaves the session and pending_
  // as they were.
  const std::string name = S(name_->text().trimmed());
  const std::string refusal = rules::CPolicyEditorSession::CheckName(name);
  if (!refusal.empty()) {
    ShowMessageBox(this, Q(refusal), windowTitle(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // Nothing is written before the main frame's checks; the save stores the
  // planned lists and the policy together.
  pending_ = session_->PlanSave(name, S(description_->text().trimmed()), Choices());
  // The receiver gets a bare integer, so the pointer must be converted to the interface first:
  // with several base classes, the ISettingsDialog part can lie at another address than the dialog
  // itself.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  const std::intptr_t answer = SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self));
  // The plan is moved out and pending_ reset before the answer is looked at. After a refusal
  // GetValues thus reads the widgets again instead of a stale plan; the reset is needed because a
  // moved-from optional still counts as filled.
  const rules::PolicySavePlan plan = std::move(*pending_);
  pending_.reset();
  // Zero means the save did not go through: the dialog stays open with its contents, and the
  // session is not told that anything was saved.
  if (answer == 0) return;
  session_->Saved(plan);
  RefreshObjectListTable();
  accept();
}

// Returns true once the dialog is closed, false if the user declined or the session could not undo
// its changes.
bool CTovikDlgPMAddNewPolicy::OnCancel() {
  if (ShowMessageBox(this, "Are you sure to cancel current process?", windowTitle(), MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes)
    return false;
  if (!session_->Cancel()) {
    // Nothing was undone; the dialog stays for another try.
    const std::string error = store_.GetErrorText();
    ShowMessageBox(this, Q(error.empty() ? CSettingDBManagement::kReadErrorText : error), kConsoleTitle,
                   MsgButtons::kOk, MsgIcon::kError);
    return false;
  }
  // Calls the base version explicitly; this class's own reject leads back here and would ask the
  // question again.
  CBannerDialog::reject();
  return true;
}

// QDialog also calls reject when the window is closed by its title bar, so that way out passes
// through the same question and undo.
void CTovikDlgPMAddNewPolicy::reject() { OnCancel(); }

// ------------------------------------------------------------ messages

bool CTovikDlgPMAddNewPolicy::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event)) {
    if (message->message() == GridNotifyMessages::kSelectionChanged) {
      // The grid reports changes by message, and the summary is recomputed from its current state;
      // messages not handled here go on to the base class.
      UpdateScopeSummary();
      message->setResult(1);
      return true;
    }
    if (message->message() == GridNotifyMessages::kContextMenu) {
      ShowContextMenu();
      return true;
    }
  }
  return CBannerDialog::event(event);
}

void CTovikDlgPMAddNewPolicy::keyPressEvent(QKeyEvent* event) {
  // QDialog would turn Escape into reject and so bring up the cancel question; here the key does
  // nothing. Enter is swallowed while OK is disabled.
  if (event->key() == Qt::Key_Escape) return;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ok_->isEnabled()) return;
  CBannerDialog::keyPressEvent(event);
}

// ------------------------------------------------------------ hub values

void CTovikDlgPMAddNewPolicy::SetValues(const console::DialogValues& values) {
  // Values of another dialog kind are ignored, and the session keeps what it had.
  if (const auto* policy = std::get_if<console::PolicyDialogValues>(&values)) LoadPolicy(policy->policy);
}

console::DialogValues CTovikDlgPMAddNewPolicy::GetValues() const {
  console::PolicyDialogValues values;
  // Outside of OnOk there is no plan, and the record is read from the widgets and the session,
  // without a storeLists step. During OnOk's message the planned policy is returned together with
  // the function that stores its lists.
  if (!pending_) {
    GetPolicy(values.policy);
    return values;
  }
  values.policy = pending_->policy;
  // The function holds a plain pointer to the session, so it must be run while this dialog exists.
  // The plan is copied instead, because OnOk empties pending_ as soon as the message returns.
  rules::CPolicyEditorSession* session = session_.get();
  const rules::PolicySavePlan plan = *pending_;
  // The store argument is ignored, since the session was built on store_; the refusal text is
  // passed on to the caller.
  values.storeLists = [session, plan](CSettingDBManagement&, std::string& refusal) {
    return session->StoreLists(plan, refusal);
  };
  return values;
}

// Registers a factory, not a dialog: the frame is looked up when a dialog is requested, and the
// caller owns the result. Without a frame window the dialog gets no parent.
void RegisterPolicyEditor(console::DialogRegistry& dialogs) {
  dialogs.Register(console::dialog::kPolicy, [] {
    IConsoleFrame* frame = ConsoleFrame();
    QWidget* owner = frame == nullptr ? nullptr : qobject_cast<QWidget*>(frame->Window());
    return std::make_unique<CTovikDlgPMAddNewPolicy>(owner);
  });
}
