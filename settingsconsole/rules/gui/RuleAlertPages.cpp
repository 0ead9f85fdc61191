/*
 * Lets the user choose who receives a rule's alerts, with the same code serving three channels
 * through a table of texts and ids looked up by AlertChannel. Stored recipients are read through
 * ReadRecipients into the picker, the rows checked there are copied into the page's list, and the
 * host reads the names back from that list. Neither the picker nor the page writes to the store:
 * adding a stored recipient or changing the server or modem settings is passed to the main frame
 * as user message 14 with a view and a command. The account windows at the end read the store the
 * same way, once, when they are built.
 */
#include "settingsconsole/rules/gui/RuleAlertPages.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/CheckListCtrl.h"
#include "gui/DialogUnits.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/TaskPanes.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// What differs between the channels. The list, button and settings ids end up as Qt object names
// such as id1265, while addView and addCommand are the two arguments of user message 14 that opens
// the channel's add dialog.
struct ChannelText {
  const char* pickerCaption;
  const char* pickerLabel;
  int pickerListId;
  const char* nameColumn;
  const char* valueColumn;
  int pickerOkId;
  int addView, addCommand;
  const char* pageLabel;
  int pageListId;
  const char* pageValueColumn;
  int addId, removeId;
  int settingsId;  // 0: none
  const char* settingsText;
};

// The records are function statics, built on the first call and kept until the program ends, so
// callers may hold the returned reference.
const ChannelText& TextOf(AlertChannel channel) {
  static const ChannelText email{"Email Recipient Account", "Select recipient email account:", 1265,
                                 "Email Recipient Name", "Email Recipient Account", 1343, 54, 102,
                                 "Manage recipient email account.", 1360, "Email", 1357, 1386, 320, "Server Settings"};
  static const ChannelText network{"Network Recipient Account", "Select network recipient:", 1266,
                                   "Network Recipient Name", "Network Recipient Account", 1344, 55, 106,
                                   "Manage recipient network user and network file server account.", 1373, "Account",
                                   1372, 1387, 0, ""};
  static const ChannelText sms{"SMS Recipient Account", "Select recipient SMS account:", 1269, "SMS Recipient Name",
                               "SMS Recipient Account", 1347, 56, 114, "Manage recipient SMS account.", 1359,
                               "Mobile Number", 1357, 1390, 321, "Modem Settings"};
  switch (channel) {
    case AlertChannel::kEmail: return email;
    case AlertChannel::kNetwork: return network;
    case AlertChannel::kSms: return sms;
  }
  // Reached only by a value outside the three enumerators; the switch has no default, so a
  // compiler can warn when a new channel is added without a case.
  return email;
}

// The kind's stored recipients: names and values, in table order; empty
// when the store cannot be read.
void ReadRecipients(AlertChannel channel, StringArray& names, StringArray& values) {
  // Cleared before the frame is checked, so a missing frame also gives two empty arrays and not
  // what the caller passed in.
  names.clear();
  values.clear();
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  CSettingDBManagement& store = frame->Store();
  StringArray descriptions, types;
  bool ok = false;
  switch (channel) {
    case AlertChannel::kEmail: ok = store.GetEmailRecipients(names, descriptions, values); break;
    case AlertChannel::kNetwork: ok = store.GetNetworkUserRecipients(names, descriptions, values, types); break;
    case AlertChannel::kSms: ok = store.GetSmsRecipients(names, descriptions, values); break;
  }
  // The arrays are paired by index, and the picker's Load reads values[i] for each name without a
  // bounds check. A failed read or unequal lengths therefore empties both.
  if (!ok || values.size() != names.size()) {
    names.clear();
    values.clear();
  }
}

