/*
 * Shows one audit rule of the current file server at a time and lets the user switch it, move it
 * or reorder all of them. FillRuleCombo loads the names in priority order and calls
 * ShowSelectedRule, which puts the chosen rule in a one-row grid and ends in ShowRuleStatus. The
 * status and move actions take the rule ID from that row's hidden column 8, write to the store,
 * then read the display back. Grid buttons and the status link arrive as user messages in event().
 * The priority dialog works on its own grid and writes the order on OK.
 */
#include "settingsconsole/shell/gui/RuleManagementPane.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "gui/HyperLink.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/RuleChangeCommit.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/PaneFields.h"
#include "settingsconsole/shell/gui/RuleGridRow.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

constexpr int kButtonStateMessage = 18;  // WM_USER+18 from the grid
constexpr int kOpenRowMessage = 24;      // WM_USER+24 from the grid

// Looked up on each use instead of being kept, and null while there is no console frame, so every
// caller checks it first.
CSettingDBManagement* Store() {
  IConsoleFrame* frame = ConsoleFrame();
  return frame == nullptr ? nullptr : &frame->Store();
}

void ShowStoreError(QWidget* owner, CSettingDBManagement& store) {
  // Some writes fail without a text of their own; the store's read-error text stands in.
  std::string text = store.GetErrorText();
  if (text.empty()) text = CSettingDBManagement::kReadErrorText;
  ShowMessageBox(owner, QString::fromStdString(text), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
}

// The marker, and the agent-update notice of the main frame.
console::RuleChangeSignals FrameSignals() {
  // The callback looks the frame up when it runs, not when it is made, so it does nothing if the
  // frame has gone by then.
  return {{}, [] {
            if (IConsoleFrame* frame = ConsoleFrame()) frame->ShowAgentUpdateNotice(true, false);
          }};
}

QPushButton* IconButton(QWidget* parent, int id, const QString& tip, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString("id%1").arg(id));
  button->setToolTip(tip);
  return button;
}

// The rule ids and names of the current file server, by priority; false when the read fails.
bool ReadHostRules(CSettingDBManagement& store, StringArray& ids, StringArray& names) {
  StringArray statuses, alerts;
  if (!store.GetHostRules(CurrentFileServer().toStdString(), ids, statuses, alerts)) return false;
  names.clear();
  for (const std::string& id : ids) names.push_back(store.GetRuleNameById(id));
  return true;
}

}  // namespace

