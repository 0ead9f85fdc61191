/*
 * Collects file servers through small modal dialogs and hands the choice back in public members.
 * Callers set the inputs first, run exec and then read the results; the OnOk handlers clear old
 * results, check the input, and reach accept only when there is something to return. Domains for
 * the combos and the scan tree come from ReadNetworkDomains when a dialog is first shown. That
 * read and the echo test go through RunOffTheWindow, which keeps the calling function waiting
 * while the window still repaints.
 */
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <thread>

#include "common/StringListNoCase.h"
#include "gui/CheckListCtrl.h"
#include "platform/text/Text.h"
#include "remoteadmin/ConsoleHooks.h"
#include "remoteadmin/IcmpEcho.h"
#include "remoteadmin/SelectComputerNetwork.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"
#include "settingsconsole/foundation/TovikTreeGrid.h"
#include "settingsconsole/lists/FileServerEntry.h"

namespace {

// Placeholder entry of the domain combos; DomainOf refuses it as a domain.
constexpr const char* kSelect = "-Select-";

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, int h = 18) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setGeometry(x, y, w, h);
  return label;
}

// The control ids become object names through Named. The header box is set up after the columns
// are in.
CCheckListCtrl* MakeCheckList(QWidget* parent, int id, const QStringList& columns, int width) {
  auto* list = CEntryDialogBase::Named(new CCheckListCtrl(parent), id);
  list->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
  for (int k = 0; k < columns.size(); ++k) list->InsertColumn(k, columns[k], Qt::AlignLeft, width);
  list->InitHeaderCheckBox();
  return list;
}

int CheckedCount(const CCheckListCtrl* list) {
  int count = 0;
  for (int row = 0; row < list->GetItemCount(); ++row) count += list->GetCheck(row) ? 1 : 0;
  return count;
}

// Removes the ticked rows; an emptied list shows its header box unticked.
void RemoveCheckedRows(CCheckListCtrl* list) {
  // Goes from the bottom up because a deletion moves the later rows up. With rows 1 and 2 ticked,
  // a forward loop would delete row 1, find the old row 2 at index 1 and step past it.
  for (int row = list->GetItemCount() - 1; row >= 0; --row) {
    if (list->GetCheck(row)) list->DeleteItem(row);
  }
  if (list->GetItemCount() == 0) list->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kUnchecked);
}

// Qt gives UTF-8 here, which matches the QString::fromStdString calls that put texts back into the
// controls.
std::string Text(const QString& text) { return text.toStdString(); }

// Editable, so a domain that the network read did not list can still be typed.
QComboBox* MakeDomainCombo(QWidget* parent, int id) {
  auto* combo = CEntryDialogBase::Named(new QComboBox(parent), id);
  combo->setEditable(true);
  combo->addItem(kSelect);
  return combo;
}

// Puts the network's domains in front of "-Select-" and selects it.
void FillDomainCombo(QComboBox* combo) {
  CWaitCursor wait;
  const StringArray domains = ReadNetworkDomains();
  // Inserting at k keeps the order of the list and pushes the placeholder down. Three domains take
  // indexes 0 to 2 and "-Select-" ends at 3, which is count() - 1; with no domains it stays at 0
  // and is selected all the same.
  for (std::size_t k = 0; k < domains.size(); ++k)
    combo->insertItem(static_cast<int>(k), QString::fromStdString(domains[k]));
  combo->setCurrentIndex(combo->count() - 1);
}

// The combo's text as a domain: empty or "-Select-" refused.
bool DomainOf(QComboBox* combo, int mode, std::string& domain) {
  if (mode == kFilerMode) {
    domain = "N/A";
    return true;
  }
  domain = Text(combo->currentText());
  return !domain.empty() && !EqualsNoCase(domain, kSelect);
}

QLineEdit* MakeAddressEdit(QWidget* parent, int id) {
  auto* edit = CEntryDialogBase::Named(new QLineEdit(parent), id);
  // Limits the shape while typing, not the values: empty text, "10.", "10.0..5" and "999.1" all
  // match. Deciding whether the text is a usable address is left to the range expansion in OnOk.
  // The expression is built once and shared, while each validator belongs to its edit.
  static const QRegularExpression kDotted(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)");
  edit->setValidator(new QRegularExpressionValidator(kDotted, edit));
  return edit;
}

}  // namespace

