/*
 * Shows the rule selected in the rule view's grid across several panes: a selection bar, a
 * summary, the users and the alerts. The panes take the grid as an argument and read its current
 * row; the users and alerts panes also load the full rule record by the row's ID and keep it for
 * their "Details" dialog. User actions go to the main frame as commands, after which the rule view
 * is told with message 118 or 119. The inline lists are shortened, while CDlgRuleUsersMoreUsers
 * lists every entry.
 */
#include "settingsconsole/shell/gui/RulePanes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/HyperLink.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/PaneFields.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Column positions in the grid handed to the panes. They must match that grid's layout, since
// cells are read by number.
constexpr int kColumnAlert = 0;
constexpr int kColumnRuleName = 4;
constexpr int kColumnServers = 5;
constexpr int kColumnPolicy = 7;
constexpr int kColumnId = 8;

void SetPaneLook(QWidget* pane) {
  pane->setAutoFillBackground(true);
  pane->setPalette(LightPanePalette(pane->palette(), QColor(250, 249, 248)));
}

QListWidget* PaneList(QWidget* parent, int id) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString("id%1").arg(id));
  // The list takes the focus by the Tab key but not by a mouse click.
  list->setFocusPolicy(Qt::TabFocus);
  return list;
}

CHyperLink* Link(QWidget* parent, int id, const QString& text, const QString& tip) {
  auto* link = new CHyperLink(text, parent);
  link->setObjectName(QString("id%1").arg(id));
  // A click is sent to the parent as kCommandMessage with this ID in wParam, so the parent's
  // event() has to handle it.
  link->SetCommand(parent, id);
  link->SetURL(tip);
  return link;
}

void SendFrameCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, 15, command);
}

CGridRow* SelectedRow(CTovikNonExpIconicBtnGrid* grid) { return grid == nullptr ? nullptr : grid->GetCurSel(); }

// The rule record of the selected row; false when there is none or the read fails.
bool ReadSelectedRule(CTovikNonExpIconicBtnGrid* grid, ST_RULE_INFO& rule) {
  CGridRow* row = SelectedRow(grid);
  IConsoleFrame* frame = ConsoleFrame();
  if (row == nullptr || frame == nullptr) return false;
  // Read into a local first, so a failed read leaves the caller's record as it was. The panes rely
  // on this, because their Details dialogs use the record kept from the last good read.
  ST_RULE_INFO read;
  if (!frame->Store().GetRuleDetails(row->text(kColumnId).toStdString(), read)) return false;
  rule = std::move(read);
  return true;
}

// Shows at most three recipients. The placeholder appears when the channel is off and also when it
// is on without any recipient.
void FillRecipientList(QListWidget* list, bool sends, const StringArray& values) {
  list->clear();
  if (sends) {
    for (std::size_t i = 0; i < values.size() && i < 3; ++i) list->addItem(RulePaneEntry(values[i]));
  }
  if (list->count() == 0) list->addItem(" Not configured");
}

}  // namespace

QString RulePaneEntry(const std::string& text) {
  QString value = QString::fromStdString(text);
  // Cuts so that the dots fit within the limit: 32 characters stay whole, while 33 become the
  // first 29 plus "...", 32 again. The leading space comes on top of that.
  if (value.size() > 32) value = value.left(29) + "...";
  return " " + value;
}

CRulePaneBase::CRulePaneBase(QObject* ruleView, QWidget* parent) : QWidget(parent), ruleView_(ruleView) {
  SetPaneLook(this);
}

// Messages go to the rule view that was passed in, which need not be the pane's parent widget.
void CRulePaneBase::TellView(int message, int wParam) { SendUserMessage(ruleView_, message, wParam, 0); }

// ---------------------------------------------------------------- selection

CDlgRuleSelection::CDlgRuleSelection(QObject* ruleView, QWidget* parent) : CRulePaneBase(ruleView, parent) {
  setObjectName("CDlgRuleSelection");
  (new QLabel("Select Rule : ", this))->setGeometry(10, 10, 80, 20);
  combo_ = new QComboBox(this);
  combo_->setObjectName("id1490");
  combo_->setGeometry(95, 8, 220, 24);
  const std::pair<int, const char*> buttons[] = {
      {1491, "Add New Rule"}, {1492, "Modify Rule"}, {1493, "Remove Rule"}, {1494, "Refresh Rules List"}};
  int x = 325;
  for (const auto& [id, tip] : buttons) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString("id%1").arg(id));
    button->setToolTip(tip);
    button->setText(id == 1491 ? "+" : id == 1492 ? "..." : id == 1493 ? "x" : "r");
    button->setGeometry(x, 8, 24, 24);
    x += 28;
    if (id == 1491) connect(button, &QPushButton::clicked, this, [this] { OnAddRule(); });
    if (id == 1492) connect(button, &QPushButton::clicked, this, [this] { OnModifyRule(); });
    if (id == 1493) connect(button, &QPushButton::clicked, this, [this] { OnRemoveRule(); });
    if (id == 1494) button->hide();
  }
  // Uses activated, which reports a choice by the user and not an index set by code, so refilling
  // the combo does not look like a new selection.
  connect(combo_, &QComboBox::activated, this, [this] { OnSelChange(); });
}

