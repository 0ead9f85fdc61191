/*
 * Runs the "Create rule" wizard, whose four pages collect one audit rule in the shared fields of
 * CAddWizardSheet. The sheet's validateCurrentPage sends Next and Finish to the current page,
 * which checks its input and writes it to the sheet, or returns false to stay. The last page
 * builds an ST_RULE_INFO from these fields and stores it through rules::StoreNewRule; the first
 * page can instead finish at once by applying an existing rule. On each page change the sheet lets
 * the new page choose its buttons. The functions at the end connect the wizard to the main frame.
 */
#include "settingsconsole/rules/gui/AddWizardSheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "dbwizard_widgets/TTComboBox.h"
#include "gui/CheckComboBox.h"
#include "gui/DialogUnits.h"
#include "gui/ListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/rules/RuleRecords.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/shell/RuleSave.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// These texts are both the last row of their combo and the mark by which the handlers recognise
// it, so row and comparison must use the same constant.
constexpr const char* kCreateNewPolicy = "Create new policy";
constexpr const char* kCreateNewQuery = "Create new query";

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

void ShowStoreFailure(QWidget* owner, const std::string& text) {
  ShowMessageBox(owner, QString::fromStdString(text), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
}

// A store read's failure, shown with the store's text.
void ShowReadFailure(QWidget* owner, CSettingDBManagement& store) {
  // The store may have no text for a failed read; the fixed text keeps the message box from being
  // empty.
  std::string text = store.GetErrorText();
  if (text.empty()) text = CSettingDBManagement::kReadErrorText;
  ShowStoreFailure(owner, text);
}

// WM_USER+14 to the main frame: the dialog of another view's add command.
void SendViewCommand(int view, int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, view, command);
}

// Returns the texts of the checked rows in row order; the result is empty when no row is checked.
StringArray CheckedServers(const CCheckComboBox* servers) {
  StringArray checked;
  for (int row = 0; row < servers->count(); ++row) {
    if (servers->GetCheck(row) > 0) checked.push_back(servers->itemText(row).toStdString());
  }
  return checked;
}

// Puts the comma before each name but the first, so {"FS1", "FS2"} gives "FS1,FS2" and an empty
// list gives an empty string.
std::string JoinWithCommas(const StringArray& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i > 0 ? "," : "") + names[i];
  return text;
}

// Callers take this snapshot before the combo is refilled, so that SelectAddedItem can compare the
// old rows with the new ones.
QStringList ItemTexts(const QComboBox* combo) {
  QStringList texts;
  for (int row = 0; row < combo->count(); ++row) texts << combo->itemText(row);
  return texts;
}

// After the create dialog the refilled combo selects the name it did not
// hold before, so Next takes what was just made; a cancelled dialog adds
// none and the refill's own choice stays.
void SelectAddedItem(QComboBox* combo, const QStringList& before) {
  for (int row = 0; row < combo->count(); ++row) {
    if (!before.contains(combo->itemText(row), Qt::CaseSensitive)) {
      combo->setCurrentIndex(row);
      return;
    }
  }
}

QRadioButton* Radio(QWidget* parent, const QString& text, int id) {
  auto* radio = new QRadioButton(text, parent);
  radio->setObjectName(QString("id%1").arg(id));
  return radio;
}

}  // namespace

// ------------------------------------------------------------------ step 1

