/*
 * Collects entries for a member list through several modal dialogs: typed by hand, imported from a
 * file, inherited from stored lists, ticked among running processes or common folders, or browsed
 * on a file server. They share one contract: OnOk clears result, refuses with a message while
 * nothing usable is chosen, and fills result only on the way to accept, so a cancelled dialog
 * yields an empty array. Three tables supply control ids and wording for each entry kind.
 * RegisterListEntryDialogs ties each dialog to its layout id, and the registered functions run it
 * and return its result.
 */
#include "settingsconsole/lists/gui/ListEntryDialogs.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "common/StringListNoCase.h"
#include "gui/CheckListCtrl.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikEnumServerDrive.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"
#include "settingsconsole/lists/FileServerEntry.h"
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"
#include "settingsconsole/lists/gui/MemberListEditors.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsstore/SettingDBManagement.h"

using lists::EntryKind;

namespace {

std::string Text(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, int h = 18) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setGeometry(x, y, w, h);
  return label;
}

CCheckListCtrl* MakeCheckList(QWidget* parent, int id, const QString& column, int width) {
  auto* list = CEntryDialogBase::Named(new CCheckListCtrl(parent), id);
  list->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
  list->InsertColumn(0, column, Qt::AlignLeft, width);
  list->InitHeaderCheckBox();
  return list;
}

// Reads column 0 of the ticked rows in the order shown; an empty array tells callers that nothing
// is ticked.
StringArray CheckedTexts(const CCheckListCtrl* list) {
  StringArray texts;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    if (list->GetCheck(row)) texts.push_back(Text(list->GetItemText(row, 0)));
  }
  return texts;
}

// Runs from the last row up because deleting a row shifts the ones below it. With rows 1 and 2
// ticked, an upward count would delete row 1, find old row 2 in its place and step past it.
void RemoveCheckedRows(CCheckListCtrl* list) {
  for (int row = list->GetItemCount() - 1; row >= 0; --row) {
    if (list->GetCheck(row)) list->DeleteItem(row);
  }
  // With no rows left, the header's own tick would otherwise stay on above an empty list.
  if (list->GetItemCount() == 0) list->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kUnchecked);
}

// OK and Cancel at the dialog's bottom right.
QPushButton* OkCancel(CEntryDialogBase* dialog, int okId, int cancelId = 2) {
  auto* ok = CEntryDialogBase::Named(new QPushButton("OK", dialog), okId);
  // Positions come from the dialog's current size, so setFixedSize must run before this. A 420 by
  // 400 dialog gets OK at (240, 362) and Cancel at (330, 362). Only Cancel is connected here; the
  // caller connects OK to its own checks.
  ok->setGeometry(dialog->width() - 180, dialog->height() - 38, 80, 26);
  ok->setDefault(true);
  auto* cancel = CEntryDialogBase::Named(new QPushButton("Cancel", dialog), cancelId);
  cancel->setGeometry(dialog->width() - 90, dialog->height() - 38, 80, 26);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return ok;
}

// A store passed in wins over the console frame's. The result is null when there is neither, so
// callers must test it.
CSettingDBManagement* FrameStore(CSettingDBManagement* store) {
  if (store != nullptr) return store;
  IConsoleFrame* frame = ConsoleFrame();
  return frame == nullptr ? nullptr : &frame->Store();
}

// The texts of each kind's dialogs.
struct ManualTexts {
  // The layout number is also the id the dialog is registered under; edit and ok are control ids.
  int layout, edit, ok;
  const char* label;
  const char* empty;
};
struct ImportTexts {
  int layout, edit, browse, list, ok;
  // Used twice: as the heading of the check list and as the column name given to the import
  // reader.
  const char* column;
  const char* browseText;
  const char* listText;
  const char* emptyList;  // nullptr: no such refusal
  const char* noneTicked;
};
struct InheritTexts {
  int layout, tree, ok;
  const char* prompt;
  const char* refusal;
};

