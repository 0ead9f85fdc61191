/*
 * Shows the configuration of the current file server: its agent, its database connection, two
 * advanced values and the rules that apply to it. The grids are filled from the frame's store, the
 * fields from the connection file and the product registry. Menu choices and grid notifications
 * become messages to the frame, while messages arriving in event() trigger the refills. The
 * constructor loads the fields only; the grids stay empty, and unknown to the frame, until message
 * 114 arrives.
 */
#include "settingsconsole/shell/gui/DatabaseSettingsView.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "auditdb/AuditDbInfoFile.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/foundation/IconicButtonGrid.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/PaneFields.h"
#include "settingsconsole/shell/gui/RuleGridRow.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

// Builds a pane with a single group; the setup call comes last, once all tasks are in.
CGeneralTaskPane* TaskPane(QWidget* owner, const QString& group, const std::vector<std::pair<QString, int>>& tasks) {
  auto* pane = new CGeneralTaskPane(owner);
  const int g = pane->AddGroup(group);
  for (const auto& [name, command] : tasks) pane->AddTask(g, name, command, 1);
  FinishTaskPaneSetup(owner, pane);
  return pane;
}

}  // namespace

// Decides by the texts shown in the grid, not by status codes, so a changed wording in the status
// columns must be changed here too. An empty optional means that no menu opens at all, which
// differs from a set that merely leaves some items disabled.
std::optional<std::set<int>> AgentMenuEnabledItems(const QString& agent, const QString& audit) {
  using namespace agentmenu;
  if (agent == "File Server Logon Failure" || agent == "File Server Unavailable or Access Denied" ||
      agent == "Not Installed") {
    return std::set<int>{kInstall, kProperties, kRefresh};
  }
  if (agent == "File Server IP Conflict" || agent == "Invalid Domain/Workgroup") {
    return std::set<int>{kProperties, kRefresh};
  }
  if (agent == kOldAgentText) return std::set<int>{kUninstall, kStopAuditing, kProperties, kRefresh};
  if (agent == "Installed Via Foreign Server") return std::set<int>{kUninstall, kProperties, kRefresh};
  // Only here does the auditing text count: "Auditing Stopped" offers start but not stop, the two
  // started texts the reverse. Any other auditing text falls through to the empty optional.
  if (agent == "Installed") {
    if (audit == "Auditing Started" || audit == "Auditing Started (No rule applied)") {
      return std::set<int>{kUninstall, kStopAuditing, kUpdateAgent, kProperties, kRefresh};
    }
    if (audit == "Auditing Stopped") return std::set<int>{kUninstall, kStartAuditing, kUpdateAgent, kProperties, kRefresh};
  }
  return std::nullopt;
}

CTovikDatabaseSettingsView::CTovikDatabaseSettingsView(QWidget* parent) : CTovikSetViewIDView(1, parent) {
  setObjectName("CTovikDatabaseSettingsView");
  agentTasks_ = TaskPane(this, "Agent Tasks",
                         {{"Refresh Agent", 1101}, {"Install Agent", 1102}, {"Uninstall Agent", 1103},
                          {"Start Auditing", 1104}, {"Stop Auditing", 1105}});
  databaseTasks_ = TaskPane(this, "Database Tasks", {{"Database Wizard", 135}, {"Advance Settings", 325}});
  ruleTasks_ = TaskPane(this, "Rule Tasks", {{"Add New Rule", 576}, {"Modify Rule", 577}, {"Remove Rule", 569}});
  banner_ = MakeUpdateBanner(this);
  server_ = ReadOnlyField(this, 136, {}, true);
  database_ = ReadOnlyField(this, 137, {}, true);
  authentication_ = ReadOnlyField(this, 138, {}, true);
  timeGap_ = ReadOnlyField(this, 323, {}, true);
  patternMode_ = ReadOnlyField(this, 324, {}, true);
  // The labels are placed once, here, while resizeEvent puts their fields at y 308, 340 and 372,
  // two pixels higher. Moving a row means changing both places.
  for (auto [text, y] : {std::pair{"SQL Server Name: ", 310}, {"Database Name: ", 342}, {"Authentication Mode: ", 374}}) {
    auto* label = new QLabel(text, this);
    label->setGeometry(40, y, 150, 20);
  }
  auto* gapLabel = new QLabel("Define time gap to prevent duplicate entries:", this);
  gapLabel->setWordWrap(true);
  gapLabel->setGeometry(350, 320, 215, 50);
  (new QLabel("Seconds", this))->setGeometry(625, 348, 60, 17);
  (new QLabel("Delete and rename pattern mode:", this))->setGeometry(350, 390, 215, 25);
  statusGrid_ = new CTovikExpPlainGrid(this);
  statusGrid_->setObjectName("id524");
  statusGrid_->InitColumns(524, 5, {"File Server Name/IP", "Domain/Workgroup", "Agent Status", "Auditing Status",
                                    "Last Update"},
                           {150, 150, 150, 150, 100});
  ruleGrid_ = new CTovikNonExpIconicBtnGrid(this);
  ruleGrid_->setObjectName("id15");
  QList<int> widths{23, 23, 23, 23, 150, 150, 150, 150, 10};
  ruleGrid_->InitColumns(15, {"", "", "", "", "Rule Name", "File Server Name", "Users", "Assigned Policy", "ID"},
                         widths);
  ruleGrid_->firstNotifyWindow = this;
  FillDatabaseInfo();
}

