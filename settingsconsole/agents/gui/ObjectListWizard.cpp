/*
 * Runs a three-page wizard that names an object list, edits its member lists and sets its
 * monitoring time. The pages share the sheet: its texts, modifyFlag and gridKind steer them, and
 * they write their results back into the same texts. Member lists live in the settings store under
 * names derived from the object list's name, so the first page has to settle that name before the
 * second reads anything. The second page sends editing to the main frame as a view command and
 * then rereads the store. Passing the last page sets finished, which is what Run reports, while
 * cancelling a new list cleans up its member lists.
 */
#include "settingsconsole/agents/gui/ObjectListWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTimeEdit>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/agents/gui/AuditDialogs.h"
#include "settingsconsole/foundation/CustomGridCtrl.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/lists/gui/ModifyAuditListDlg.h"
#include "settingsconsole/lists/gui/ScheduleDialogs.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsstore/SettingDBManagement.h"

using objectlist::Kind;

namespace {

// Names the widget "id" plus the number, so 1474 becomes "id1474", the name CreateGrid later
// searches for. Returning the same pointer lets a widget be created, named and kept in one
// expression.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString("id%1").arg(id));
  return widget;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The title is read from the top-level window at the time of the call, so the box follows the add
// or modify title set by the first page.
void Inform(QWidget* page, const QString& text, MsgIcon icon = MsgIcon::kInformation) {
  ShowMessageBox(page, text, page->window()->windowTitle(), MsgButtons::kOk, icon);
}

// The objects page's kinds: text of 1468, kind, view id, commands with and
// without own items.
struct AddKind {
  const char* text;
  Kind kind;
  int viewId;
  int modifyCommand;
  int addCommand;
};
// In each row the modify command stands before the add command: Drive sends 148 when the list has
// own items and 147 when it has none. The texts must stay unique, because OnAddObject finds the
// row again by comparing the combo box text.
constexpr AddKind kAddKinds[] = {
    {"Drive", Kind::Drives, 8, 148, 147},     {"Directory", Kind::Directories, 9, 142, 141},
    {"File Mask", Kind::FileMasks, 5, 164, 163}, {"Process", Kind::Processes, 7, 189, 188},
    {"Event", Kind::Events, 10, 154, 153},
};

// SettingsViewMessage WM_USER+14 to the main frame.
constexpr int kViewCommandMessage = 14;

// Kinds of the summary, in the order D, R, F, P, E.
constexpr Kind kSummaryKinds[] = {Kind::Drives, Kind::Directories, Kind::FileMasks, Kind::Processes, Kind::Events};

}  // namespace

// ------------------------------------------------------------------ page 1

CAddAuditListFirst::CAddAuditListFirst(CAddAuditListSheet& sheet) : sheet_(sheet) {
  setObjectName("id553");
  auto* nameLabel = new QLabel("Object List Name :", this);
  nameLabel->setGeometry(20, 20, 130, 22);
  name_ = Named(new QLineEdit(this), 1419);
  name_->setGeometry(150, 20, 300, 22);
  auto* descriptionLabel = new QLabel("Description :", this);
  descriptionLabel->setGeometry(20, 56, 130, 22);
  description_ = Named(new QLineEdit(this), 1334);
  description_->setGeometry(150, 56, 300, 22);
  setMinimumSize(480, 120);
}

// When modifying, the name is shown but locked, since the stored member lists are found through
// it. When adding, the field is left alone, so a name typed earlier survives Back and Next.
void CAddAuditListFirst::initializePage() {
  if (sheet_.modifyFlag != 0) {
    name_->setText(Q(sheet_.texts[objectlist::kName]));
    name_->setEnabled(false);
  }
  sheet_.setWindowTitle(sheet_.modifyFlag != 0 ? "Modify Object List" : "Add Object List");
}