CAddRulePageFirst::CAddRulePageFirst(CAddWizardSheet& sheet) : sheet_(sheet) {
  setWindowTitle("Add Rule to File Server");
  const DialogUnits units(font());
  text_ = new QLabel(this);
  text_->setObjectName("id1462");
  text_->setWordWrap(true);
  units.Place(text_, 7, 5, 300, 16);
  createNew_ = Radio(this, "Create new rule", 1453);
  units.Place(createNew_, 7, 24, 100, 10);
  useExisting_ = Radio(this, "Use existing rule", 1452);
  units.Place(useExisting_, 120, 24, 100, 10);
  nameLabel_ = new QLabel("Rule Name :", this);
  nameLabel_->setObjectName("id1456");
  units.Place(nameLabel_, 7, 42, 60, 8);
  name_ = new QLineEdit(this);
  name_->setObjectName("id32800");
  name_->setMaxLength(128);
  units.Place(name_, 70, 40, 220, 14);
  // Shares its place with the name field. OnCreateNew and OnUseExisting show one and hide the
  // other, so the two never appear together.
  existing_ = new QComboBox(this);
  existing_->setObjectName("id1454");
  units.Place(existing_, 70, 40, 220, 14);
  units.Place(new QLabel("File Servers :", this), 7, 62, 60, 8);
  servers_ = new CCheckComboBox(this);
  servers_->setObjectName("id1248");
  units.Place(servers_, 70, 60, 220, 14);
  // Connected to clicked and not to toggled: both handlers call setChecked themselves, which emits
  // toggled but not clicked, so they do not call themselves again.
  connect(createNew_, &QRadioButton::clicked, this, &CAddRulePageFirst::OnCreateNew);
  connect(useExisting_, &QRadioButton::clicked, this, &CAddRulePageFirst::OnUseExisting);
  connect(name_, &QLineEdit::textChanged, this, &CAddRulePageFirst::OnNameChanged);
}

// Fills the server box in one of three ways: the newly added servers, the one preselected server,
// or all hosts in the store. Must run once, because AddString appends and nothing here empties the
// box.
void CAddRulePageFirst::InitPage() {
  OnCreateNew();
  if (sheet_.newServersFlag != 0) {
    text_->setText("Create new rule or select existing rule to apply on selected file server(s).");
    for (const std::string& server : sheet_.fileServers) {
      servers_->SetCheck(servers_->AddString(QString::fromStdString(server)), 1);
    }
    // The new servers are all checked and the box is locked, so the rule applies to exactly these.
    servers_->setEnabled(false);
    // The list was just the way in. OnWizardNext fills it again from the checked rows, and
    // OnWizardFinish reads the box itself.
    sheet_.fileServers.clear();
    return;
  }
  text_->setText("Create new rule to apply on selected file server(s).");
  createNew_->hide();
  useExisting_->hide();
  existing_->hide();
  if (!sheet_.preselectedServer.isEmpty()) {
    servers_->SetCheck(servers_->AddString(sheet_.preselectedServer), 1);
    servers_->setEnabled(false);
    return;
  }
  // Without a preselection every stored host is offered and checked, and the box stays enabled so
  // that the user can uncheck some.
  StringArray hosts, domains;
  sheet_.Frame().Store().GetHostNamesAndDomains(hosts, domains);
  for (const std::string& host : hosts) servers_->SetCheck(servers_->AddString(QString::fromStdString(host)), 1);
}

bool CAddRulePageFirst::UsesExistingRule() const { return useExisting_->isChecked(); }

// An existing rule needs no further pages, so 20 shows Finish alone; a new rule gets 18, Next
// alone. Neither has Back, as this is the first page.
void CAddRulePageFirst::OnSetActive() { sheet_.SetWizardButtons((UsesExistingRule() ? 20 : 18)); }

void CAddRulePageFirst::OnCreateNew() {
  // InitPage calls this without a click, so the radio button has to be checked here. It must
  // happen before OnSetActive, which picks the buttons from the radio state.
  createNew_->setChecked(true);
  nameLabel_->setText("Rule Name :");
  name_->show();
  existing_->hide();
  OnSetActive();
}

void CAddRulePageFirst::OnUseExisting() {
  useExisting_->setChecked(true);
  nameLabel_->setText("Select rule :");
  // The rules are read again at each switch, so the list is current and does not grow by repeated
  // clicks. With no rules the index is -1 and OnWizardFinish refuses.
  existing_->clear();
  StringArray names;
  sheet_.Frame().Store().GetRuleNames(names);
  for (const std::string& name : names) existing_->addItem(QString::fromStdString(name));
  existing_->setCurrentIndex(existing_->count() > 0 ? 0 : -1);
  existing_->show();
  name_->hide();
  OnSetActive();
}

