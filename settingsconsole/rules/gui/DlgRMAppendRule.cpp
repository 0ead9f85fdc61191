/*
 * Lets the user compose an audit rule: a name, file servers, the users or groups it covers, a
 * policy and an optional alert. The rule dialog reads its choices from the main frame's store when
 * it is built, and a later prefill marks the stored values in them. The users box manages the user
 * list and opens one of two pickers, whose results it adds without repeating a name. OK checks the
 * input and fixes the modes and recipients in members; GetRule depends on these, so a rule is read
 * after OK has run and not straight from a new dialog.
 */
#include "settingsconsole/rules/gui/DlgRMAppendRule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dbwizard_widgets/TTComboBox.h"
#include "gui/CheckComboBox.h"
#include "gui/CheckListCtrl.h"
#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "platform/text/Text.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

QPushButton* Button(QWidget* parent, const QString& text, int id) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString("id%1").arg(id));
  button->setAutoDefault(false);
  return button;
}

// The user-group view's add command (view 14, 231) to the main frame.
void AddUserGroupThroughFrame() {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, 14, 231);
}

bool ReadGroups(std::vector<ST_USER_GROUP_MEMBERS>& groups) {
  IConsoleFrame* frame = ConsoleFrame();
  return frame != nullptr && frame->Store().GetUserGroupMembers(groups);
}

// Leaves the present selection alone when the text is not found, because setCurrentIndex(-1) would
// blank the combo. Case counts, so "audit all" does not find "Audit All".
void SelectExact(QComboBox* combo, const QString& text) {
  const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) combo->setCurrentIndex(at);
}

}  // namespace

// Turns the default group's stored name into its display text and passes other names through. The
// combo rows and the stored names in Prefill both go through it, so they can be compared with each
// other.
QString RuleDialogServerText(const QString& host) {
  if (platform::text::EqualsNoCaseAscii(host.toStdString(), rules::kDefaultFileServerGroup))
    return rules::kAllFileServerText;
  return host;
}

// ------------------------------------------------------------ user picker

CTovikDlgRMARUser::CTovikDlgRMARUser(QWidget* parent) : CBannerDialog(parent) {
  setWindowTitle("Add User to Rule");
  grid_ = new CTovikTreeGrid(this);
  grid_->setObjectName("id369");
  grid_->InitColumns({"User Name", "Applied Policy"}, {150, 100});
  grid_->setGeometry(QRect(QPoint(10, 50), QPoint(447, 250)));
  auto* add = Button(this, "Add user", 1357);
  add->setGeometry(10, 258, 90, 24);
  auto* ok = Button(this, "OK", 1327);
  ok->setDefault(true);
  ok->setGeometry(277, 258, 80, 24);
  auto* cancel = Button(this, "Cancel", 2);
  cancel->setGeometry(367, 258, 80, 24);
  resize(457, 292);
  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Add users to audit in selected rule..");
  Fill();
  ok->setFocus();
  connect(add, &QPushButton::clicked, this, &CTovikDlgRMARUser::OnAddUser);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgRMARUser::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgRMARUser::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // Cancel closes, Esc does not
  CBannerDialog::keyPressEvent(event);
}

// Shows groups as parents and their users as children; a group without users gets no row, since
// there would be nobody to pick. Existing rows are cleared first, so the method can run again
// after a user was added.
void CTovikDlgRMARUser::Fill() {
  grid_->clear();
  std::vector<ST_USER_GROUP_MEMBERS> groups;
  if (!ReadGroups(groups)) return;
  for (const ST_USER_GROUP_MEMBERS& group : groups) {
    if (group.users.empty()) continue;
    CGridRow* parent = grid_->AddParentRow({QString::fromStdString(group.name), QString()});
    for (std::size_t i = 0; i < group.users.size(); ++i) {
      const std::string policy = i < group.userPolicies.size() ? group.userPolicies[i] : std::string();
      grid_->AddChildRow(parent, {QString::fromStdString(group.users[i]), QString::fromStdString(policy)});
    }
    // Nobody is picked until the administrator ticks them.
    if (CTovikTreeGrid::IsTicked(parent)) grid_->ToggleRow(parent);
  }
  grid_->expandAll();
}

