/*
 * Builds the pages for six kinds of list from one shared base widget: a grid, four buttons, an
 * agent-update banner and a painted caption, with a constant record per kind supplying the texts
 * and ids. The pages do not change lists themselves. Add New, Modify and Remove send the view id
 * and a command id to the main frame, while Save List exports the grid on the spot. Messages
 * coming in are handled in event(), which also switches Modify and Remove on and off.
 * RegisterMemberListViews ties each class to its view id.
 */
#include "settingsconsole/lists/gui/MemberListViews.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Messages 21, 13 and 113 come in through event(); 14 and 110 go out to the frame with the view id
// as their first parameter.
constexpr int kMsgReload = 21;
constexpr int kMsgLinkCommand = 13;
constexpr int kMsgBannerMenu = 113;
constexpr int kMsgViewCommand = 14;
constexpr int kMsgUpdateAgent = 110;
// Except for the grid id, these numbers arrive as the first parameter of message 13. The 327 here
// is unrelated to the process editor's dialog id.
constexpr int kSaveListCommand = 32837;
constexpr int kBannerCommand = 327;
constexpr int kBackCommand = 1359;
constexpr int kForwardCommand = 1360;
constexpr int kGridId = 174;

}  // namespace

// The record is filled by position. The four numbers after the widths are the add, modify, remove
// and save ids, here 163 to 166; swapping two of them would still compile but give the buttons
// each other's commands.
const MemberListViewKind CTovikFileNameListView::kSpec = {
    5, "CTovikFileNameListView", "File Name List",
    "Details of File Name lists. Use options to Add, Modify and Remove lists.",
    {"File Name List(Number of items)", "File Masks", "Description"}, {200, 370, 380}, 163, 164, 165, 166,
    {"Add New File Name List", "Modify File Name List", "Remove File Name List"}, "FILENAME"};
const MemberListViewKind CTovikFileTypeListView::kSpec = {
    6, "CTovikFileTypeListView", "File Type List",
    "Details of File Type lists. Use options to Add, Modify and Remove lists.",
    {"File Type List(Number of items)", "File Type", "Description"}, {200, 370, 380}, 169, 170, 171, 172,
    {"Add New File Type List", "Modify File Type List", "Remove File Type List"}, "FILETYPE"};
const MemberListViewKind CTovikProcessListView::kSpec = {
    7, "CTovikProcessListView", "Process List",
    "Details of Process lists. Use options to Add, Modify and Remove lists.",
    {"Process List(Number of items)", "Process Name", "Description"}, {100, 370, 380}, 188, 189, 190, 191,
    {"Add New Process List", "Modify Process List", "Remove Process List"}, "PROCESS"};
const MemberListViewKind CTovikDriveListView::kSpec = {
    8, "CTovikDriveListView", "Drive List",
    "Details of Drive lists. Use options to Add, Modify and Remove lists.",
    {"Drive List(Number of items)", "Drive Name", "Description"}, {200, 370, 380}, 147, 148, 149, 150,
    {"Add New Drive List", "Modify Drive List", "Remove Drive List"}, "DRIVE"};
const MemberListViewKind CTovikDirectoryListView::kSpec = {
    9, "CTovikDirectoryListView", "Directory List",
    "Details of Directory lists. Use options to Add, Modify and Remove lists.",
    {"Directory List(Number of items)", "Directory Name", "Description"}, {200, 370, 380}, 141, 142, 143, 144,
    {"Add New Directory List", "Modify Directory List", "Remove Directory List"}, "DIRECTORY"};
// The ids jump from 154 to 159, so the button ids cannot be worked out from the add id.
const MemberListViewKind CTovikEventListView::kSpec = {
    10, "CTovikEventListView", "Event List",
    "Details of Events lists. Use options to Add, Modify and Remove lists.",
    {"Event List(Number of items)", "Event Name", "Description"}, {200, 370, 380}, 153, 154, 159, 160,
    {"Add New Event List", "Modify Event List", "Remove Event List"}, "EVENT"};