QWidget* CTovikDatabaseSettingsView::UpdateBanner() const { return banner_; }

// Drops the frame's answer; message 18 in event() needs that answer and therefore sends its
// command itself.
void CTovikDatabaseSettingsView::SendViewCommand(int command) {
  if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 14, 1, command);
}

void CTovikDatabaseSettingsView::FillDatabaseInfo() {
  AuditDbConnection connection;
  // All or nothing: if the file can't be read, or the server or database name is empty, all three
  // fields show "Not Available" rather than a partial connection.
  if (AuditDbInfoFile(CurrentFileServer().toStdString()).ReadConnection(connection) && !connection.server.empty() &&
      !connection.database.empty()) {
    server_->setText(QString::fromStdString(connection.server));
    database_->setText(QString::fromStdString(connection.database));
    // Only the exact text "0" counts as Windows authentication; any other value is shown as SQL
    // Server.
    authentication_->setText(connection.authentication == "0" ? "Windows Authentication"
                                                              : "Sql Server Authentication");
  } else {
    for (QLineEdit* edit : {server_, database_, authentication_}) edit->setText("Not Available");
  }
  std::string renameDelete = console::ReadProductRegistryValue("Rename-Delete");
  // A missing value is stored as "1" as well as shown, so that later reads find it. A failed write
  // is ignored and the field still shows ON for this call.
  if (renameDelete.empty()) {
    renameDelete = "1";
    std::string error;
    console::WriteProductRegistryValue(1, "Rename-Delete", "1", error);
  }
  std::string gap = console::ReadProductRegistryValue("Duplicate Entry");
  // Unlike the value above, this default is for display only and isn't written back.
  if (gap.empty()) gap = "10";
  timeGap_->setText(QString::fromStdString(gap));
  // strtol gives 0 for text that doesn't start with a number, so such a value shows as OFF, just
  // like "0".
  patternMode_->setText(std::strtol(renameDelete.c_str(), nullptr, 10) != 0 ? "ON" : "OFF");
}

// Lighter than FillDatabaseInfo: it re-reads the two registry values, leaves the connection fields
// alone and puts in no defaults.
void CTovikDatabaseSettingsView::OnRefreshAdvancedSettings() {
  timeGap_->setText(QString::fromStdString(console::ReadProductRegistryValue("Duplicate Entry")));
  const std::string renameDelete = console::ReadProductRegistryValue("Rename-Delete");
  patternMode_->setText(std::strtol(renameDelete.c_str(), nullptr, 10) != 0 ? "ON" : "OFF");
}

void CTovikDatabaseSettingsView::FillStatusGrid() {
  // Clearing comes first, so that an early return leaves an empty grid instead of rows of an
  // earlier server.
  statusGrid_->RemoveAll();
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  CSettingDBManagement& store = frame->Store();
  StringArray names, domains, installed, audit, logons, passwords, updates;
  // The arrays run in parallel: index i means the same host in each of them.
  if (!store.GetAllHosts(names, domains, installed, audit, logons, passwords, updates)) return;
  const QString current = CurrentFileServer();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (QString::fromStdString(names[i]).compare(current, Qt::CaseInsensitive) != 0) continue;
    int used = 0;
    store.IsHostUsedByRules(names[i], used);
    // Columns 2 and 3 are the texts the context menu later reads back and hands to
    // AgentMenuEnabledItems, so the column order matters beyond display.
    statusGrid_->AddRowWithImages(
        {QString::fromStdString(names[i]), QString::fromStdString(domains[i]),
         QString::fromStdString(console::AgentStatusText(installed[i], 0)),
         QString::fromStdString(console::AuditStatusText(audit[i], used != 0)),
         QString::fromStdString(console::LastUpdateText(updates[i]))},
        {console::AgentStatusImage(installed[i], audit[i]), -1, -1, -1, -1});
  }
}

