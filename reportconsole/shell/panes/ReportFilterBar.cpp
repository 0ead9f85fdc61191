/*
 * Builds the pane's toolbars, connection row and filter boxes, places them by hand on each resize,
 * and turns clicks into dispatcher messages or calls on the frame. Toolbar actions and the find
 * box go through OnCommand, the "..." buttons send RPM_OPEN_FILTER back to this pane and end in
 * OnOpenFilter, and clicked links arrive in event(). Actions are kept in actions_ by command
 * number, and a timer enables or disables them from one snapshot of the frame and the active view.
 * The three Create methods must run before the first state update or resize, since both use the
 * widgets without null checks.
 */
#include "reportconsole/shell/panes/ReportFilterBar.h"

#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "reportconsole/data/ReportShell.h"
#include "reportconsole/shell/ReportFindHistory.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/gui/MainFrame.h"
#include "reportconsole/shell/ReportHeader.h"
#include "reportconsole/shell/ReportToolbarState.h"
#include "reportconsole/shell/gui/ReportControls.h"
#include "reportconsole/shell/panes/PanePictures.h"
#include "reportconsole/shell/panes/TGroupBox.h"

namespace reportpanes {

namespace {

// The id is the key into both boxes_ and boxLabels_ and also the value sent with RPM_OPEN_FILTER,
// so it must be unique in the table.
struct FilterBoxInfo {
  int id;
  const char* label;
  const char* objectName;
};
// Left column, then right column, top to bottom.
const FilterBoxInfo kFilterBoxes[] = {
    {kFilterBoxTimeSpan, "Time Span:", "IDEDT_FILTER_TIMESPAN"},
    {kFilterBoxFileServers, "File Server:", "IDEDT_FILTER_HOST"},
    {kFilterBoxUsers, "User:", "IDEDT_FILTER_USER"},
    {kFilterBoxDirectories, "Directory:", "IDEDT_FILTER_PATH"},
    {kFilterBoxFileNames, "File Mask:", "IDEDT_FILTER_FILENAME"},
    {kFilterBoxProcesses, "Process:", "IDEDT_FILTER_PROCESS"},
    {kFilterBoxEvents, "Event:", "IDEDT_FILTER_EVENTS"},
};

// Matched by index with the formats array in CreateToolBars, so 32891 is Pdf and 32785 is Text. A
// reordering here has to be made there too.
constexpr int kExportCommands[] = {32891, 32782, 32783, 32784, 32785};
constexpr int kCmdExportTo = 32864;
constexpr int kCmdRefreshReport = 32851;
constexpr int kCmdCreateSchedule = 32874;
constexpr int kCmdDeleteSchedule = 32889;
constexpr int kCmdPrintReport = 32780;
constexpr int kCmdPrintPreviewReport = 32781;
constexpr int kCmdAddReport = 32788;
constexpr int kCmdFindCaption = 32774;
constexpr int kCmdFindBox = 32778;
constexpr int kCmdFindItem = 32779;
// Numbers only the object names of the schedule entries (id501, id502 and so on). A click on an
// entry works with the schedule's name, not with this number.
constexpr int kFirstScheduleItem = 501;

// Changes only the weight of the font the label already has, so the size set on the pane carries
// over.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// A command link: its flag picks the command its click sends to this pane,
// which relays it to the frame.
reportconsole::CHyperLink* CommandLink(const QString& text, int command, QWidget* parent) {
  auto* link = new reportconsole::CHyperLink(text, parent);
  link->setObjectName(QString("id%1").arg(command));
  link->SetUnderline(CHyperLink::kAlways);
  // The command is compared with the link's own constants. One that equals none of the three
  // leaves all flags false.
  link->m_bConfigureDatabase = command == reportconsole::CHyperLink::kConfigureDatabase;
  link->m_bRemoveFilters = command == reportconsole::CHyperLink::kRemoveFilters;
  link->m_bApplyFilters = command == reportconsole::CHyperLink::kApplyFilters;
  link->PreSubclassWindow();
  return link;
}

}  // namespace

CMyBrowseEdit::CMyBrowseEdit(int id, QWidget* parent) : QLineEdit(parent), id_(id), button_(new QToolButton(this)) {
  setReadOnly(true);
  button_->setText("...");
  button_->setObjectName("browse");
  button_->setCursor(Qt::ArrowCursor);
  connect(button_, &QToolButton::clicked, this, [this] { emit browse(id_); });
}

void CMyBrowseEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The button is square but at least 18 pixels wide: a box 20 high gets a 20 by 20 button. The
  // right text margin below equals that width, so a long filter text ends before the button
  // instead of running under it.
  const int w = std::max(18, height());
  button_->setGeometry(width() - w, 0, w, height());
  setTextMargins(0, 0, w, 0);
}

CTovikReportTopFilterView::CTovikReportTopFilterView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame,
                                                     QWidget* parent)
    : QWidget(parent), dispatcher_(dispatcher), frame_(frame) {
  setObjectName("CTovikReportTopFilterView");
  setAutoFillBackground(true);
  // The positions below are laid out for the small dialog font.
  QFont small = font();
  // Set before the children are created, so BoldLabel copies a font that is already at 8 points
  // and the size hints used in the layout are measured with it.
  small.setPointSize(8);
  setFont(small);
  CreateToolBars();
  CreateConnectionRow();
  CreateFilterGroup();

  using R = RpmReceiver;
  dispatcher_.Register(R::FilterBar, RPM_OPEN_FILTER,
                       [this](const RpmParams& p) { return OnOpenFilter(static_cast<int>(p.wParam)); });
  // Sends the configure command whatever the parameters hold. The receiver here is the frame, so
  // the message doesn't come back to this handler.
  dispatcher_.Register(R::FilterBar, RPM_LINK_COMMAND, [this](const RpmParams&) {
    dispatcher_.Send(RpmReceiver::Frame, RPM_LINK_COMMAND, kCmdConfigureDatabase);
    return intptr_t{1};
  });
  dispatcher_.Register(R::FilterBar, RPM_REFRESH_CONNECTION, [this](const RpmParams&) {
    RefreshConnection();
    return intptr_t{1};
  });
  dispatcher_.Register(R::FilterBar, RPM_OPEN_EXPORT_MENU, [this](const RpmParams&) {
    exportMenu_->popup(exportButton_->mapToGlobal(QPoint(0, exportButton_->height())));
    return intptr_t{1};
  });
  dispatcher_.Register(R::FilterBar, RPM_SHOW_CONNECTION_ROW, [this](const RpmParams& p) {
    ShowConnectionRow(p.wParam != 0);
    return intptr_t{1};
  });

  // The states follow the views and the report as the toolbars are idle.
  auto* timer = new QTimer(this);
  // A hidden pane skips the work; once shown, its states are current again within about 300 ms.
  connect(timer, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateCommandStates();
  });
  timer->start(300);
  // The view hooks are not set yet at this point, so this first pass works with the defaults of
  // ActiveView() and Rows(): view 2 with 0 rows.
  UpdateCommandStates();
}


// Each action made here is owned by the pane and entered in actions_, which is what puts it under
// UpdateCommandStates. With a null bar it appears on no toolbar and the caller places it in a
// menu. Using a command number twice would replace the first entry and leave that action without
// state updates.
QAction* CTovikReportTopFilterView::AddAction(QToolBar* bar, int command, const QString& text) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString("id%1").arg(command));
  connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  actions_[command] = action;
  if (bar != nullptr) bar->addAction(action);
  return action;
}