// The send returns once the main frame has handled the command, so the refill that follows reads
// the store as it is then. Earlier ticks go with the old rows.
void CTovikDlgRMARUser::OnAddUser() {
  AddUserGroupThroughFrame();
  Fill();
}

// Collects the ticked child rows; a group row counts through its users. The two lists stay
// parallel, policy i belonging to user i. They are emptied first because OK can be pressed again
// after the message. A user ticked under two groups appears twice here and is reduced to one in
// AddPicked.
void CTovikDlgRMARUser::OnOk() {
  users_.clear();
  policies_.clear();
  for (int g = 0; g < grid_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = grid_->topLevelItem(g);
    for (int u = 0; u < group->childCount(); ++u) {
      QTreeWidgetItem* user = group->child(u);
      if (!CTovikTreeGrid::IsTicked(user)) continue;
      users_ << user->text(0);
      policies_ << user->text(1);
    }
  }
  if (users_.isEmpty()) {
    Inform(this, "Please select at least one user.", "Add User to Rule");
    return;
  }
  accept();
}

// ------------------------------------------------------ user-group picker

CTovikDlgRMARUserGroup::CTovikDlgRMARUserGroup(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Add User Group to Rule");
  const DialogUnits units(font());
  list_ = new CCheckListCtrl(this);
  list_->setObjectName("id1263");
  list_->InsertColumn(0, "Group Name", Qt::AlignLeft, 170);
  list_->InsertColumn(1, "Group Policy", Qt::AlignLeft, 170);
  list_->SetExtendedStyle(CListCtrl::kCheckBoxes | CListCtrl::kFullRowSelect | CListCtrl::kGridLines);
  list_->InitHeaderCheckBox();
  units.Place(list_, 7, 7, 240, 120);
  auto* add = Button(this, "Add new user group list", 231);
  units.Place(add, 7, 133, 90, 14);
  auto* ok = Button(this, "OK", 1328);
  ok->setDefault(true);
  units.Place(ok, 143, 133, 50, 14);
  auto* cancel = Button(this, "Cancel", 2);
  units.Place(cancel, 197, 133, 50, 14);
  resize(units.X(254), units.Y(154));
  Fill();
  connect(add, &QPushButton::clicked, this, &CTovikDlgRMARUserGroup::OnAddGroup);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgRMARUserGroup::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgRMARUserGroup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void CTovikDlgRMARUserGroup::Fill() {
  list_->DeleteAllItems();
  std::vector<ST_USER_GROUP_MEMBERS> groups;
  if (!ReadGroups(groups)) return;
  for (const ST_USER_GROUP_MEMBERS& group : groups) {
    // The default group is left out while it has no members; other groups are listed even when
    // empty. The name is compared without regard to case.
    if (platform::text::EqualsNoCaseAscii(group.name, "Default User Group") && group.users.empty()) continue;
    const int row = list_->InsertItem(list_->GetItemCount(), QString::fromStdString(group.name));
    list_->SetItemText(row, 1, QString::fromStdString(group.policy));
  }
}

void CTovikDlgRMARUserGroup::OnAddGroup() {
  AddUserGroupThroughFrame();
  Fill();
}

void CTovikDlgRMARUserGroup::OnOk() {
  groups_.clear();
  policies_.clear();
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (!list_->GetCheck(row)) continue;
    groups_ << list_->GetItemText(row, 0);
    policies_ << list_->GetItemText(row, 1);
  }
  if (groups_.isEmpty()) {
    Inform(this, "Please select at least one user group.", "Add User Group to Rule");
    return;
  }
  accept();
}

// -------------------------------------------------------------- users box