void CAddRulePageFirst::OnNameChanged(const QString& typed) {
  // The setText below emits textChanged again; the flag stops that nested call.
  if (cleaning_) return;
  bool removed = false;
  const QString cleaned = QString::fromStdString(rules::CleanRuleName(typed.toStdString(), removed));
  // CleanRuleName also trims, but the field is rewritten just when a forbidden character was taken
  // out. Otherwise a space typed between two words would vanish at once; OnWizardNext does the
  // final trimming.
  if (!removed) return;
  Inform(this, QString::fromStdString(rules::ForbiddenRuleNameMessage()), "Add Rule");
  cleaning_ = true;
  name_->setText(cleaned);
  // The cursor is put at the end explicitly, so typing goes on after the cleaned text.
  name_->setCursorPosition(static_cast<int>(cleaned.size()));
  cleaning_ = false;
}

// Checks in turn that the name is not empty, that no rule has it and that a server is checked. The
// first failure shows its message and keeps the page.
bool CAddRulePageFirst::OnWizardNext() {
  sheet_.fileServers.clear();
  const std::string name = name_->text().trimmed().toStdString();
  if (name.empty()) {
    Inform(this, "Please enter a valid rule name.", QString());
    return false;
  }
  CSettingDBManagement& store = sheet_.Frame().Store();
  bool taken = false;
  // The return value tells whether the store could be read, `taken` whether the name exists. They
  // are handled apart, so a failed read is not mistaken for a free name. StoreNewRule checks the
  // name once more at Finish; this check saves the user from filling in three pages for nothing.
  if (!console::IsRuleNameTaken(store, name, std::string(), taken)) {
    ShowReadFailure(this, store);
    return false;
  }
  if (taken) {
    Inform(this, "Rule with specified name already exists.", QString());
    return false;
  }
  sheet_.ruleName = name;
  sheet_.fileServers = CheckedServers(servers_);
  if (sheet_.fileServers.empty()) {
    Inform(this, "Please select at least one file server.", QString());
    return false;
  }
  return true;
}

// Finish of the short path: it takes the rule and the servers straight from the widgets and uses
// none of the sheet's collected fields. True closes the wizard, false keeps the page with its
// entries.
bool CAddRulePageFirst::OnWizardFinish() {
  if (existing_->count() == 0 || existing_->currentText().isEmpty()) {
    Inform(this, "Please select a rule.", QString());
    return false;
  }
  console::ISaveFrame& frame = sheet_.Frame();
  const rules::RuleStoreOutcome outcome =
      rules::ApplyExistingRule(frame.Store(), existing_->currentText().toStdString(), CheckedServers(servers_),
                               console::SignalsOf(frame));
  if (outcome.kind == rules::RuleStoreOutcome::kRefused) {
    Inform(this, QString::fromStdString(outcome.text), QString::fromStdString(outcome.caption));
    return false;
  }
  if (outcome.kind == rules::RuleStoreOutcome::kFailed) {
    ShowStoreFailure(this, outcome.text);
    return false;
  }
  // Reached just after a successful store; a refusal or failure has changed nothing that the rules
  // grid would have to show.
  frame.RefreshGrid(console::SaveGrid::Rules);
  return true;
}

// ------------------------------------------------------- step 2, policy