// The work must not touch widgets, since it runs outside the GUI thread, and must not throw, since
// an exception leaving a std::thread ends the process. Capturing locals by reference works for
// callers because this function returns only after the join; whatever the worker wrote can then be
// read without a lock.
void RunOffTheWindow(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&] {
    work();
    // Queued, so the quit is carried out by the thread that owns the loop. If the work ends before
    // exec has started, the event waits in the queue and stops the loop once it runs; a direct
    // quit at that moment would have no effect.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  // Paint and timer events still run, but mouse and key input is held back, so the user cannot
  // press a button again or close the dialog in the middle of the work.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The quit is posted shortly before the thread ends. The join covers that rest, and a
  // std::thread destroyed while still joinable would end the process.
  worker.join();
}

// Returns a reference to one function object for the whole process, so assigning to it changes the
// source for every later read. The default is created on the first call. It copies names and error
// text whether or not the enumeration succeeded.
DomainLister& DomainListSource() {
  static DomainLister source = [](StringArray& domains, std::string& error) {
    CSelectComputerNetwork network;
    const bool ok = network.EnumNetworkLevel();
    domains = network.GetNames();
    error = network.GetErrorText();
    return ok;
  };
  return source;
}

// A failed read still returns the names that the lister delivered, so callers go on with a partial
// or empty list. The message comes after the worker has been joined and therefore appears from the
// calling thread.
StringArray ReadNetworkDomains() {
  StringArray domains;
  std::string error;
  bool ok = true;
  RunOffTheWindow([&] { ok = DomainListSource()(domains, error); });
  if (!ok) ShowConsoleMessage(error, "", MessageIcon::kNone, nullptr);
  return domains;
}

// ------------------------------------------------------------- 526 IP range