// The row is picked by the numeric value of the kind, so the rows must stay in the order of
// EntryKind. The same holds for ImportOf and InheritOf: a new kind needs a row in all three
// tables.
const ManualTexts& ManualOf(EntryKind kind) {
  static const ManualTexts kTexts[] = {
      {325, 1080, 1309, "Enter File Type :", "Please enter a file type."},
      {329, 1096, 1312, "Enter Process : ", "Please enter a process name."},
      {339, 1131, 1320, "Enter Directory Name :", "Please enter the directory name."},
      {321, 1065, 1306, "Enter File Name :", "Please enter a file name."},
  };
  return kTexts[static_cast<int>(kind)];
}

const ImportTexts& ImportOf(EntryKind kind) {
  static const ImportTexts kTexts[] = {
      {326, 1084, 1085, 1086, 1310, "File Type", "Browse to import file type list.",
       "Select file type to add to file type list:", nullptr, "Please select file type or click cancel to exit."},
      {331, 1101, 1102, 1103, 1314, "Process Name", "Browse for file to import process list.",
       "Select process to add to process list:", "No process is present in the list.",
       "Please select process(es) or click cancel to exit."},
      {340, 1135, 1136, 1137, 1322, "Directory Name", "Browse to import directory list.",
       "Select directory to add to directory list:", nullptr, "Please select directory or click cancel to exit."},
      {322, 1069, 1070, 1071, 1307, "File Masks", "Browse to import file to add file name.",
       "Select file name(s) to add to file name list:", nullptr, "Please select file name or click cancel to exit."},
  };
  return kTexts[static_cast<int>(kind)];
}

const InheritTexts& InheritOf(EntryKind kind) {
  static const InheritTexts kTexts[] = {
      {324, 1079, 1308, "Select file type from previous list to add to file type list:",
       "Please select file type or click cancel to exit."},
      {328, 1095, 1311, "Select process  from previous process List:", "Please select process or click cancel to exit."},
      {338, 1130, 1319, "Select directory from previous directory list:",
       "Please select directory or click cancel to exit"},
      {320, 1064, 1305, "Select file name from previous list:", "Please select file name(s) or click cancel to exit."},
  };
  return kTexts[static_cast<int>(kind)];
}

}  // namespace

// ------------------------------------------------------------------ by hand

CListEntryManualDlg::CListEntryManualDlg(EntryKind kind, QWidget* parent) : CEntryDialogBase(parent), kind_(kind) {
  const ManualTexts& t = ManualOf(kind);
  setObjectName(QString("AddManually%1").arg(t.layout));
  setWindowTitle("Add Manually");
  const bool fileTypes = kind == EntryKind::FileTypes;
  setFixedSize(420, fileTypes ? 400 : 130);
  Label(this, t.label, 12, 14, 150);
  edit_ = Named(new QLineEdit(this), t.edit);
  edit_->setMaxLength(128);
  edit_->setGeometry(165, 12, fileTypes ? 150 : 243, 24);
  QPushButton* ok = OkCancel(this, t.ok);
  connect(ok, &QPushButton::clicked, this, &CListEntryManualDlg::OnOk);
  // The other kinds end here with one edit line. The check list and its Add and Remove buttons are
  // built for file types alone, so code that uses list_ must stay tied to that kind.
  if (!fileTypes) return;
  Label(this, "Enter file type as dot and file extension. For eg. \".txt\".", 12, 44, 396);
  auto* add = Named(new QPushButton("Add", this), 1081);
  add->setGeometry(322, 12, 86, 24);
  Label(this, "Select file type to add to file type list:", 12, 72, 396);
  list_ = MakeCheckList(this, 1083, "File Type", 250);
  list_->setGeometry(12, 94, 396, 220);
  auto* remove = Named(new QPushButton("Remove", this), 1082);
  remove->setGeometry(12, 322, 86, 24);
  connect(add, &QPushButton::clicked, this, &CListEntryManualDlg::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CListEntryManualDlg::OnRemove);
  connect(edit_, &QLineEdit::textChanged, this, &CListEntryManualDlg::OnTextEdited);
}

// Runs on each change of the text. Putting the cleaned text back fires textChanged again, but that
// nested call finds nothing to remove and returns at once, so the message appears once per bad
// input. The cursor is then set at the end of the text.
void CListEntryManualDlg::OnTextEdited(const QString& text) {
  std::string cleaned = Text(text);
  if (!lists::RemoveFileTypeCharacters(cleaned)) return;
  Info(QString("File type cannot contain following characters.\\/:?\"<>|'"), "Add Manually");
  edit_->setText(Q(cleaned));
  edit_->setCursorPosition(static_cast<int>(edit_->text().size()));
}

void CListEntryManualDlg::OnAdd() {
  const std::string typed = platform::text::TrimWhite(Text(edit_->text()));
  if (typed.empty()) {
    Info("Please enter a file type.", "Add Manually");
    return;
  }
  // Normalised before the comparison, so that the duplicate test sees the same form that would be
  // stored. The test ignores case: a type differing from a listed one only in capitals is refused.
  const std::string type = lists::NormalizeFileType(typed);
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (EqualsNoCase(Text(list_->GetItemText(row, 0)), type)) {
      Info("Selected file mask already exists in the list.", "Add Manually");
      return;
    }
  }
  // New types go in at the top and already ticked, since OnOk takes ticked rows only.
  const int row = list_->InsertItem(0, Q(type));
  list_->SetCheck(row, true);
  edit_->clear();
}

void CListEntryManualDlg::OnRemove() {
  if (CheckedTexts(list_).empty()) {
    Info("Please select file type to remove.", "Add Manually");
    return;
  }
  if (!AskYesNo("Are you sure to remove selected file type.", "Add Manually")) return;
  RemoveCheckedRows(list_);
}

void CListEntryManualDlg::OnOk() {
  result.clear();
  if (kind_ == EntryKind::FileTypes) {
    // For file types only the ticked rows count; text still standing in the edit line and not yet
    // added is not taken.
    const StringArray ticked = CheckedTexts(list_);
    if (ticked.empty()) {
      Info("Please select at least one file type.", "Add Manually");
      return;
    }
    result = ticked;
    accept();
    return;
  }
  const std::string text = platform::text::TrimWhite(Text(edit_->text()));
  if (text.empty()) {
    Info(ManualOf(kind_).empty, "Add Manually");
    return;
  }
  if (kind_ == EntryKind::Directories && text.find("\\\\") != std::string::npos) {
    Info("Invalid directory.", "Add Manually");
    return;
  }
  result = {text};
  accept();
}

// --------------------------------------------------------------- from a file

