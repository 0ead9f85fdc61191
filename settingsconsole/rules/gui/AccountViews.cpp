/*
 * Builds the tabbed views that manage alert accounts and recipients. Small functions fill a Layout
 * with ids, columns, texts and a row reader, and the CTovikAccountTabView constructor turns it
 * into a grid and buttons. A button click goes through SendCommand to the main frame as message
 * 14, and Refill then reads the rows from the store again. The grid's own messages come back
 * through event(), which enables the selection buttons or starts Modify. The two container views
 * hold three tabs each and refill them directly when they are shown.
 */
#include "settingsconsole/rules/gui/AccountViews.h"

#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

constexpr int kHelp = 249;

// Reads the names first, then looks up each account by name for its description. A failed name
// read returns no rows, with readFailed set and the store's error text.
console::GridRows SmsAccountRows(CSettingDBManagement& store) {
  console::GridRows rows;
  StringArray names;
  if (!store.GetSmsAccounts(names)) {
    rows.readFailed = true;
    rows.errorText = store.GetErrorText();
    return rows;
  }
  for (const std::string& name : names) {
    std::string description, mobile;
    store.GetSmsAccount(name, description, mobile);
    rows.rows.push_back({{name, description}, {}});
  }
  return rows;
}

// The one e-mail server account: its server and sender address.
console::GridRows EmailAccountRows(CSettingDBManagement& store) {
  console::GridRows rows;
  std::string host, port, user, password, sender, display;
  int ssl = 0;
  if (!store.GetEmailServerSettings(host, port, ssl, user, password, sender, display)) {
    rows.readFailed = true;
    rows.errorText = store.GetErrorText();
    return rows;
  }
  // An empty host means that no account is configured, so the grid has either no row or exactly
  // one. The password and the other values are read because the call returns them together; they
  // are not shown.
  if (!host.empty()) rows.rows.push_back({{host, sender}, {}});
  return rows;
}

// The layout comes by value, so the callers can brace-initialise it up to `rows` and leave the
// later members at their defaults. The three bottom-button members are then set by name.
CTovikAccountTabView::Layout WithBottomButtons(CTovikAccountTabView::Layout layout, int saveId, int printId) {
  layout.saveId = saveId;
  layout.printId = printId;
  layout.help = true;
  return layout;
}

// The braces follow the member order of Layout: view id, grid id, columns, widths, buttons,
// caption, text, row reader. The `true` in a button sets followsSelection. Modify must stand
// before Remove, because a double-click runs the first button with that flag.
CTovikAccountTabView::Layout EmailAccountTab() {
  return WithBottomButtons({51, 193, {"Email Account Name", "Description"}, {370, 400},
          {{194, "+", "Add Account"}, {195, "\u270E", "Modify Account", true}, {196, "\u2212", "Remove Account", true}},
          "Message Service Email Settings", QString(), EmailAccountRows}, 198, 304);
}

// Grid id 0 and a null reader make a tab of text alone: Refill returns at once, and with both ids
// 0 the bottom row holds just Help.
CTovikAccountTabView::Layout NetworkSettingsTab() {
  return WithBottomButtons({52, 0, {}, {}, {}, "Message Service Network Settings",
          "Network message can be sent to both computers and users. In the case of users, the user must be logged on "
          "as to successfully receive the message, for both computers and users, the message service must be enabled "
          "and started.",
          nullptr}, 0, 0);
}

CTovikAccountTabView::Layout SmsAccountTab() {
  return WithBottomButtons({53, 199, {"SMS Account Name", "Description"}, {370, 400},
          {{200, "+", "Add Account"}, {201, "\u270E", "Modify Account", true}, {202, "\u2212", "Remove Account", true}},
          "Message Service SMS Settings", QString(), SmsAccountRows}, 303, 307);
}

// Server Settings leaves followsSelection false, so it stays usable with no recipient selected.
// Save, Print and Help keep their defaults, so this tab has no bottom buttons and uses that room
// for its description.
CTovikAccountTabView::Layout EmailRecipientTab() {
  // The main frame fills this grid (view 19's refill); it is read again here
  // after each command as well.
  return {54, 101, {"Recipient Name", "Email", "Description"}, {200, 330, 350},
          {{320, "\u2699", "Server Settings"}, {102, "+", "Add Email Recipient"},
           {103, "\u270E", "Modify Email Recipient", true}, {104, "\u2212", "Remove Email Recipient", true}},
          "Email", "Overview of email recipients. Use options to add and modify email recipients.",
          console::BuildEmailRecipientRows,
          "Email recipients are used while configuring alerts. Alerts will be sent to configured recipient if alert "
          "occurs. Email server settings must be configured before configuring alerts."};
}

CTovikAccountTabView::Layout NetworkRecipientTab() {
  return {55, 105, {"Recipient Name", "Computer Name", "Description"}, {250, 250, 250},
          {{106, "+", "Add Network Recipient"}, {107, "\u270E", "Modify Notwork Recipient", true},
           {108, "\u2212", "Remove Network Recipient", true}},
          "Network", "Overview of network recipients. Use options to add and modify network recipients.",
          console::BuildNetworkRecipientRows,
          "Network recipients are used while configuring alerts. Alerts will be sent to configured computer if any "
          "alert occurs."};
}

CTovikAccountTabView::Layout SmsRecipientTab() {
  return {56, 113, {"Recipient Name", "Mobile Number", "Description"}, {200, 330, 350},
          {{321, "\u260E", "Modem Settings"}, {114, "+", "Add SMS Recipient"},
           {115, "\u270E", "Modify SMS Recipient", true}, {116, "\u2212", "Remove SMS Recipient", true}},
          "SMS", "Overview of SMS recipients. Use options to add and modify SMS recipients.",
          console::BuildSmsRecipientRows,
          "SMS recipients are used while configuring alerts. Alerts will be sent to configured number if any alert "
          "occurs. Modem settings must be configured for receiving SMS."};
}

// The cast gives null for a child of another class, which is then skipped.
void RefillChildren(const QList<QWidget*>& children) {
  for (QWidget* child : children) {
    if (auto* tab = qobject_cast<CTovikAccountTabView*>(child)) tab->Refill();
  }
}

}  // namespace

// Keeps a copy of the layout, because painting, resizing and message handling read it later.
// Widgets the layout does not ask for stay null, and the other methods test for that.
CTovikAccountTabView::CTovikAccountTabView(const Layout& layout, QWidget* parent)
    : CTovikSetViewIDView(layout.viewId, parent), layout_(layout) {
  setObjectName(QString("CTovikAccountTabView%1").arg(layout.viewId));
  if (layout.gridId != 0) {
    grid_ = new CTovikNonExpPlainGrid(this);
    grid_->setObjectName(QString("id%1").arg(layout.gridId));
    QList<int> widths = layout.widths;
    grid_->InitColumns(layout.gridId, layout.columns, widths);
  }
  for (const Button& b : layout.buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString("id%1").arg(b.id));
    button->setText(b.glyph);
    button->setToolTip(b.tip);
    button->setAutoRaise(true);
    // Nothing is selected in a new grid, so Modify and Remove start disabled until message 21
    // reports a selection.
    button->setEnabled(!b.followsSelection);
    // The id is captured by value: `b` refers into the caller's layout, a temporary that no longer
    // exists when the button is clicked.
    const int id = b.id;
    connect(button, &QToolButton::clicked, this, [this, id] { SendCommand(id); });
    // Appended in layout order, so buttons_[i] belongs to layout_.buttons[i]. Refill and event()
    // rely on the equal indexes.
    buttons_.push_back(button);
  }
  auto bottomButton = [this](int id, const QString& text, std::function<void()> act) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString("id%1").arg(id));
    connect(button, &QPushButton::clicked, this, std::move(act));
    return button;
  };
  // Save and Print act on the grid, so a tab without one gets neither, whatever its ids are.
  if (layout.saveId != 0 && grid_ != nullptr) {
    save_ = bottomButton(layout.saveId, "Save", [this] { SaveNonExpGridAs(grid_); });
    save_->setToolTip("Save as csv or html");
  }
  if (layout.printId != 0 && grid_ != nullptr) {
    print_ = bottomButton(layout.printId, "Print", [this] { PrintGridWithDialog(this, grid_); });
  }
  if (layout.help) {
    help_ = bottomButton(kHelp, "Help", [this] {
      if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, layout_.viewId, 0);
    });
  }
  captionFont_ = QFont("Tahoma");
  captionFont_.setPixelSize(20);
  captionFont_.setWeight(QFont::DemiBold);
}

CTovikGridBase* CTovikAccountTabView::ViewGrid() const { return grid_; }

// Does nothing without a grid, a row reader or a main frame; the grid then keeps what it shows.
void CTovikAccountTabView::Refill() {
  if (grid_ == nullptr || !layout_.rows) return;
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  const console::GridRows rows = layout_.rows(frame->Store());
  grid_->RemoveAll();
  for (const console::GridRow& row : rows.rows) {
    QStringList texts;
    for (const std::string& cell : row.cells) texts << QString::fromStdString(cell);
    grid_->AddRow(texts);
  }
  // The new rows carry no selection, so the buttons that need one are disabled until the grid
  // reports the next.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (layout_.buttons[i].followsSelection) buttons_[i]->setEnabled(false);
  }
}

// Sends the view id as wParam and the command as lParam; Add on the SMS account tab gives 14, 53,
// 200. The refill must come after the send, since the command may have changed the stored rows.
void CTovikAccountTabView::SendCommand(int command) {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  SendUserMessage(frame->Window(), 14, layout_.viewId, command);
  // The frame has handled it (any dialog has closed): show what is stored.
  Refill();
}

// A handled message gets result 1 and is consumed here; a message with another number, or an
// ordinary Qt event, goes to the base class.
bool CTovikAccountTabView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 21:  // the grid's selection
      for (size_t i = 0; i < buttons_.size(); ++i) {
        if (layout_.buttons[i].followsSelection) buttons_[i]->setEnabled(message->wParam() != 0);
      }
      break;
    case 24:  // double-click: Modify
      // Stops at the first button that follows the selection: on the e-mail account tab this is
      // 195 (Modify), not 196 (Remove). The network settings tab has no buttons, so nothing is
      // sent.
      for (const Button& b : layout_.buttons) {
        if (b.followsSelection) {
          SendCommand(b.id);
          break;
        }
      }
      break;
    // A command with its id in wParam does the same as the bottom buttons. The tests for a
    // non-zero saveId and printId keep a wParam of 0 from matching a tab without these buttons.
    // 32837 saves the grid even on a tab that has no Save button.
    case 13:
      if (message->wParam() == kHelp) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 106, layout_.viewId, 0);
      } else if ((message->wParam() == 32837 || (layout_.saveId != 0 && message->wParam() == layout_.saveId)) &&
                 grid_ != nullptr) {
        SaveNonExpGridAs(grid_);
      } else if (layout_.printId != 0 && message->wParam() == layout_.printId && grid_ != nullptr) {
        PrintGridWithDialog(this, grid_);
      }
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(1);
  return true;
}

void CTovikAccountTabView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  if (grid_ != nullptr) {
    // A recipient tab keeps the room under its grid for its description.
    if (!layout_.description.isEmpty()) {
      // The grid ends 130 pixels above the bottom edge (110 + h - 240), which clears the
      // description drawn from h - 110 down.
      grid_->setGeometry(50, 110, w - 100, h - 240);
    } else {
      // Here the grid ends at h - 60, just above the bottom buttons at h - 45.
      grid_->setGeometry(10, 110, w - 20, h - 170);
    }
  }
  if (save_ != nullptr) save_->setGeometry(w - 165, h - 45, 75, 25);
  if (print_ != nullptr) print_->setGeometry(w - 80, h - 45, 65, 25);
  if (help_ != nullptr) help_->setGeometry(25, h - 45, 90, 35);
  // Aligns the row to the right with a step of 23. With w = 800 and three buttons, x starts at 800
  // - 30 - 46 = 724 and goes on to 747 and 770; the last button ends at 790. With no buttons the
  // loop places nothing and x is not used.
  int x = w - 30 - 23 * static_cast<int>(buttons_.size() - 1);
  for (QToolButton* button : buttons_) {
    button->setGeometry(x, 68, 20, 20);
    x += 23;
  }
}

void CTovikAccountTabView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setFont(captionFont_);
  // The white copy is drawn first, two pixels right and down, so the blue caption drawn over it
  // appears raised. Swapping the two would put the white on top.
  painter.setPen(Qt::white);
  painter.drawText(25, 40, layout_.caption);
  painter.setPen(QColor(0, 45, 85));
  painter.drawText(23, 38, layout_.caption);
  if (!layout_.text.isEmpty()) {
    QFont text("Tahoma");
    text.setPixelSize(13);
    painter.setFont(text);
    painter.setPen(Qt::black);
    // With a grid the text has to fit between the caption and the grid's top at 110; without one
    // it can start lower.
    const int top = grid_ == nullptr ? 80 : 45;
    painter.drawText(QRect(50, top, width() - 100, 60), Qt::TextWordWrap, layout_.text);
  }
  if (!layout_.description.isEmpty()) {
    QFont text("Tahoma");
    text.setPixelSize(13);
    painter.setFont(text);
    painter.setPen(Qt::black);
    DrawViewHeaderIcon(painter, 60, height() - 110);
    painter.drawText(QRect(100, height() - 100, width() - 180, 100), Qt::TextWordWrap, layout_.description);
  }
}