CTovikDlgLMHGANAddIpRange::CTovikDlgLMHGANAddIpRange(QWidget* parent)
    : CEntryDialogBase(parent, DialogKeys::kNormal) {
  setObjectName("CTovikDlgLMHGANAddIpRange");
  setWindowTitle("Add IP Range");
  setFixedSize(400, 230);
  Label(this, "Select domain and set start and end IP. All file servers in that IP range will be added to the "
              "software.",
        12, 10, 376, 36);
  // The object name is needed later: showEvent looks this label up as "id1517" and uses the result
  // without a null check. The same holds for the labels of the manual dialog.
  Named(Label(this, "Domain/Workgroup : ", 12, 58, 130), 1517);
  domainCombo_ = MakeDomainCombo(this, 1017);
  domainCombo_->setGeometry(150, 56, 230, 24);
  auto* group = new QLabel("Set Range", this);
  group->setGeometry(12, 92, 200, 18);
  Label(this, "Start IP : ", 24, 118, 100);
  start_ = MakeAddressEdit(this, 1018);
  start_->setGeometry(150, 116, 160, 24);
  Label(this, "End IP : ", 24, 150, 100);
  end_ = MakeAddressEdit(this, 1019);
  end_->setGeometry(150, 148, 160, 24);
  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(210, 192, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(300, 192, 80, 26);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMHGANAddIpRange::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads mode, so the caller must set it before the dialog is shown; a later change no longer
// affects the combo.
void CTovikDlgLMHGANAddIpRange::showEvent(QShowEvent* event) {
  CEntryDialogBase::showEvent(event);
  if (filled_) return;
  // Set before the domains are read, because the read runs an event loop in which another show
  // event could arrive. A second fill would insert every domain twice.
  filled_ = true;
  if (mode == kFilerMode) {
    domainCombo_->hide();
    findChild<QLabel*>("id1517")->hide();
    return;
  }
  FillDomainCombo(domainCombo_);
}

// Clearing addresses first means that a refused attempt leaves nothing from an earlier one.
void CTovikDlgLMHGANAddIpRange::OnOk() {
  constexpr const char* kCaption = "Add IP Range";
  addresses.clear();
  const std::string start = platform::text::TrimWhite(Text(start_->text()));
  const std::string end = platform::text::TrimWhite(Text(end_->text()));
  if (start.empty() || end.empty()) {
    Info("Please enter valid start and end IP.", kCaption);
    return;
  }
  if (!DomainOf(domainCombo_, mode, domain_)) {
    Info("Please select domain/workgroup name.", kCaption);
    return;
  }
  StringArray range;
  // The expansion answers with a refusal text, and an empty text means success. It fills a local
  // list, so addresses changes only once the whole range has been accepted.
  if (const std::string refusal = lists::ExpandIpRange(start, end, range); !refusal.empty()) {
    Info(QString::fromStdString(refusal), kCaption);
    return;
  }
  addresses = range;
  accept();
}

// ------------------------------------------------------ 312 add manually

CTovikDlgLMHGANAddManually::CTovikDlgLMHGANAddManually(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMHGANAddManually");
  setWindowTitle("Add File Server Manually");
  setFixedSize(560, 420);
  Named(Label(this, "Enter file server name, select domain and click add.", 12, 10, 536, 20), 9001);
  Label(this, "File Server Name or IP : ", 12, 44, 150);
  name_ = Named(new QLineEdit(this), 1419);
  name_->setMaxLength(15);
  name_->setGeometry(165, 42, 200, 24);
  check_ = Named(new QPushButton("Check Availability", this), 1015);
  check_->setGeometry(375, 42, 170, 24);
  Named(Label(this, "Domain/Workgroup : ", 12, 78, 150), 1517);
  domainCombo_ = MakeDomainCombo(this, 1012);
  domainCombo_->setGeometry(165, 76, 200, 24);
  auto* add = Named(new QPushButton("Add", this), 1013);
  add->setGeometry(375, 76, 80, 24);
  auto* remove = Named(new QPushButton("Remove", this), 1014);
  remove->setGeometry(465, 76, 80, 24);
  Label(this, "Select File Server:", 12, 112, 300);
  list_ = MakeCheckList(this, 1016, {"File Server", "Domain/Workgroup"}, 250);
  list_->setGeometry(12, 134, 536, 230);
  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(375, 380, 80, 26);
  // Enter in the name field therefore triggers OK, not Add.
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(465, 380, 80, 26);
  connect(add, &QPushButton::clicked, this, &CTovikDlgLMHGANAddManually::OnAdd);
  connect(remove, &QPushButton::clicked, this, &CTovikDlgLMHGANAddManually::OnRemove);
  connect(check_, &QPushButton::clicked, this, &CTovikDlgLMHGANAddManually::OnCheckAvailability);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMHGANAddManually::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Filer mode needs no domain, so the hint loses that part and the combo is hidden without a
// network read. The mode must be set before the first show.
void CTovikDlgLMHGANAddManually::showEvent(QShowEvent* event) {
  CEntryDialogBase::showEvent(event);
  if (filled_) return;
  filled_ = true;
  if (mode == kFilerMode) {
    findChild<QLabel*>("id9001")->setText("Enter file server name and click add.");
    findChild<QLabel*>("id1517")->hide();
    domainCombo_->hide();
    return;
  }
  FillDomainCombo(domainCombo_);
}

// Adds one typed server to the list; the results are built later by OnOk from the ticked rows. A
// refused entry leaves the typed text in place so that it can be corrected.
void CTovikDlgLMHGANAddManually::OnAdd() {
  constexpr const char* kCaption = "Add Manually";
  const std::string typed = platform::text::TrimWhite(Text(name_->text()));
  if (typed.empty()) {
    Info("Please enter file server name or IP.", kCaption);
    return;
  }
  std::string domain;
  if (!DomainOf(domainCombo_, mode, domain)) {
    Info("Please select domain/workgroup name.", kCaption);
    return;
  }
  // Stored in upper case so that the exact domain comparison below also catches "corp" against an
  // existing "CORP". QString does the conversion because it also handles letters outside ASCII.
  domain = QString::fromStdString(domain).toUpper().toStdString();
  std::string name;
  // The rule writes the form to be stored into name; the duplicate check and the new row use that
  // form, not the typed text.
  if (!lists::ApplyServerNameRule(typed, name)) {
    Info("Invalid file server name or IP.", kCaption);
    return;
  }
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (!EqualsNoCase(Text(list_->GetItemText(row, 0)), name)) continue;
    if (Text(list_->GetItemText(row, 1)) == domain) {
      Info("File server already exists. Please select different file server.", kCaption);
      return;
    }
    break;  // only the first row of that name counts
  }
  // New entries go to the top and start ticked, so OK takes them unless the user clears the tick.
  const int row = list_->InsertItem(0, QString::fromStdString(name));
  list_->SetItemText(row, 1, QString::fromStdString(domain));
  list_->SetCheck(row, true);
  name_->clear();
}

// Changes the list only; names and domains are filled by OnOk alone.
void CTovikDlgLMHGANAddManually::OnRemove() {
  constexpr const char* kCaption = "Add Manually";
  if (CheckedCount(list_) == 0) {
    Info("Please select file server(s) to remove.", kCaption);
    return;
  }
  if (!AskYesNo("Are you sure to remove selected file server(s)?", kCaption)) return;
  RemoveCheckedRows(list_);
}

// Tests the text in the name field, not the rows of the list. The button stays disabled until the
// answer has been dismissed, and both branches lead to the line that enables it again.
void CTovikDlgLMHGANAddManually::OnCheckAvailability() {
  constexpr const char* kCaption = "Add Manually";
  check_->setEnabled(false);
  const QString host = name_->text().trimmed();
  if (host.isEmpty()) {
    Info("Enter a file server name or IP.", kCaption);
  } else {
    // The resolver takes UTF-8 names.
    const QByteArray name = host.toUtf8();
    bool answered = false;
    {
      // The inner block ends the wait cursor before the result box opens. The byte array lives
      // outside it and outlasts the worker, which reads its raw pointer.
      CWaitCursor wait;
      RunOffTheWindow([&] { answered = CIcmpEcho().Ping(name.constData()); });
    }
    Info(answered ? "Selected file server is available." : "Selected file server is not available.", kCaption);
  }
  check_->setEnabled(true);
}

// Builds two parallel lists from the ticked rows, top to bottom: index k in both belongs to the
// same server.
void CTovikDlgLMHGANAddManually::OnOk() {
  names.clear();
  domains.clear();
  if (CheckedCount(list_) == 0) {
    Info("Please select a file server.", "Add Manually");
    return;
  }
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (!list_->GetCheck(row)) continue;
    names.push_back(Text(list_->GetItemText(row, 0)));
    domains.push_back(Text(list_->GetItemText(row, 1)));
  }
  accept();
}

// ---------------------------------------------------------- 315 scan and add

CTovikLMHGANScanAdd::CTovikLMHGANScanAdd(QWidget* parent) : CEntryDialogBase(parent, DialogKeys::kNormal) {
  setObjectName("CTovikLMHGANScanAdd");
  setWindowTitle("Scan and Add");
  setFixedSize(420, 420);
  Label(this, "Select file servers to add in the software for audit.", 12, 10, 396, 20);
  tree_ = Named(new CTovikTreeCtrl(this), 1024);
  tree_->setGeometry(12, 36, 396, 330);
  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(238, 380, 80, 26);
  ok->setDefault(true);
  // Cancel is named id1355 in this dialog, whereas the other dialogs of this file name it id2.
  auto* cancel = Named(new QPushButton("Cancel", this), 1355);
  cancel->setGeometry(328, 380, 80, 26);
  connect(ok, &QPushButton::clicked, this, &CTovikLMHGANScanAdd::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts in the domains as top-level nodes only; OnOk expects servers as their children. The guard
// flag is set before the read for the same reason as in the IP range dialog.
void CTovikLMHGANScanAdd::showEvent(QShowEvent* event) {
  CEntryDialogBase::showEvent(event);
  if (filled_) return;
  filled_ = true;
  CWaitCursor wait;
  tree_->clear();
  for (const std::string& domain : ReadNetworkDomains())
    tree_->InsertItemWithImage(tree_->invisibleRootItem(), 2, -1, QString::fromStdString(domain),
                               CTovikTreeCtrl::kDomainNode);
}

void CTovikLMHGANScanAdd::OnOk() {
  names.clear();
  domains.clear();
  for (int d = 0; d < tree_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* domain = tree_->topLevelItem(d);
    // Only the unticked state skips a domain, so one with any other check image is searched server
    // by server.
    if (CTovikTreeCtrl::GetCheckImage(domain) == CTovikTreeCtrl::kUnchecked) continue;
    // The children decide the result: a ticked domain without server nodes contributes nothing,
    // and names stays empty if no other domain adds a server.
    for (int s = 0; s < domain->childCount(); ++s) {
      QTreeWidgetItem* server = domain->child(s);
      if (CTovikTreeCtrl::GetCheckImage(server) == CTovikTreeCtrl::kUnchecked) continue;
      names.push_back(Text(server->text(0)));
      domains.push_back(Text(domain->text(0)));
    }
  }
  if (names.empty()) {
    Info("Please select file server(s) to add to the software.", "Scan and Add");
    return;
  }
  accept();
}

// -------------------------------------------------------- 316 import file

CTovikLMHGANImportFile::CTovikLMHGANImportFile(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikLMHGANImportFile");
  setWindowTitle("Import From File");
  setFixedSize(460, 400);
  Label(this, "Select the file containing file server information.", 12, 10, 436, 20);
  path_ = Named(new QLineEdit(this), 1025);
  // Read-only, so the path can change only through OnBrowse.
  path_->setReadOnly(true);
  path_->setGeometry(12, 36, 340, 24);
  auto* browse = Named(new QPushButton("Browse", this), 1026);
  browse->setGeometry(360, 36, 88, 24);
  list_ = MakeCheckList(this, 1027, {"File Server", "Domain/Workgroup"}, 200);
  list_->setGeometry(12, 70, 436, 280);
  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(278, 362, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(368, 362, 80, 26);
  // Uses Qt's own file dialog instead of the native one and returns an empty string when the user
  // cancels.
  pickFile = [](QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, "Import From File", QString(), "Csv Files (*.csv)", nullptr,
                                        QFileDialog::DontUseNativeDialog);
  };
  connect(browse, &QPushButton::clicked, this, &CTovikLMHGANImportFile::OnBrowse);
  connect(ok, &QPushButton::clicked, this, &CTovikLMHGANImportFile::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The old rows are deleted only after the new file has been read, so a cancelled choice or a
// failed read keeps them. An unset pickFile counts as a cancel.
void CTovikLMHGANImportFile::OnBrowse() {
  const QString path = pickFile ? pickFile(this) : QString();
  if (path.isEmpty()) return;
  path_->setText(path);
  StringArray fileNames, fileDomains;
  if (!lists::ReadServerImportFile(Text(path), fileNames, fileDomains)) return;
  list_->DeleteAllItems();
  // Both lists are indexed with the same k, so the reader must deliver a domain, even an empty
  // one, for each name.
  for (std::size_t k = 0; k < fileNames.size(); ++k) {
    const int row = list_->InsertItem(list_->GetItemCount(), QString::fromStdString(fileNames[k]));
    list_->SetItemText(row, 1, QString::fromStdString(fileDomains[k]));
    list_->SetCheck(row, true);
  }
}

void CTovikLMHGANImportFile::OnOk() {
  names.clear();
  domains.clear();
  if (CheckedCount(list_) == 0) {
    Info("Please select at least one file server and click Next to continue.", "Import From File");
    return;
  }
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    if (!list_->GetCheck(row)) continue;
    const std::string name = Text(list_->GetItemText(row, 0));
    // Names are compared without case and the first ticked row wins: with FS1 in A above fs1 in B,
    // only FS1 with domain A is returned.
    if (IsStringInArrayNoCase(name, names)) continue;
    names.push_back(name);
    domains.push_back(Text(list_->GetItemText(row, 1)));
  }
  accept();
}

// ------------------------------------------------------ 311 inherit from list

CTovikDlgLMHGANInheritList::CTovikDlgLMHGANInheritList(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMHGANInheritList");
  setWindowTitle("Inherit From List");
  setFixedSize(440, 330);
  Label(this, "Inherit from below File Server Group List.", 10, 10, 420, 20);
  Label(this, "File Server Group List:", 10, 36, 420, 20);
  // No table holds file-server lists, so no group fills the grid.
  grid_ = Named(new CTovikTreeGrid(this), 100);
  grid_->InitColumns({"File Servers", "Domain/Workgroup"}, {150, 100});
  grid_->setFrameShape(QFrame::Box);
  grid_->setGeometry(10, 60, 420, 215);
  auto* ok = Named(new QPushButton("OK", this), kOkId);
  ok->setGeometry(260, 290, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(350, 290, 80, 26);
  connect(ok, &QPushButton::clicked, this, &CTovikDlgLMHGANInheritList::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The iterator visits the rows of all levels. Top-level rows are groups and are passed over even
// when ticked; only ticked rows below them count. Repeated names are dropped without regard to
// case, keeping the domain of the first one met.
void CTovikDlgLMHGANInheritList::OnOk() {
  names.clear();
  domains.clear();
  QTreeWidgetItemIterator it(grid_);
  for (; *it; ++it) {
    QTreeWidgetItem* row = *it;
    if (row->parent() == nullptr || !CTovikTreeGrid::IsTicked(row)) continue;
    const std::string name = Text(row->text(0));
    if (IsStringInArrayNoCase(name, names)) continue;
    names.push_back(name);
    domains.push_back(Text(row->text(1)));
  }
  if (names.empty()) {
    Info("Please select file server(s) or click cancel to exit.", "Inherit From List");
    return;
  }
  accept();
}

// -------------------------------------------------------- 455 error status

CTovikDlgErrorHost::CTovikDlgErrorHost(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgErrorHost");
  setWindowTitle("Error Status");
  setFixedSize(540, 300);
  Label(this, "Error occured while adding the following file server:", 10, 10, 520, 20);
  list_ = Named(new QTreeWidget(this), 1423);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({"File Server Name", "Error Status"});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 350);
  list_->setGeometry(10, 36, 520, 210);
  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(360, 260, 80, 26);
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(450, 260, 80, 26);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only stores copies; the rows are made in showEvent, so this must be called before the dialog is
// shown.
void CTovikDlgErrorHost::SetErrorList(const StringArray& names, const StringArray& errors) {
  names_ = names;
  errors_ = errors;
}

// Rebuilds the rows on every show, so no first-show flag is needed. The errors decide the count:
// three names with two errors give two rows.
void CTovikDlgErrorHost::showEvent(QShowEvent* event) {
  CEntryDialogBase::showEvent(event);
  list_->clear();
  for (std::size_t k = 0; k < errors_.size(); ++k) {
    // A name list shorter than the errors leaves the name empty.
    const QString name = k < names_.size() ? QString::fromStdString(names_[k]) : QString();
    // Constructing the item with the tree as parent appends it and gives the tree ownership.
    new QTreeWidgetItem(list_, {name, QString::fromStdString(errors_[k])});
  }
}

// ---------------------------------------------------------------- 317 remove

CTovikLMHGANRemove::CTovikLMHGANRemove(QWidget* parent) : CEntryDialogBase(parent, DialogKeys::kNoEscapeNoEnter) {
  setObjectName("CTovikLMHGANRemove");
  setWindowTitle("Remove");
  setFixedSize(300, 260);
  Label(this, "Selection Details", 10, 10, 280, 20);
  auto* list = Named(new QTreeWidget(this), 1028);
  list->setHeaderHidden(true);
  list->setGeometry(10, 34, 280, 180);
  auto* ok = Named(new QPushButton("OK", this), 1);
  ok->setGeometry(120, 224, 80, 26);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(210, 224, 80, 26);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
