/*
 * Creates a user group or edits an existing one, with its description, policy and members.
 * SetGroup only stores the input; the first show turns it into widget contents, and an empty group
 * name there means a new group. After that the member list on screen is the only record of the
 * members: each way of adding reads its rows, merges a batch into them and writes them all back.
 * OK checks the same values that GetGroup gives out, then sends the dialog to the main frame and
 * closes only on a nonzero answer.
 */
#include "settingsconsole/lists/gui/UserGroupDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include "common/StringListNoCase.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "gui/BusyWork.h"
#include "gui/DialogUnits.h"
#include "gui/ListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "remoteadmin/DirectoryDialogHook.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/lists/gui/UserEntryDialogs.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CTovikDlgUMUGAddNewGroup::CTovikDlgUMUGAddNewGroup(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgUMUGAddNewGroup");
  setWindowTitle("Add User");
  const DialogUnits u(font());
  auto label = [&](const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    u.Place(l, x, y, w, 8);
  };
  label("Add New User Group.", 7, 5, 200);
  label("Group Name :", 7, 22, 60);
  name_ = new QLineEdit(this);
  name_->setObjectName("id1236");
  name_->setMaxLength(128);
  u.Place(name_, 70, 20, 230, 13);
  label("Description :", 7, 40, 60);
  description_ = new QLineEdit(this);
  description_->setObjectName("id1237");
  description_->setMaxLength(128);
  u.Place(description_, 70, 38, 230, 13);
  label("Select user to add to user group:", 7, 58, 200);
  members_ = new CListCtrl(this);
  members_->setObjectName("id1238");
  members_->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kGridLines);
  // Lets several rows be selected at once, which OnRemove then deletes together.
  members_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Columns 0, 1 and 2 hold the account, domain and type of a MemberRow. Rows and SetRows depend
  // on this order.
  members_->InsertColumn(0, "User Name", Qt::AlignLeft, 150);
  members_->InsertColumn(1, "Domain/File Server", Qt::AlignLeft, 130);
  members_->InsertColumn(2, "User Type", Qt::AlignLeft, 100);
  u.Place(members_, 7, 69, 293, 110);
  add_ = new QPushButton("Add", this);
  add_->setObjectName("id1357");
  add_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  u.Place(add_, 190, 183, 52, 14);
  addMenu_ = new QMenu(this);
  QMenu* fromAd = addMenu_->addMenu("From AD");
  connect(fromAd->addAction("Users"), &QAction::triggered, this,
          [this] { OnAddFromDirectory(lists::DirectoryImportKind::kUsers); });
  connect(fromAd->addAction("Group"), &QAction::triggered, this,
          [this] { OnAddFromDirectory(lists::DirectoryImportKind::kGroups); });
  connect(fromAd->addAction("Containers/OUs"), &QAction::triggered, this, [this] { OnAddContainers(); });
  connect(addMenu_->addAction("Manually"), &QAction::triggered, this, [this] { OnAddManually(); });
  connect(addMenu_->addAction(" Local User"), &QAction::triggered, this, [this] { OnAddLocalUsers(); });
  // The menu opens at the button's lower left corner. That point is in the button's own
  // coordinates and exec expects screen coordinates, hence the mapping.
  connect(add_, &QPushButton::clicked, this,
          [this] { addMenu_->exec(add_->mapToGlobal(QPoint(0, add_->height()))); });
  remove_ = new QPushButton("Remove", this);
  remove_->setObjectName("id1244");
  remove_->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  u.Place(remove_, 248, 183, 52, 14);
  label("Apply Policy :", 7, 205, 60);
  policy_ = new CTTComboBox(this);
  policy_->setObjectName("id1239");
  u.Place(policy_, 70, 203, 230, 13);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1289");
  ok_->setDefault(true);
  u.Place(ok_, 193, 226, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  u.Place(cancel, 250, 226, 50, 14);
  resize(u.X(308), u.Y(248));
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  // textChanged also fires for setText calls in the code, which is why OnNameChanged needs the
  // cleaning_ flag.
  connect(name_, &QLineEdit::textChanged, this, &CTovikDlgUMUGAddNewGroup::OnNameChanged);
  connect(remove_, &QPushButton::clicked, this, &CTovikDlgUMUGAddNewGroup::OnRemove);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgUMUGAddNewGroup::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CTovikDlgUMUGAddNewGroup::RunModal() {
  return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel;
}

// Only keeps the values for Open, so it has to be called before the first show. With an empty name
// Open treats the group as new and doesn't use the rest.
void CTovikDlgUMUGAddNewGroup::SetGroup(const std::string& name, const std::string& description,
                                        const std::string& policy, const std::vector<std::string>& accounts,
                                        const std::vector<std::string>& domains,
                                        const std::vector<std::string>& userTypes) {
  inName_ = name;
  inDescription_ = description;
  inPolicy_ = policy;
  inAccounts_ = accounts;
  inDomains_ = domains;
  inTypes_ = userTypes;
}

void CTovikDlgUMUGAddNewGroup::showEvent(QShowEvent* event) {
  // Opening twice would add the policy names again and put the default policy back over the user's
  // choice.
  if (!opened_) Open();
  CBannerDialog::showEvent(event);
}

// Sets the dialog up for a new group first, then goes on to overwrite that state if a stored group
// was handed in.
void CTovikDlgUMUGAddNewGroup::Open() {
  opened_ = true;
  if (IConsoleFrame* frame = ConsoleFrame()) {
    StringArray names, descriptions;
    frame->Store().GetPolicies(names, descriptions);
    for (const std::string& name : names) policy_->addItem(Q(name));
  }
  // Selects the first entry that matches without regard to case. An unknown name gives -1 and
  // leaves nothing selected, rather than keeping the policy that was chosen before.
  const auto selectPolicy = [this](const std::string& policy) {
    int found = -1;
    for (int i = 0; i < policy_->count() && found < 0; ++i)
      if (EqualsNoCase(policy_->itemText(i).toStdString(), policy)) found = i;
    policy_->setCurrentIndex(found);
  };
  // This is the preset for a new group; a stored group replaces it with its own policy further
  // down.
  selectPolicy("Audit All");
  // A new group has no name yet, so OK stays off until OnNameChanged sees one.
  ok_->setEnabled(false);
  SetBannerText("Enter group name and add users to the group.");
  banner_.SetIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  if (inName_.empty()) return;

  modifyMode_ = true;
  banner_.SetIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  setWindowTitle("Modify User Group");
  // The user can't rename a stored group here, though setText still works on a read-only field.
  name_->setReadOnly(true);
  // The stored name is shown as it is: it names the group the save replaces.
  cleaning_ = true;
  name_->setText(Q(inName_));
  cleaning_ = false;
  // The name was set with cleaning_ on, so OnNameChanged returned early and didn't enable OK. That
  // has to be done here.
  ok_->setEnabled(!lists::TrimBlanks(inName_).empty());
  description_->setText(Q(inDescription_));
  selectPolicy(inPolicy_);
  std::vector<lists::MemberRow> rows;
  // The accounts decide how many rows there are. A missing domain or type becomes an empty cell
  // instead of a read past the end of the shorter vector.
  for (std::size_t i = 0; i < inAccounts_.size(); ++i)
    rows.push_back({inAccounts_[i], i < inDomains_.size() ? inDomains_[i] : std::string(),
                    i < inTypes_.size() ? inTypes_[i] : std::string()});
  SetRows(rows);
  // The widgets hold the values from here on, and GetGroup reads those, so the stored input is
  // dropped.
  inName_.clear();
  inDescription_.clear();
  inPolicy_.clear();
  inAccounts_.clear();
  inDomains_.clear();
  inTypes_.clear();
}

QString CTovikDlgUMUGAddNewGroup::Caption() const { return modifyMode_ ? "Modify User Group" : "Add User"; }

void CTovikDlgUMUGAddNewGroup::keyPressEvent(QKeyEvent* event) {
  // Stops the key before QDialog's handler would turn it into reject() and discard the edits.
  if (event->key() == Qt::Key_Escape) return;
  CBannerDialog::keyPressEvent(event);
}

// Reads the members back from the screen, top to bottom. The result is a copy, so changes to it
// show only after SetRows.
std::vector<lists::MemberRow> CTovikDlgUMUGAddNewGroup::Rows() const {
  std::vector<lists::MemberRow> rows;
  for (int i = 0; i < members_->GetItemCount(); ++i)
    rows.push_back({members_->GetItemText(i, 0).toStdString(), members_->GetItemText(i, 1).toStdString(),
                    members_->GetItemText(i, 2).toStdString()});
  return rows;
}

// Replaces the whole list, so any selection is lost. Rows go in at their own index, which keeps
// the order of the vector.
void CTovikDlgUMUGAddNewGroup::SetRows(const std::vector<lists::MemberRow>& rows) {
  members_->DeleteAllItems();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = members_->InsertItem(static_cast<int>(i), Q(rows[i].account));
    members_->SetItemText(row, 1, Q(rows[i].domain));
    members_->SetItemText(row, 2, Q(rows[i].type));
  }
}