CRuleUsersBox::CRuleUsersBox(QWidget* host, const QString& removeCaption)
    : QObject(host), host_(host), removeCaption_(removeCaption) {
  // The controls are children of the host dialog, which places them through the accessors; this
  // object wires them up and goes away with the host.
  mode_ = new QComboBox(host);
  mode_->setObjectName("id1434");
  for (const char* text : rules::kUsersModeTexts) mode_->addItem(text);
  list_ = new CListCtrl(host);
  list_->setObjectName("id1382");
  list_->InsertColumn(0, "Name", Qt::AlignLeft, 225);
  list_->InsertColumn(1, "Type", Qt::AlignLeft, 150);
  list_->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kGridLines);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  addUser_ = Button(host, "Add User", 1357);
  addGroup_ = Button(host, "Add Group", 1396);
  remove_ = Button(host, "Remove", 1397);
  // activated fires for a choice by the user and not for setCurrentIndex. SelectMode can therefore
  // prefill the combo without emitting modeChosen, which the rule dialog takes as a sign that the
  // user changed the mode.
  connect(mode_, &QComboBox::activated, this, [this] {
    EnableForMode();
    emit modeChosen();
  });
  connect(addUser_, &QPushButton::clicked, this, &CRuleUsersBox::OnAddUser);
  connect(addGroup_, &QPushButton::clicked, this, &CRuleUsersBox::OnAddGroup);
  connect(remove_, &QPushButton::clicked, this, &CRuleUsersBox::OnRemove);
}

void CRuleUsersBox::SetListEnabled(bool on) {
  list_->setEnabled(on);
  addUser_->setEnabled(on);
  addGroup_->setEnabled(on);
  remove_->setEnabled(on);
}

// Row 0 is the choice that needs no list, so it turns the list and its buttons off.
void CRuleUsersBox::EnableForMode() { SetListEnabled(mode_->currentIndex() != 0); }

int CRuleUsersBox::SelectedMode() const { return rules::UsersModeOfRow(mode_->currentIndex()); }

void CRuleUsersBox::SelectMode(int mode) { mode_->setCurrentIndex(rules::RowOfUsersMode(mode)); }

void CRuleUsersBox::AddRow(const QString& name, const QString& type) {
  const int row = list_->InsertItem(list_->GetItemCount(), name);
  list_->SetItemText(row, 1, type);
}

// Appends to the arrays without clearing them, so the caller passes empty ones, as GetRule does
// after resetting the rule.
void CRuleUsersBox::ReadRows(StringArray& names, StringArray& types) const {
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    names.push_back(list_->GetItemText(row, 0).toStdString());
    types.push_back(list_->GetItemText(row, 1).toStdString());
  }
}

// Skips names already in the list. The list is searched again for each pick, so a repeat inside
// the picks is caught too: "ann", "bob", "ann" adds two rows to an empty list. The type is not
// compared, so a group is skipped if a user with the same name is listed.
void CRuleUsersBox::AddPicked(const QStringList& names, const QString& type) {
  for (int i = 0; i < names.size(); ++i) {
    bool listed = false;
    for (int row = 0; row < list_->GetItemCount() && !listed; ++row) listed = list_->GetItemText(row, 0) == names[i];
    if (listed) continue;
    const int row = list_->InsertItem(i, names[i]);
    list_->SetItemText(row, 1, type);
  }
}

void CRuleUsersBox::OnAddUser() {
  list_->setEnabled(false);
  // The wait cursor covers the picker's constructor, which reads the store and fills the grid. It
  // is restored before exec, because Qt keeps override cursors on a stack and the dialog would
  // otherwise run under the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CTovikDlgRMARUser picker(host_);
  QApplication::restoreOverrideCursor();
  const bool picked = picker.exec() == QDialog::Accepted;
  list_->setEnabled(true);
  if (picked) AddPicked(picker.Users(), "User");
  list_->setFocus();
}