CAddRulePageThird::CAddRulePageThird(CAddWizardSheet& sheet) : sheet_(sheet) {
  setWindowTitle("Policy Setting");
  const DialogUnits units(font());
  individual_ = Radio(this, "Individual User Policy", 1252);
  units.Place(individual_, 7, 10, 120, 10);
  group_ = Radio(this, "Group Policy", 1253);
  units.Place(group_, 7, 26, 120, 10);
  selected_ = Radio(this, "Selected Policy", 1254);
  units.Place(selected_, 7, 42, 120, 10);
  units.Place(new QLabel("Policy Name :", this), 20, 60, 60, 8);
  policy_ = new CTTComboBox(this);
  policy_->setObjectName("id1255");
  units.Place(policy_, 85, 58, 200, 14);
  // A switch between two radios emits toggled for both. The handler reads the state of selected_
  // instead of the signal's argument, so the last call leaves the combo right, whichever radio
  // sent it.
  for (QRadioButton* radio : {individual_, group_, selected_})
    connect(radio, &QRadioButton::toggled, this, [this] { policy_->setEnabled(selected_->isChecked()); });
  // activated comes from a choice by the user and not from setCurrentIndex, so refilling and
  // selecting below cannot open the dialog again.
  connect(policy_, &QComboBox::activated, this, [this](int index) {
    if (policy_->itemText(index) != kCreateNewPolicy) return;
    // Must be taken before FillPolicies clears the combo; otherwise there would be nothing to
    // compare the new rows with.
    const QStringList before = ItemTexts(policy_);
    SendViewCommand(11, 204);
    FillPolicies();
    SelectAddedItem(policy_, before);
  });
}

void CAddRulePageThird::FillPolicies() {
  policy_->clear();
  StringArray names, descriptions;
  sheet_.Frame().Store().GetPolicies(names, descriptions);
  for (const std::string& name : names) policy_->addItem(QString::fromStdString(name));
  policy_->addItem(kCreateNewPolicy);
  // findText gives -1 when there is no "Audit All"; max turns that into row 0.
  policy_->setCurrentIndex(std::max(0, policy_->findText("Audit All", Qt::MatchExactly | Qt::MatchCaseSensitive)));
}

void CAddRulePageThird::InitPage() {
  FillPolicies();
  selected_->setChecked(true);
  policy_->setEnabled(true);
}

void CAddRulePageThird::OnSetActive() { sheet_.SetWizardButtons(19); }

bool CAddRulePageThird::OnWizardNext() {
  // Mode 0 is individual, 1 is group and 2 is a selected policy. The name is emptied for modes 0
  // and 1, so a policy chosen before going Back does not stay behind.
  sheet_.policyMode = individual_->isChecked() ? 0 : group_->isChecked() ? 1 : 2;
  sheet_.policyName = sheet_.policyMode == 2 ? policy_->currentText().toStdString() : std::string();
  return true;
}

// -------------------------------------------------------- step 3, users

CAddRulePageSecond::CAddRulePageSecond(CAddWizardSheet& sheet) : sheet_(sheet) {
  setWindowTitle("Select User/Group");
  const DialogUnits units(font());
  units.Place(new QLabel("Audit User :", this), 7, 9, 60, 8);
  users_ = new CRuleUsersBox(this, "Add Rule");
  units.Place(users_->Mode(), 70, 7, 200, 14);
  units.Place(users_->List(), 7, 26, 260, 90);
  units.Place(users_->AddUserButton(), 272, 26, 60, 14);
  units.Place(users_->AddGroupButton(), 272, 43, 60, 14);
  units.Place(users_->RemoveButton(), 272, 60, 60, 14);
}

void CAddRulePageSecond::InitPage() {
  // Starts on mode 2, "All users", so that a user who changes nothing can go on without filling
  // the list.
  users_->SelectMode(2);
  users_->EnableForMode();
}

void CAddRulePageSecond::OnSetActive() { sheet_.SetWizardButtons(19); }

bool CAddRulePageSecond::OnWizardNext() {
  const int mode = users_->SelectedMode();
  // Modes 0 (include) and 3 (exclude) say nothing without names, so they need at least one row;
  // mode 2 does not use the list.
  if (mode != 2 && users_->List()->GetItemCount() == 0) {
    Inform(this, "Please add at least one user or group.", windowTitle());
    return false;
  }
  // Emptied first, because the user can come Back and press Next again; the earlier choice must
  // not mix with the new one.
  sheet_.identityValues.clear();
  sheet_.identityTypes.clear();
  if (mode == 2) {
    // For all users the values hold this single text and the types stay empty, so the two lists
    // differ in length in this mode.
    sheet_.identityValues.push_back("All users");
  } else {
    users_->ReadRows(sheet_.identityValues, sheet_.identityTypes);
  }
  sheet_.usersMode = mode;
  return true;
}