bool CAddAuditListFirst::validatePage() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    Inform(this, "Please enter object list name.");
    return false;
  }
  // Only a new list is compared with the existing names; a list being modified may find its own
  // name among them and would be refused. The comparison ignores case, so "Logs" clashes with
  // "LOGS".
  if (sheet_.modifyFlag == 0) {
    for (const std::string& existing : sheet_.existingNames) {
      if (Q(existing).compare(name, Qt::CaseInsensitive) == 0) {
        Inform(this, "Object list name already exists. Please enter different name.");
        return false;
      }
    }
  }
  // QWizard validates this page before it initialises the next, so the name is in place when the
  // second page builds its member list names from it.
  sheet_.texts[objectlist::kName] = name.toStdString();
  sheet_.description = description_->text().trimmed().toStdString();
  return true;
}

// ------------------------------------------------------------------ page 2

CAddAuditListSecond::CAddAuditListSecond(CAddAuditListSheet& sheet) : sheet_(sheet) {
  setObjectName("id554");
  setTitle("Object List");
  auto* label = new QLabel("Add Object :", this);
  label->setGeometry(10, 8, 80, 24);
  kind_ = Named(new QComboBox(this), 1468);
  // The entries come from the table that OnAddObject searches, so each choice in the combo box has
  // its view id and commands.
  for (const AddKind& kind : kAddKinds) kind_->addItem(kind.text);
  kind_->setCurrentIndex(0);
  kind_->setGeometry(90, 8, 150, 24);
  auto* add = Named(new QPushButton("Add", this), 1470);
  add->setGeometry(250, 8, 70, 24);
  auto* modify = Named(new QPushButton("Modify", this), 1357);
  modify->setGeometry(325, 8, 70, 24);
  auto* remove = Named(new QPushButton("Remove", this), 1435);
  remove->setGeometry(400, 8, 70, 24);
  auto* frame = Named(new QFrame(this), 1474);
  // The frame only reserves the place for the grid, which CreateGrid puts on the same rectangle;
  // lowering it keeps it behind its siblings.
  frame->setGeometry(10, 40, 520, 180);
  frame->lower();
  summary_ = Named(new QLabel(this), 1450);
  summary_->setWordWrap(true);
  summary_->setGeometry(10, 224, 520, 52);
  setMinimumSize(540, 290);
  // Add and Modify share one handler, because OnAddObject picks the command from what the grid
  // shows for the chosen kind and not from the button pressed.
  connect(add, &QPushButton::clicked, this, [this] { OnAddObject(); });
  connect(modify, &QPushButton::clicked, this, [this] { OnAddObject(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemoveObject(); });
}

// Builds the grid on the first visit and not in the constructor, because gridKind is set on the
// sheet after the pages exist. The grid's type then carries the mode: code that needs
// Include/Exclude choices casts to CCustomGridCtrl and does nothing for the plain grid, whose
// summary stays hidden.
void CAddAuditListSecond::CreateGrid() {
  const QRect rect = findChild<QFrame*>("id1474")->geometry();
  if (sheet_.gridKind == 1) {
    grid_ = new CTovikExpPlainGrid(this);
    grid_->InitColumns(32844, 2, {"List Name", "Name"}, {100, 400});
    summary_->hide();
  } else {
    auto* custom = new CCustomGridCtrl(this);
    custom->InitColumns({"List Name", "Name"}, {100, 400});
    grid_ = custom;
    summary_->show();
  }
  grid_->setObjectName("id32844");
  grid_->setGeometry(rect);
  // Qt does not show a child added to an already visible parent by itself, so the grid is shown
  // explicitly.
  grid_->show();
}

// The grid is created once and kept when the user goes back, but its rows are read again on each
// visit, as the name may have changed on the first page.
void CAddAuditListSecond::initializePage() {
  if (grid_ == nullptr) CreateGrid();
  RefreshGrid();
}

// Empties the grid and rebuilds it from the store, then puts the Include/Exclude texts of the
// sheet back on the groups. The rows have to come first, since the choices belong to groups that
// the rows create.
void CAddAuditListSecond::RefreshGrid() {
  grid_->RemoveAll();
  CSettingDBManagement& store = sheet_.Store();
  const std::string& name = sheet_.texts[objectlist::kName];
  for (Kind kind : {Kind::Drives, Kind::Directories, Kind::FileMasks, Kind::Processes}) {
    const auto items = objectlist::ReadMemberList(store, objectlist::MemberListName(name, kind), kind);
    // A list that was not read gets no group at all. One that was read but is empty gets a single
    // row with the kind's all-text, though only when modifying; for a new list it stays out of the
    // grid.
    if (!items.read) continue;
    const QString kindText = objectlist::InfoOf(kind).rowText;
    for (const std::string& item : items.items) grid_->AddRow({kindText, Q(item)});
    if (items.items.empty() && sheet_.modifyFlag != 0) grid_->AddRow({kindText, objectlist::InfoOf(kind).allText});
  }
  const auto events = objectlist::ReadMemberList(store, objectlist::MemberListName(name, Kind::Events), Kind::Events);
  if (events.read) {
    // Events come in two sets, for files and for folders, and shrink to one row only if both begin
    // with "All Events" in any letter case. If only the file set does, the rows stay separate,
    // starting with "File - All Events".
    const bool allEvents = !events.items.empty() && !events.folderEvents.empty() &&
                           Q(events.items.front()).compare("All Events", Qt::CaseInsensitive) == 0 &&
                           Q(events.folderEvents.front()).compare("All Events", Qt::CaseInsensitive) == 0;
    if (allEvents || (events.items.empty() && events.folderEvents.empty() && sheet_.modifyFlag != 0)) {
      grid_->AddRow({"Events", "All Events"});
    } else {
      for (const std::string& e : events.items) grid_->AddRow({"Events", "File - " + Q(e)});
      for (const std::string& e : events.folderEvents) grid_->AddRow({"Events", "Folder - " + Q(e)});
    }
  }
  if (auto* custom = dynamic_cast<CCustomGridCtrl*>(grid_)) {
    custom->viewport()->update();
    for (Kind kind : objectlist::kKinds) {
      const QString group = objectlist::InfoOf(kind).rowText;
      auto choice = custom->GetGroupChoice(group);
      if (!choice) continue;
      const std::string& status = sheet_.texts[objectlist::StatusSlot(kind)];
      // Any other status text, such as an empty one, leaves the group with the choice the grid
      // already holds.
      if (status == "Include" || status == "Exclude") {
        choice->firstChecked = status == "Include";
        choice->secondChecked = status == "Exclude";
        custom->SetGroupChoice(group, *choice);
      }
    }
    UpdateSummary();
  }
}

// Looks up the chosen kind, decides between its two commands, and hands the member list's name and
// the command to the main frame. The refresh afterwards picks up whatever was stored meanwhile.
void CAddAuditListSecond::OnAddObject() {
  const QString text = kind_->currentText();
  const AddKind* chosen = nullptr;
  for (const AddKind& kind : kAddKinds) {
    if (text == kind.text) chosen = &kind;
  }
  if (chosen == nullptr) return;
  // The kind has own items when its group's first item is not its all-text.
  bool ownItems = false;
  // A missing or childless group counts as having no own items, as does one whose first row is the
  // all-text. A Drive group starting with C: therefore leads to command 148, an absent one to 147.
  if (CGridRow* group = grid_->FindGroup(objectlist::InfoOf(chosen->kind).rowText);
      group != nullptr && group->childCount() > 0) {
    ownItems = group->child(0)->text(1) != objectlist::InfoOf(chosen->kind).allText;
  }
  // Set before the command is sent, so opening an editor is enough for validatePage to check
  // whether a policy uses the list.
  changed_ = true;
  // The list dialogs read and store member lists in lower case.
  const std::string list = objectlist::MemberListName(sheet_.texts[objectlist::kName], chosen->kind);
  if (auto* frame = dynamic_cast<CMainFrame*>(ConsoleFrame())) {
    // The message has room only for the view id and the command, so the list name travels in the
    // frame's state and must be set before sending.
    frame->State().SetCurrentListName(list);
    SendUserMessage(frame->Window(), kViewCommandMessage, chosen->viewId,
                    ownItems ? chosen->modifyCommand : chosen->addCommand);
    frame->State().TakeCurrentListName();  // unused when no dialog took it
  }
  RefreshGrid();
}

// Deletes a kind's whole member list from the store after a confirmation. It acts on group rows
// alone; with an item row selected it returns without a message.
void CAddAuditListSecond::OnRemoveObject() {
  CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) {
    ShowMessageBox(this,
                   sheet_.gridKind == 1 ? "Please select object list to remove." : "Please select list to remove",
                   window()->windowTitle(), MsgButtons::kOk, MsgIcon::kNone);
    return;
  }
  Kind kind;
  if (!row->IsGroup() || !objectlist::KindOfRowText(row->text(0).toStdString(), kind)) return;
  if (ShowMessageBox(this, "Are you sure to remove selected list?", window()->windowTitle(), MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes) {
    return;
  }
  CSettingDBManagement& store = sheet_.Store();
  const std::string list = objectlist::MemberListName(sheet_.texts[objectlist::kName], kind);
  switch (kind) {
    case Kind::Drives: store.DeleteDriveList(list); break;
    case Kind::Directories: store.DeleteDirectoryList(list); break;
    case Kind::FileMasks: store.DeleteFileNameList(list); break;
    case Kind::FileType: store.DeleteFileTypeList(list); break;
    case Kind::Processes: store.DeleteProcessList(list); break;
    case Kind::Events: store.DeleteEventList(list); break;
  }
  // Rows are rebuilt from the store and not removed by hand, so the grid shows what is really
  // stored after the delete.
  RefreshGrid();
}

// Turns the groups into one state per kind for the summary sentence: 0 for everything, 1 for
// Include, 2 for Exclude. The slots follow kSummaryKinds, and SummarySentence takes them in that
// same order, so the two must change together.
void CAddAuditListSecond::UpdateSummary() {
  auto* custom = dynamic_cast<CCustomGridCtrl*>(grid_);
  if (custom == nullptr) return;
  if (custom->GetRowCount() == 0) {
    summary_->setText(objectlist::kEmptyGridSummary);
    return;
  }
  for (std::size_t k = 0; k < states_.size(); ++k) {
    const objectlist::KindInfo& info = objectlist::InfoOf(kSummaryKinds[k]);
    CGridRow* group = custom->FindGroup(info.rowText);
    const auto choice = custom->GetGroupChoice(info.rowText);
    if (group == nullptr || !choice) continue;
    const bool all = group->childCount() > 0 && group->child(0)->text(1) == info.allText;
    // An all-text group counts as 0 only while Exclude is not ticked. With Exclude alone ticked it
    // falls through to 2, since excluding everything must not read like auditing everything.
    if (all && !choice->secondChecked) {
      states_[k] = 0;
    } else if (choice->firstChecked) {
      states_[k] = 1;
    } else if (choice->secondChecked) {
      states_[k] = 2;
    }
  }
  summary_->setText(Q(objectlist::SummarySentence(states_[0], states_[1], states_[2], states_[3], states_[4])));
}

// The grid reports a new selection as a user message event and not as a signal. All other events
// have to reach QWizardPage, or the page would lose its normal handling.
bool CAddAuditListSecond::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event);
      message != nullptr && message->message() == GridNotifyMessages::kSelectionChanged) {
    UpdateSummary();
    return true;
  }
  return QWizardPage::event(event);
}