void CRuleUsersBox::OnAddGroup() {
  list_->setEnabled(false);
  CTovikDlgRMARUserGroup picker(host_);
  const bool picked = picker.exec() == QDialog::Accepted;
  list_->setEnabled(true);
  if (picked) AddPicked(picker.Groups(), "User Group");
  list_->setFocus();
}

void CRuleUsersBox::OnRemove() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) {
    Inform(host_, "Please select user or group to remove.", removeCaption_);
    return;
  }
  // Deleting a tree item takes it out of its widget. selectedItems returned a separate list, so
  // removing rows does not disturb the loop.
  qDeleteAll(selected);
}

// ------------------------------------------------------------- alert tabs

void RuleAlertTabs::Create(QWidget* host) {
  tabs = new CIbTabCtrl(host);
  tabs->setObjectName("id1358");
  tabs->SetFlatLayout(true);
  email = new CTovikRuleMgtSendAlertEmail(host);
  network = new CTovikRuleMgtSendAlertNetwork(host);
  sms = new CTovikRuleMgtSendAlertSms(host);
  tabs->AddPage("Email settings", 27, email);
  tabs->AddPage("Network settings", 3, network);
  tabs->AddPage("SMS settings", 38, sms);
  SetEnabled(false);
}

void RuleAlertTabs::SetEnabled(bool on) {
  tabs->setEnabled(on);
  for (CRuleAlertPage* page : {email, network, sms}) page->SetPageEnabled(on);
}

void RuleAlertTabs::ReadRecipients(StringArray& emailNames, StringArray& networkNames, StringArray& smsNames) const {
  email->GetRecipientNames(emailNames);
  network->GetRecipientNames(networkNames);
  sms->GetRecipientNames(smsNames);
}

// ------------------------------------------------------------ rule dialog