// Serves two matches by name: restoring check marks after a reload and skipping recipients the
// page already lists. "Bob" and "BOB" count as the same recipient in both.
bool ContainsNoCase(const QStringList& list, const QString& name) {
  for (const QString& s : list) {
    if (s.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void Inform(QWidget* owner, const QString& text, const QString& caption) {
  ShowMessageBox(owner, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
}

}  // namespace

// ------------------------------------------------------------------ picker

CRecipientPicker::CRecipientPicker(AlertChannel channel, QWidget* parent) : QDialog(parent), channel_(channel) {
  const ChannelText& text = TextOf(channel);
  setWindowTitle(text.pickerCaption);
  const DialogUnits units(font());
  units.Place(new QLabel(text.pickerLabel, this), 7, 7, 200, 8);
  list_ = new CCheckListCtrl(this);
  list_->setObjectName(QString("id%1").arg(text.pickerListId));
  list_->InsertColumn(0, text.nameColumn, Qt::AlignLeft, 200);
  list_->InsertColumn(1, text.valueColumn, Qt::AlignLeft, 200);
  list_->SetExtendedStyle(CListCtrl::kCheckBoxes | CListCtrl::kFullRowSelect | CListCtrl::kGridLines);
  list_->InitHeaderCheckBox();
  units.Place(list_, 7, 17, 280, 120);
  auto* add = new QPushButton("Add recipient", this);
  // The e-mail and SMS pages name their own add button id1357 too, so a lookup by object name has
  // to start from the right window.
  add->setObjectName("id1357");
  // Push buttons in a QDialog are auto-default unless told otherwise; turning it off here and on
  // Cancel leaves OK as the button that Enter presses.
  add->setAutoDefault(false);
  units.Place(add, 7, 143, 60, 14);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(QString("id%1").arg(text.pickerOkId));
  ok->setDefault(true);
  units.Place(ok, 183, 143, 50, 14);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("id2");
  cancel->setAutoDefault(false);
  units.Place(cancel, 237, 143, 50, 14);
  // Leaves a margin of 7 units past the last button: Cancel ends at 237 + 50 = 287 across and 143
  // + 14 = 157 down, giving 294 by 164.
  resize(units.X(294), units.Y(164));
  Load();
  connect(add, &QPushButton::clicked, this, &CRecipientPicker::OnAddRecipient);
  connect(ok, &QPushButton::clicked, this, &CRecipientPicker::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CRecipientPicker::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject on Escape; returning first keeps the picker and its check marks on
  // screen. Cancel still rejects.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Rebuilds the rows from the store, which loses the check marks; OnAddRecipient saves them before
// the call and sets them again after it.
void CRecipientPicker::Load() {
  list_->DeleteAllItems();
  StringArray names, values;
  ReadRecipients(channel_, names, values);
  for (size_t i = 0; i < names.size(); ++i) {
    const int row = list_->InsertItem(static_cast<int>(i), QString::fromStdString(names[i]));
    list_->SetItemText(row, 1, QString::fromStdString(values[i]));
  }
}

// Fills both result lists from the same rows, so a name and its value share an index. They start
// empty on each attempt, and with nothing checked the picker stays open after the message.
void CRecipientPicker::OnOk() {
  names_.clear();
  values_.clear();
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (!list_->GetCheck(row)) continue;
    names_ << list_->GetItemText(row, 0);
    values_ << list_->GetItemText(row, 1);
  }
  if (names_.isEmpty()) {
    Inform(this, "Please select a recipient account.", windowTitle());
    return;
  }
  accept();
}

void CRecipientPicker::OnAddRecipient() {
  // Remembered by name because row numbers can shift once the store has a new recipient. A name no
  // longer in the store simply loses its mark.
  QStringList checked;
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (list_->GetCheck(row)) checked << list_->GetItemText(row, 0);
  }
  const ChannelText& text = TextOf(channel_);
  // The reload below shows a new recipient only if the add dialog has finished by the time this
  // call returns.
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, text.addView, text.addCommand);
  Load();
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (ContainsNoCase(checked, list_->GetItemText(row, 0))) list_->SetCheck(row, true);
  }
}

// -------------------------------------------------------------------- page

CRuleAlertPage::CRuleAlertPage(AlertChannel channel, QWidget* parent) : QWidget(parent), channel_(channel) {
  const ChannelText& text = TextOf(channel);
  const DialogUnits units(font());
  units.Place(new QLabel(text.pageLabel, this), 7, 5, 250, 8);
  list_ = new CListCtrl(this);
  list_->setObjectName(QString("id%1").arg(text.pageListId));
  list_->InsertColumn(0, "Recipient Name", Qt::AlignLeft, 175);
  list_->InsertColumn(1, text.pageValueColumn, Qt::AlignLeft, 200);
  list_->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kGridLines);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  units.Place(list_, 7, 16, 260, 90);
  add_ = new QPushButton("Add Recipient", this);
  add_->setObjectName(QString("id%1").arg(text.addId));
  units.Place(add_, 7, 110, 60, 14);
  remove_ = new QPushButton("Remove", this);
  remove_->setObjectName(QString("id%1").arg(text.removeId));
  units.Place(remove_, 71, 110, 50, 14);
  // The network channel has settingsId 0, so its page gets no settings button and settings_ stays
  // null, which SetPageEnabled checks for.
  if (text.settingsId != 0) {
    settings_ = new QPushButton(text.settingsText, this);
    settings_->setObjectName(QString("id%1").arg(text.settingsId));
    // Right-aligned with the list: 207 + 60 and 7 + 260 both end at 267.
    units.Place(settings_, 207, 110, 60, 14);
    // Only e-mail and SMS get here, so the second branch means SMS. The numbers match the addView
    // of each channel's record, and the lambda copies them because it outlives this constructor.
    const int view = channel == AlertChannel::kEmail ? 54 : 56;
    const int command = text.settingsId;
    connect(settings_, &QPushButton::clicked, this, [view, command] {
      if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, view, command);
    });
  }
  connect(add_, &QPushButton::clicked, this, &CRuleAlertPage::OnAddRecipient);
  connect(remove_, &QPushButton::clicked, this, &CRuleAlertPage::OnRemove);
}