void CTovikReportTopFilterView::CreateToolBars() {
  auto setUp = [this](QToolBar* bar, const char* name) {
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setStyleSheet("QToolBar { border: none; }");
  };
  commandBar_ = new QToolBar(this);
  setUp(commandBar_, "id314");
  exportMenu_ = new QMenu("&Export", this);
  exportMenu_->setObjectName("id317");
  const char* formats[] = {"Pdf", "Word", "Html", "Csv", "Text"};
  for (int i = 0; i < 5; ++i) {
    QAction* format = AddAction(nullptr, kExportCommands[i], formats[i]);
    format->setIcon(FileTypePicture(kExportCommands[i]));
    exportMenu_->addAction(format);
  }
  QAction* exportTo = AddAction(commandBar_, kCmdExportTo, "Save as");
  exportTo->setIcon(ToolbarPicture(0));
  exportTo->setMenu(exportMenu_);
  // The tool button exists only once the action is on the bar, so this lookup has to follow
  // AddAction. InstantPopup makes the whole button open the menu.
  exportButton_ = qobject_cast<QToolButton*>(commandBar_->widgetForAction(exportTo));
  if (exportButton_ != nullptr) exportButton_->setPopupMode(QToolButton::InstantPopup);
  commandBar_->addSeparator();
  // Refresh and Add Report are picture buttons; their names are tips.
  auto pictureOnly = [this](QAction* action, int picture) {
    action->setIcon(ToolbarPicture(picture));
    if (auto* button = qobject_cast<QToolButton*>(commandBar_->widgetForAction(action))) {
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
  };
  pictureOnly(AddAction(commandBar_, kCmdRefreshReport, "Refresh report"), 4);
  scheduleMenu_ = new QMenu("Schedule", this);
  scheduleMenu_->setObjectName("id376");
  // Made once here without a place on the bar; FillScheduleMenu puts it into the menu each time.
  AddAction(nullptr, kCmdDeleteSchedule, "Delete Schedule");
  QAction* schedule = AddAction(commandBar_, kCmdCreateSchedule, "Schedule");
  schedule->setIcon(ToolbarPicture(1));
  schedule->setMenu(scheduleMenu_);
  if (auto* button = qobject_cast<QToolButton*>(commandBar_->widgetForAction(schedule))) {
    // Unlike the Save as button, this one is split: the button itself runs the create command, and
    // only its arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // Filling the menu just before it opens keeps the schedule names in step with the report on
  // display.
  connect(scheduleMenu_, &QMenu::aboutToShow, this, [this] { FillScheduleMenu(); });
  commandBar_->addSeparator();
  AddAction(commandBar_, kCmdPrintReport, "Print")->setIcon(ToolbarPicture(2));
  commandBar_->addSeparator();
  pictureOnly(AddAction(commandBar_, kCmdAddReport, "Add Report"), 5);

  findBar_ = new QToolBar(this);
  setUp(findBar_, "id314find");
  // "Find" is a caption without picture; Find item shows its picture only.
  findBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  findBar_->setStyleSheet("QToolBar { border: none; padding: 0px; spacing: 2px; }");
  AddAction(findBar_, kCmdFindCaption, "Find");
  findBox_ = new QComboBox(this);
  findBox_->setObjectName("id32778");
  findBox_->setEditable(true);
  // The list mirrors findHistory_ and OnFind refills it, so the combo box must not add typed texts
  // by itself.
  findBox_->setInsertPolicy(QComboBox::NoInsert);
  findBox_->setFixedWidth(250);
  findHistory_ = LoadFindHistory();
  for (const std::string& text : findHistory_) findBox_->addItem(QString::fromStdString(text));
  // Adding the first item to an empty combo box makes it current and puts its text in the edit
  // line. This empties the line again, so the pane starts without a search text.
  findBox_->setEditText(QString());
  auto* boxAction = new QWidgetAction(this);
  boxAction->setObjectName("id32778action");
  boxAction->setDefaultWidget(findBox_);
  // Entered by hand because this action holds a widget and isn't made by AddAction. Searches start
  // from the two connections below: Return in the edit line, or picking an entry.
  actions_[kCmdFindBox] = boxAction;
  findBar_->addAction(boxAction);
  connect(findBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnCommand(kCmdFindBox); });
  connect(findBox_, &QComboBox::activated, this, [this] { OnCommand(kCmdFindBox); });
  AddAction(findBar_, kCmdFindItem, "Find item")->setIcon(ToolbarPicture(6));
}

void CTovikReportTopFilterView::FillScheduleMenu() {
  // Deletes the entries the menu created itself. The Delete Schedule action belongs to the pane,
  // so it is only taken out and can be added again below.
  scheduleMenu_->clear();
  QAction* create = scheduleMenu_->addAction("Create Schedule");
  create->setObjectName("id32874item");
  connect(create, &QAction::triggered, this, [this] { OnCommand(kCmdCreateSchedule); });
  scheduleMenu_->addAction(actions_[kCmdDeleteSchedule]);
  // Without a title key there is no report to list schedules for, and the menu ends after Create
  // and Delete.
  if (ReportTitleKey(frame_.m_reportHeader.title).empty()) return;
  int command = kFirstScheduleItem;
  for (const std::string& name : frame_.ScheduleMenuItems()) {
    QAction* item = scheduleMenu_->addAction(QString::fromStdString(name));
    item->setObjectName(QString("id%1").arg(command++));
    // The name is captured by value, because the list it comes from is gone by the time the entry
    // is clicked.
    connect(item, &QAction::triggered, this, [this, name] {
      frame_.m_scheduleName = name;
      frame_.OpenScheduleDialog(name);
    });
  }
}

void CTovikReportTopFilterView::CreateConnectionRow() {
  labels_[0] = BoldLabel("Server:", this);
  serverBox_ = new QLineEdit(this);
  serverBox_->setObjectName("IDEDT_FILTER_DBSERVER");
  labels_[1] = BoldLabel("Database:", this);
  databaseBox_ = new QLineEdit(this);
  databaseBox_->setObjectName("IDEDT_FILTER_DBNAME");
  labels_[2] = BoldLabel("Authentication Mode:", this);
  authText_ = new QLabel(this);
  authText_->setObjectName("AuthenticationText");
  configureLink_ = CommandLink("Configure Database", kCmdConfigureDatabase, this);
  // Collected so that ShowConnectionRow can switch the whole row at once. A widget added to the
  // row has to be listed here as well.
  connectionRow_ = {labels_[0], serverBox_, labels_[1], databaseBox_, labels_[2], authText_, configureLink_};
}

void CTovikReportTopFilterView::CreateFilterGroup() {
  group_ = new CTGroupBox("Filters", this);
  group_->setObjectName("CTGroupBox");
  // Labels and boxes are children of the pane, not of the group box, so resizeEvent places them in
  // pane coordinates. Being created after the group, they are stacked above it.
  for (const FilterBoxInfo& info : kFilterBoxes) {
    boxLabels_[info.id] = BoldLabel(info.label, this);
    auto* box = new CMyBrowseEdit(info.id, this);
    box->setObjectName(info.objectName);
    // Click focus only, so the Tab key passes over the time span box and stops at the other six.
    box->setFocusPolicy(info.id == kFilterBoxTimeSpan ? Qt::ClickFocus : Qt::StrongFocus);
    // Sent through the dispatcher to this same pane, so a click here and an RPM_OPEN_FILTER from
    // elsewhere take the same path through OnOpenFilter.
    connect(box, &CMyBrowseEdit::browse, this,
            [this](int id) { dispatcher_.Send(RpmReceiver::FilterBar, RPM_OPEN_FILTER, id); });
    boxes_[info.id] = box;
  }
  generateLink_ = CommandLink("Generate Report", kCmdLoadReport, this);
  removeLink_ = CommandLink("Remove Filters", kCmdReportMonitor, this);
}

// An unknown box id gives an empty text, the same result as an empty box.
std::string CTovikReportTopFilterView::FilterText(int box) const {
  auto it = boxes_.find(box);
  return it == boxes_.end() ? std::string() : it->second->text().toStdString();
}

void CTovikReportTopFilterView::SetFilterText(int box, const std::string& text) {
  auto it = boxes_.find(box);
  if (it == boxes_.end()) return;
  it->second->setText(QString::fromStdString(text));
  // setText leaves the cursor at the end, which would scroll a long text and hide its start.
  it->second->setCursorPosition(0);
}

QAction* CTovikReportTopFilterView::Action(int command) const {
  // Uses find rather than the index operator, which would add a null action for an unknown number;
  // UpdateCommandStates would then dereference it.
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

// Gathers in one place what the enabling rules depend on. The title key must be set before the
// schedule lookup, which reads it from the same structure.
ReportToolbarInput CTovikReportTopFilterView::CommandInput() const {
  ReportToolbarInput input;
  input.activeView = ActiveView();
  input.rows = Rows();
  input.reportType = frame_.m_reportType;
  input.titleKey = ReportTitleKey(frame_.m_reportHeader.title);
  input.scheduleListHasTitle = ScheduleListHasSection(input.titleKey);
  return input;
}

// Needs no action in this pane, so the frame can also ask about commands that have no button here.
// InstallReportPanes hooks it up for that.
bool CTovikReportTopFilterView::CommandEnabled(int command) const {
  return ReportToolbarCommandEnabled(command, CommandInput());
}

void CTovikReportTopFilterView::UpdateCommandStates() {
  // One snapshot serves the whole pass, so the states agree with each other even though each
  // command is judged separately.
  const ReportToolbarInput input = CommandInput();
  for (auto& [command, action] : actions_) action->setEnabled(ReportToolbarCommandEnabled(command, input));
  findBox_->setEnabled(ReportToolbarCommandEnabled(kCmdFindBox, input));
  actions_[kCmdCreateSchedule]->setToolTip(QString::fromStdString(ScheduleButtonTip(input.titleKey)));
}

// Commands leave here by three routes: export, refresh and add go to the frame as messages,
// printing and record moves go to the active view, and find, schedules and regrouping are handled
// by direct calls. A new command without a case only reaches the log.
void CTovikReportTopFilterView::OnCommand(int command) {
  switch (command) {
    case 32891: case 32782: case 32783: case 32784: case 32785:
    case kCmdRefreshReport:
    case kCmdAddReport:
      dispatcher_.Send(RpmReceiver::Frame, RPM_REPORT_COMMAND, command);
      break;
    case kCmdPrintReport: dispatcher_.Send(RpmReceiver::ActiveView, RPM_PRINT); break;
    case kCmdPrintPreviewReport: dispatcher_.Send(RpmReceiver::ActiveView, RPM_PRINT_PREVIEW); break;
    // The move codes don't follow the command numbers: 32775 sends 1 and 32773 sends 2.
    case 32772: dispatcher_.Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 0); break;
    case 32775: dispatcher_.Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 1); break;
    case 32773: dispatcher_.Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 2); break;
    case 32776: dispatcher_.Send(RpmReceiver::ActiveView, RPM_MOVE_RECORD, 3); break;
    case kCmdFindBox:
    case kCmdFindItem: OnFind(); break;
    case kCmdCreateSchedule: frame_.OpenScheduleDialog(""); break;
    case kCmdDeleteSchedule:
      if (frame_.DeleteReportSchedules(false)) {
        ShowMessageBox(this, "Schedule successfully deleted.", window()->windowTitle(), MsgButtons::kOk,
                       MsgIcon::kInformation);
      }
      break;
    case 32876: case 32877: case 32878: case 32881: OnRegroup(command); break;
    // The Save as button only opens its menu; the "Find" caption is a label.
    case kCmdExportTo: case kCmdFindCaption: break;
    default: LogUnhandledCommand(command); break;
  }
}

