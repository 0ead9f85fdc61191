/*
 * Shows the file servers in a grid with a row of buttons and a tasks pane, and passes the user's
 * choices to the main frame instead of carrying them out. Most choices go out through SendFrame as
 * numbered messages, while the add menu calls the frame's wizard directly. In the other direction,
 * event() answers messages that print, open the row menu or renew the audit state. That state is
 * the text of the last task, and the whole pane is rebuilt when the text changes.
 */
#include "settingsconsole/agents/gui/AgentManagementView.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "gui/UserMessage.h"
#include "settingsconsole/agents/AgentViewMenu.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/GridPrinting.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

constexpr int kGridId = 524;
constexpr int kPrintCommand = 127;
// These numbers name the buttons ("id333") and select the case in MakeButton; the number sent to
// the frame can differ.
constexpr int kAddCommand = 333, kRemoveCommand = 177, kModifyCommand = 176, kHelpCommand = 249, kSaveCommand = 99;
constexpr int kWindowsServerItem = 32854, kFilerItem = 32856;
constexpr int kAuditStatusCommand = 1464;

}  // namespace

// resizeEvent uses the grid, pane, header, banner and buttons without null checks, so all of them
// have to be created here before the first resize. The tasks pane comes last, from BuildTasksPane.
CTovikAgentManagementView::CTovikAgentManagementView(QWidget* parent) : CTovikSetViewIDView(kViewId, parent) {
  setObjectName("CTovikAgentManagementView");
  header_ = new CBGGPExButton(QString(), this);
  header_->setObjectName("id1357");
  grid_ = new CTovikExpPlainGrid(this);
  grid_->setObjectName(QString("id%1").arg(kGridId));
  grid_->InitColumns(kGridId, 5,
                     {"File Server Name/IP", "Domain/Workgroup", "Agent Status", "Auditing Status", "Last Update"},
                     {180, 220, 125, 180, 95});
  banner_ = MakeUpdateBanner(this);
  buttonFont_ = QFont("Tahoma");
  buttonFont_.setPixelSize(13);
  buttonFont_.setWeight(QFont::Medium);

  // State images the frame's rows name: 0 installed by another console, 1 not
  // installed or failing, 2 auditing, 3 auditing stopped.
  grid_->SetImageList(CImageStrip::FromStrip(QImage(QStringLiteral(":/icon/agent-states")), QSize(16, 16), QColor()));
  add_ = new QToolButton(this);
  add_->setObjectName("id333");
  add_->setToolTip("Add New File Server");
  add_->setIcon(QIcon(QStringLiteral(":/icon/560")));
  add_->setIconSize(QSize(16, 16));
  add_->setFont(buttonFont_);
  // The menu opens on the press itself, so the button has no click handler and the two actions do
  // the work. They pass 0 for Windows and 1 for a filer, the same 1 that OnGridContextMenu expects
  // from GetHostType.
  add_->setPopupMode(QToolButton::InstantPopup);
  addMenu_ = new QMenu("File Servers", add_);
  addMenu_->setObjectName("id32853");
  QAction* windows = addMenu_->addAction("Windows File Server");
  windows->setObjectName(QString("id%1").arg(kWindowsServerItem));
  QAction* filer = addMenu_->addAction("NetApp Filer");
  filer->setObjectName(QString("id%1").arg(kFilerItem));
  add_->setMenu(addMenu_);
  // The frame is looked up when the item is chosen, not when the view is built; without a frame
  // the choice does nothing.
  connect(windows, &QAction::triggered, this, [] {
    if (IConsoleFrame* frame = ConsoleFrame()) frame->RunAddFileServerWizard(0);
  });
  connect(filer, &QAction::triggered, this, [] {
    if (IConsoleFrame* frame = ConsoleFrame()) frame->RunAddFileServerWizard(1);
  });
  remove_ = MakeButton(kRemoveCommand, QString(), "Remove File Server", QStringLiteral(":/icon/559"), 16);
  modify_ = MakeButton(kModifyCommand, QString(), "Modify File Server", QStringLiteral(":/icon/561"), 16);
  remove_->setFont(buttonFont_);
  modify_->setFont(buttonFont_);
  help_ = MakeButton(kHelpCommand, "Help", "Help", QString(), 24);
  save_ = MakeButton(kSaveCommand, "Save", "Save as csv or html", QString(), 24);
  // The button is hidden but still placed by resizeEvent. Help stays reachable through message 13
  // with command 249.
  help_->hide();
  save_->hide();

  // The flag starts at 0, so the task shows the off state unless the read sets another value. The
  // address is only needed to make the call.
  int32_t flag = 0;
  std::string address;
  agentview::ReadAlertNotifyFlag(agentview::AlertNotifyFilePath(), flag, address);
  BuildTasksPane(flag != 0);
}