CTovikDlgRMAppendRule::CTovikDlgRMAppendRule(QWidget* parent) : CBannerDialog(parent) {
  setWindowTitle("Add Rule");
  const DialogUnits units(font());
  units.Place(new QLabel("Rule Name :", this), 7, 9, 80, 8);
  name_ = new QLineEdit(this);
  name_->setObjectName("id32800");
  name_->setMaxLength(128);
  units.Place(name_, 90, 7, 244, 14);
  units.Place(new QLabel("File Server Group :", this), 7, 27, 80, 8);
  servers_ = new CCheckComboBox(this);
  servers_->setObjectName("id1248");
  units.Place(servers_, 90, 25, 244, 14);
  units.Place(new QLabel("User Audit Type :", this), 7, 45, 80, 8);
  users_ = new CRuleUsersBox(this, "Add Rule");
  units.Place(users_->Mode(), 90, 43, 244, 14);
  units.Place(users_->List(), 7, 61, 260, 58);
  units.Place(users_->AddUserButton(), 272, 61, 62, 14);
  units.Place(users_->AddGroupButton(), 272, 78, 62, 14);
  units.Place(users_->RemoveButton(), 272, 95, 62, 14);

  auto* policyBox = new QGroupBox("Select Policy Type", this);
  units.Place(policyBox, 7, 122, 327, 44);
  individual_ = new QRadioButton("Individual User Policy", this);
  individual_->setObjectName("id1252");
  units.Place(individual_, 14, 133, 100, 10);
  group_ = new QRadioButton("Group Policy", this);
  group_->setObjectName("id1253");
  units.Place(group_, 120, 133, 80, 10);
  selected_ = new QRadioButton("Selected Policy", this);
  selected_->setObjectName("id1254");
  units.Place(selected_, 210, 133, 90, 10);
  units.Place(new QLabel("Policy Name :", this), 14, 150, 70, 8);
  policy_ = new CTTComboBox(this);
  policy_->setObjectName("id1255");
  units.Place(policy_, 90, 148, 238, 14);

  sendAlert_ = new QCheckBox(" Send Alert   ", this);
  sendAlert_->setObjectName("id1256");
  units.Place(sendAlert_, 7, 172, 70, 10);
  units.Place(new QLabel("Select Query :", this), 90, 173, 60, 8);
  query_ = new CTTComboBox(this);
  query_->setObjectName("id1257");
  units.Place(query_, 150, 170, 184, 14);
  alerts_.Create(this);
  units.Place(alerts_.tabs, 7, 188, 327, 150);

  ok_ = Button(this, "OK", 1299);
  ok_->setDefault(true);
  units.Place(ok_, 230, 344, 50, 14);
  auto* cancel = Button(this, "Cancel", 2);
  units.Place(cancel, 284, 344, 50, 14);
  resize(units.X(341), units.Y(364));

  // The choices, from the main frame's store; a failed read leaves a list empty.
  if (IConsoleFrame* frame = ConsoleFrame()) {
    CSettingDBManagement& store = frame->Store();
    StringArray hosts, domains;
    if (store.GetHostNamesAndDomains(hosts, domains)) {
      for (const std::string& host : hosts) servers_->AddString(RuleDialogServerText(QString::fromStdString(host)));
    }
    servers_->setCurrentIndex(0);
    StringArray policies, descriptions;
    if (store.GetPolicies(policies, descriptions)) {
      for (const std::string& policy : policies) policy_->addItem(QString::fromStdString(policy));
    }
    SelectExact(policy_, "Audit All");
    StringArray queries, subjects, queryDescriptions, values;
    if (store.GetQueries(queries, subjects, queryDescriptions, values)) {
      for (const std::string& query : queries) query_->addItem(QString::fromStdString(query));
    }
    query_->setCurrentIndex(query_->count() > 0 ? 0 : -1);
  }
  // The signals are connected further down, so these calls do not run OnPolicyType or OnSendAlert,
  // and the matching enabled states are set by hand.
  selected_->setChecked(true);
  policy_->setEnabled(true);
  query_->setEnabled(false);
  ok_->setEnabled(false);

  ownerDialog_ = this;
  InitBanner(&banner_, this);
  SetBannerText("Modify selected audit rule.");
  alerts_.tabs->ShowPage(alerts_.email);
  name_->setFocus();

  connect(name_, &QLineEdit::textChanged, this, &CTovikDlgRMAppendRule::OnNameChanged);
  connect(users_, &CRuleUsersBox::modeChosen, this, [this] { modeChanged_ = true; });
  // One click toggles two radios, the old and the new, so the slot can run twice; it reads just
  // the state of selected_, so a repeat changes nothing.
  for (QRadioButton* radio : {individual_, group_, selected_})
    connect(radio, &QRadioButton::toggled, this, &CTovikDlgRMAppendRule::OnPolicyType);
  connect(sendAlert_, &QCheckBox::toggled, this, &CTovikDlgRMAppendRule::OnSendAlert);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgRMAppendRule::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTovikDlgRMAppendRule::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // Cancel closes, Esc does not
  CBannerDialog::keyPressEvent(event);
}

// CleanRuleName reports through removed whether it took out forbidden characters; the field is
// then rewritten after a message. OK follows the cleaned text and stays off for an empty name or
// for "-Select-" in upper or lower case, such as "-select-".
void CTovikDlgRMAppendRule::OnNameChanged(const QString& typed) {
  if (cleaning_) return;
  bool removed = false;
  const QString cleaned = QString::fromStdString(rules::CleanRuleName(typed.toStdString(), removed));
  if (removed) {
    Inform(this, QString::fromStdString(rules::ForbiddenRuleNameMessage()), "Add Rule");
    // Blanks around the name go when it is read; inner ones can be typed.
    cleaning_ = true;
    name_->setText(cleaned);
    name_->setCursorPosition(static_cast<int>(cleaned.size()));
    cleaning_ = false;
  }
  ok_->setEnabled(!cleaned.isEmpty() && cleaned.compare("-Select-", Qt::CaseInsensitive) != 0);
}