CDlgRuleManagement::CDlgRuleManagement(QWidget* parent) : QWidget(parent) {
  setObjectName("CDlgRuleManagement");
  setAutoFillBackground(true);
  QPalette background = LightPanePalette(palette(), QColor(250, 249, 248));
  // Base is taken from the palette the widget had before, whatever LightPanePalette set for it.
  background.setColor(QPalette::Base, palette().color(QPalette::Base));
  setPalette(background);

  auto* picture = IconButton(this, 1357, QString(), QString());
  picture->setFlat(true);
  picture->setGeometry(10, 10, 48, 48);
  auto* comboLabel = new QLabel("Rule Name : ", this);
  comboLabel->setGeometry(60, 12, 100, 20);
  combo_ = new QComboBox(this);
  combo_->setObjectName("id1434");
  combo_->setGeometry(175, 10, 220, 24);
  auto* usersLabel = new QLabel("Users : ", this);
  usersLabel->setGeometry(60, 40, 100, 20);
  users_ = ReadOnlyField(this, 1482, "Rule1 Users");
  users_->setGeometry(175, 40, 220, 20);
  auto* policyLabel = new QLabel("Assigned Policies : ", this);
  policyLabel->setGeometry(60, 62, 115, 20);
  policies_ = ReadOnlyField(this, 1483, "Rule1 Policies");
  policies_->setGeometry(175, 62, 220, 20);
  auto* statusLabel = new QLabel("Rule Status : ", this);
  statusLabel->setGeometry(410, 12, 90, 20);
  statusLink_ = new CHyperLink(QString(), this);
  statusLink_->setObjectName("id1488");
  statusLink_->SetCommand(this, 1488);
  statusLink_->setGeometry(505, 12, 80, 20);
  auto* priorityLabel = new QLabel("Priority : ", this);
  priorityLabel->setGeometry(410, 40, 90, 20);
  priority_ = ReadOnlyField(this, 1485, "1");
  priority_->setGeometry(505, 40, 40, 20);

  auto* add = IconButton(this, 576, "Add Audit Rule", "+");
  add->setGeometry(410, 64, 24, 24);
  auto* modify = IconButton(this, 1359, "Modify Audit Rule", "...");
  modify->setGeometry(438, 64, 24, 24);
  auto* setPriority = IconButton(this, 1503, "Set Priority", "\u2195");
  setPriority->setGeometry(466, 64, 24, 24);
  moveDown_ = IconButton(this, 1504, "Priority Low", "\u2193");
  moveDown_->setGeometry(494, 64, 24, 24);
  moveDown_->hide();
  priorityLink_ = new CHyperLink("Set Priority", this);
  priorityLink_->setObjectName("id1505");
  priorityLink_->SetURL("Click here to set rule priority.");
  priorityLink_->hide();

  grid_ = new CTovikNonExpIconicBtnGrid(this);
  grid_->setObjectName("id15");
  QList<int> widths{20, 20, 20, 20, 100, 100, 100, 100, 10};
  // Columns 0 to 3 hold the buttons. Column 8 is hidden but needed: the status link, the status
  // display and the move button read the rule ID from it. The order must match the cells that
  // ShowSelectedRule passes on.
  grid_->InitColumns(15, {"", "", "", "", "Rule Name", "File Server Name", "Users", "Assigned Policy", "ID"}, widths);
  grid_->setColumnHidden(8, true);
  // Brings the grid's button and open-row messages to event() of this pane.
  grid_->secondNotifyWindow = this;
  grid_->hide();

  // Fires on changes made by code as well as by the user, which is why FillRuleCombo blocks it
  // while refilling.
  connect(combo_, &QComboBox::currentIndexChanged, this, [this] { ShowSelectedRule(); });
  connect(add, &QPushButton::clicked, this, [this] { SendViewCommand(576); });
  connect(modify, &QPushButton::clicked, this, [this] { SendViewCommand(577); });
  connect(setPriority, &QPushButton::clicked, this, [this] { OnSetPriority(); });
  connect(moveDown_, &QPushButton::clicked, this, [this] { OnMoveRuleDown(); });
}

void CDlgRuleManagement::SendViewCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, 1, command);
}

void CDlgRuleManagement::FillRuleCombo() {
  CSettingDBManagement* store = Store();
  if (store == nullptr) return;
  // Must be taken before the combo is cleared, or the rule shown so far could not be found again.
  const std::string shown = combo_->currentText().toStdString();
  StringArray ids, names;
  // A failed read is treated as an empty list, so the pane is cleared instead of showing rules
  // that may belong to another server.
  if (!ReadHostRules(*store, ids, names)) names.clear();
  {
    // Clearing and adding items would each run ShowSelectedRule on a half-filled list. Signals
    // stay blocked to the end of this scope and the one call after it does the work.
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    for (const std::string& name : names) combo_->addItem(QString::fromStdString(name));
    // If "C" was shown at index 2 of A, B, C and B has since gone, it is found again at index 1. A
    // rule that is no longer there falls back to index 0, and an empty list to -1.
    const int again = shown.empty() ? -1 : console::FindEntryByName(names, shown);
    combo_->setCurrentIndex(again >= 0 ? again : (names.empty() ? -1 : 0));
  }
  ShowSelectedRule();
}

// Matches the combo's name against the rule rows built from the store, since the two lists need
// not have the same order. The combo gives the priority, the matching row gives the texts.
void CDlgRuleManagement::ShowSelectedRule() {
  if (combo_->count() == 0) {
    users_->clear();
    policies_->clear();
    priority_->clear();
    statusLink_->hide();
    grid_->RemoveAll();
    return;
  }
  statusLink_->show();
  const std::string chosen = combo_->currentText().toStdString();
  CSettingDBManagement* store = Store();
  if (store == nullptr) return;
  const console::GridRows rows = console::BuildRuleRows(*store);
  // Leaves before the grid is cleared, so after a failed read the previous row stays in place.
  if (rows.readFailed) {
    ShowStoreError(this, *store);
    return;
  }
  grid_->RemoveAll();
  StringArray names;
  for (const console::GridRow& row : rows.rows) names.push_back(row.cells[4]);
  // Without a match the grid stays empty, and ShowRuleStatus, the link and the move button then do
  // nothing.
  const int at = console::FindEntryByName(names, chosen);
  if (at >= 0) {
    const console::GridRow& row = rows.rows[at];
    AddRuleGridRow(*grid_, row);
    users_->setText(QString::fromStdString(row.cells[6]));
    policies_->setText(QString::fromStdString(row.cells[7]));
  }
  // The combo is in priority order, so the position counted from 1 is the priority: index 2 shows
  // "3".
  priority_->setText(QString::number(combo_->currentIndex() + 1));
  ShowRuleStatus();
}