// The base stores a reference to the record, not a copy, so what is passed here has to outlive the
// view; a static member does.
CTovikFileNameListView::CTovikFileNameListView(QWidget* parent) : CMemberListView(kSpec, parent) {}
CTovikFileTypeListView::CTovikFileTypeListView(QWidget* parent) : CMemberListView(kSpec, parent) {}
CTovikProcessListView::CTovikProcessListView(QWidget* parent) : CMemberListView(kSpec, parent) {}
CTovikDriveListView::CTovikDriveListView(QWidget* parent) : CMemberListView(kSpec, parent) {}
CTovikDirectoryListView::CTovikDirectoryListView(QWidget* parent) : CMemberListView(kSpec, parent) {}
CTovikEventListView::CTovikEventListView(QWidget* parent) : CMemberListView(kSpec, parent) {}

CMemberListView::CMemberListView(const MemberListViewKind& kind, QWidget* parent)
    : CTovikSetViewIDView(kind.viewId, parent), kind_(kind) {
  setObjectName(kind.className);
  // Set up before the MakeButton calls, because each button takes its font at the moment it is
  // made.
  buttonFont_ = QFont("Tahoma");
  buttonFont_.setPixelSize(13);
  buttonFont_.setWeight(QFont::Medium);

  grid_ = new CTovikExpPlainGrid(this);
  grid_->setObjectName(QString("id%1").arg(kGridId));
  // A placeholder size; resizeEvent gives the real one.
  grid_->setGeometry(10, 10, 200, 200);
  grid_->InitColumns(kGridId, 3, {kind.headers[0], kind.headers[1], kind.headers[2]},
                     {kind.widths[0], kind.widths[1], kind.widths[2]});
  banner_ = MakeUpdateBanner(this);
  add_ = MakeButton(kind.addId, "Add New", kind.tips[0], "ADDNEW");
  modify_ = MakeButton(kind.modifyId, "Modify", kind.tips[1], "MODIFY");
  remove_ = MakeButton(kind.removeId, "Remove", kind.tips[2], "REMOVE");
  save_ = MakeButton(kind.saveId, "Save List", "Save as csv or html", "SAVE");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  // Nothing is selected until the user picks a list.
  modify_->setEnabled(false);
  remove_->setEnabled(false);
}

// The object name joins the kind's word and the action, as in IDBTN_DRIVE_ADDNEW, so it differs
// between kinds even where the button text is the same. Needs kind_ and buttonFont_ to be set.
QPushButton* CMemberListView::MakeButton(int id, const QString& text, const QString& tip, const char* action) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString("IDBTN_%1_%2").arg(kind_.kindWord, action));
  button->setToolTip(tip);
  button->setFont(buttonFont_);
  connect(button, &QPushButton::clicked, this, [this, id] {
    // Saving needs nothing from the frame, so it ends here and no command is sent.
    if (id == kind_.saveId) {
      SaveExpGridAs(grid_);
      return;
    }
    if (id == kind_.modifyId) {
      // The frame's modify handler edits this list, not a name parsed from the label.
      if (IConsoleFrame* frame = ConsoleFrame()) frame->PassViewListName(SelectedRowName(grid_));
    }
    // Modify also falls through to here once its name has been passed; Add New and Remove send
    // their id alone.
    SendCommand(id);
  });
  return button;
}

// With no frame present the command is dropped silently. Add New on the drive view, for example,
// sends message 14 with 8 and 147.
void CMemberListView::SendCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), kMsgViewCommand, kind_.viewId, command);
}

QWidget* CMemberListView::UpdateBanner() const { return banner_; }

CTovikGridBase* CMemberListView::ViewGrid() const { return grid_; }