// -------------------------------------------------------- step 4, alert

CAddRulePageFourth::CAddRulePageFourth(CAddWizardSheet& sheet) : sheet_(sheet) {
  setWindowTitle("Alert Settings");
  const DialogUnits units(font());
  sendAlert_ = new QCheckBox(" Send Alert   ", this);
  sendAlert_->setObjectName("id1256");
  units.Place(sendAlert_, 7, 7, 70, 10);
  units.Place(new QLabel("Select Query :", this), 90, 8, 60, 8);
  query_ = new CTTComboBox(this);
  query_->setObjectName("id1257");
  units.Place(query_, 150, 5, 180, 14);
  alerts_.Create(this);
  units.Place(alerts_.tabs, 7, 24, 327, 150);
  // One check box governs both the query combo and the recipient tabs, as neither matters without
  // an alert.
  connect(sendAlert_, &QCheckBox::toggled, this, [this](bool on) {
    query_->setEnabled(on);
    alerts_.SetEnabled(on);
  });
  connect(query_, &QComboBox::activated, this, [this](int index) {
    if (query_->itemText(index) != kCreateNewQuery) return;
    // Same order as on the policy page: remember the rows, run the dialog, refill, then select the
    // row that is new.
    const QStringList before = ItemTexts(query_);
    SendViewCommand(17, 570);
    FillQueries();
    SelectAddedItem(query_, before);
  });
}

void CAddRulePageFourth::FillQueries() {
  query_->clear();
  StringArray names, subjects, descriptions, values;
  sheet_.Frame().Store().GetQueries(names, subjects, descriptions, values);
  for (const std::string& name : names) query_->addItem(QString::fromStdString(name));
  query_->addItem(kCreateNewQuery);
  query_->setCurrentIndex(0);
}

void CAddRulePageFourth::InitPage() {
  FillQueries();
  // toggled has not fired yet when the page is set up, so the combo's first state is taken from
  // the check box here.
  query_->setEnabled(sendAlert_->isChecked());
  alerts_.tabs->ShowPage(alerts_.email);
}

void CAddRulePageFourth::OnSetActive() { sheet_.SetWizardButtons(21); }