CListEntryImportDlg::CListEntryImportDlg(EntryKind kind, QWidget* parent) : CEntryDialogBase(parent), kind_(kind) {
  const ImportTexts& t = ImportOf(kind);
  setObjectName(QString("ImportFromFile%1").arg(t.layout));
  setWindowTitle("Import From File");
  setFixedSize(420, 400);
  Label(this, t.browseText, 12, 10, 396);
  path_ = Named(new QLineEdit(this), t.edit);
  path_->setReadOnly(true);
  path_->setGeometry(12, 34, 300, 24);
  auto* browse = Named(new QPushButton("Browse", this), t.browse);
  browse->setGeometry(320, 34, 88, 24);
  Label(this, t.listText, 12, 68, 396);
  list_ = MakeCheckList(this, t.list, t.column, 250);
  list_->setGeometry(12, 90, 396, 262);
  QPushButton* ok = OkCancel(this, t.ok);
  // The picker is a replaceable function that returns an empty string on cancel, which OnBrowse
  // treats as nothing to do. This default shows Qt's own file dialog, limited to csv files.
  pickFile = [](QWidget* owner) {
    QFileDialog dialog(owner, "Import From File", QString(), "Csv Files (*.csv)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);  // a typed name that is missing then fails to open
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  connect(browse, &QPushButton::clicked, this, &CListEntryImportDlg::OnBrowse);
  connect(ok, &QPushButton::clicked, this, &CListEntryImportDlg::OnOk);
}

void CListEntryImportDlg::OnBrowse() {
  const QString path = pickFile ? pickFile(this) : QString();
  if (path.isEmpty()) return;
  path_->setText(path);
  StringArray rows;
  // The old rows are cleared only after a successful read, so a failed one leaves the list as it
  // was. The heading for this kind tells the reader which column to take.
  if (!lists::ReadMemberImportFile(Text(path), ImportOf(kind_).column, rows)) return;
  list_->DeleteAllItems();
  for (const std::string& text : rows) {
    const int row = list_->InsertItem(list_->GetItemCount(), Q(text));
    list_->SetCheck(row, true);
  }
}

void CListEntryImportDlg::OnOk() {
  result.clear();
  const ImportTexts& t = ImportOf(kind_);
  // Only the process kind has a separate text for an empty list. The other kinds fall through to
  // the next check, where an empty list has no ticked rows and is refused with the noneTicked
  // text.
  if (t.emptyList != nullptr && list_->GetItemCount() == 0) {
    Info(t.emptyList, "Import From File");
    return;
  }
  const StringArray ticked = CheckedTexts(list_);
  if (ticked.empty()) {
    Info(t.noneTicked, "Import From File");
    return;
  }
  // Rows are merged one by one instead of copied, so a value repeated in the file is handed over
  // once.
  for (const std::string& text : ticked) lists::AppendUnique(result, text);
  accept();
}

// ---------------------------------------------------------- from other lists

CListEntryInheritDlg::CListEntryInheritDlg(EntryKind kind, QWidget* parent, CSettingDBManagement* store)
    : CEntryDialogBase(parent), kind_(kind) {
  const InheritTexts& t = InheritOf(kind);
  setObjectName(QString("InheritFromList%1").arg(t.layout));
  setWindowTitle("Inherit From List");
  setFixedSize(420, 400);
  Label(this, t.prompt, 12, 10, 396);
  tree_ = Named(new CTovikTreeCtrl(this), t.tree);
  tree_->setGeometry(12, 34, 396, 318);
  QPushButton* ok = OkCancel(this, t.ok);
  connect(ok, &QPushButton::clicked, this, &CListEntryInheritDlg::OnOk);

  // Fills a two-level tree, lists above their members, with everything ticked at the start.
  // Without a store the tree stays empty and OnOk can only refuse.
  std::vector<lists::InheritedList> inherited;
  CSettingDBManagement* source = FrameStore(store);
  if (source != nullptr) lists::ReadInheritedLists(*source, kind, inherited);
  for (const lists::InheritedList& list : inherited) {
    QTreeWidgetItem* node = tree_->InsertItemWithImage(tree_->invisibleRootItem(), 0, -1, Q(list.name), 1);
    for (const std::string& member : list.members) {
      QTreeWidgetItem* child = tree_->InsertItemWithImage(node, 1, -1, Q(member), 2);
      CTovikTreeCtrl::SetCheckImage(child, CTovikTreeCtrl::kChecked);
    }
    CTovikTreeCtrl::SetCheckImage(node, CTovikTreeCtrl::kChecked);
  }
}

void CListEntryInheritDlg::OnOk() {
  result.clear();
  for (int l = 0; l < tree_->topLevelItemCount(); ++l) {
    QTreeWidgetItem* list = tree_->topLevelItem(l);
    // An unticked list drops all its members without looking at them. Any other state of the list
    // leaves the decision to each member's own tick.
    if (CTovikTreeCtrl::GetCheckImage(list) == CTovikTreeCtrl::kUnchecked) continue;
    for (int m = 0; m < list->childCount(); ++m) {
      if (CTovikTreeCtrl::GetCheckImage(list->child(m)) == CTovikTreeCtrl::kUnchecked) continue;
      // The same member may sit in several lists; it is taken once, at the place where it first
      // occurs in the tree.
      lists::AppendUnique(result, Text(list->child(m)->text(0)));
    }
  }
  if (result.empty()) {
    Info(InheritOf(kind_).refusal, "Inherit From List");
    return;
  }
  accept();
}

// --------------------------------------------------------- running processes

CTovikDlgLMPANDefaultProcess::CTovikDlgLMPANDefaultProcess(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMPANDefaultProcess");
  setWindowTitle("Add Default Process");
  setFixedSize(320, 400);
  Label(this, "Default Process List:", 12, 10, 296);
  list_ = MakeCheckList(this, 1100, "System Common Process", 250);
  list_->setGeometry(12, 34, 296, 318);
  QPushButton* ok = OkCancel(this, 1313);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMPANDefaultProcess::OnOk);
  StringArray names;
  // The lambda fills names by reference and the loop below reads it straight away, so this call
  // must not return before the work is done. The rows start unticked, unlike those of the import
  // and inherit dialogs.
  RunOffTheWindow([&] { names = lists::RunningProcessNames(); });
  for (const std::string& name : names) list_->InsertItem(list_->GetItemCount(), Q(name));
}

void CTovikDlgLMPANDefaultProcess::OnOk() {
  result.clear();
  const StringArray ticked = CheckedTexts(list_);
  if (ticked.empty()) {
    Info("Please select process(es) or click cancel to exit.", "Add Default Process");
    return;
  }
  result = ticked;
  accept();
}

// ------------------------------------------------------------ common folders

CTovikDlgLMDIRANAddDefault::CTovikDlgLMDIRANAddDefault(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMDIRANAddDefault");
  setWindowTitle("Add Default Directory");
  setFixedSize(320, 300);
  Label(this, "Select from default directory:", 12, 10, 296);
  list_ = MakeCheckList(this, 1143, "System Common Directories", 250);
  list_->setGeometry(12, 34, 296, 218);
  QPushButton* ok = OkCancel(this, 1321);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMDIRANAddDefault::OnOk);
  for (const char* folder : lists::kCommonFolders) list_->InsertItem(list_->GetItemCount(), folder);
}