void CTovikDlgRMAppendRule::OnPolicyType() { policy_->setEnabled(selected_->isChecked()); }

void CTovikDlgRMAppendRule::OnSendAlert(bool on) {
  query_->setEnabled(on);
  alerts_.SetEnabled(on);
}

void CTovikDlgRMAppendRule::SetModifyRule(const ST_RULE_INFO* rule, const QString& ruleId) {
  ruleId_ = ruleId;
  if (rule == nullptr) return;
  Prefill(*rule);
}

// Expects a dialog fresh from the constructor: it ticks servers and adds user rows but does not
// untick or clear them, so a second call would mix two rules.
void CTovikDlgRMAppendRule::Prefill(const ST_RULE_INFO& rule) {
  setWindowTitle("Modify Rule");
  // The flag makes OnNameChanged return at once, so a stored name is shown unchanged and without a
  // message. That also skips its handling of OK, which is why OK is enabled by hand below.
  cleaning_ = true;
  name_->setText(QString::fromStdString(rule.ruleName));
  cleaning_ = false;
  name_->setReadOnly(true);
  ok_->setEnabled(!name_->text().trimmed().isEmpty());

  // The stored names, each as the combo shows it (the default group as "All File Server").
  QStringList stored;
  // "A,B" gives two names, converted to display text before they are compared with the rows,
  // without regard to case. A stored server that has no row is passed over.
  for (const QString& host : QString::fromStdString(rule.fileServers).split(','))
    stored << RuleDialogServerText(host);
  for (int row = 0; row < servers_->count(); ++row) {
    for (const QString& name : stored) {
      if (platform::text::EqualsNoCaseAscii(servers_->itemText(row).toStdString(), name.toStdString()))
        servers_->SetCheck(row, 1);
    }
  }

  storedUsersMode_ = rule.usersMode;
  users_->SelectMode(rule.usersMode);
  if (rule.usersMode == 2) {
    // SelectMode does not fire activated, so EnableForMode has not run and the list is switched
    // off here.
    users_->SetListEnabled(false);
  } else {
    for (std::size_t i = 0; i < rule.identityValues.size(); ++i) {
      const std::string type = i < rule.identityTypes.size() ? rule.identityTypes[i] : std::string();
      users_->AddRow(QString::fromStdString(rule.identityValues[i]), QString::fromStdString(type));
    }
  }

  // Policy modes are 0 for individual, 1 for group and 2 for a selected policy, the numbers OnOk
  // writes; the policy name is used with mode 2 alone. A value other than 1 or 2 selects
  // individual.
  if (rule.policyMode == 2) {
    selected_->setChecked(true);
    SelectExact(policy_, QString::fromStdString(rule.policyName));
  } else {
    (rule.policyMode == 1 ? group_ : individual_)->setChecked(true);
  }
  // Set by hand because the constructor has already checked selected_; for mode 2 setChecked
  // changes nothing and no toggled signal arrives.
  policy_->setEnabled(rule.policyMode == 2);

  if (rule.alertStatus == 1) sendAlert_->setChecked(true);
  SelectExact(query_, QString::fromStdString(rule.queryName));
  if (rule.throughEmail == 1) alerts_.email->SetRecipients(rule.emailRecipientNames, rule.emailAddresses);
  if (rule.throughNetwork == 1) alerts_.network->SetRecipients(rule.networkRecipientNames, rule.networkUserAccounts);
  if (rule.throughSms == 1) alerts_.sms->SetRecipients(rule.smsRecipientNames, rule.smsNumbers);
}