// ------------------------------------------------------------- containers

CTovikMessageServiceSettingsView::CTovikMessageServiceSettingsView(QWidget* parent)
    : CTovikAddSwitchView(CTovikTabCtrl::kMessageServiceView, parent) {
  setObjectName("CTovikMessageServiceSettingsView");
  AddView(new CTovikAccountTabView(EmailAccountTab(), this), "Email Settings");
  AddView(new CTovikAccountTabView(NetworkSettingsTab(), this), "Network Settings");
  AddView(new CTovikAccountTabView(SmsAccountTab(), this), "SMS Settings");
}

// Finds a tab by its view id (51, 52 or 53 here), not by its position; null when no child has that
// id.
CTovikAccountTabView* CTovikMessageServiceSettingsView::Tab(int viewId) const {
  for (QWidget* child : ChildViews()) {
    auto* tab = qobject_cast<CTovikAccountTabView*>(child);
    if (tab != nullptr && tab->ViewId() == viewId) return tab;
  }
  return nullptr;
}

// Message 21 to this container means that it was shown, while the same number sent to a tab
// reports the grid's selection. The tabs are therefore refilled by a direct call and not by
// passing the message on.
bool CTovikMessageServiceSettingsView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message != nullptr && message->message() == 21) {  // shown
    RefillChildren(ChildViews());
    message->setResult(1);
    return true;
  }
  return CTovikAddSwitchView::event(event);
}

CTovikRecipientView::CTovikRecipientView(QWidget* parent) : CTovikAddSwitchView(CTovikTabCtrl::kRecipientView, parent) {
  setObjectName("CTovikRecipientView");
  AddView(new CTovikAccountTabView(EmailRecipientTab(), this), "Email Recipient");
  AddView(new CTovikAccountTabView(NetworkRecipientTab(), this), "Network Recipient");
  AddView(new CTovikAccountTabView(SmsRecipientTab(), this), "SMS Recipient");
  banner_ = MakeUpdateBanner(this);
}

CTovikAccountTabView* CTovikRecipientView::Tab(int viewId) const {
  for (QWidget* child : ChildViews()) {
    auto* tab = qobject_cast<CTovikAccountTabView*>(child);
    if (tab != nullptr && tab->ViewId() == viewId) return tab;
  }
  return nullptr;
}

CTovikGridBase* CTovikRecipientView::ViewGrid() const {
  CTovikAccountTabView* email = Tab(54);
  return email == nullptr ? nullptr : email->ViewGrid();
}

bool CTovikRecipientView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message != nullptr) {
    switch (message->message()) {
      case 21:  // shown
        RefillChildren(ChildViews());
        message->setResult(1);
        return true;
      case 112:  // select a tab
        // wParam is the zero-based tab index, not a view id such as 54.
        TabControl()->setCurrentIndex(static_cast<int>(message->wParam()));
        message->setResult(1);
        return true;
      case 113:
        ShowAgentUpdateBannerMenu(this);
        message->setResult(1);
        return true;
      case 13:
        if (message->wParam() == CImageStatic::kNoticeId) {  // the notice's click: the agent update
          if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, 16, 0);
          message->setResult(1);
          return true;
        }
        // Other command ids leave the switch and reach the base class below.
        break;
      default:
        break;
    }
  }
  return CTovikAddSwitchView::event(event);
}

void CTovikRecipientView::resizeEvent(QResizeEvent* event) {
  CTovikAddSwitchView::resizeEvent(event);
  // The banner takes a strip at the top, from 18 to 38, above the heading painted with its
  // baseline at 55.
  banner_->setGeometry(10, 18, width() - 20, 20);
}

void CTovikRecipientView::paintEvent(QPaintEvent* event) {
  CTovikAddSwitchView::paintEvent(event);
  QPainter painter(this);
  QFont heading("Tahoma");
  heading.setPixelSize(20);
  heading.setWeight(QFont::DemiBold);
  painter.setFont(heading);
  painter.drawText(20, 55, "Message Settings");
}