void CTovikDlgLMDIRANAddDefault::OnOk() {
  result.clear();
  const StringArray ticked = CheckedTexts(list_);
  if (ticked.empty()) {
    Info("Please select directory or click cancel to exit.", "Add Default Directory");
    return;
  }
  result = ticked;
  accept();
}

// ------------------------------------------------------------ share browser

namespace {
constexpr const char* kSelectServer = "-Select File Server-";
// Holds the node's kind as an integer. The next role, kDataRole + 1, is set on leaves only and
// tells whether the entry was reported as a file.
constexpr int kDataRole = Qt::UserRole + 7;
// Gives 0 for a null node and also for one without stored data, as toInt on an empty QVariant
// yields 0.
int DataOf(const QTreeWidgetItem* node) { return node == nullptr ? 0 : node->data(0, kDataRole).toInt(); }
}  // namespace

// The mode is assigned after construction, so nothing here may depend on it; the list heading that
// does is set in showEvent.
CTovikDlgLMDIRANScan::CTovikDlgLMDIRANScan(QWidget* parent, CSettingDBManagement* store)
    : CEntryDialogBase(parent), store_(store), enumerator_(std::make_unique<CTovikEnumServerDrive>()) {
  setObjectName("CTovikDlgLMDIRANScan");
  setWindowTitle("Scan and Add");
  setFixedSize(640, 420);
  Label(this, "File Servers :", 12, 14, 90);
  servers_ = Named(new QComboBox(this), 1138);
  servers_->addItem(kSelectServer);
  servers_->setGeometry(105, 12, 200, 24);
  auto* get = Named(new QPushButton("Get File Server", this), 1139);
  get->hide();
  tree_ = Named(new QTreeWidget(this), 1140);
  tree_->setHeaderHidden(true);
  tree_->setGeometry(12, 46, 270, 320);
  tree_->installEventFilter(this);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* add = Named(new QPushButton("\u2192", this), 1142);
  add->setToolTip("Add");
  add->setGeometry(290, 160, 40, 26);
  auto* remove = Named(new QPushButton("\u2190", this), 1356);
  remove->setToolTip("Remove");
  remove->setGeometry(290, 196, 40, 26);
  list_ = MakeCheckList(this, 1141, "Directory", 300);
  list_->setGeometry(338, 46, 290, 320);
  QPushButton* ok = OkCancel(this, 1323);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMDIRANScan::OnOk);
  connect(add, &QPushButton::clicked, this, &CTovikDlgLMDIRANScan::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CTovikDlgLMDIRANScan::OnRemove);
  // The activated signal comes only from a choice made by the user, so filling the box in
  // showEvent does not start a scan.
  connect(servers_, &QComboBox::activated, this, &CTovikDlgLMDIRANScan::OnServerChosen);
  connect(tree_, &QTreeWidget::itemExpanded, this, &CTovikDlgLMDIRANScan::Expand);
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* node = tree_->itemAt(at);
    if (node == nullptr || DataOf(node) == lists::kScanRootNode) return;
    // The menu is offered only where adding can apply. In mode 10 that is a node whose kind is 3
    // or higher; in the other modes it is a leaf flagged as a file.
    const bool offered = mode == 10 ? DataOf(node) >= 3 : DataOf(node) == lists::kScanFileNode && node->data(0, kDataRole + 1).toBool();
    if (!offered) return;
    // OnAdd works on the current item, and a right click need not have made this node current.
    tree_->setCurrentItem(node);
    QMenu menu(this);
    menu.setObjectName("menu492");
    QAction* addAction = menu.addAction("Add");
    if (menu.exec(tree_->viewport()->mapToGlobal(at)) == addAction) OnAdd();
  });
}