// Fixes usersMode_, policyMode_ and the recipient names for GetRule, then sends the dialog to the
// main frame. Example for the mode: a rule stored with 1 whose combo was not touched stays 1,
// whatever row shows; once the user has chosen a row, SelectedMode decides.
void CTovikDlgRMAppendRule::OnOk() {
  email_.clear();
  network_.clear();
  sms_.clear();
  // A rule stored for a user group keeps that mode until the combo is changed.
  usersMode_ = storedUsersMode_ == 1 && !modeChanged_ ? 1 : users_->SelectedMode();
  const QString caption = windowTitle();
  bool anyServer = false;
  for (int row = 0; row < servers_->count(); ++row) anyServer = anyServer || servers_->GetCheck(row) > 0;
  if (!anyServer) {
    Inform(this, "Please select file server(s).", caption);
    return;
  }
  // Mode 2 covers all users and needs no rows in the list.
  if (usersMode_ != 2 && users_->List()->GetItemCount() == 0) {
    Inform(this, "Please add at least one user or group.", caption);
    return;
  }
  if (sendAlert_->isChecked() && query_->currentText().isEmpty()) {
    Inform(this, "Please select query to send alert.", caption);
    return;
  }
  // Recipients are read with or without the Send Alert tick; the check for an empty set applies to
  // a ticked box.
  alerts_.ReadRecipients(email_, network_, sms_);
  if (sendAlert_->isChecked() && email_.empty() && network_.empty() && sms_.empty()) {
    Inform(this, "Please add at least one recipient.", caption);
    return;
  }
  policyMode_ = individual_->isChecked() ? 0 : group_->isChecked() ? 1 : 2;
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  // The receiver gets the address as an integer and must turn it back into ISettingsDialog, so the
  // cast to that base comes first; with two bases its address can differ from the dialog's own.
  auto* self = static_cast<console::ISettingsDialog*>(this);
  if (SendUserMessage(frame->Window(), 20, 1299, reinterpret_cast<std::intptr_t>(self)) != 0) accept();
}

// Starts from an empty record so that nothing the caller had in it survives. Modes and recipients
// come from the last OnOk; the name, servers, policy and query are read from the controls. The
// rule id is not part of it and is added in GetValues.
bool CTovikDlgRMAppendRule::GetRule(ST_RULE_INFO& rule) const {
  rule = ST_RULE_INFO();
  rule.ruleName = name_->text().trimmed().toStdString();
  StringArray checked;
  for (int row = 0; row < servers_->count(); ++row) {
    if (servers_->GetCheck(row) > 0) checked.push_back(servers_->itemText(row).toStdString());
  }
  rule.fileServers = rules::FileServerText(checked);
  rule.usersMode = usersMode_;
  if (usersMode_ == 2) {
    // Mode 2 stores one fixed entry and leaves identityTypes empty; Prefill does not put it back
    // into the list.
    rule.identityValues = {"All users"};
  } else {
    users_->ReadRows(rule.identityValues, rule.identityTypes);
  }
  rule.policyMode = policyMode_;
  // For modes 0 and 1 the name stays empty, whatever the disabled combo still shows.
  if (policyMode_ == 2) rule.policyName = policy_->currentText().toStdString();
  rule.alertStatus = sendAlert_->isChecked() ? 1 : 0;
  rule.queryName = query_->currentText().toStdString();
  rule.emailRecipientNames = email_;
  rule.networkRecipientNames = network_;
  rule.smsRecipientNames = sms_;
  // The channel flags are derived from the names: two email recipients and no others give 1, 0, 0.
  rule.throughEmail = email_.empty() ? 0 : 1;
  rule.throughNetwork = network_.empty() ? 0 : 1;
  rule.throughSms = sms_.empty() ? 0 : 1;
  return true;
}

void CTovikDlgRMAppendRule::SetValues(const console::DialogValues& values) {
  if (const auto* rule = std::get_if<console::RuleDialogValues>(&values))
    SetModifyRule(&rule->rule, QString::fromStdString(rule->ruleId));
}

console::DialogValues CTovikDlgRMAppendRule::GetValues() const {
  console::RuleDialogValues values;
  GetRule(values.rule);
  values.ruleId = ruleId_.toStdString();
  return values;
}

int CTovikDlgRMAppendRule::RunModal() { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }
