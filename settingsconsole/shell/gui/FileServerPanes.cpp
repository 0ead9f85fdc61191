/*
 * Implements three panes about one file server: a selection pane with the server list, a database
 * pane and an agent pane. The selection pane records the chosen server through
 * SetCurrentFileServer and then emits refreshPanes; the other two look the name up with
 * CurrentFileServer whenever their Refresh runs. The name must therefore be recorded before the
 * signal goes out. Server rows come from the main frame's settings store, the database connection
 * from a per-server info file, and the time gap and pattern mode from the product's registry
 * values, which do not depend on the server.
 */
#include "settingsconsole/shell/gui/FileServerPanes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "auditdb/AuditDbInfoFile.h"
#include "gui/DialogUnits.h"
#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/AgentStatusText.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/FilerStatus.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/ProductRegistry.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/PaneFields.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsstore/SettingDBManagement.h"

namespace {

const QString kNotAvailable = "Not Available";

DialogUnits PaneUnits(const QWidget* pane) { return DialogUnits(pane->font()); }

// The agent and auditing texts of one HostsList row, as the agent grid shows
// a file server that is not a NetApp filer.
struct HostTexts {
  QString agent, audit, lastUpdate;
  int image = -1;
};

// Turns the stored codes of one host into display texts. The auditing text also depends on whether
// a rule uses the host, so the store is asked for that first; used starts at 0, which means no
// rule. An empty update time becomes "Not updated" instead of going through LastUpdateText.
HostTexts TextsOf(CSettingDBManagement& store, const std::string& name, const std::string& installed,
                  const std::string& audit, const std::string& lastUpdate) {
  int used = 0;
  store.IsHostUsedByRules(name, used);
  HostTexts texts;
  texts.agent = QString::fromStdString(console::AgentStatusText(installed, 0));
  texts.audit = QString::fromStdString(console::AuditStatusText(audit, used != 0));
  texts.lastUpdate =
      lastUpdate.empty() ? QString("Not updated") : QString::fromStdString(console::LastUpdateText(lastUpdate));
  texts.image = console::AgentStatusImage(installed, audit);
  return texts;
}

// Duplicate Entry ("10" when empty) and the pattern mode from Rename-Delete
// ("1" written back when empty).
void ReadAdvancedSettings(QString& timeGap, QString& patternMode) {
  std::string gap = console::ReadProductRegistryValue("Duplicate Entry");
  // This default is for display and is not written back, unlike the one for Rename-Delete below.
  if (gap.empty()) gap = "10";
  std::string renameDelete = console::ReadProductRegistryValue("Rename-Delete");
  if (renameDelete.empty()) {
    renameDelete = "1";
    std::string error;
    // The error text is dropped on purpose of display: if the write fails, the pane still shows
    // the default mode as ON.
    console::WriteProductRegistryValue(1, "Rename-Delete", "1", error);
  }
  timeGap = QString::fromStdString(gap);
  // Any nonzero number means ON. Text that does not start with a number gives 0 with strtol and
  // shows OFF.
  patternMode = std::strtol(renameDelete.c_str(), nullptr, 10) != 0 ? "ON" : "OFF";
}

// Puts the given name and command pairs into one group without a title. The setup is finished
// after the last task has been added, and the caller keeps the pane to place it in resizeEvent.
CGeneralTaskPane* MakeTasksPane(QWidget* owner, const std::vector<std::pair<QString, int>>& tasks) {
  auto* pane = new CGeneralTaskPane(owner);
  const int group = pane->AddGroup(QString());
  for (const auto& [name, command] : tasks) pane->AddTask(group, name, command, 1);
  FinishTaskPaneSetup(owner, pane);
  return pane;
}

}  // namespace

CFileServerPaneBase::CFileServerPaneBase(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setPalette(LightPanePalette(palette(), QColor(250, 248, 248)));
}