// Takes the names in grid order, so a combo index is also the grid's row number at that moment;
// the messages to the rule view carry this index. A null grid just empties the combo.
void CDlgRuleSelection::FillRuleCombo(CTovikNonExpIconicBtnGrid* grid) {
  const QSignalBlocker quiet(combo_);
  combo_->clear();
  std::vector<std::string> names;
  for (int r = 0; grid != nullptr && r < grid->GetRowCount(); ++r) {
    const QString name = grid->GetRow(r)->text(kColumnRuleName);
    combo_->addItem(name);
    names.push_back(name.toStdString());
  }
  // By the whole name: a rule named "srv1" is never taken for "srv10".
  const int again = remembered_.isEmpty() ? -1 : console::FindEntryByName(names, remembered_.toStdString());
  if (again >= 0) {
    combo_->setCurrentIndex(again);
  } else if (combo_->count() > 0) {
    combo_->setCurrentIndex(0);
    // The fallback becomes the remembered rule. With an empty grid the old name is kept instead,
    // so that rule is selected again if a later fill brings it back.
    remembered_ = combo_->itemText(0);
  }
}

void CDlgRuleSelection::OnAddRule() {
  if (IConsoleFrame* frame = ConsoleFrame()) frame->RunAddRuleWizard(QString());
  // Sent whatever came of the wizard, including when there was no frame to run it. The modify and
  // remove buttons do likewise.
  TellView(118, combo_->currentIndex());
}

void CDlgRuleSelection::OnModifyRule() {
  SendFrameCommand(577);
  TellView(118, combo_->currentIndex());
}

void CDlgRuleSelection::OnRemoveRule() {
  SendFrameCommand(569);
  TellView(118, combo_->currentIndex());
}

void CDlgRuleSelection::OnSelChange() {
  // Stored before the view is told, so that a refill of the combo in answer to the message finds
  // the new choice and not the old one.
  remembered_ = combo_->currentText();
  TellView(119, combo_->currentIndex());
}

// ------------------------------------------------------------------ summary

CDlgRuleSummary::CDlgRuleSummary(QObject* ruleView, QWidget* parent) : CRulePaneBase(ruleView, parent) {
  setObjectName("CDlgRuleSummary");
  (new QLabel("File Servers : ", this))->setGeometry(70, 8, 100, 20);
  servers_ = ReadOnlyField(this, 1490, "server1");
  servers_->setGeometry(175, 8, 260, 20);
  (new QLabel("Policy Name : ", this))->setGeometry(70, 30, 100, 20);
  policy_ = ReadOnlyField(this, 1487, "policy1");
  policy_->setGeometry(175, 30, 260, 20);
  (new QLabel("Rule Status : ", this))->setGeometry(70, 52, 100, 20);
  ruleLink_ = Link(this, 1488, QString(), QString());
  ruleLink_->setGeometry(175, 52, 100, 20);
  (new QLabel("Alert Status : ", this))->setGeometry(70, 74, 100, 20);
  alertLink_ = Link(this, 1489, QString(), QString());
  alertLink_->setGeometry(175, 74, 100, 20);
}

// Servers, policy and alert state come from the grid row, the rule state from the store. Both
// states are kept in members, because OnLinkClicked words its question and picks its command from
// them.
void CDlgRuleSummary::ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid) {
  CGridRow* row = SelectedRow(grid);
  IConsoleFrame* frame = ConsoleFrame();
  if (row == nullptr || frame == nullptr) {
    servers_->clear();
    policy_->clear();
    for (CHyperLink* link : {ruleLink_, alertLink_}) {
      link->clear();
      link->SetURL(QString());
    }
    return;
  }
  servers_->setText(row->text(kColumnServers));
  policy_->setText(row->text(kColumnPolicy));
  // One server with the rule enabled is enough to show it as enabled.
  ruleEnabled_ = frame->Store().IsRuleEnabledOnAnyHost(row->text(kColumnId).toStdString());
  ruleLink_->setText(ruleEnabled_ ? "Enabled" : "Disabled");
  ruleLink_->SetURL(ruleEnabled_ ? "Click here to disable the rule." : "Click here to enable the rule.");
  const auto* alert = dynamic_cast<const CButtonItem*>(row->GetItem(kColumnAlert));
  // A button cell tells its state directly; a cell of another kind counts as enabled when its text
  // is "1".
  alertEnabled_ = alert != nullptr ? alert->GetState() == CButtonItem::kAlertEnabled : row->text(kColumnAlert) == "1";
  alertLink_->setText(alertEnabled_ ? "Enabled" : "Disabled");
  alertLink_->SetURL(alertEnabled_ ? "Click here to disable the alert." : "Click here to enable the alert.");
}