void CTovikReportTopFilterView::OnFind() {
  const QString text = findBox_->currentText();
  if (text.isEmpty()) return;
  // True means the history changed and the list must be refilled. Clearing the combo box also
  // wipes its edit line, so the text saved above is put back afterwards.
  if (AddFindHistory(findHistory_, text.toStdString())) {
    findBox_->clear();
    for (const std::string& old : findHistory_) findBox_->addItem(QString::fromStdString(old));
    findBox_->setEditText(text);
  }
  RpmParams params;
  params.text = text.toStdString();  // the views read what to find from here
  // The view's answer is shown as it comes in the paging bar's record box. Without a record
  // position hook it is dropped.
  const intptr_t position = dispatcher_.Send(RpmReceiver::ActiveView, RPM_FIND, params);
  SetRecordPositionText(QString::number(position));
}

void CTovikReportTopFilterView::OnRegroup(int command) { frame_.OnRegroupCommand(command); }

// Report types 33 to 35 open no filter, and an unknown box id is ignored. The message still
// returns 1 in these cases.
intptr_t CTovikReportTopFilterView::OnOpenFilter(int box) {
  if (frame_.m_reportType >= 33 && frame_.m_reportType <= 35) return 1;
  switch (box) {
    case kFilterBoxTimeSpan: case kFilterBoxUsers: case kFilterBoxFileServers: case kFilterBoxDirectories:
    case kFilterBoxProcesses: case kFilterBoxFileNames: case kFilterBoxEvents:
      // View 1 always sends 0 in place of the regroup type. With regroup type 3, for example, view
      // 2 sends 3 and view 1 sends 0.
      dispatcher_.Send(RpmReceiver::Frame, RPM_OPEN_FILTER, box, ActiveView() == 1 ? 0 : frame_.m_regroupType);
      break;
    default: break;
  }
  return 1;
}

void CTovikReportTopFilterView::RefreshConnection() {
  std::vector<std::string> settings;
  // A failed read, or one with fewer than two entries, leaves the old texts standing. The entries
  // are server, database and an optional mode; a missing mode shows as Windows.
  if (!ReadReportDbSettings(settings) || settings.size() < 2) return;
  serverBox_->setText(QString::fromStdString(settings[0]));
  databaseBox_->setText(QString::fromStdString(settings[1]));
  authText_->setText(settings.size() > 2 && settings[2] == "1" ? "SQL Server" : "Windows");
}

// Hiding the row moves nothing up, since resizeEvent places the filter group at a fixed offset of
// 40 pixels.
void CTovikReportTopFilterView::ShowConnectionRow(bool show) {
  for (QWidget* widget : connectionRow_) widget->setVisible(show);
}

bool CTovikReportTopFilterView::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(QEvent::User + reportconsole::CHyperLink::kLinkCommandMessage)) {
    // The links speak to the frame directly.
    auto* message = static_cast<CUserMessageEvent*>(event);
    // The frame's answer is stored in the event, where the link that sent it can read it. Other
    // events must reach QWidget::event, which also calls the resize and paint handlers below.
    message->setResult(dispatcher_.Send(RpmReceiver::Frame, RPM_LINK_COMMAND, message->wParam()));
    return true;
  }
  return QWidget::event(event);
}