// Adds one caption and read-only edit in two fixed columns. The edit starts 2 units higher and is
// 4 units taller than the caption, so both share a centre line: with y = 10 the caption covers 10
// to 18 and the edit 8 to 20, both centred on 14.
QLineEdit* CFileServerPaneBase::AddField(const QString& label, int editId, const QString& text, int y,
                                         int labelWidth, int editWidth) {
  const DialogUnits units = PaneUnits(this);
  auto* caption = new QLabel(label, this);
  units.Place(caption, 100, y, labelWidth, 8);
  QLineEdit* edit = ReadOnlyField(this, editId, text);
  units.Place(edit, 184, y - 2, editWidth, 12);
  return edit;
}

// ------------------------------------------------------------ database pane

CDlgDatabaseManagement::CDlgDatabaseManagement(QWidget* parent) : CFileServerPaneBase(parent) {
  setObjectName("CDlgDatabaseManagement");
  // The texts ending in 1 are placeholders that the first Refresh replaces.
  server_ = AddField("SQL Server : ", 1419, "SQL Server1", 10);
  database_ = AddField("Database Name : ", 1420, "Database1", 26);
  authentication_ = AddField("Authentication Mode : ", 1421, "Authentication Mode1", 42, 79);
  timeGap_ = AddField("Time Gap : ", 1422, "Time Gap1", 58);
  patternMode_ = AddField("Pattern Mode : ", 1423, "Pattern Mode1", 74);
  // Command 325 is the one behind the "AdvancedSettings" operation.
  tasks_ = MakeTasksPane(this, {{"Database Wizard", 135}, {"Advance Settings", 325}});
  const DialogUnits units = PaneUnits(this);
  resize(units.X(400), units.Y(101));
}

// Reads everything first and sets the fields at the end. Server, database and authentication stand
// or fall together: if the info file cannot be read, or either name in it is empty, all three show
// "Not Available". The time gap and pattern mode are filled in regardless.
void CDlgDatabaseManagement::Refresh() {
  QString server = kNotAvailable, database = kNotAvailable, authentication = kNotAvailable;
  AuditDbConnection connection;
  if (AuditDbInfoFile(CurrentFileServer().toStdString()).ReadConnection(connection) && !connection.server.empty() &&
      !connection.database.empty()) {
    server = QString::fromStdString(connection.server);
    database = QString::fromStdString(connection.database);
    // "0" selects Windows authentication; any other stored value, an empty one included, is shown
    // as Sql Server authentication.
    authentication = connection.authentication == "0" ? "Windows Authentication" : "Sql Server Authentication";
  }
  QString timeGap, patternMode;
  ReadAdvancedSettings(timeGap, patternMode);
  server_->setText(server);
  database_->setText(database);
  authentication_->setText(authentication);
  timeGap_->setText(timeGap);
  patternMode_->setText(patternMode);
}

void CDlgDatabaseManagement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the task pane at the right edge. A QRect made from two points includes both corners, so
  // in a pane 600 pixels wide it runs from x = 440 through 590, which is 151 pixels.
  tasks_->setGeometry(QRect(QPoint(width() - 160, -5), QPoint(width() - 10, 100)));
}

// --------------------------------------------------------------- agent pane

CDlgFileServerManagement::CDlgFileServerManagement(QWidget* parent) : CFileServerPaneBase(parent) {
  setObjectName("CDlgFileServerManagement");
  server_ = AddField("File Server Name : ", 1481, "File Server1", 10);
  domain_ = AddField("Domain Name : ", 1477, "Domain1", 26);
  agentStatus_ = AddField("Agent Status : ", 1478, "Agent Status1", 42);
  auditStatus_ = AddField("Audit Status : ", 1479, "Audit Status1", 58, 75, 187);
  lastUpdate_ = AddField("Last Agent Update : ", 1480, "Last Agent Update1", 74);
  tasks_ = MakeTasksPane(this, {{"Refresh Agent", 1101},
                                {"Install Agent", 1102},
                                {"Uninstall Agent", 1103},
                                {"Start Auditing", 1104},
                                {"Stop Auditing", 1105},
                                {"Update Agent", 1107}});
  grid_ = new CTovikExpPlainGrid(this);
  grid_->setObjectName("id524");
  grid_->InitColumns(524, 5, {"File Server Name/IP", "Domain/Workgroup", "Agent Status", "Auditing Status", "Last Update"},
                     {150, 150, 100, 100, 100});
  // The grid stays hidden in this pane; Refresh fills it and passes it to the main frame as the
  // overview's agent grid.
  grid_->hide();
  const DialogUnits units = PaneUnits(this);
  resize(units.X(400), units.Y(99));
}