// Works in a fixed order: settle which name the edited lists belong to, collect the member results
// for that name, then store the Include/Exclude choices and check them. Each false return keeps
// the wizard on this page.
bool CAddAuditListSecond::validatePage() {
  CSettingDBManagement& store = sheet_.Store();
  std::string name = sheet_.texts[objectlist::kName];
  if (sheet_.modifyFlag != 0 && changed_) {
    bool used = true;  // a check that cannot read asks as for a used list
    IsListUsedByPolicy(store, name, used);
    if (used) {
      CModifyAuditListDlg choice(this);
      const int answer = choice.exec();
      if (answer == CModifyAuditListDlg::kCreateNew) {
        CAuditObjName ask(store, this);
        if (ask.exec() != QDialog::Accepted) return false;
        // The member lists are copied before the sheet takes the new name, so a failed copy leaves
        // the sheet pointing at the original list.
        if (!objectlist::CopyMemberLists(store, name, ask.Name())) {
          Inform(this, Q(StoreErrorText(store)), MsgIcon::kError);
          return false;
        }
        name = ask.Name();
        sheet_.texts[objectlist::kName] = name;
      } else if (answer != CModifyAuditListDlg::kModifyExisting) {
        return false;
      }
    }
  }
  objectlist::TakeMemberResults(store, sheet_.texts);
  // The plain grid has no choices, so with it the status texts keep their earlier values and the
  // drive check below is skipped.
  if (auto* custom = dynamic_cast<CCustomGridCtrl*>(grid_)) {
    for (Kind kind : objectlist::kKinds) {
      const auto choice = custom->GetGroupChoice(objectlist::InfoOf(kind).rowText);
      if (!choice) continue;
      if (choice->firstChecked) {
        sheet_.texts[objectlist::StatusSlot(kind)] = "Include";
      } else if (choice->secondChecked) {
        sheet_.texts[objectlist::StatusSlot(kind)] = "Exclude";
      }
    }
    // Only excluded drives can clash with the directory list here, so the two lists are read just
    // for that case, under the new name if one was chosen above.
    if (sheet_.texts[objectlist::kDriveStatus] == "Exclude") {
      const auto drives = objectlist::ReadMemberList(store, objectlist::MemberListName(name, Kind::Drives), Kind::Drives);
      const auto directories =
          objectlist::ReadMemberList(store, objectlist::MemberListName(name, Kind::Directories), Kind::Directories);
      if (objectlist::ExcludedDriveConflict(drives.items, directories.items)) {
        Inform(this, "The object list settings are not proper. Results may vary.");
        return false;
      }
    }
  }
  return true;
}