// Strips forbidden characters as they are typed or pasted, and keeps OK enabled only while a name
// is left.
void CTovikDlgUMUGAddNewGroup::OnNameChanged(const QString& text) {
  if (cleaning_) return;
  // The check works on a trimmed copy, and the field is rewritten only when characters were
  // removed. A blank typed after "Sales" therefore stays, so that "Sales Team" can be typed;
  // GetGroup trims again at the end.
  std::string name = lists::TrimBlanks(text.toStdString());
  if (lists::RemoveForbiddenNameCharacters(name)) {
    ShowMessageBox(this, Q(lists::ForbiddenNameCharactersMessage()), "Add New User Group", MsgButtons::kOk,
                   MsgIcon::kInformation);
    // setText would call this method again from inside itself; the flag makes that inner call
    // return at once.
    cleaning_ = true;
    name_->setText(Q(name));
    name_->setCursorPosition(static_cast<int>(name_->text().size()));
    cleaning_ = false;
  }
  // Since the copy is trimmed, a name of blanks alone leaves OK off.
  ok_->setEnabled(!name.empty());
}

void CTovikDlgUMUGAddNewGroup::OnAddFromDirectory(lists::DirectoryImportKind kind) {
  DirectoryPickerResult picked;
  // Nothing is read from the directory and the list stays untouched when the picker returns false.
  if (!lists::PickFromDirectory(kind, this, picked, logon_)) return;
  // One directory read per group member: a slow server must not hold the window.
  std::optional<std::vector<lists::MemberRow>> rows = RunBusy<std::vector<lists::MemberRow>>(
      this, "Reading the directory...", [picked, rows = Rows()](std::stop_token stop) mutable {
        lists::ImportPickedObjects(picked, rows, stop);
        return rows;
      });
  // If the run gives no result, the list keeps the rows it had.
  if (rows) SetRows(*rows);
}

void CTovikDlgUMUGAddNewGroup::OnAddContainers() {
  const std::shared_ptr<IDirectoryDialogs> dialogs = GetDirectoryDialogs();
  ContainerUsersResult found;
  if (dialogs == nullptr || !dialogs->PickContainerUsers(this, found)) return;
  std::vector<lists::MemberRow> batch;
  // The result carries one domain for all its users, so each row gets that domain and the domain
  // user type.
  for (const std::string& user : found.users) batch.push_back({user, found.domain, lists::kDomainUser});
  std::vector<lists::MemberRow> rows = Rows();
  lists::MergeMemberBatch(rows, batch);
  SetRows(rows);
}

// Adds the one account entered in the dialog, or nothing.
void CTovikDlgUMUGAddNewGroup::OnAddManually() {
  CTovikDlgUMUANAddManually dialog(this);
  dialog.exec();
  // The dialog fills these fields only when Add is accepted, so both being empty means it was
  // cancelled and there is nothing to merge.
  if (dialog.account.empty() && dialog.domain.empty()) return;
  std::vector<lists::MemberRow> rows = Rows();
  lists::MergeMemberBatch(rows, {{dialog.account, dialog.domain, dialog.userType}});
  SetRows(rows);
}

void CTovikDlgUMUGAddNewGroup::OnAddLocalUsers() {
  CTovikDlgUMUANAddLocalUsers dialog(this);
  dialog.exec();
  std::vector<lists::MemberRow> batch;
  // The computer goes into the column that otherwise holds the domain: "SRV1\guest" gets "SRV1"
  // there and the local user type.
  for (std::size_t i = 0; i < dialog.accounts.size(); ++i)
    batch.push_back({dialog.accounts[i], i < dialog.computers.size() ? dialog.computers[i] : std::string(),
                     lists::kLocalUser});
  std::vector<lists::MemberRow> rows = Rows();
  lists::MergeMemberBatch(rows, batch);
  SetRows(rows);
}

void CTovikDlgUMUGAddNewGroup::OnRemove() {
  const QList<QTreeWidgetItem*> selected = members_->selectedItems();
  if (selected.isEmpty()) {
    ShowMessageBox(this, "Please select user(s) to remove.", Caption(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // Deleting a QTreeWidgetItem also takes it out of its tree. The loop runs over the separate list
  // from selectedItems(), which the deletions don't change.
  for (QTreeWidgetItem* item : selected) delete item;
}

// Checks the input, then lets the main frame decide. A refusal, a missing frame or a zero answer
// each leave the dialog open with its contents.
void CTovikDlgUMUGAddNewGroup::OnOk() {
  std::string name, description, policy;
  std::vector<std::string> accounts, domains, types;
  GetGroup(name, description, policy, accounts, domains, types);
  const std::string refusal = lists::CheckGroupOk(name, policy, accounts.size());
  if (!refusal.empty()) {
    ShowMessageBox(this, Q(refusal), Caption(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  std::intptr_t answer = 0;
  {
    // The wait cursor covers the send only; the inner block ends it before the dialog closes.
    CWaitCursor wait;
    // The number sent must be the address of the ISettingsDialog part, which can differ from that
    // of the dialog object, so the cast comes before the pointer is turned into an integer.
    auto* self = static_cast<console::ISettingsDialog*>(this);
    answer = SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self));
  }
  if (answer != 0) accept();
}

// Overwrites the three strings but appends to the three vectors, so callers pass empty vectors, as
// OnOk and GetValues do. The vectors stay parallel, one entry in each per row.
bool CTovikDlgUMUGAddNewGroup::GetGroup(std::string& name, std::string& description, std::string& policy,
                                        std::vector<std::string>& accounts, std::vector<std::string>& domains,
                                        std::vector<std::string>& userTypes) const {
  name = lists::TrimBlanks(name_->text().toStdString());
  description = lists::TrimBlanks(description_->text().toStdString());
  policy = policy_->currentText().toStdString();
  for (const lists::MemberRow& row : Rows()) {
    accounts.push_back(row.account);
    domains.push_back(row.domain);
    userTypes.push_back(row.type);
  }
  return true;
}

// Values of another dialog's kind are ignored, which leaves the dialog set up for a new group.
void CTovikDlgUMUGAddNewGroup::SetValues(const console::DialogValues& values) {
  if (const auto* v = std::get_if<console::UserGroupDialogValues>(&values))
    SetGroup(v->name, v->description, v->policy, v->users, v->domains, v->userTypes);
}

// Reads the widgets at the time of the call, so the receiver of OnOk's message sees the values
// that were just checked.
console::DialogValues CTovikDlgUMUGAddNewGroup::GetValues() const {
  console::UserGroupDialogValues values;
  GetGroup(values.name, values.description, values.policy, values.users, values.domains, values.userTypes);
  return values;
}