// Rebuilds the hidden grid and the visible fields from the same row texts, so the two agree. The
// arrays from the store run in parallel: index i is one host in each of them.
void CDlgFileServerManagement::Refresh() {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  CSettingDBManagement& store = frame->Store();
  grid_->RemoveAll();
  StringArray names, domains, installed, audit, logons, passwords, updates;
  if (store.GetAllHosts(names, domains, installed, audit, logons, passwords, updates)) {
    StringArray servers, serverDomains;
    // The fields are cleared when the list of configured servers was read and is empty. That list
    // is asked for separately because names may also hold the rows that stand for every server in
    // rules.
    if (console::ConfiguredFileServers(store, servers, serverDomains) && servers.empty()) {
      for (QLineEdit* edit : {server_, domain_, agentStatus_, auditStatus_, lastUpdate_}) edit->clear();
    }
    const QString current = CurrentFileServer();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Compared without regard to case. The loop does not stop at a match: with two rows of that
      // name, both go into the grid and the fields show the later one.
      if (QString::fromStdString(names[i]).compare(current, Qt::CaseInsensitive) != 0) continue;
      const HostTexts texts = TextsOf(store, names[i], installed[i], audit[i], updates[i]);
      const QStringList row{QString::fromStdString(names[i]), QString::fromStdString(domains[i]), texts.agent,
                            texts.audit, texts.lastUpdate};
      grid_->AddRowWithImages(row, {texts.image, -1, -1, -1, -1});
      server_->setText(row[0]);
      domain_->setText(row[1]);
      agentStatus_->setText(row[2]);
      auditStatus_->setText(row[3]);
      lastUpdate_->setText(row[4]);
    }
  }
  // The frame gets the grid even when it has no rows. The row count is tested before selecting,
  // since GetRow(0) needs a first row.
  frame->SetOverviewAgentGrid(grid_);
  if (grid_->GetRowCount() > 0) grid_->SetCurSel(grid_->GetRow(0));
}

void CDlgFileServerManagement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Tall enough for all six tasks under the pane's own caption.
  tasks_->setGeometry(QRect(QPoint(width() - 160, -5), QPoint(width() - 10, 205)));
}

// ----------------------------------------------------------- selection pane

CDlgFileServerSelection::CDlgFileServerSelection(QWidget* parent) : CFileServerPaneBase(parent) {
  setObjectName("CDlgFileServerSelection");
  const DialogUnits units = PaneUnits(this);
  auto* label = new QLabel("Select File Server : ", this);
  units.Place(label, 20, 8, 75, 8);
  combo_ = new QComboBox(this);
  combo_->setObjectName("id1434");
  units.Place(combo_, 97, 6, 175, 12);

  addMenu_ = new QMenu(this);
  addMenu_->setObjectName("FileServersMenu");
  QAction* windows = addMenu_->addAction("Windows File Server");
  QAction* filer = addMenu_->addAction("NetApp Filer");
  add_ = new QToolButton(this);
  add_->setObjectName("id1357");
  add_->setText("+");
  add_->setToolTip("Add New File Server");
  add_->setMenu(addMenu_);
  add_->setPopupMode(QToolButton::InstantPopup);
  units.Place(add_, 276, 4, 24, 16);
  auto* modify = new QPushButton("...", this);
  modify->setObjectName("id1358");
  modify->setToolTip("Modify File Server");
  units.Place(modify, 300, 5, 14, 14);
  auto* remove = new QPushButton("x", this);
  remove->setObjectName("id1359");
  remove->setToolTip("Remove File Server");
  units.Place(remove, 316, 5, 14, 14);
  agentProperties_ = new QPushButton("A", this);
  agentProperties_->setObjectName("id1361");
  agentProperties_->setToolTip("Agent Properties");
  units.Place(agentProperties_, 333, 6, 14, 14);
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("id1527");
  statusLine_->setWordWrap(true);
  units.Place(statusLine_, 98, 24, 301, 17);
  resize(units.X(400), units.Y(75));

  // The number is the kind of server the wizard adds: 0 for a Windows file server, 1 for a NetApp
  // filer.
  connect(windows, &QAction::triggered, this, [this] { OnAddFileServer(0); });
  connect(filer, &QAction::triggered, this, [this] { OnAddFileServer(1); });
  connect(modify, &QPushButton::clicked, this, [this] { OnModifyFileServer(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnRemoveFileServer(); });
  connect(agentProperties_, &QPushButton::clicked, this, [this] { OnAgentProperties(); });
  // activated comes from a choice by the user, not from setCurrentIndex. Refilling the list in
  // LoadFileServers therefore does not reach OnSelChange, and code that wants the panes refreshed
  // has to call it.
  connect(combo_, &QComboBox::activated, this, [this] { OnSelChange(); });
}

// Refills the list and brings the combo box, current_ and the shared current file server to the
// same name. A missing frame or a failed read leaves no server selected. It emits no refreshPanes,
// which is left to the caller.
void CDlgFileServerSelection::LoadFileServers() {
  IConsoleFrame* frame = ConsoleFrame();
  const QSignalBlocker quiet(combo_);
  combo_->clear();
  // HostsList without the rows that stand for every server in rules.
  StringArray names, domains;
  if (frame == nullptr || !console::ConfiguredFileServers(frame->Store(), names, domains)) {
    current_.clear();
    SetCurrentFileServer(QString());
    return;
  }
  for (const std::string& name : names) combo_->addItem(QString::fromStdString(name));
  if (names.empty()) {
    current_.clear();
    SetCurrentFileServer(QString());
    ShowStatusLine();
    return;
  }
  // The file server chosen last, by its whole name: "srv1" never picks "srv10".
  const int again = current_.isEmpty() ? -1 : console::FindEntryByName(names, current_.toStdString());
  // The last choice is kept if it is still listed, otherwise the first entry is taken: with srv1,
  // srv2 and srv3 listed and srv2 just removed, srv1 becomes current.
  combo_->setCurrentIndex(again >= 0 ? again : 0);
  current_ = combo_->currentText();
  SetCurrentFileServer(current_);
  ShowStatusLine();
}

// The shared name is set before the signal because the panes' Refresh methods read it. With an
// empty list the signal is still sent, carrying the index -1, so listeners learn that no server is
// left.
void CDlgFileServerSelection::OnSelChange() {
  if (combo_->count() == 0) {
    statusLine_->hide();
  } else {
    current_ = combo_->currentText();
    SetCurrentFileServer(current_);
    ShowStatusLine();
  }
  emit refreshPanes(combo_->currentIndex());
}

void CDlgFileServerSelection::ShowStatusLine() {
  IConsoleFrame* frame = ConsoleFrame();
  const QString server = CurrentFileServer();
  // Host type 1 is a filer. The status line and the agent button exist for filers, so both are
  // hidden in every other case, and the old text is cleared so that it cannot reappear for the
  // next server.
  if (frame == nullptr || server.isEmpty() || frame->GetHostType(server) != 1) {
    agentProperties_->hide();
    statusLine_->hide();
    statusLine_->clear();
    return;
  }
  agentProperties_->show();
  statusLine_->show();
  std::string report;
  ReadFilerStatus(server.toStdString(), report);
  statusLine_->setText(QString::fromStdString(FilerStatusLine(report)));
}

void CDlgFileServerSelection::OnAddFileServer(int kind) {
  if (IConsoleFrame* frame = ConsoleFrame()) frame->RunAddFileServerWizard(kind);
}

// Gathers what is stored about the current server and opens the host properties dialog with it. If
// no stored row matches, the dialog still opens with the server name, and the status texts are
// made from empty codes.
void CDlgFileServerSelection::OnModifyFileServer() {
  if (current_.isEmpty()) {
    ShowMessageBox(this, "Please select File Server to modify.", QString(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  CSettingDBManagement& store = frame->Store();
  console::HostPropertyDialogValues values;
  values.server = current_.toStdString();
  StringArray names, domains, installed, audit, logons, passwords, updates;
  std::string installedCode, auditCode;
  if (store.GetAllHostsOrDefault(names, domains, installed, audit, logons, passwords, updates)) {
    // Stops at the first row whose name matches without regard to case, so domain, codes and
    // account all come from the same row.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (QString::fromStdString(names[i]).compare(current_, Qt::CaseInsensitive) != 0) continue;
      values.domain = domains[i];
      installedCode = installed[i];
      auditCode = audit[i];
      values.user = logons[i];
      values.password = passwords[i];
      break;
    }
  }
  int connectionType = 0;
  store.GetConnectionType(values.server, connectionType);
  // Narrows the stored type to two values: 1 stays 1, and anything else, including the starting 0
  // when nothing is stored, becomes 0.
  values.connectionType = connectionType == 1 ? 1 : 0;
  int used = 0;
  store.IsHostUsedByRules(values.server, used);
  values.agentStatus = console::AgentStatusText(installedCode, 0);
  values.auditStatus = console::AuditStatusText(auditCode, used != 0);
  // The dialog is created through the registry, so this pane needs no knowledge of its class. If
  // none is registered, or the factory returns nothing, the command ends without a message.
  const console::DialogFactory* factory = frame->Dialogs().Find(console::dialog::kHostProperties);
  if (factory == nullptr) return;
  std::unique_ptr<console::ISettingsDialog> dialog = (*factory)();
  if (dialog == nullptr) return;
  // The values must be in place before RunModal, which does not return until the dialog has
  // closed.
  dialog->SetValues(values);
  dialog->RunModal();
}

// OnSelChange follows even when the user answered No; the panes are then refreshed for the
// unchanged server. After a removal this call is what tells them, because LoadFileServers sends no
// signal.
void CDlgFileServerSelection::OnRemoveFileServer() {
  RemoveFileServer();
  OnSelChange();
}

void CDlgFileServerSelection::RemoveFileServer() {
  if (current_.isEmpty()) {
    ShowMessageBox(this, "Please select File Server to remove.", QString(), MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  const QString question = "Are you sure to remove " + current_ + " file server?";
  // Every answer other than Yes, closing the box included, keeps the server.
  if (ShowMessageBox(this, question, "Remove File Server", MsgButtons::kYesNo, MsgIcon::kQuestion) !=
      MsgAnswer::kYes) {
    return;
  }
  if (IConsoleFrame* frame = ConsoleFrame()) frame->RemoveFileServer(current_);
  // current_ still holds the removed name here; the reload no longer finds it in the list and
  // moves on to the first server left.
  LoadFileServers();
}

void CDlgFileServerSelection::OnAgentProperties() {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  QString agentSystem, user, password;
  frame->GetAgentHostInfo(CurrentFileServer(), agentSystem, user, password);
  // The agent system is the test for a usable record: if it comes back empty, the user gets a
  // message and no dialog opens.
  if (agentSystem.isEmpty()) {
    ShowMessageBox(this, "Select File Server for agent properties.", QString(), MsgButtons::kOk,
                   MsgIcon::kInformation);
    return;
  }
  const console::DialogFactory* factory = frame->Dialogs().Find(console::dialog::kAgentHostInfo);
  if (factory == nullptr) return;
  std::unique_ptr<console::ISettingsDialog> dialog = (*factory)();
  if (dialog == nullptr) return;
  // Dialog 600 takes the filer and its agent record: the filer as server,
  // the agent system as domain, and the agent system's account.
  console::HostPropertyDialogValues values;
  values.server = CurrentFileServer().toStdString();
  values.domain = agentSystem.toStdString();
  values.user = user.toStdString();
  values.password = password.toStdString();
  dialog->SetValues(values);
  dialog->RunModal();
}