void CRuleAlertPage::keyPressEvent(QKeyEvent* event) {
  // Esc and Enter never close the host through a page.
  if (event->key() == Qt::Key_Escape) return;
  // Enter is turned into a press of the focused button and otherwise swallowed. Passing it to
  // QWidget would leave the event ignored, and Qt would then offer it to the parent, where a
  // dialog could press its default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // OnAddRecipient ends by moving the focus to the list, so the test for Remove that follows
    // does not fire on the same key press.
    if (add_->hasFocus()) OnAddRecipient();
    if (remove_->hasFocus()) OnRemove();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CRuleAlertPage::SetPageEnabled(bool on) {
  list_->setEnabled(on);
  add_->setEnabled(on);
  remove_->setEnabled(on);
  if (settings_ != nullptr) settings_->setEnabled(on);
}

bool CRuleAlertPage::GetRecipientNames(StringArray& names) const {
  for (int row = 0; row < list_->GetItemCount(); ++row) names.push_back(list_->GetItemText(row, 0).toStdString());
  return true;
}

// Adds below the rows already there and does not clear them, so a second call extends the list. A
// name without a matching value gets an empty second column.
void CRuleAlertPage::SetRecipients(const StringArray& names, const StringArray& values) {
  for (size_t i = 0; i < names.size(); ++i) {
    const int row = list_->InsertItem(list_->GetItemCount(), QString::fromStdString(names[i]));
    list_->SetItemText(row, 1, i < values.size() ? QString::fromStdString(values[i]) : QString());
  }
}

void CRuleAlertPage::OnAddRecipient() {
  // Taken before the picker opens, so picked names are compared with the rows the page had at that
  // moment.
  QStringList listed;
  for (int row = 0; row < list_->GetItemCount(); ++row) listed << list_->GetItemText(row, 0);
  CRecipientPicker picker(channel_, this);
  if (picker.exec() == QDialog::Accepted) {
    // These refer to lists inside the picker, which lives on the stack until the function returns.
    const QStringList& names = picker.Names();
    const QStringList& values = picker.Values();
    for (int i = 0; i < names.size(); ++i) {
      if (ContainsNoCase(listed, names[i])) continue;
      // The row follows the position in the picker's result, skipped names included, so new
      // recipients go near the top. With A, B listed and B, C, D picked, B is skipped, C goes to
      // row 1 and D to row 2, giving A, C, D, B.
      const int at = std::min(i, list_->GetItemCount());
      const int row = list_->InsertItem(at, names[i]);
      list_->SetItemText(row, 1, i < values.size() ? values[i] : QString());
    }
  }
  list_->setFocus();
  update();
}

// Works on the current item, with -1 standing for none. After a Yes the row leaves this page's
// list only; the stored recipient remains.
void CRuleAlertPage::OnRemove() {
  QTreeWidgetItem* current = list_->currentItem();
  const int row = current == nullptr ? -1 : list_->indexOfTopLevelItem(current);
  if (row < 0) {
    Inform(this, "Please select a recipient account to remove.", "Remove Account");
  } else if (ShowMessageBox(this, "Are you sure to remove selected recipient account?", "Remove Account",
                            MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes) {
    list_->DeleteItem(row);
  }
  list_->setFocus();
}

// --------------------------------------------------------- account windows

namespace {

// The pane owns the returned window through Qt's parent link, and the window owns its check box
// and list. Rows are filled once here, so later changes in the store do not appear in a window
// already built.
QWidget* MakeAccountWindow(AlertChannel channel, QWidget* pane, const char* className) {
  auto* window = new QWidget(pane);
  window->setObjectName(className);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* all = new QCheckBox("Select All", window);
  all->setObjectName("idSelectAll");
  auto* list = new CListCtrl(window);
  list->InsertColumn(0, TextOf(channel).nameColumn, Qt::AlignLeft, 150);
  list->SetExtendedStyle(CListCtrl::kCheckBoxes | CListCtrl::kFullRowSelect);
  StringArray names, values;
  ReadRecipients(channel, names, values);
  for (size_t i = 0; i < names.size(); ++i) list->InsertItem(static_cast<int>(i), QString::fromStdString(names[i]));
  // Runs one way: toggling the box sets the rows, but changing a row leaves the box as it is. With
  // the list as context object, the connection ends when the list is destroyed.
  QObject::connect(all, &QCheckBox::toggled, list, [list](bool on) {
    for (int row = 0; row < list->GetItemCount(); ++row) list->SetCheck(row, on);
  });
  layout->addWidget(all);
  layout->addWidget(list);
  return window;
}

}  // namespace

// Stores three factories and builds nothing yet; the window is created, and the store read, when a
// factory is called with its pane.
void RegisterAlertAccountWindows() {
  AlertAccountWindows().email = [](QWidget* pane) {
    return MakeAccountWindow(AlertChannel::kEmail, pane, "CTovikStaticEmailAc");
  };
  AlertAccountWindows().network = [](QWidget* pane) {
    return MakeAccountWindow(AlertChannel::kNetwork, pane, "CTovikStaticNetworkAc");
  };
  AlertAccountWindows().sms = [](QWidget* pane) {
    return MakeAccountWindow(AlertChannel::kSms, pane, "CTovikStaticSmsAc");
  };
}