CTovikDlgLMDIRANScan::~CTovikDlgLMDIRANScan() = default;

void CTovikDlgLMDIRANScan::SetEnumerator(std::unique_ptr<CTovikEnumServerDrive> enumerator) {
  enumerator_ = std::move(enumerator);
}

void CTovikDlgLMDIRANScan::showEvent(QShowEvent* event) {
  CEntryDialogBase::showEvent(event);
  // A dialog can receive more than one show event. Without this guard each further one would
  // append the server names again and clear the result.
  if (started_) return;
  started_ = true;
  result.clear();
  list_->setHeaderLabels({mode == 10 ? "Directory" : "File Masks"});
  StringArray names, domains;
  if (CSettingDBManagement* store = FrameStore(store_); store != nullptr && store->GetHostNamesAndDomains(names, domains)) {
    for (const std::string& name : names) servers_->addItem(Q(name));
  }
}

// A null parent makes a top-level node. An expandable node shows its expand mark while still
// childless; that lets the user open it, and Expand reads its content only then.
QTreeWidgetItem* CTovikDlgLMDIRANScan::AddNode(QTreeWidgetItem* parent, const QString& text, int data,
                                               bool expandable) {
  auto* node = parent == nullptr ? new QTreeWidgetItem(tree_, {text}) : new QTreeWidgetItem(parent, {text});
  node->setData(0, kDataRole, data);
  node->setChildIndicatorPolicy(expandable ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  return node;
}

// Choosing a server only rebuilds the tree; the server itself is not queried until its node is
// expanded. Choosing the placeholder entry leaves the tree empty. Servers opened earlier stay in
// connected_ until the dialog closes.
void CTovikDlgLMDIRANScan::OnServerChosen(int index) {
  tree_->clear();
  const QString text = servers_->itemText(index);
  if (text.compare(kSelectServer, Qt::CaseInsensitive) == 0) return;
  QTreeWidgetItem* root = AddNode(nullptr, "File Server", lists::kScanRootNode, true);
  AddNode(root, text, lists::kScanServerNode, true);
  QSignalBlocker quiet(tree_);  // the root lists nothing itself
  root->setExpanded(true);
}

// Climbs from the node up to, but not including, the server node, so the texts are gathered leaf
// first. A folder Sub in a share Docs gives Sub, Docs and the share-folder text, which
// ScanNodePath joins into a path. The server node itself gives no texts.
std::string CTovikDlgLMDIRANScan::NodePath(QTreeWidgetItem* node) const {
  StringArray texts;
  for (QTreeWidgetItem* at = node; at != nullptr && DataOf(at) != lists::kScanServerNode &&
                                   DataOf(at) != lists::kScanRootNode;
       at = at->parent())
    texts.push_back(Text(at->text(0)));
  return lists::ScanNodePath(texts);
}

void CTovikDlgLMDIRANScan::Expand(QTreeWidgetItem* node) {
  if (node == nullptr || DataOf(node) == lists::kScanRootNode) return;
  if (node->text(0) == "UNDEFINED") {
    Info("Undefined file server cannot be enumerated.", "Scan and Add");
    return;
  }
  // Children already present mean the node has been read, so opening it again does not query the
  // server a second time.
  if (node->childCount() > 0) return;
  // The server's name is not kept on each node, so it is looked up by climbing to the server node.
  // A node without such an ancestor is ignored.
  QTreeWidgetItem* serverNode = node;
  while (serverNode != nullptr && DataOf(serverNode) != lists::kScanServerNode) serverNode = serverNode->parent();
  if (serverNode == nullptr) return;
  const std::string server = Text(serverNode->text(0));
  StringArray names, kinds;
  CWaitCursor wait;
  if (node == serverNode) {
    // Off the window like the other reads: a login request or a failure box
    // of the drive query is shown on the GUI thread while it waits.
    StringArray drives;
    bool listed = false;
    RunOffTheWindow([&] { listed = enumerator_->EnumDrives(server, drives, this); });
    // Only a server whose drives were listed is remembered for DisconnectAll. The share-folder
    // node is added in either case, so shares can still be tried when the drive query fails.
    if (listed) connected_.push_back(server);
    for (const std::string& drive : drives) AddNode(node, Q(drive), lists::kScanDriveNode, true);
    AddNode(node, lists::kShareFolderText, lists::kScanShareFolderNode, true);
    // When the call came from a key press the node may still be closed, and opening it emits
    // itemExpanded and enters Expand again. That nested call ends at the childCount test, because
    // the share-folder node is already there.
    node->setExpanded(true);
    return;
  }
  if (DataOf(node) == lists::kScanShareFolderNode) {
    RunOffTheWindow([&] { enumerator_->EnumShares(server, names, kinds); });
  } else {
    const std::string folder = lists::ScanFolderOf(server, NodePath(node));
    RunOffTheWindow([&] { enumerator_->EnumFolder(mode, folder, names, kinds); });
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A name holding "\" would break the node paths; "." and ".." are no entries.
    if (!lists::IsBrowsableEntryName(names[k])) continue;
    // The kinds array may be shorter than the names. A missing kind counts as empty, which gives a
    // leaf not flagged as a file.
    const std::string kind = k < kinds.size() ? kinds[k] : std::string();
    if (EqualsNoCase(kind, "DIRECTORY")) {
      AddNode(node, Q(names[k]), lists::kScanFolderNode, true);
    } else {
      QTreeWidgetItem* leaf = AddNode(node, Q(names[k]), lists::kScanFileNode, false);
      leaf->setData(0, kDataRole + 1, kind == "FILE");
    }
  }
  // Nothing usable was found, so the expand mark is taken away.
  if (node->childCount() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool CTovikDlgLMDIRANScan::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QTreeWidgetItem* node = tree_->currentItem();
    // The filter sees the key before the tree does, so a childless node is read first and its
    // children are in place when the key is handled. Down is left out, so moving through the tree
    // with it does not query each node passed.
    if (key->key() != Qt::Key_Down && node != nullptr && node->childCount() == 0) Expand(node);
  }
  return CEntryDialogBase::eventFilter(watched, event);
}

// Serves both the arrow button and the context menu. ScanAddText decides by mode and node kind
// whether the node may be added, and reports a refusal through its last argument, which must be
// tested before the text is used.
void CTovikDlgLMDIRANScan::OnAdd() {
  QTreeWidgetItem* node = tree_->currentItem();
  if (node == nullptr) return;
  std::string refusal;
  const bool isFile = DataOf(node) == lists::kScanFileNode && node->data(0, kDataRole + 1).toBool();
  const std::string text = lists::ScanAddText(mode, DataOf(node), isFile, Text(node->text(0)), NodePath(node), refusal);
  if (!refusal.empty()) {
    Info(Q(refusal), "Scan and Add");
    return;
  }
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    // This comparison is exact, unlike the one for typed file types: two paths that differ only in
    // case are both accepted.
    if (Text(list_->GetItemText(row, 0)) == text) {
      Info("Selected item already added to the list.", "Scan and Add");
      return;
    }
  }
  const int row = list_->InsertItem(0, Q(text));
  list_->SetCheck(row, true);
}