void CTovikDatabaseSettingsView::FillRuleGrid() {
  ruleGrid_->RemoveAll();
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  CSettingDBManagement& store = frame->Store();
  const console::GridRows rows = console::BuildRuleRows(store);
  // After a failed read the grid stays empty, as it was cleared above.
  if (rows.readFailed) {
    ShowMessageBox(this, QString::fromStdString(rows.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  const QString current = CurrentFileServer();
  for (const console::GridRow& row : rows.rows) {
    // The rule's raw server list; the shown "All File Server Group" names no server either.
    const QStringList parts = QString::fromStdString(row.cells[5]).split(',');
    // Whole names are compared, without regard to case: for the current server FS1 a list
    // "fs1,FS2" applies, while "FS10,FS2" does not.
    bool applies = false;
    for (const QString& part : parts) applies = applies || part.compare(current, Qt::CaseInsensitive) == 0;
    if (applies) AddRuleGridRow(*ruleGrid_, row);
  }
}

// An lParam of 1 asks for a repaint only. Otherwise the grids are handed to the frame before they
// are filled, so that its commands for view 1 act on this view's grids.
void CTovikDatabaseSettingsView::OnRefreshGrids(std::intptr_t lParam) {
  if (lParam != 1) {
    if (IConsoleFrame* frame = ConsoleFrame()) {
      frame->SetOverviewRuleGrid(ruleGrid_);
      frame->SetOverviewAgentGrid(statusGrid_);
    }
    FillStatusGrid();
    FillRuleGrid();
  }
  update();
}

void CTovikDatabaseSettingsView::OnStatusGridContextMenu() {
  CGridRow* row = statusGrid_->GetCurSel();
  if (row == nullptr) return;
  QStringList texts;
  if (!statusGrid_->GetRowTexts(texts, statusGrid_->IndexOfRow(row), 5)) return;
  const std::optional<std::set<int>> enabled = AgentMenuEnabledItems(texts[2], texts[3]);
  // For an unknown combination of states no menu is shown.
  if (!enabled) return;
  QMenu menu(this);
  menu.setObjectName("id438");
  const std::pair<const char*, int> items[] = {
      {"Install Agent", agentmenu::kInstall},       {"Uninstall Agent", agentmenu::kUninstall},
      {"Start Auditing", agentmenu::kStartAuditing}, {"Stop Auditing", agentmenu::kStopAuditing},
      {"Update Agent", agentmenu::kUpdateAgent},     {"Refresh", agentmenu::kRefresh},
      {"Properties", agentmenu::kProperties}};
  // All seven items are added each time; those outside the set are disabled, not left out.
  for (const auto& [text, command] : items) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QString("id%1").arg(command));
    action->setData(command);
    action->setEnabled(enabled->count(command) != 0);
  }
  QAction* chosen = menu.exec(QCursor::pos());
  // exec() returns null when the menu is closed without a choice.
  if (chosen != nullptr) {
    // Translates the menu's ids into the view commands the frame takes. 1101 to 1105 are the same
    // numbers as in the agent task pane; 1106 has no task there.
    switch (chosen->data().toInt()) {
      case agentmenu::kInstall: SendViewCommand(1102); break;
      case agentmenu::kUninstall: SendViewCommand(1103); break;
      case agentmenu::kStartAuditing: SendViewCommand(1104); break;
      case agentmenu::kStopAuditing: SendViewCommand(1105); break;
      case agentmenu::kProperties: SendViewCommand(1106); break;
      case agentmenu::kRefresh: SendViewCommand(1101); break;
      case agentmenu::kUpdateAgent:
        // The update has a message of its own, with origin 2 for a request from a grid row; the
        // notice's click in event() sends 0. The refill follows the send, so it reads the store
        // after the frame has answered.
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, 1, 2);
        OnRefreshGrids(0);
        break;
      default: break;
    }
  }
  statusGrid_->viewport()->update();
}