// Checks the alert entries, copies them to the sheet, builds the whole rule and stores it. Nothing
// is written to the store before this point, so cancelling on any page leaves no partial rule.
bool CAddRulePageFourth::OnWizardFinish() {
  const QString caption = windowTitle();
  const bool alert = sendAlert_->isChecked();
  const QString query = query_->currentText();
  // The "Create new query" row is an action and no query, so it counts as no choice. Without an
  // alert the combo's text is not checked at all.
  if (alert && (query.isEmpty() || query.compare(kCreateNewQuery, Qt::CaseInsensitive) == 0)) {
    Inform(this, "Please select query to send alert.", caption);
    return false;
  }
  // Emptied first, so a second Finish after a refusal starts again from what the page shows.
  email_.clear();
  network_.clear();
  sms_.clear();
  alerts_.ReadRecipients(email_, network_, sms_);
  // One recipient in any of the three channels is enough, and none is needed when the alert is
  // off.
  if (alert && email_.empty() && network_.empty() && sms_.empty()) {
    Inform(this, "Please add at least one recipient.", caption);
    return false;
  }
  sheet_.alertStatus = alert ? 1 : 0;
  sheet_.queryName = query.toStdString();
  sheet_.emailPriority = 0;
  sheet_.smsPriority = 0;
  sheet_.emailRecipients = email_;
  sheet_.networkRecipients = network_;
  sheet_.smsRecipients = sms_;

  ST_RULE_INFO rule;
  rule.ruleName = sheet_.ruleName;
  rule.fileServers = JoinWithCommas(sheet_.fileServers);
  rule.identityValues = sheet_.identityValues;
  rule.identityTypes = sheet_.identityTypes;
  rule.usersMode = sheet_.usersMode;
  rule.policyMode = sheet_.policyMode;
  // The name goes along for mode 2 alone; in the other modes the rule keeps its default.
  if (rule.policyMode == 2) rule.policyName = sheet_.policyName;
  rule.alertStatus = sheet_.alertStatus;
  rule.queryName = sheet_.queryName;
  // Each channel flag follows from its list: two e-mail names, no computer and one mobile
  // recipient give throughEmail 1, throughNetwork 0 and throughSms 1.
  rule.throughEmail = email_.empty() ? 0 : 1;
  rule.emailRecipientNames = email_;
  rule.throughNetwork = network_.empty() ? 0 : 1;
  rule.networkRecipientNames = network_;
  rule.throughSms = sms_.empty() ? 0 : 1;
  rule.smsRecipientNames = sms_;
  rule.ruleStatus = 1;

  console::ISaveFrame& frame = sheet_.Frame();
  // The pages were filled in over some time, and a name, policy, query or recipient may have
  // changed in the store meanwhile. Such a case comes back as kRefused, and the page stays open
  // for a correction.
  const rules::RuleStoreOutcome outcome = rules::StoreNewRule(frame.Store(), rule, console::SignalsOf(frame));
  if (outcome.kind == rules::RuleStoreOutcome::kRefused) {
    Inform(this, QString::fromStdString(outcome.text), QString::fromStdString(outcome.caption));
    return false;
  }
  if (outcome.kind == rules::RuleStoreOutcome::kFailed) {
    ShowStoreFailure(this, outcome.text);
    return false;
  }
  // Grid and activity log follow the store, so a rule that was refused or failed is neither shown
  // nor logged as added.
  frame.RefreshGrid(console::SaveGrid::Rules);
  frame.LogActivity("Rule added", rule.ruleName);
  return true;
}

// -------------------------------------------------------------- the sheet

CAddWizardSheet::CAddWizardSheet(console::ISaveFrame& frame, const QString& preselected, QWidget* parent)
    : CBannerProperySheet("Create rule", parent), preselectedServer(preselected), frame_(frame) {
  setWizardStyle(QWizard::ClassicStyle);
  setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                   QWizard::CancelButton});
  EnablePageHeader();
  first = new CAddRulePageFirst(*this);
  policyPage = new CAddRulePageThird(*this);
  usersPage = new CAddRulePageSecond(*this);
  alertPage = new CAddRulePageFourth(*this);
  // Next follows the order of these addPage calls: first, policy, users, alert. The class names
  // suggest another order, with Third before Second.
  addPage(first);
  AddPageDescription("Enter audit rule name and select file server to apply this rule and click Next.");
  addPage(policyPage);
  AddPageDescription(
      "Select the policy type that will be applied in this rule. You can create new policy using option in drop "
      "down.");
  addPage(usersPage);
  AddPageDescription("Add users to audit in this rule and click Next.");
  addPage(alertPage);
  AddPageDescription(
      "Check send alert option to enable alerts for unwanted changes. Select alert query, enter recipient "
      "information and click finish to complete add new rule wizard.");
  // These pages need nothing from the caller, so they can be filled in the constructor, before
  // exec shows the sheet.
  policyPage->InitPage();
  usersPage->InitPage();
  alertPage->InitPage();
  // Step 1 waits for the new servers or the preselection; it is set up when first shown.
  auto firstShown = std::make_shared<bool>(false);
  // The lambda holds the shared flag by value, so it lives as long as the connection. It keeps
  // InitPage from running again on the way Back, which would add the servers twice.
  connect(this, &QWizard::currentIdChanged, this, [this, firstShown](int) {
    QWizardPage* page = currentPage();
    if (page == first && !*firstShown) {
      *firstShown = true;
      first->InitPage();
    }
    // Runs after InitPage and on every visit, because each page needs its own set of buttons, also
    // when reached by Back.
    if (page == first) first->OnSetActive();
    if (page == policyPage) policyPage->OnSetActive();
    if (page == usersPage) usersPage->OnSetActive();
    if (page == alertPage) alertPage->OnSetActive();
  });
  resize(660, 580);
}