// One click handler serves all these buttons, with the command captured by value. Modify sends
// message 14 with view 16 and 32791, so its own 176 is not sent, while Remove sends message 14
// with 3 and 177. An empty icon path leaves a button with text only.
QPushButton* CTovikAgentManagementView::MakeButton(int command, const QString& text, const QString& tip,
                                                   const QString& icon, int iconSize) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString("id%1").arg(command));
  button->setToolTip(tip);
  if (!icon.isEmpty()) {
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
  }
  connect(button, &QPushButton::clicked, this, [this, command] {
    switch (command) {
      case kModifyCommand: SendFrame(14, kViewId, 32791); break;
      case kRemoveCommand: SendFrame(14, 3, 177); break;
      case kHelpCommand: SendFrame(106, kViewId, 0); break;
      default: break;  // Save does nothing
    }
  });
  return button;
}

// Without a frame the message is dropped, so callers need no check of their own.
void CTovikAgentManagementView::SendFrame(int message, std::intptr_t wParam, std::intptr_t lParam) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), message, wParam, lParam);
}

// The task text is compared first, so a refresh that leaves the audit state as it was keeps the
// existing pane. Otherwise a full new pane is built and takes over the old one's place.
void CTovikAgentManagementView::BuildTasksPane(bool auditStatusOn) {
  const QString text = QString::fromStdString(agentview::AuditStatusTaskText(auditStatusOn ? 1 : 0));
  if (tasks_ != nullptr && text == auditStatusTask_) return;
  // Replacing the pane causes no resize of the view, so the position has to be carried over by
  // hand. On the first call there is no pane, the rectangle stays invalid and resizeEvent sets the
  // position later.
  const QRect geometry = tasks_ != nullptr ? tasks_->geometry() : QRect();
  // The pane has no way to drop a task, so a new one replaces it; the old one
  // may be inside its own click (a task's command refreshes this view).
  if (tasks_ != nullptr) {
    tasks_->hide();
    tasks_->deleteLater();
  }
  tasks_ = new CGeneralTaskPane(this);
  tasks_->setObjectName("id115");
  tasks_->SetCaption("Tasks Pane");
  const CImageStrip icons =
      CImageStrip::FromStrip(QImage(QStringLiteral(":/icon/435")), QSize(16, 16), QColor(255, 255, 255));
  QList<QPixmap> iconList;
  for (int i = 0; i < icons.GetCount(); ++i) iconList << icons.Image(i);
  tasks_->SetIconsList(iconList);
  // The pane is narrow; its texts need the room beside the icons.
  tasks_->SetHorzMargin(0);
  const int group = tasks_->AddGroup("Tasks");
  // The icon is an index into the strip loaded above and stands before the command here, while
  // AddTask takes the command first: Refresh has icon 7 and command 319.
  struct Task {
    const char* text;
    int icon;
    int command;
  };
  const Task tasks[] = {{"Port Settings", 13, 322},  {"Refresh", 7, 319},        {"Install Agent", 6, 118},
                        {"Uninstall Agent", 1, 119}, {"Start Auditing", 2, 120}, {"Stop Auditing", 3, 121},
                        {"Update Agent", 9, 327},    {"Service Rights", 20, 122}};
  for (const Task& task : tasks) tasks_->AddTask(group, task.text, task.command, kViewId, task.icon);
  // The text is kept for the comparison at the top of the next call. The task it labels shares
  // icon 3 with Stop Auditing.
  auditStatusTask_ = text;
  tasks_->AddTask(group, auditStatusTask_, kAuditStatusCommand, kViewId, 3);
  FinishTaskPaneSetup(this, tasks_);
  if (geometry.isValid()) tasks_->setGeometry(geometry);
  tasks_->show();
}

QWidget* CTovikAgentManagementView::UpdateBanner() const { return banner_; }

CTovikGridBase* CTovikAgentManagementView::ViewGrid() const { return grid_; }

// Reads the state from the file again, whereas message 25 brings the state in its wParam and needs
// no read.
void CTovikAgentManagementView::RenewAuditStatusTask() {
  int32_t flag = 0;
  std::string address;
  agentview::ReadAlertNotifyFlag(agentview::AlertNotifyFilePath(), flag, address);
  BuildTasksPane(flag != 0);
}

bool CTovikAgentManagementView::PrintGrid() { return PrintGridWithDialog(this, grid_); }

bool CTovikAgentManagementView::OnPrint(QPrinter& printer) { return grid_ != nullptr && PrintGridTo(*grid_, printer); }