// Leaves the store alone when modifying, as those lists belonged to the object list before the
// wizard opened. An empty name means the first page was never passed, so there is nothing to look
// for.
void CAddAuditListSecond::OnCancel() {
  if (sheet_.modifyFlag != 0 || sheet_.texts[objectlist::kName].empty()) return;
  objectlist::RemoveUnusedMemberLists(sheet_.Store(), sheet_.texts[objectlist::kName], false);
}

// ------------------------------------------------------------------ page 3

CAddAuditListThird::CAddAuditListThird(CAddAuditListSheet& sheet) : sheet_(sheet) {
  setObjectName("id555");
  setTitle("Object List");
  auto* typeLabel = new QLabel("Audit Duration :", this);
  typeLabel->setGeometry(10, 10, 110, 22);
  controls_ = std::make_unique<CScheduleControls>(
      this,
      std::array<lists::ScheduleType, 5>{lists::ScheduleType::Always, lists::ScheduleType::Daily,
                                         lists::ScheduleType::Weekly, lists::ScheduleType::Monthly,
                                         lists::ScheduleType::OneTime},
      nullptr, this);
  CScheduleControls& c = *controls_;
  c.type->setGeometry(120, 10, 180, 22);
  startLabel_ = Named(new QLabel("Start Time : ", this), 1471);
  startLabel_->setGeometry(10, 44, 100, 22);
  c.start->setGeometry(120, 44, 130, 22);
  endLabel_ = Named(new QLabel("End Time : ", this), 1472);
  endLabel_->setGeometry(270, 44, 90, 22);
  c.end->setGeometry(360, 44, 130, 22);
  dateLabel_ = Named(new QLabel("Set Date : ", this), 1473);
  dateLabel_->setGeometry(10, 78, 100, 22);
  c.date->setGeometry(120, 78, 130, 22);
  c.monthGroup->setGeometry(10, 78, 480, 104);
  dayBox_ = c.monthGroup;
  for (QTimeEdit* picker : {c.start, c.end}) picker->setDisplayFormat("hh:mm:ss AP");
  c.type->setCurrentIndex(0);
  c.ordinal->setCurrentIndex(0);
  c.weekDay->setCurrentIndex(0);
  c.setDay->setChecked(true);
  // The toggled signal is not connected yet, so the rule for the preselected day option is applied
  // by hand.
  c.ApplyMonthRule(true);
  connect(c.setDay, &QRadioButton::toggled, this, [this] { controls_->ApplyMonthRule(controls_->setDay->isChecked()); });
  connect(c.type, &QComboBox::currentIndexChanged, this, [this] { OnTypeChanged(); });
  setMinimumSize(500, 190);
  // The Unknown type matches none of the schedule cases, so the page starts with just the type box
  // visible.
  ShowType(lists::ScheduleType::Unknown);
}

