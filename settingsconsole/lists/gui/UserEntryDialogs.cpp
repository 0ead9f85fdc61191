/*
 * Three modal dialogs work on single user accounts: two gather new accounts, one changes the group
 * and policy of existing ones. The first two check their input when confirmed and leave the result
 * in public fields, which the caller reads after exec() returns. The third works the other way
 * round: SetValues loads parallel columns, the first show moves them into a check list, and from
 * then on that list holds the data. Its Apply hands the dialog itself to the main frame, which
 * reads the rows while the dialog is still open and decides by its answer whether it may close.
 */
#include "settingsconsole/lists/gui/UserEntryDialogs.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include "common/StringListNoCase.h"
#include "dbwizard_widgets/TTComboBox.h"
#include "gui/CheckListCtrl.h"
#include "gui/BusyWork.h"
#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"
#include "settingsconsole/lists/UserGroupRules.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

void Info(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

// The index of `text` among the box's items, ignoring case; -1 for none.
int FindNoCase(const QComboBox* box, const std::string& text) {
  // The first match wins, so of two entries that differ only in case the upper one is found.
  for (int i = 0; i < box->count(); ++i)
    if (EqualsNoCase(box->itemText(i).toStdString(), text)) return i;
  // QComboBox::setCurrentIndex takes -1 as "nothing selected", so Fill can pass this result
  // straight on.
  return -1;
}

// The parent owns the label, so callers may drop the returned pointer. Position and size go
// through the same DialogUnits converter that sizes the dialog, which keeps labels and fields in
// line when the font changes.
QLabel* Label(QWidget* parent, const QString& text, const DialogUnits& u, int x, int y, int w, int h) {
  auto* label = new QLabel(text, parent);
  u.Place(label, x, y, w, h);
  return label;
}

}  // namespace

// ------------------------------------------------------------ Add Manually

CTovikDlgUMUANAddManually::CTovikDlgUMUANAddManually(QWidget* parent) : CBannerDialog(parent) {
  setObjectName("CTovikDlgUMUANAddManually");
  setWindowTitle("Add Manually");
  const DialogUnits u(font());
  Label(this, "Add user manually.", u, 7, 5, 200, 8);
  Label(this, "User Name :", u, 7, 22, 90, 8);
  name_ = new QLineEdit(this);
  name_->setObjectName("id1229");
  name_->setMaxLength(128);
  u.Place(name_, 100, 20, 150, 13);
  Label(this, "Domain/ Computer Name :", u, 7, 40, 90, 8);
  domain_ = new QLineEdit(this);
  domain_->setObjectName("id1230");
  domain_->setMaxLength(255);
  u.Place(domain_, 100, 38, 150, 13);
  Label(this, "User Type :", u, 7, 58, 90, 8);
  type_ = new QComboBox(this);
  type_->setObjectName("id1350");
  // The order matters because showEvent goes back to index 0, the local user. The texts matter
  // too: OnAdd hands the chosen one to the caller as the user type.
  type_->addItems({lists::kLocalUser, lists::kDomainUser});
  u.Place(type_, 100, 56, 150, 13);
  auto* add = new QPushButton("Add", this);
  add->setObjectName("id1228");
  // As the default button, Add also answers the Enter key, so Enter runs the same check as a
  // click.
  add->setDefault(true);
  u.Place(add, 143, 80, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  u.Place(cancel, 200, 80, 50, 14);
  resize(u.X(258), u.Y(102));
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  banner_.SetIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  SetBannerText("Enter user name, domain name and select user type.");
  connect(add, &QPushButton::clicked, this, &CTovikDlgUMUANAddManually::OnAdd);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Clearing the results on show means that a cancelled dialog returns empty strings, which is how
// the caller tells that nothing was entered. The two text fields keep their contents; only the
// type is reset.
void CTovikDlgUMUANAddManually::showEvent(QShowEvent* event) {
  account.clear();
  domain.clear();
  userType.clear();
  type_->setCurrentIndex(0);
  CBannerDialog::showEvent(event);
}

void CTovikDlgUMUANAddManually::keyPressEvent(QKeyEvent* event) {
  // QDialog's own key handler turns Escape into reject(), so the key has to be stopped before it
  // gets there.
  if (event->key() == Qt::Key_Escape) return;
  CBannerDialog::keyPressEvent(event);
}

// Leaves the dialog open with empty results when CheckManualEntry gives a refusal text, and
// otherwise stores the entry and closes. The results are cleared first so that a refused attempt
// can't leave an earlier value behind.
void CTovikDlgUMUANAddManually::OnAdd() {
  account.clear();
  domain.clear();
  userType.clear();
  const lists::ManualEntry entry = lists::CheckManualEntry(name_->text().toStdString(), domain_->text().toStdString());
  if (!entry.refusal.empty()) {
    Info(this, Q(entry.refusal), Q(entry.caption));
    return;
  }
  // The account and domain come from the checked entry rather than from the raw fields, so any
  // form the check gives them is what the caller sees.
  account = entry.account;
  domain = entry.domain;
  userType = type_->currentText().toStdString();
  accept();
}

// --------------------------------------------------------------- Local User

CTovikDlgUMUANAddLocalUsers::CTovikDlgUMUANAddLocalUsers(QWidget* parent)
    : CBannerDialog(parent), network_(std::make_unique<CSelectComputerNetwork>()) {
  setObjectName("CTovikDlgUMUANAddLocalUsers");
  setWindowTitle("Local User");
  const DialogUnits u(font());
  Label(this, "Select Domain/Workgroup :", u, 7, 9, 95, 8);
  domains_ = new QComboBox(this);
  domains_->setObjectName("id1222");
  domains_->setEditable(true);
  // Typed text stays in the edit field and doesn't become an item. The item list therefore remains
  // what showEvent put there, with the select keyword last.
  domains_->setInsertPolicy(QComboBox::NoInsert);
  u.Place(domains_, 105, 7, 130, 13);
  search_ = new QPushButton("Search", this);
  search_->setObjectName("id1223");
  u.Place(search_, 241, 7, 50, 14);
  Label(this, "Select user(s) from the following file server(s) list.", u, 7, 28, 280, 8);
  tree_ = new CTovikTreeCtrl(this);
  tree_->setObjectName("id1224");
  u.Place(tree_, 7, 40, 284, 130);
  QStyle* s = style();
  // Tree nodes refer to these icons by position. FillTree asks for image 3, the fourth entry,
  // which is the computer icon, so inserting or moving an entry changes what the nodes show.
  tree_->ImageList() = {s->standardIcon(QStyle::SP_DirIcon), s->standardIcon(QStyle::SP_DirIcon),
                        s->standardIcon(QStyle::SP_DriveNetIcon), s->standardIcon(QStyle::SP_ComputerIcon),
                        s->standardIcon(QStyle::SP_DirHomeIcon)};
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("id1325");
  ok->setDefault(true);
  u.Place(ok, 184, 178, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id1354");
  u.Place(cancel, 241, 178, 50, 14);
  resize(u.X(298), u.Y(200));
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  banner_.SetIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
  SetBannerText("Add user from local computer.");
  connect(search_, &QPushButton::clicked, this, &CTovikDlgUMUANAddLocalUsers::OnSearch);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so
  // preselecting an entry in showEvent doesn't start a network listing.
  connect(domains_, &QComboBox::activated, this, [this](int index) { FillTree(domains_->itemText(index)); });
  connect(ok, &QPushButton::clicked, this, &CTovikDlgUMUANAddLocalUsers::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The destructor is defined here because the header only forward-declares CSelectComputerNetwork,
// and unique_ptr needs the complete type to delete it.
CTovikDlgUMUANAddLocalUsers::~CTovikDlgUMUANAddLocalUsers() = default;

// The account lists are cleared on each show, but the domains are fetched only while the box is
// empty. The keyword is added even when no domain is found, so a second show doesn't ask the
// network again.
void CTovikDlgUMUANAddLocalUsers::showEvent(QShowEvent* event) {
  accounts.clear();
  computers.clear();
  if (domains_->count() == 0) {
    // This lookup runs on the GUI thread, unlike the one in FillTree, hence the wait cursor.
    CWaitCursor wait;
    std::vector<std::string> found;
    network_->GetDomainList(found);
    for (const std::string& domain : found) domains_->addItem(Q(domain));
    domains_->addItem(lists::kSelectKeyword);
    // The keyword goes last and is selected, so the user has to make a choice. With three domains
    // found the count is 4 and index 3 is selected.
    domains_->setCurrentIndex(domains_->count() - 1);
  }
  CBannerDialog::showEvent(event);
}

void CTovikDlgUMUANAddLocalUsers::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  CBannerDialog::keyPressEvent(event);
}

// Replaces the tree with the computers of one domain. Clearing comes first, so the tree stays
// empty when the keyword was chosen or the listing gives no result, and computers of another
// domain can't be left in it.
void CTovikDlgUMUANAddLocalUsers::FillTree(const QString& domain) {
  tree_->clear();
  if (EqualsNoCase(domain.toStdString(), lists::kSelectKeyword)) return;
  // Listing a domain's computers asks the network and can take long; the
  // dialog is modal under the busy indicator, so the worker has network_ to itself.
  CSelectComputerNetwork* network = network_.get();
  // The worker gets the network pointer and its own std::string copy of the name, and touches no
  // widget. The tree is filled after RunBusy has returned, back on the GUI thread.
  const std::optional<std::vector<std::string>> listed = RunBusy<std::vector<std::string>>(
      this, "Looking for computers...", [network, name = domain.toStdString()](std::stop_token) {
        std::vector<std::string> found;
        network->GetComputersInDomain(name, found);
        return found;
      });
  if (!listed) return;
  for (std::string server : *listed) {
    // A leading double backslash is dropped because OnOk puts the node text in front of the
    // account: "\\SRV1" is shown as "SRV1" and later gives "SRV1\guest". Passing 0 to rfind tests
    // the start of the name only.
    if (server.rfind("\\\\", 0) == 0) server.erase(0, 2);
    // Computers must be top-level items, since OnOk takes the top level as computers and their
    // children as accounts.
    tree_->InsertItemWithImage(tree_->invisibleRootItem(), 3, 3, Q(server), CTovikTreeCtrl::kComputerNode);
  }
}

// Lists the computers of a name typed into the box; picking an entry from the drop-down goes to
// FillTree directly. The name is trimmed, so blanks alone count as no entry.
void CTovikDlgUMUANAddLocalUsers::OnSearch() {
  const QString domain = domains_->currentText().trimmed();
  if (domain.isEmpty() || EqualsNoCase(domain.toStdString(), lists::kSelectKeyword)) {
    ShowMessageBox(this, "Please enter domain/workgroup.", QString(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // The button stays off until the listing is over, so a second search can't be started from it
  // meanwhile. It comes back on whether or not computers were found.
  search_->setEnabled(false);
  FillTree(domain);
  search_->setEnabled(true);
}

// Walks the two tree levels, collects the ticked accounts and closes if CheckLocalUsersOk has no
// objection to the domain and the number of accounts.
void CTovikDlgUMUANAddLocalUsers::OnOk() {
  constexpr const char* kCaption = "Add User From Local Source";
  const std::string domain = domains_->currentText().toStdString();
  // The keyword is only a prompt and not a domain, so it is turned away before the tree is looked
  // at.
  if (EqualsNoCase(domain, lists::kSelectKeyword)) {
    Info(this, "Please select domain/workgroup.", kCaption);
    return;
  }
  accounts.clear();
  computers.clear();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* computer = tree_->topLevelItem(i);
    // An unchecked computer is skipped with all its accounts. Any other state, a partial one
    // included, goes on to the children, whose own ticks decide.
    if (CTovikTreeCtrl::GetCheckImage(computer) == CTovikTreeCtrl::kUnchecked) continue;
    for (int j = 0; j < computer->childCount(); ++j) {
      QTreeWidgetItem* account = computer->child(j);
      if (CTovikTreeCtrl::GetCheckImage(account) == CTovikTreeCtrl::kUnchecked) continue;
      // Both lists grow together, so index i means the same user in each. Account "guest" under
      // "SRV1" adds "SRV1\guest" here and "SRV1" to the computers.
      accounts.push_back(computer->text(0).toStdString() + "\\" + account->text(0).toStdString());
      computers.push_back(computer->text(0).toStdString());
    }
  }
  const std::string refusal = lists::CheckLocalUsersOk(domain, accounts.size());
  if (!refusal.empty()) {
    Info(this, Q(refusal), kCaption);
    return;
  }
  domainName = domain;
  accept();
}

// -------------------------------------------------------------- Modify User

CTovikDlgUMUEditUser::CTovikDlgUMUEditUser(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgUMUEditUser");
  setWindowTitle("Modify User");
  const DialogUnits u(font());
  Label(this, "Select user(s) to modify:", u, 7, 7, 200, 8);
  list_ = new CCheckListCtrl(this);
  list_->setObjectName("id1231");
  list_->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
  // The column numbers are a fixed layout: Fill writes 0 to 4, OnGroupChosen changes 3,
  // OnPolicyChosen changes 4, and GetUsers reads them all. Moving a column means changing each of
  // these.
  list_->InsertColumn(0, "User Name", Qt::AlignLeft, 100);
  list_->InsertColumn(1, "Domain", Qt::AlignLeft, 100);
  list_->InsertColumn(2, "User Type", Qt::AlignLeft, 100);
  list_->InsertColumn(3, "User Group Name", Qt::AlignLeft, 130);
  list_->InsertColumn(4, "Policy Name", Qt::AlignLeft, 130);
  list_->InitHeaderCheckBox();
  u.Place(list_, 7, 18, 370, 110);
  Label(this, "Group Name :", u, 7, 138, 55, 8);
  group_ = new CTTComboBox(this);
  group_->setObjectName("id1232");
  u.Place(group_, 65, 136, 120, 13);
  Label(this, "Policy Name :", u, 195, 138, 55, 8);
  policy_ = new CTTComboBox(this);
  policy_->setObjectName("id1233");
  u.Place(policy_, 255, 136, 122, 13);
  apply_ = new QPushButton("Apply", this);
  apply_->setObjectName("id1234");
  apply_->setDefault(true);
  u.Place(apply_, 270, 160, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  u.Place(cancel, 327, 160, 50, 14);
  resize(u.X(384), u.Y(182));
  // With activated, only a choice by the user rewrites rows. Fill also sets both boxes, and a
  // signal that fired for that would give every ticked user the first user's group and policy.
  connect(group_, &QComboBox::activated, this, &CTovikDlgUMUEditUser::OnGroupChosen);
  connect(policy_, &QComboBox::activated, this, &CTovikDlgUMUEditUser::OnPolicyChosen);
  connect(apply_, &QPushButton::clicked, this, &CTovikDlgUMUEditUser::OnApply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CTovikDlgUMUEditUser::RunModal() { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

void CTovikDlgUMUEditUser::showEvent(QShowEvent* event) {
  // A window can be shown more than once. A second Fill would add the group and policy names to
  // the boxes again, so filled_ limits it to the first show.
  if (!filled_) Fill();
  QDialog::showEvent(event);
}

// Moves the input vectors into the list and sets up the boxes. It runs at first show rather than
// in the constructor, because SetValues can only be called in between.
void CTovikDlgUMUEditUser::Fill() {
  filled_ = true;
  // Without a frame there is no store to ask. The boxes then stay empty, but the users are still
  // listed.
  if (IConsoleFrame* frame = ConsoleFrame()) {
    StringArray names, descriptions;
    frame->Store().GetPolicies(names, descriptions);
    for (const std::string& name : names) policy_->addItem(Q(name));
    StringArray groupNames;
    frame->Store().GetUserGroupNames(groupNames);
    for (const std::string& name : groupNames) group_->addItem(Q(name));
  }
  // The users vector sets the number of rows, and a shorter column gives empty cells. With three
  // users and two domains, the third row has no domain.
  const auto at = [](const std::vector<std::string>& column, std::size_t i) {
    return i < column.size() ? Q(column[i]) : QString();
  };
  // Change notices are held back while rows are added and ticked, since event() would answer them
  // by switching controls on a half-filled list.
  list_->SetNotifyParent(false);
  for (std::size_t i = 0; i < users.size(); ++i) {
    const int row = list_->InsertItem(static_cast<int>(i), Q(users[i]));
    list_->SetItemText(row, 1, at(domains, i));
    list_->SetItemText(row, 2, at(types, i));
    list_->SetItemText(row, 3, at(groups, i));
    list_->SetItemText(row, 4, at(policies, i));
    list_->SetCheck(row, true);
  }
  list_->SetNotifyParent(true);
  if (!users.empty()) {
    // The header box is set by hand to agree with the rows, which all start ticked.
    list_->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kChecked);
    // The boxes start with the first user's values, or with no selection if the store doesn't know
    // the name. For users in "Sales" and "IT" the box shows "Sales", yet the second row keeps "IT"
    // until a group is chosen.
    group_->setCurrentIndex(FindNoCase(group_, groups.empty() ? std::string() : groups[0]));
    policy_->setCurrentIndex(FindNoCase(policy_, policies.empty() ? std::string() : policies[0]));
  } else {
    group_->setCurrentIndex(-1);
    policy_->setCurrentIndex(-1);
  }
  // The data now lives in the list, and GetUsers reads it from there, so the input vectors are not
  // needed again.
  users.clear();
  domains.clear();
  groups.clear();
  policies.clear();
  types.clear();
  // Nothing has been changed yet. Apply comes on with a group or policy choice for a ticked row,
  // or when a tick change runs UpdateEnabled.
  apply_->setEnabled(false);
}

int CTovikDlgUMUEditUser::TickedRows() const {
  int ticked = 0;
  for (int i = 0; i < list_->GetItemCount(); ++i) ticked += list_->GetCheck(i) ? 1 : 0;
  return ticked;
}

// Writes the chosen group into the ticked rows at once, while unticked rows keep theirs. This
// changes the list only; the frame hears of it in OnApply.
void CTovikDlgUMUEditUser::OnGroupChosen(int index) {
  const QString chosen = group_->itemText(index);
  for (int i = 0; i < list_->GetItemCount(); ++i)
    if (list_->GetCheck(i) && list_->GetItemText(i, 3) != chosen) list_->SetItemText(i, 3, chosen);
  list_->viewport()->update();
  if (TickedRows() > 0) apply_->setEnabled(true);
}

// Does for column 4 what OnGroupChosen does for column 3; the two choices are independent of each
// other.
void CTovikDlgUMUEditUser::OnPolicyChosen(int index) {
  const QString chosen = policy_->itemText(index);
  for (int i = 0; i < list_->GetItemCount(); ++i)
    if (list_->GetCheck(i) && list_->GetItemText(i, 4) != chosen) list_->SetItemText(i, 4, chosen);
  list_->viewport()->update();
  if (TickedRows() > 0) apply_->setEnabled(true);
}

// Without a ticked row a group or policy choice would have no target, so all three controls follow
// the same count.
void CTovikDlgUMUEditUser::UpdateEnabled() {
  const bool any = TickedRows() > 0;
  apply_->setEnabled(any);
  group_->setEnabled(any);
  policy_->setEnabled(any);
}

bool CTovikDlgUMUEditUser::event(QEvent* event) {
  // The check list reports a changed item as a custom event, numbered from QEvent::User.
  // Everything else has to reach QDialog::event, or the dialog would stop handling its ordinary
  // events.
  if (event->type() == QEvent::User + CCheckListCtrl::kItemChangedMessage) {
    UpdateEnabled();
    return true;
  }
  return QDialog::event(event);
}

void CTovikDlgUMUEditUser::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Unticked rows are included with the values they came in with. The five parameters have the same
// type, so the compiler won't notice swapped arguments; types come before groups here.
bool CTovikDlgUMUEditUser::GetUsers(std::vector<std::string>& outUsers, std::vector<std::string>& outDomains,
                                    std::vector<std::string>& outTypes, std::vector<std::string>& outGroups,
                                    std::vector<std::string>& outPolicies) const {
  for (int i = 0; i < list_->GetItemCount(); ++i) {
    outUsers.push_back(list_->GetItemText(i, 0).toStdString());
    outDomains.push_back(list_->GetItemText(i, 1).toStdString());
    outTypes.push_back(list_->GetItemText(i, 2).toStdString());
    outGroups.push_back(list_->GetItemText(i, 3).toStdString());
    outPolicies.push_back(list_->GetItemText(i, 4).toStdString());
  }
  return true;
}

void CTovikDlgUMUEditUser::OnApply() {
  if (TickedRows() == 0) {
    Info(this, "Please select user(s) to modify.", "Modify User");
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The class has two bases, and the ISettingsDialog part need not share the dialog's address. The
  // message carries a bare number, so the cast to the interface must come first for the receiver
  // to get a usable pointer.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  // A zero answer keeps the dialog open with its edits, so the user can change them or cancel.
  if (SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

// Has to run before the first show, because Fill reads these fields once. Values of another
// dialog's kind are ignored.
void CTovikDlgUMUEditUser::SetValues(const console::DialogValues& values) {
  if (const auto* v = std::get_if<console::UsersDialogValues>(&values)) {
    users = v->users;
    domains = v->domains;
    groups = v->groups;
    policies = v->policies;
    types = v->types;
  }
}

// Reads the rows as they are now, including edits not yet applied. Before the first show the list
// is empty, and so is the result.
console::DialogValues CTovikDlgUMUEditUser::GetValues() const {
  console::UsersDialogValues values;
  GetUsers(values.users, values.domains, values.types, values.groups, values.policies);
  return values;
}