// AsUserMessage gives null for ordinary Qt events, which must go on to the base class or painting,
// resizing and input would stop working. User messages handled here are answered with 1.
bool CMemberListView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case kMsgReload:
      // Only the two buttons change on this message; the grid is not touched. Zero turns both off,
      // and any other value turns both on.
      modify_->setEnabled(message->wParam() != 0);
      remove_->setEnabled(message->wParam() != 0);
      break;
    case kMsgLinkCommand:  // the frame's Save List, the banner's click, back and forward
      // A value that matches none of these branches does nothing, but the message is still
      // answered with 1.
      if (message->wParam() == kSaveListCommand) {
        SaveExpGridAs(grid_);
      } else if (message->wParam() == kBannerCommand) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), kMsgUpdateAgent, kind_.viewId, 0);
      } else if (message->wParam() == kBackCommand || message->wParam() == kForwardCommand) {
        // Back and forward are passed on as view commands, so the frame receives 1359 or 1360
        // together with this view's id.
        SendCommand(static_cast<int>(message->wParam()));
      }
      break;
    case kMsgBannerMenu:
      ShowAgentUpdateBannerMenu(this);
      break;
    default:
      // Returns directly so that the base class decides the result; the setResult(1) below is for
      // messages handled here.
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(1);
  return true;
}

// Everything hangs off the current size. At 800 by 600 the grid is 710 by 390 and ends at x 750, y
// 500; the buttons start 5 pixels lower at y 505, and Remove spans x 669 to 749, just inside the
// grid's right edge. Buttons are 80 wide and placed 83 apart, so changing one offset means
// shifting its neighbours.
void CMemberListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  grid_->setGeometry(40, 110, cx - 90, cy - 210);
  // Two pixels hang over on each side, so the header's left and right edges are clipped away.
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  save_->setGeometry(cx - 380, cy - 95, 80, 26);
  add_->setGeometry(cx - 297, cy - 95, 80, 26);
  modify_->setGeometry(cx - 214, cy - 95, 80, 26);
  remove_->setGeometry(cx - 131, cy - 95, 80, 26);
}

void CMemberListView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int w = width(), h = height();
  // The shading strips along the left, right and bottom edges.
  const QColor light(255, 255, 255), dark(128, 128, 192);
  QLinearGradient across(0, 0, 10, 0);
  across.setColorAt(0, dark);
  across.setColorAt(1, light);
  painter.fillRect(QRect(0, 0, 10, h), across);
  // Gradient points are in widget coordinates, not relative to the filled rectangle. At width 800
  // the colours must run from 790 to 800; points of 0 and 10 would leave this strip in one flat
  // colour.
  QLinearGradient back(w - 10, 0, w, 0);
  back.setColorAt(0, light);
  back.setColorAt(1, dark);
  painter.fillRect(QRect(w - 10, 0, 10, h), back);
  QLinearGradient down(0, h - 15, 0, h);
  down.setColorAt(0, light);
  down.setColorAt(1, dark);
  // Painted last of the three, so it covers the lower ends of both side strips.
  painter.fillRect(QRect(0, h - 15, w, 15), down);

  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(CaptionFont());
  painter.drawText(QRect(80, 40, w - 120, 26), Qt::AlignLeft | Qt::AlignTop, kind_.caption);
  QFont text("Tahoma");
  text.setPixelSize(13);
  painter.setFont(text);
  // The box ends at y 108, just above the grid's top at 110; a longer explanation would run out of
  // room there.
  painter.drawText(QRect(85, 68, w - 125, 40), Qt::TextWordWrap, kind_.explanation);
}

// Each number must equal the viewId in that class's kSpec: the registry finds the view by this
// one, while messages to the frame carry the other. No view is created here.
void RegisterMemberListViews() {
  ViewRegistry().Register(5, [](QWidget* parent) { return new CTovikFileNameListView(parent); });
  ViewRegistry().Register(6, [](QWidget* parent) { return new CTovikFileTypeListView(parent); });
  ViewRegistry().Register(7, [](QWidget* parent) { return new CTovikProcessListView(parent); });
  ViewRegistry().Register(8, [](QWidget* parent) { return new CTovikDriveListView(parent); });
  ViewRegistry().Register(9, [](QWidget* parent) { return new CTovikDirectoryListView(parent); });
  ViewRegistry().Register(10, [](QWidget* parent) { return new CTovikEventListView(parent); });
}