// Defined here because the header only forward-declares CScheduleControls, and unique_ptr needs
// the complete type to delete it.
CAddAuditListThird::~CAddAuditListThird() = default;

// Shows just the fields a type needs. OneTime gets both times and the date, Weekly the times and
// the day boxes, Monthly the times, the month boxes and the day rule; Always and Unknown get none
// of them.
void CAddAuditListThird::ShowType(lists::ScheduleType type) {
  using lists::ScheduleType;
  CScheduleControls& c = *controls_;
  const bool times = type == ScheduleType::Daily || type == ScheduleType::Weekly || type == ScheduleType::Monthly ||
                     type == ScheduleType::OneTime;
  const bool weekly = type == ScheduleType::Weekly;
  const bool monthly = type == ScheduleType::Monthly;
  const bool once = type == ScheduleType::OneTime;
  for (QWidget* w : std::initializer_list<QWidget*>{startLabel_, endLabel_, c.start, c.end}) w->setVisible(times);
  dateLabel_->setVisible(once);
  c.date->setVisible(once);
  // Weekly and Monthly share this group box under different titles. It overlaps the date field's
  // place, which works because no type shows both.
  c.monthGroup->setVisible(weekly || monthly);
  c.monthGroup->setTitle(weekly ? "Select week day(s)      " : "Select month(s)      ");
  for (QCheckBox* box : c.days) box->setVisible(weekly);
  for (QCheckBox* box : c.months) box->setVisible(monthly);
  for (QWidget* w : std::initializer_list<QWidget*>{c.setDay, c.the, c.dayField, c.spin, c.ordinal, c.weekDay}) {
    w->setVisible(monthly);
  }
  if (monthly) c.ApplyMonthRule(c.setDay->isChecked());
}