// Must add up the same widths as resizeEvent. With the listed label widths authX is 542 and the
// row needs 542 + 70 + 96 + 10 = 718 pixels; wider labels or toolbars raise the result.
QSize CTovikReportTopFilterView::minimumSizeHint() const {
  // The connection row as resizeEvent places it on a pane of 600 pixels or more.
  const int c = 110;
  const int w0 = std::max(42, labels_[0]->sizeHint().width());
  const int w1 = std::max(60, labels_[1]->sizeHint().width());
  const int w2 = std::max(125, labels_[2]->sizeHint().width());
  const int authX = 20 + w0 + 5 + c + 30 + w1 + 5 + c + 30 + w2 + 5;
  const int row = authX + 70 + std::max(96, configureLink_->sizeHint().width()) + 10;
  const int bars = commandBar_->minimumSizeHint().width() + std::max(310, findBar_->sizeHint().width());
  return QSize(std::max({600, row, bars}), 180);
}

void CTovikReportTopFilterView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int cx = width();
  const QRect r = rect();
  const int h = commandBar_->sizeHint().height();
  // 310 pixels for the find toolbar, more when this style's margins need it.
  const int findWidth = std::max(310, findBar_->sizeHint().width());
  // QRect's right() and bottom() are one less than the edge, hence the + 1 here and below. In a
  // pane 1000 wide with a find bar of 310, the command bar covers 0 to 690 and the find bar starts
  // at 690.
  commandBar_->setGeometry(r.left(), r.bottom() + 1 - h, r.width() - findWidth, h);
  findBar_->setGeometry(r.right() + 1 - findWidth, r.bottom() + 1 - h, findWidth, h);

  const int c = cx >= 600 ? 110 : 75;
  // The labels keep their listed widths unless this font needs more; what
  // follows a wider label moves along instead of being overlapped.
  const auto labelWidth = [this](int i, int listed) { return std::max(listed, labels_[i]->sizeHint().width()); };
  const int w0 = labelWidth(0, 42), w1 = labelWidth(1, 60), w2 = labelWidth(2, 125);
  const int serverX = 20 + w0 + 5;
  const int databaseLabelX = serverX + c + 30;
  const int databaseX = databaseLabelX + w1 + 5;
  const int authLabelX = databaseX + c + 30;
  const int authX = authLabelX + w2 + 5;
  labels_[0]->setGeometry(20, 14, w0, 20);
  serverBox_->setGeometry(serverX, 11, c, 20);
  labels_[1]->setGeometry(databaseLabelX, 14, w1, 20);
  databaseBox_->setGeometry(databaseX, 11, c, 20);
  labels_[2]->setGeometry(authLabelX, 14, w2, 20);
  authText_->setGeometry(authX, 14, c, 20);
  configureLink_->setGeometry(cx < 600 ? 155 : authX + 70, 14, std::max(96, configureLink_->sizeHint().width()), 16);

  // A narrow pane keeps the filter group where it was.
  if (cx <= 436) return;
  const int x1 = r.left() + 5;
  const int y = r.top() + 40;
  const int w = (r.right() + 1 - 5) - x1;
  group_->setGeometry(x1, y, w, (r.bottom() + 1 - 30) - y);
  // Column step for a pane 1000 wide: w is 990, so col is 123 + 330 = 453, x2 is 458 and each box
  // is 378 wide. A left box always ends at x2 + 40, ten pixels before the right label.
  const int col = w / 8 + w / 3;
  const int x2 = x1 + col;
  const int y0 = y + 20;
  const int e = col - 75;
  int row = 0;
  for (const FilterBoxInfo& info : kFilterBoxes) {
    const bool left = row < 4;
    // Rows are 22 pixels apart, and the fifth entry starts again at the top of the right column.
    // Row 5, for example, is the second one there, at y0 + 22.
    const int top = y0 + 22 * (left ? row : row - 4);
    // The label is as wide as its box and runs on beneath it. The box was created later and so
    // covers the overlap.
    boxLabels_[info.id]->setGeometry(left ? x1 + 40 : x2 + 50, top, e, 15);
    boxes_[info.id]->setGeometry(left ? x1 + 115 : x2 + 125, top, e, 20);
    ++row;
  }
  // The three right-hand boxes end at y0 + 64, which leaves room for the links at y0 + 71.
  generateLink_->setGeometry(x2 + 125, y0 + 71, std::max(80, generateLink_->sizeHint().width()), 20);
  // A Generate link of 80 pixels leaves Remove at x2 + 215. One of 120 ends at x2 + 244 and pushes
  // it to x2 + 254, so the two never overlap.
  const int removeX = std::max(x2 + 215, generateLink_->geometry().right() + 10);
  removeLink_->setGeometry(removeX, y0 + 71, std::max(75, removeLink_->sizeHint().width()), 20);
}

void CTovikReportTopFilterView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // Drawn on the pane itself at a fixed spot, left of the labels, which start at x = 45. It is
  // left out when the group is hidden.
  if (group_->isVisible()) painter.drawPixmap(10, 60, FunnelPicture());
}

}  // namespace reportpanes