// Handled messages are consumed and answered with 1 unless a case sets another result. Anything
// else goes to the base class and gets no result here.
bool CTovikDatabaseSettingsView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return CTovikSetViewIDView::event(event);
  std::intptr_t result = 1;
  switch (message->message()) {
    case 105: FillDatabaseInfo(); break;
    case 108: OnRefreshAdvancedSettings(); break;
    case 114: OnRefreshGrids(message->lParam()); break;
    case 113: ShowAgentUpdateBannerMenu(this); break;
    case 13:  // the notice's click: the agent update
      if (message->wParam() == CImageStatic::kNoticeId) {
        if (IConsoleFrame* frame = ConsoleFrame()) SendUserMessage(frame->Window(), 110, 1, 0);
      }
      break;
    case 23: OnStatusGridContextMenu(); break;
    case 24: SendViewCommand(577); break;
    // wParam picks the command from the table, so 3 sends 269. The frame's answer is passed back
    // for 0 and 1 only; 2 to 5 answer 0 whatever the frame said, and a value out of range sends
    // nothing and answers 0. The bound 5 has to follow the table's size.
    case 18: {
      static const int kCommands[] = {319, 264, 266, 269, 265, 318};
      const std::intptr_t state = message->wParam();
      result = 0;
      if (state >= 0 && state <= 5) {
        IConsoleFrame* frame = ConsoleFrame();
        const std::intptr_t answer = frame == nullptr ? 0 : SendUserMessage(frame->Window(), 14, 1, kCommands[state]);
        if (state <= 1) result = answer;
      }
      update();
      break;
    }
    // Consumed without action, so the base class doesn't see it.
    case 21:
      break;
    default:
      return CTovikSetViewIDView::event(event);
  }
  message->setResult(result);
  return true;
}

void CTovikDatabaseSettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width(), cy = height();
  // The two value fields stand at x 570 until the view gets too narrow. At width 865 the formula
  // cx - 295 gives 570 too, so they don't jump at the switch; at 800 they stand at 505.
  const bool narrow = cx < 866;
  banner_->setGeometry(10, 19, cx - 20, 20);
  // Grids end at cx - 240 and task panes start at cx - 210. In a view 1000 wide the grid runs from
  // 40 to 760 and the pane from 790 to 960.
  statusGrid_->setGeometry(40, 128, cx - 280, 130);
  agentTasks_->setGeometry(cx - 210, 125, 170, 142);
  server_->setGeometry(160, 308, 150, 20);
  database_->setGeometry(160, 340, 150, 20);
  authentication_->setGeometry(160, 372, 150, 20);
  timeGap_->setGeometry(narrow ? cx - 295 : 570, 345, narrow ? 45 : 50, 20);
  patternMode_->setGeometry(narrow ? cx - 295 : 570, 395, narrow ? 45 : 50, 20);
  databaseTasks_->setGeometry(cx - 210, 295, 170, 100);
  // This grid and its task pane take up the remaining height; the rows above have fixed positions.
  ruleGrid_->setGeometry(40, 460, cx - 280, cy - 500);
  ruleTasks_->setGeometry(cx - 210, 445, 170, cy - 480);
}

// The frames are drawn around the positions set in resizeEvent and are given as left, top, right
// and bottom, not as width and height: "Agent Status" spans y 100 to 270 around a grid at 128 to
// 258. The server name is read anew at each paint, so update() is enough to show a changed one.
void CTovikDatabaseSettingsView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  const int r = width(), b = height();
  DrawGroupFrame(painter, CurrentFileServer(), 20, 35, r - 25, b - 20);
  painter.drawText(QRect(85, 65, r - 125, 30), Qt::TextWordWrap,
                   "Overview of file server " + CurrentFileServer() +
                       " configuration. If needed, use options to modify configuration.");
  DrawGroupFrame(painter, " Agent Status ", 30, 100, r - 30, 270);
  DrawGroupFrame(painter, " Database Status ", 30, 280, 340, 430);
  DrawGroupFrame(painter, " Advanced Settings ", 337, 280, r - 30, 430);
  DrawGroupFrame(painter, " Applied Rule ", 30, 430, r - 30, b - 25);
}