void CAddAuditListThird::OnTypeChanged() {
  typeChanged_ = true;
  ShowType(controls_->SelectedType());
}

// Loads the stored time list into the controls. If the list cannot be read or has no name, the
// page keeps its starting state.
void CAddAuditListThird::LoadStored() {
  ST_MONITORING_TIME_ROWS rows;
  if (!sheet_.Store().GetMonitoringTimeList(sheet_.texts[objectlist::kMonitoringTimeList], rows)) return;
  if (rows.columns[kMtListName].empty()) return;
  lists::ResetScheduleFields(fields_);
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    // The row data is held by column, so column k's first entry fills field k. An empty column
    // keeps the value from the reset.
    if (!rows.columns[k].empty()) fields_[k] = rows.columns[k].front();
  }
  const lists::ScheduleChoice choice = lists::ReadScheduleFields(fields_);
  const bool known = lists::ScheduleTypeOf(fields_[kMtType]) != lists::ScheduleType::Unknown;
  // Loading changes the type box, which would otherwise run OnTypeChanged as if the user had
  // picked a type. With its signals blocked, ShowType has to be called by hand below.
  const QSignalBlocker block(controls_->type);
  controls_->Load(choice, known);
  ShowType(known ? choice.type : lists::ScheduleType::Unknown);
}

void CAddAuditListThird::initializePage() {
  // The page is initialised again after Back and Next; without the flag, the stored schedule would
  // overwrite what the user has chosen since.
  if (!initialised_) {
    initialised_ = true;
    if (sheet_.modifyFlag != 0) LoadStored();
  }
}

bool CAddAuditListThird::validatePage() {
  CSettingDBManagement& store = sheet_.Store();
  const objectlist::MonitoringTimeOutcome outcome =
      objectlist::FinishMonitoringTime(store, sheet_.texts[objectlist::kName], controls_->Choice(), fields_);
  if (!outcome.refusal.empty()) {
    Inform(this, Q(outcome.refusal));
    return false;
  }
  if (!outcome.saveError.empty()) {
    // Finishing would leave the object list naming a time list that is not stored.
    Inform(this, "The monitoring time could not be stored.\n" + Q(outcome.saveError), MsgIcon::kError);
    return false;
  }
  // Set only after both failure exits, so the object list never takes the name from a refused or
  // failed attempt. It is set even when no new row was stored.
  sheet_.texts[objectlist::kMonitoringTimeList] = outcome.resultList;
  if (outcome.stored) {
    console::WriteActivityLog("Time list added", fields_[kMtListName]);
    if (IConsoleFrame* frame = ConsoleFrame()) frame->ShowAgentUpdateNotice(true, false);
  }
  sheet_.finished = 1;
  return true;
}

void CAddAuditListThird::OnCancel() {
  if (sheet_.modifyFlag != 0 || sheet_.texts[objectlist::kName].empty()) return;
  objectlist::RemoveUnusedMemberLists(sheet_.Store(), sheet_.texts[objectlist::kName], true);
}

// ------------------------------------------------------------------ sheet

CAddAuditListSheet::CAddAuditListSheet(CSettingDBManagement& store, QWidget* parent)
    : CBannerProperySheet("Create rule", parent), store_(store) {
  setObjectName("CAddAuditListSheet");
  // The pages receive the sheet while it is still under construction, so their constructors may
  // only keep the reference; they read its mode and texts from initializePage on.
  first_ = new CAddAuditListFirst(*this);
  second_ = new CAddAuditListSecond(*this);
  third_ = new CAddAuditListThird(*this);
  addPage(first_);
  addPage(second_);
  addPage(third_);
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  EnablePageHeader();
}

// Must run after modifyFlag is set, because the flag selects the texts. The descriptions are added
// in the order of the pages, one for each.
void CAddAuditListSheet::OnInitDialog() {
  SetHeaderIcon(QIcon::fromTheme("document-new"));
  if (modifyFlag != 0) {
    AddPageDescription("Click Next to modify selected object list.");
    AddPageDescription("Select object in the list and click on Modify.");
  } else {
    AddPageDescription("Enter object list name, description and click Next.");
    AddPageDescription("Use drop down to add objects i.e. Drive, Directory etc. to object list and click Next.");
  }
  AddPageDescription("Select the duration when audit will be performed.");
}

void CAddAuditListSheet::SetInitialValues(const StringArray& values) {
  // Copies up to the shorter length: three values replace texts 0 to 2 and leave the rest, and
  // surplus values are ignored.
  for (std::size_t k = 0; k < texts.size() && k < values.size(); ++k) texts[k] = values[k];
}

// Hands over the texts whether or not the wizard was finished, so a caller has to go by the result
// of Run.
bool CAddAuditListSheet::GetResult(StringArray& values) const {
  values.assign(texts.begin(), texts.end());
  return true;
}

void CAddAuditListSheet::reject() {
  // Cancel of a new object list takes back the member lists no rule uses.
  second_->OnCancel();
  // The third page's clean-up runs only when the wizard is cancelled there, the second page's from
  // any page. Both come before the base class closes the sheet.
  if (currentPage() == third_) third_->OnCancel();
  CBannerProperySheet::reject();
}

// ------------------------------------------------------------------ hook

CObjectListWizard::CObjectListWizard(CSettingDBManagement& store, QWidget* parent) : sheet_(store, parent) {}

// The mode, names and initial texts have to be set before this call. Success is read from
// finished, which the last page sets, and not from the dialog's result.
bool CObjectListWizard::Run() {
  sheet_.OnInitDialog();
  sheet_.exec();
  return sheet_.finished == 1;
}

void RegisterObjectListWizard() {
  // The frame is looked up each time a wizard is requested, not at registration, so registering
  // may come before the frame exists. Without a frame the caller gets a null pointer and must
  // check for it. The wizard keeps a reference to the frame's store, which therefore has to
  // outlive it.
  ObjectListWizardHook() = []() -> std::unique_ptr<IObjectListWizard> {
    IConsoleFrame* frame = ConsoleFrame();
    if (frame == nullptr) return nullptr;
    QWidget* owner = qobject_cast<QWidget*>(frame->Window());
    return std::make_unique<CObjectListWizard>(frame->Store(), owner);
  };
}