// Relies on the grid holding no more than the one shown rule, at row 0. The status is read from
// the store again on each call.
void CDlgRuleManagement::ShowRuleStatus() {
  CSettingDBManagement* store = Store();
  if (store == nullptr || grid_->GetRowCount() == 0) return;
  const std::string id = grid_->GetRow(0)->text(8).toStdString();
  // Only 1 means enabled; any other result is shown as disabled.
  const bool enabled = store->GetHostRuleStatus(id, CurrentFileServer().toStdString()) == 1;
  // The row's switch shows the rule on this server, as the link does.
  grid_->SetButtonItem(1, 0, enabled ? 5 : 4, &grid_->GetButtonImages());
  statusLink_->setText(enabled ? "Enabled" : "Disabled");
  statusLink_->SetURL(enabled ? "Click here to disable the rule." : "Click here to enable the rule.");
}

void CDlgRuleManagement::OnRuleStatusLink() {
  CSettingDBManagement* store = Store();
  if (store == nullptr || grid_->GetRowCount() == 0) return;
  const std::string id = grid_->GetRow(0)->text(8).toStdString();
  const std::string server = CurrentFileServer().toStdString();
  // Read afresh so that the question, and the opposite state written after Yes, follow the store
  // and not the link's text.
  const bool enabled = store->GetHostRuleStatus(id, server) == 1;
  const QString question =
      enabled ? "Do you really want to disable the rule?" : "Do you really want to enable the rule?";
  if (ShowMessageBox(this, question, kConsoleTitle, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes) {
    if (!console::SetRuleStateOnServer(*store, id, server, !enabled, FrameSignals())) ShowStoreError(this, *store);
  }
  // Runs after Yes, No and a failed write alike, so the link and the row's switch show what the
  // store holds.
  ShowRuleStatus();
}

void CDlgRuleManagement::OnSetPriority() {
  CDlgRuleSetPeriority dialog(this);
  dialog.exec();
  // Refills whether the dialog ended with OK or Cancel.
  FillRuleCombo();
}

void CDlgRuleManagement::OnMoveRuleDown() {
  CSettingDBManagement* store = Store();
  if (store == nullptr || grid_->GetRowCount() == 0) return;
  const std::string id = grid_->GetRow(0)->text(8).toStdString();
  if (!console::MoveRuleDownOnServer(*store, id, CurrentFileServer().toStdString(), FrameSignals()))
    ShowStoreError(this, *store);
  // The refill finds the same rule by name, so it stays selected while its number changes: a rule
  // shown with priority 2 reads 3 once it has moved down.
  FillRuleCombo();
}

bool CDlgRuleManagement::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event)) {
    switch (message->message()) {
      case kButtonStateMessage: {
        // Indexed by the button state in wParam, so the order of the entries matters: state 2
        // sends 266, state 4 sends 265. The range check below keeps other states from reading
        // outside the table.
        static const int kCommands[] = {319, 264, 266, 269, 265, 318};
        const std::intptr_t state = message->wParam();
        if (state >= 0 && state <= 5) SendViewCommand(kCommands[state]);
        update();
        return true;
      }
      case kOpenRowMessage:
        SendViewCommand(577);
        return true;
      case CHyperLink::kCommandMessage:
        if (message->wParam() == 1488) OnRuleStatusLink();
        return true;
      default:
        break;
    }
  }
  return QWidget::event(event);
}

void CDlgRuleManagement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The grid takes the pane's width less 450, so a pane 800 wide gives it 350.
  grid_->setGeometry(150, 15, width() - 450, 95);
}