// Any link other than 1488 is taken as the alert link. The command is the opposite of the state
// last shown: an enabled rule sends 265, a disabled one 318.
void CDlgRuleSummary::OnLinkClicked(int linkId) {
  QString question;
  int command = 0;
  if (linkId == 1488) {
    question = ruleEnabled_ ? "Do you really want to disable the rule?" : "Do you really want to enable the rule?";
    command = ruleEnabled_ ? 265 : 318;
  } else {
    question = alertEnabled_ ? "Do you really want to disable the alert?" : "Do you really want to enable the alert?";
    command = alertEnabled_ ? 319 : 264;
  }
  if (ShowMessageBox(this, question, kConsoleTitle, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes) {
    SendFrameCommand(command);
  }
  // Sent after No as well as after Yes.
  TellView(119, 0);
}

bool CDlgRuleSummary::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event); message && message->message() == CHyperLink::kCommandMessage) {
    OnLinkClicked(static_cast<int>(message->wParam()));
    message->setResult(1);
    return true;
  }
  return QWidget::event(event);
}

// -------------------------------------------------------------------- users

CDlgRuleUsers::CDlgRuleUsers(QObject* ruleView, QWidget* parent) : CRulePaneBase(ruleView, parent) {
  setObjectName("CDlgRuleUsers");
  label_ = ReadOnlyField(this, 1495, "All Users");
  label_->setGeometry(70, 4, 200, 20);
  const int ids[] = {1423, 1424, 1425};
  for (int i = 0; i < 3; ++i) {
    lists_[i] = PaneList(this, ids[i]);
    lists_[i]->setGeometry(70 + i * 170, 26, 165, 100);
  }
  details_ = Link(this, 1498, "Details... ", "Click here to view the complete list of users.");
  details_->setGeometry(580, 4, 80, 20);
}

// Without a selected row the pane is emptied; when the record cannot be read, what was shown
// before stays.
void CDlgRuleUsers::ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid) {
  if (SelectedRow(grid) == nullptr) {
    label_->clear();
    for (QListWidget* list : lists_) list->clear();
    return;
  }
  if (!ReadSelectedRule(grid, rule_)) return;
  switch (rule_.usersMode) {
    case 0: label_->setText("Included Users :"); break;
    case 2: label_->setText("All Users :"); break;
    case 3: label_->setText("Excluded Users :"); break;
    default: break;
  }
  for (QListWidget* list : lists_) list->clear();
  // Both modes stand for everyone, so the single entry replaces the names and the identity values
  // are not looked at.
  if (rule_.usersMode == 1 || rule_.usersMode == 2) {
    lists_[0]->addItem(" All Users");
    return;
  }
  // Three lists of five entries give room for 15. Dividing the index by 5 picks the list: entry 7
  // goes to the second one. Of 20 users the last five appear only in the Details dialog.
  const std::size_t shown = std::min<std::size_t>(rule_.identityValues.size(), 15);
  for (std::size_t i = 0; i < shown; ++i) lists_[i / 5]->addItem(RulePaneEntry(rule_.identityValues[i]));
}

bool CDlgRuleUsers::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event); message && message->message() == CHyperLink::kCommandMessage) {
    // Works on the record of the last successful read, so it opens without going to the store
    // again.
    CDlgRuleUsersMoreUsers dialog(1498, &rule_, this);
    dialog.exec();
    message->setResult(1);
    return true;
  }
  return QWidget::event(event);
}

// ------------------------------------------------------------------- alerts

CDlgRuleAlerts::CDlgRuleAlerts(QObject* ruleView, QWidget* parent) : CRulePaneBase(ruleView, parent) {
  setObjectName("CDlgRuleAlerts");
  query_ = ReadOnlyField(this, 1496, "Query1");
  query_->setGeometry(70, 4, 200, 20);
  const int ids[] = {1425, 1424, 1497};
  const char* tips[] = {"Click here to view the complete list of email recipients.",
                        "Click here to view the complete list of networks message recipients.",
                        "Click here to view the complete list of SMS recipients."};
  for (int i = 0; i < 3; ++i) {
    lists_[i] = PaneList(this, ids[i]);
    lists_[i]->setGeometry(70 + i * 170, 26, 165, 70);
    // The link IDs run 1499, 1500, 1501 for email, network and SMS. They double as the kind given
    // to the Details dialog, so they must stay in step with its switch.
    links_[i] = Link(this, 1499 + i, "Details... ", tips[i]);
    links_[i]->setGeometry(70 + i * 170, 98, 80, 20);
  }
  noAlert_ = new QLabel("No alert is defined for the selected rule.", this);
  noAlert_->setObjectName("id1502");
  QFont font("Verdana");
  font.setPointSize(20);
  noAlert_->setFont(font);
  QPalette grey = noAlert_->palette();
  grey.setColor(QPalette::WindowText, QColor(200, 200, 200));
  noAlert_->setPalette(grey);
  noAlert_->hide();
}