void CTovikDlgLMDIRANScan::OnRemove() {
  // An empty list is ignored silently; a filled list with no ticks gets a message.
  if (list_->GetItemCount() == 0) return;
  if (CheckedTexts(list_).empty()) {
    Info("Please select the item(s) that you want to remove from the list.", "Scan and Add");
    return;
  }
  if (!AskYesNo("Do you really want to remove selected item(s) from the list?", "Scan and Add")) return;
  RemoveCheckedRows(list_);
}

void CTovikDlgLMDIRANScan::OnOk() {
  result.clear();
  if (list_->GetItemCount() == 0) {
    Info(mode == 10 ? "Please add directory." : "Please select atleast one file name to add.", "Scan and Add");
    return;
  }
  const StringArray ticked = CheckedTexts(list_);
  if (ticked.empty()) {
    Info(mode == 10 ? "Please select at least one directory to add." : "Please select at least one file name to add.",
         "Scan and Add");
    return;
  }
  result = ticked;
  // Closing through accept does not pass through reject, so each of the two has to release the
  // servers itself.
  DisconnectAll();
  accept();
}

// Cancel, the Escape key and closing the window all arrive here in a QDialog, so this one override
// covers leaving without a result.
void CTovikDlgLMDIRANScan::reject() {
  DisconnectAll();
  CEntryDialogBase::reject();
}