// Call it after construction and before exec. The flag and the list are read when step 1 is first
// shown; a later call would no longer reach the page.
void CAddWizardSheet::SetNewServers(const StringArray& servers) {
  newServersFlag = 1;
  fileServers = servers;
}

// Codes from 20 up end the wizard and the odd ones have Back: 18 is Next, 19 is Back and Next, 20
// is Finish, 21 is Back and Finish.
void CAddWizardSheet::SetWizardButtons(int buttons) {
  const int which = buttons;
  // Finish belongs to a page marked final; the rest is shown as asked.
  if (QWizardPage* page = currentPage()) page->setFinalPage(which >= 20);
  // Set after setFinalPage, which makes the wizard update its buttons itself and could undo an
  // earlier choice.
  button(QWizard::BackButton)->setVisible(which == 19 || which == 21);
  button(QWizard::NextButton)->setVisible(which < 20);
  button(QWizard::FinishButton)->setVisible(which >= 20);
}

// QWizard calls this for both Next and Finish, and false keeps the current page. Step 1 serves
// both, so its radio state decides which handler runs.
bool CAddWizardSheet::validateCurrentPage() {
  QWizardPage* page = currentPage();
  if (page == first) return first->UsesExistingRule() ? first->OnWizardFinish() : first->OnWizardNext();
  if (page == policyPage) return policyPage->OnWizardNext();
  if (page == usersPage) return usersPage->OnWizardNext();
  if (page == alertPage) return alertPage->OnWizardFinish();
  return QWizard::validateCurrentPage();
}

void CAddWizardSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // Cancel ends the wizard, Esc does not
  if (event->key() == Qt::Key_F1) {  // the wizard's help topic
    if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, 115, 0);
    event->accept();  // answered: the frame's F1 for dialogs must not ask again
    return;
  }
  CBannerProperySheet::keyPressEvent(event);
}

// ---------------------------------------------------------- registration

void RegisterRuleEditors(CMainFrame& frame) {
  // The sheet lives on the stack and exec blocks until it closes, so the frame and its save frame
  // outlive it. The lambda holds the frame by reference, so the frame must also outlive the
  // callback.
  frame.addRuleWizard = [&frame](const QString& preselected) {
    CAddWizardSheet sheet(frame.SaveFrame(), preselected, &frame);
    sheet.exec();
  };
  // CurrentFileServer is asked when the operation runs, not at registration, so the wizard gets
  // the server that is current then.
  frame.Hub().SetOperation("RunAddRuleWizardForCurrentServer",
                           [&frame](int, int) { frame.RunAddRuleWizard(CurrentFileServer()); });
}

// Offers the wizard for servers just added. Any answer but Yes returns before the running flag is
// set, and then the notice and the reload below are skipped too.
void RunAddRuleWizardForNewServers(CMainFrame& frame, const StringArray& servers) {
  if (ShowMessageBox(&frame, "Do you want to apply a rule to newly added file server?", QString(), MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes)
    return;
  // Marks the wizard as running for as long as the sheet exists. The inner block destroys the
  // sheet before the flag is cleared.
  frame.State().SetWizardRunning(true);
  {
    CAddWizardSheet sheet(frame.SaveFrame(), QString(), &frame);
    sheet.SetNewServers(servers);
    sheet.exec();
  }
  frame.State().SetWizardRunning(false);
  // The result of exec is not looked at, so the notice, the reload and the message to the handler
  // view follow a cancelled wizard as well.
  frame.ShowAgentUpdateNotice(true, false);
  frame.SaveFrame().ReloadActiveView();
  SendUserMessage(frame.HandlerView(), 117, 0, 0);
}