// A rule counts as having an alert when its query name is not empty. That one test shows either
// the query, lists and links or the large "No alert" label, never both.
void CDlgRuleAlerts::ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid) {
  if (SelectedRow(grid) == nullptr) {
    query_->clear();
    for (QListWidget* list : lists_) list->clear();
    return;
  }
  if (!ReadSelectedRule(grid, rule_)) return;
  const bool configured = !rule_.queryName.empty();
  query_->setText(configured ? QString::fromStdString(rule_.queryName) : QString("Not configured"));
  query_->setVisible(configured);
  for (int i = 0; i < 3; ++i) {
    lists_[i]->setVisible(configured);
    links_[i]->setVisible(configured);
  }
  noAlert_->setVisible(!configured);
  // The lists are refilled even while hidden, so they do not keep the previous rule's recipients.
  FillRecipientList(lists_[0], rule_.throughEmail == 1, rule_.emailAddresses);
  FillRecipientList(lists_[1], rule_.throughNetwork == 1, rule_.networkUserAccounts);
  FillRecipientList(lists_[2], rule_.throughSms == 1, rule_.smsNumbers);
}

bool CDlgRuleAlerts::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event); message && message->message() == CHyperLink::kCommandMessage) {
    // The link's ID arrives in wParam and chooses which recipients are listed.
    CDlgRuleUsersMoreUsers dialog(static_cast<int>(message->wParam()), &rule_, this);
    dialog.exec();
    message->setResult(1);
    return true;
  }
  return QWidget::event(event);
}

void CDlgRuleAlerts::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  noAlert_->setGeometry(150, 0, width(), height());
}

// ------------------------------------------------------------ complete list

CDlgRuleUsersMoreUsers::CDlgRuleUsersMoreUsers(int kind, const ST_RULE_INFO* rule, QWidget* parent)
    : QDialog(parent) {
  setObjectName("CDlgRuleUsersMoreUsers");
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName("id1423");
  list_->setRootIsDecorated(false);
  layout->addWidget(list_);
  resize(500, 320);
  ST_RULE_INFO empty;
  // A null rule is treated as an empty record, so the cases below need no null checks of their
  // own.
  const ST_RULE_INFO& r = rule != nullptr ? *rule : empty;
  // Names are matched to values by index; a value without a name gets an empty second column. Each
  // item is created with the tree as its parent, which owns and deletes it.
  auto addRows = [this](bool sends, const StringArray& values, const StringArray& names) {
    if (sends) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        new QTreeWidgetItem(list_, {" " + QString::fromStdString(values[i]),
                                    i < names.size() ? QString::fromStdString(names[i]) : QString()});
      }
    }
    if (list_->topLevelItemCount() == 0) new QTreeWidgetItem(list_, {" Not configured"});
  };
  switch (kind) {
    case 1498:
      setWindowTitle(r.usersMode == 3 ? "Users Excluded from the Rule" : "Users Included in the Rule");
      list_->setHeaderLabels({"Name", "Type"});
      if (r.usersMode == 1 || r.usersMode == 2) {
        new QTreeWidgetItem(list_, {" All Users"});
      } else {
        // No placeholder is added here, so a rule without identities shows an empty list.
        for (std::size_t i = 0; i < r.identityValues.size(); ++i) {
          new QTreeWidgetItem(list_, {" " + QString::fromStdString(r.identityValues[i]),
                                      i < r.identityTypes.size() ? QString::fromStdString(r.identityTypes[i])
                                                                 : QString()});
        }
      }
      break;
    case 1499:
      setWindowTitle("Email Recipients");
      list_->setHeaderLabels({"Email", "Recipient Name"});
      addRows(r.throughEmail == 1, r.emailAddresses, r.emailRecipientNames);
      break;
    case 1500:
      setWindowTitle("Networks Message Recipients");
      list_->setHeaderLabels({"Account", "Recipient Name"});
      addRows(r.throughNetwork == 1, r.networkUserAccounts, r.networkRecipientNames);
      break;
    // Handles link 1501, and any other kind as well.
    default:
      setWindowTitle("SMS Recipients");
      list_->setHeaderLabels({"Mobile Number", "Recipient Name"});
      addRows(r.throughSms == 1, r.smsNumbers, r.smsRecipientNames);
      break;
  }
  list_->setColumnWidth(0, 300);
  list_->setColumnWidth(1, 172);
}