void CTovikDlgLMDIRANScan::DisconnectAll() {
  CWaitCursor wait;
  for (const std::string& server : connected_) enumerator_->Disconnect(server);
  // Emptying the list makes a second call harmless, as no server is then left to disconnect.
  connected_.clear();
}

// ------------------------------------------------------------ registration

namespace {

// The parent goes last because the dialogs' constructors take it after their own arguments. The
// return value of exec can be ignored: result is filled only when OnOk accepts.
template <class Dialog, class... Args>
StringArray RunEntry(QWidget* parent, Args... args) {
  Dialog dialog(args..., parent);
  dialog.exec();
  return dialog.result;
}

}  // namespace

void RegisterListEntryDialogs() {
  auto& entries = MemberEntryDialogs();
  const EntryKind kinds[] = {EntryKind::FileTypes, EntryKind::Processes, EntryKind::Directories, EntryKind::FileNames};
  for (EntryKind kind : kinds) {
    // The kind is captured by value because the registered function runs long after this loop has
    // ended. The second parameter is ignored here; only the scan dialog below uses it as its mode.
    entries.Register(ManualOf(kind).layout,
                     [kind](QWidget* parent, int) { return RunEntry<CListEntryManualDlg>(parent, kind); });
    entries.Register(ImportOf(kind).layout,
                     [kind](QWidget* parent, int) { return RunEntry<CListEntryImportDlg>(parent, kind); });
    entries.Register(InheritOf(kind).layout,
                     [kind](QWidget* parent, int) { return RunEntry<CListEntryInheritDlg>(parent, kind); });
  }
  entries.Register(330, [](QWidget* parent, int) { return RunEntry<CTovikDlgLMPANDefaultProcess>(parent); });
  entries.Register(342, [](QWidget* parent, int) { return RunEntry<CTovikDlgLMDIRANAddDefault>(parent); });
  entries.Register(341, [](QWidget* parent, int mode) {
    CTovikDlgLMDIRANScan dialog(parent);
    // The mode has to be set between construction and exec, since showEvent already reads it for
    // the heading. RunEntry leaves no room for that step, so the dialog is run by hand.
    dialog.mode = mode;
    dialog.exec();
    return dialog.result;
  });
}