// Fills its grid with the server's rules in stored order. Moves change the grid alone, so Cancel
// leaves the store as it was; accept() does the writing.
CDlgRuleSetPeriority::CDlgRuleSetPeriority(QWidget* parent) : QDialog(parent) {
  setObjectName("CDlgRuleSetPeriority");
  setWindowTitle("Set Priority");
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel("Set rule priority", this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  grid_ = new CTovikNonExpIconicBtnGrid(this);
  grid_->setObjectName("id100");
  QList<int> widths{20, 20, 200, 0};
  grid_->InitColumns(100, {"", "", "Rule Name", "RID"}, widths);
  // The hidden column carries the rule ID along with the name, and accept() builds the new order
  // from it.
  grid_->setColumnHidden(3, true);
  grid_->EnableHeader(true, 0);
  grid_->secondNotifyWindow = this;
  layout->addWidget(grid_);
  layout->addWidget(new QLabel("\u2191 Increase Priority     \u2193 Decrease Priority", this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("IDCANCEL");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(360, 300);

  CSettingDBManagement* store = Store();
  StringArray ids, names;
  // Without a store or after a failed read the dialog still opens, with an empty grid.
  if (store == nullptr || !ReadHostRules(*store, ids, names)) return;
  const CImageStrip* images = &grid_->GetButtonImages();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    grid_->AddRow({"", "", QString::fromStdString(names[i]), QString::fromStdString(ids[i])});
    const int row = grid_->GetRowCount() - 1;
    grid_->SetButtonItem(0, row, 3, images);
    grid_->SetButtonItem(1, row, 2, images);
  }
}

// Moves the selected row, which need not be the one whose button was pressed, by exchanging its
// texts with the neighbour's. States other than 2 and 3 are ignored.
void CDlgRuleSetPeriority::MoveCurrentRow(std::intptr_t state) {
  if (state != 2 && state != 3) return;
  CGridRow* current = grid_->GetCurSel();
  if (current == nullptr) {
    ShowMessageBox(this, "Select rule to set priority.", "Set Priority", MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  const int row = grid_->IndexOfRow(current);
  const int other = state == 2 ? row - 1 : row + 1;
  // Keeps the end rows in place: moving row 0 up gives -1, and moving the last row down gives the
  // row count.
  if (row < 0 || other < 0 || other >= grid_->GetRowCount()) return;
  // Cells 2 and 3 trade places; the button cells stay.
  const QStringList moved{QString(), QString(), current->text(2), current->text(3)};
  CGridRow* neighbour = grid_->GetRow(other);
  // Both rows' texts are copied out before either row is written; otherwise the first update would
  // overwrite what the second needs.
  const QStringList displaced{QString(), QString(), neighbour->text(2), neighbour->text(3)};
  const QList<int> noImages{-1, -1, -1, -1};
  grid_->UpdateRowFromColumn2(row, noImages, displaced);
  grid_->UpdateRowFromColumn2(other, noImages, moved);
  // The selection follows the rule to its new place, so pressing the arrow again moves the same
  // rule on.
  grid_->SetCurSel(grid_->GetRow(other));
}

// Collects the IDs from top to bottom, so the first row gets the highest place. The dialog ends as
// accepted only when the order was stored; without a store or after a failed write it closes as
// rejected.
void CDlgRuleSetPeriority::accept() {
  CSettingDBManagement* store = Store();
  if (store == nullptr) return QDialog::reject();
  std::vector<std::string> order;
  for (int row = 0; row < grid_->GetRowCount(); ++row) order.push_back(grid_->GetRow(row)->text(3).toStdString());
  if (!console::SetServerRuleOrder(*store, CurrentFileServer().toStdString(), order, FrameSignals())) {
    ShowStoreError(this, *store);
    return QDialog::reject();
  }
  QDialog::accept();
}

bool CDlgRuleSetPeriority::event(QEvent* event) {
  if (CUserMessageEvent* message = AsUserMessage(event)) {
    if (message->message() == kButtonStateMessage) {
      MoveCurrentRow(message->wParam());
      return true;
    }
    // Returning true marks the header message as handled, so it does not reach QDialog.
    if (message->message() == 22) return true;  // header click: nothing to do
  }
  return QDialog::event(event);
}