// Works on the selected row, not on the cursor position. Columns 2 and 3, the agent and auditing
// status, decide the row's class, and a row without a class gets no menu.
void CTovikAgentManagementView::OnGridContextMenu() {
  CGridRow* row = grid_->GetCurSel();
  if (row == nullptr) return;
  QStringList texts;
  if (!grid_->GetRowTexts(texts, grid_->IndexOfRow(row), 5) || texts.size() < 5) return;
  // Stored before the class is known, so ClickedServer changes even if no menu opens or the user
  // dismisses it.
  clickedServer_ = texts[0];
  const std::optional<char> rowClass = agentview::ClassifyAgentRow(texts[2].toStdString(), texts[3].toStdString());
  if (!rowClass) return;
  IConsoleFrame* frame = ConsoleFrame();
  // Without a frame the host type cannot be asked for, and the row is treated as a Windows server.
  const bool filer = frame != nullptr && frame->GetHostType(texts[0]) == 1;
  const std::set<int> enabled = agentview::EnabledMenuItems(*rowClass);
  QMenu menu(this);
  menu.setObjectName(QString("id%1").arg(filer ? agentview::kFilerMenu : agentview::kWindowsMenu));
  std::vector<std::pair<const char*, int>> items = {
      {"Install Agent", agentview::kInstall},        {"Uninstall Agent", agentview::kUninstall},
      {"Start Auditing", agentview::kStartAuditing}, {"Stop Auditing", agentview::kStopAuditing},
      {"Update Agent", agentview::kUpdateAgent},     {"Refresh", agentview::kRefresh},
      {"Properties", agentview::kProperties}};
  if (filer) items.push_back({"Agent Properties", agentview::kAgentProperties});
  // The items for the host type are all listed; those outside the enabled set are greyed, so the
  // menu keeps its shape from row to row.
  for (const auto& [text, command] : items) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QString("id%1").arg(command));
    action->setData(command);
    action->setEnabled(enabled.count(command) != 0);
  }
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen == nullptr) return;
  const int command = chosen->data().toInt();
  // Update goes out as message 110 with lParam 1, while a click on the notice sends the same
  // message with 0. The other items use message 14 with their command number.
  if (command == agentview::kUpdateAgent) {
    SendFrame(110, kViewId, 1);
  } else {
    SendFrame(14, kViewId, command);
  }
}

// Events that are not user messages, and message numbers not listed here, go to the base class. A
// listed message is answered with 1 even if its wParam matches nothing, as with an unknown command
// in message 13.
bool CTovikAgentManagementView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  switch (message->message()) {
    case 13:
      if (message->wParam() == kPrintCommand) PrintGrid();
      if (message->wParam() == kHelpCommand) SendFrame(106, kViewId, 0);
      if (message->wParam() == CImageStatic::kNoticeId) SendFrame(110, kViewId, 0);  // the notice's click
      break;
    case 21:
      grid_->viewport()->update();
      RenewAuditStatusTask();
      break;
    case 23:
      OnGridContextMenu();
      break;
    case 25:
      BuildTasksPane(message->wParam() != 0);
      break;
    case 113:
      ShowAgentUpdateBannerMenu(this);
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(1);
  return true;
}

// Margins are fixed and only the grid and pane take up the change. In a 1000 by 700 view the grid
// covers x 60 to 820 and y 130 to 560, and the pane x 825 to 960. The buttons above the grid end
// at y 130, where it begins.
void CTovikAgentManagementView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  grid_->setGeometry(60, 130, cx - 240, cy - 270);
  tasks_->setGeometry(cx - 175, 130, 135, cy - 280);
  header_->setGeometry(-2, 0, cx + 4, 20);
  banner_->setGeometry(10, 19, cx - 20, 20);
  add_->setGeometry(cx - 270, 105, 35, 25);
  modify_->setGeometry(cx - 235, 105, 20, 25);
  remove_->setGeometry(cx - 210, 105, 20, 25);
  help_->setGeometry(68, cy - 95, 30, 30);
  save_->setGeometry(36, cy - 95, 30, 30);
}

// The positions have to agree with resizeEvent, since child widgets cover what is painted beneath
// them. At height 700 the grid ends at 560, the icon starts at 575 and the lower text runs from
// 585 to 645.
void CTovikAgentManagementView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int r = width(), b = height();
  DrawGroupFrame(painter, "All File Servers", 30, 35, r - 30, b - 45);
  painter.drawPixmap(43, 32, QPixmap(QStringLiteral(":/icon/524")));
  DrawViewHeaderIcon(painter, 60, b - 125);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(85, 65, r - 125, 40), Qt::TextWordWrap,
                   "Overview of file server configuration. Use options to add, modify file servers and options in "
                   "tasks pane for other settings.");
  painter.drawText(QRect(100, b - 115, r - 180, 60), Qt::TextWordWrap,
                   "File servers are the machines that are being audited for changes. Agent must be installed and "
                   "auditing should be started to audit all the changes performed on file servers.");
}
