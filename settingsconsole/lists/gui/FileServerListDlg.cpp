/*
 * Edits a named group of file servers and has the main frame save it. Each add button runs an
 * entry source that returns parallel names and domains, and OnAddFrom merges these into the check
 * list. The sources sit in a map by button id and are looked up at the click, so SetEntrySource
 * can replace one at any time before that. OnOk checks the input, passes the dialog itself to the
 * frame and closes only when the frame answers 1.
 */
#include "settingsconsole/lists/gui/FileServerListDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/StringListNoCase.h"
#include "gui/CheckListCtrl.h"
#include "gui/UserMessage.h"
#include "platform/text/Text.h"
#include "remoteadmin/TovikADManagement.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/lists/FileServerEntry.h"
#include "settingsconsole/lists/MemberListEditing.h"
#include "settingsconsole/lists/gui/FileServerEntryDialogs.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

// Runs any dialog with public names and domains members and copies them whatever the result. With
// evenWhenCancelled the caller is told to go on after a cancel as well.
template <class Dialog>
bool RunPairs(Dialog& dialog, StringArray& names, StringArray& domains, bool evenWhenCancelled) {
  const bool ok = dialog.exec() == QDialog::Accepted;
  names = dialog.names;
  domains = dialog.domains;
  return ok || evenWhenCancelled;
}

}  // namespace

std::string DomainOfComputerPath(const std::string& path) {
  if (path.rfind("WinNT://", 0) == 0) {
    const std::size_t slash = path.rfind('/');
    return slash > 8 ? path.substr(8, slash - 8) : std::string();
  }
  if (path.rfind("LDAP://", 0) != 0) return {};
  std::string upper = path;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t dc = upper.find("DC=");
  if (dc == std::string::npos) return {};
  const std::size_t end = upper.find(',', dc);
  return upper.substr(dc + 3, end == std::string::npos ? std::string::npos : end - dc - 3);
}

CTovikDlgLMHGAddNewGrp::CTovikDlgLMHGAddNewGrp(QWidget* parent) : CEntryDialogBase(parent) {
  setObjectName("CTovikDlgLMHGAddNewGrp");
  setWindowTitle(kCaption);
  setFixedSize(560, 460);
  auto* heading = new QLabel("Add File Server Group.", this);
  heading->setGeometry(12, 8, 536, 20);
  (new QLabel("Host File Server Name : ", this))->setGeometry(12, 38, 160, 20);
  name_ = Named(new QLineEdit(this), 1000);
  name_->setMaxLength(128);
  name_->setGeometry(175, 36, 373, 24);
  (new QLabel("Description : ", this))->setGeometry(12, 70, 160, 20);
  description_ = Named(new QLineEdit(this), 1001);
  description_->setMaxLength(128);
  description_->setGeometry(175, 68, 373, 24);
  (new QLabel("File Server list:", this))->setGeometry(12, 102, 300, 20);
  list_ = Named(new CCheckListCtrl(this), 1002);
  list_->SetExtendedStyle(CListCtrl::kFullRowSelect | CListCtrl::kCheckBoxes | CListCtrl::kGridLines);
  list_->InsertColumn(0, "File Server", Qt::AlignLeft, 200);
  list_->InsertColumn(1, "Domain/Workgroup", Qt::AlignLeft, 150);
  list_->InitHeaderCheckBox();
  list_->setGeometry(12, 124, 400, 280);
  const std::pair<int, const char*> buttons[] = {{1003, "Inherit from List"}, {1004, "Add from AD"},
                                                 {1005, "Add Manually"},      {1006, "Add IP Range"},
                                                 {1007, "Scan and Add"},      {1008, "Import from File"},
                                                 {1009, "Remove Selected"}};
  int y = 124;
  for (const auto& [id, text] : buttons) {
    auto* button = Named(new QPushButton(text, this), id);
    button->setGeometry(420, y, 128, 26);
    y += 34;
    if (id == 1009) {
      connect(button, &QPushButton::clicked, this, &CTovikDlgLMHGAddNewGrp::OnRemoveSelected);
    } else {
      // The init capture copies the id: a plain capture of a structured binding is not allowed in
      // C++17, and a reference would dangle after the loop.
      connect(button, &QPushButton::clicked, this, [this, id = id] { OnAddFrom(id); });
    }
  }
  ok_ = Named(new QPushButton("OK", this), kOkId);
  ok_->setGeometry(378, 420, 80, 26);
  ok_->setDefault(true);
  // Stays disabled until OnNameEdited sees a name that is not blank.
  ok_->setEnabled(false);
  auto* cancel = Named(new QPushButton("Cancel", this), 2);
  cancel->setGeometry(468, 420, 80, 26);
  connect(ok_, &QPushButton::clicked, this, &CTovikDlgLMHGAddNewGrp::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires for user input only, so the setText in OnNameEdited does not call the handler
  // again. A name set by code does not enable OK either.
  connect(name_, &QLineEdit::textEdited, this, &CTovikDlgLMHGAddNewGrp::OnNameEdited);

  sources_[1003] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    CTovikDlgLMHGANInheritList dialog(owner);
    return RunPairs(dialog, names, domains, false);
  };
  sources_[1004] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    StringArray paths;
    CTovikADManagement directory;
    // No result is checked: if the browser leaves names empty, the merge simply adds nothing.
    directory.BrowseComputers(names, paths, owner);
    CWaitCursor wait;
    domains.clear();
    for (const std::string& path : paths) domains.push_back(DomainOfComputerPath(path));
    // Makes the lists equal in length; a name without a path gets an empty domain.
    domains.resize(names.size());
    return true;
  };
  sources_[1005] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    CTovikDlgLMHGANAddManually dialog(owner);
    return RunPairs(dialog, names, domains, false);
  };
  sources_[1006] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    CTovikDlgLMHGANAddIpRange dialog(owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    names = dialog.addresses;
    // The one chosen domain is repeated for each address so that the lists stay parallel.
    domains.assign(names.size(), dialog.GetDomainName());
    if (names.empty()) {
      ShowMessageBox(owner, "The given File Server range is not available in the selected domain.", kCaption,
                     MsgButtons::kOk, MsgIcon::kInformation);
      return false;
    }
    return true;
  };
  sources_[1007] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    CTovikLMHGANScanAdd dialog(owner);
    return RunPairs(dialog, names, domains, false);
  };
  sources_[1008] = [](QWidget* owner, StringArray& names, StringArray& domains) {
    CTovikLMHGANImportFile dialog(owner);
    // Reports success even after a cancel. The import dialog fills its lists only on a successful
    // OK, so a cancel delivers empty lists and no row is added.
    return RunPairs(dialog, names, domains, true);
  };
}

// An empty function is allowed: OnAddFrom then ignores the button.
void CTovikDlgLMHGAddNewGrp::SetEntrySource(int buttonId, EntrySource source) { sources_[buttonId] = std::move(source); }

void CTovikDlgLMHGAddNewGrp::OnNameEdited(const QString& text) {
  // The list editors' name rule.
  bool removed = false;
  const std::string name = lists::RemoveForbiddenListNameCharacters(Text(text), removed);
  if (removed) {
    Info(QString::fromStdString(lists::ForbiddenListNameMessage()), kCaption);
    name_->setText(QString::fromStdString(name));
    // Uses the length of the edit's own text, because name is UTF-8 and may have more bytes than
    // the edit has characters.
    name_->setCursorPosition(static_cast<int>(name_->text().size()));
  }
  ok_->setEnabled(!platform::text::TrimWhite(name).empty());
}

// Compares the delivered entries with a copy of the rows taken before the source ran, so the
// insertions below do not shift the indexes being compared.
void CTovikDlgLMHGAddNewGrp::OnAddFrom(int buttonId) {
  StringArray rowNames, rowDomains;
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    rowNames.push_back(Text(list_->GetItemText(row, 0)));
    rowDomains.push_back(Text(list_->GetItemText(row, 1)));
  }
  auto source = sources_.find(buttonId);
  if (source == sources_.end() || !source->second) return;
  StringArray names, domains;
  if (!source->second(this, names, domains)) return;
  const StringArray before = rowNames;
  const StringArray beforeDomains = rowDomains;
  for (std::size_t k = 0; k < names.size() && k < domains.size(); ++k) {
    const int found = FindStringNoCase(names[k], before);
    // An entry is a duplicate when the name matches without case and the domain matches exactly.
    // With FS1 in CORP listed, fs1 in CORP is skipped, but fs1 in LAB becomes a row of its own.
    if (found >= 0 && beforeDomains[static_cast<std::size_t>(found)] == domains[k]) continue;
    // Row k puts a new batch at the top in its own order: X and Y added to a list holding A give
    // X, Y, A.
    const int row = list_->InsertItem(static_cast<int>(k), QString::fromStdString(names[k]));
    list_->SetItemText(row, 1, QString::fromStdString(domains[k]));
    list_->SetCheck(row, true);
  }
}

void CTovikDlgLMHGAddNewGrp::OnRemoveSelected() {
  bool any = false;
  for (int row = 0; row < list_->GetItemCount(); ++row) any = any || list_->GetCheck(row);
  if (!any) {
    Info("Please select file server(s) to remove.", kCaption);
  } else if (AskYesNo("Are you sure to remove selected file server(s)?", kCaption)) {
    // Bottom up, so that a deletion does not move rows still to be checked.
    for (int row = list_->GetItemCount() - 1; row >= 0; --row) {
      if (list_->GetCheck(row)) list_->DeleteItem(row);
    }
  }
  // Runs on every path, so an empty list never keeps a ticked header box, even if nothing was
  // removed now.
  if (list_->GetItemCount() == 0) list_->GetHeaderCtrl()->SetCheckImage(CCheckHeadCtrl::kUnchecked);
}

void CTovikDlgLMHGAddNewGrp::OnOk() {
  const std::string name = platform::text::TrimWhite(Text(name_->text()));
  if (name.empty()) {
    Info("Please enter File Server List name.", kCaption);
    return;
  }
  // Compared without case, so "-select-" is refused as well.
  if (EqualsNoCase(name, "-Select-")) {
    Info("Please enter some other File Server List name as this name is used as keyword for the software.", kCaption);
    return;
  }
  if (list_->GetItemCount() == 0) {
    Info("No file server is added please add host or cancel to exit.", kCaption);
    return;
  }
  bool any = false;
  for (int row = 0; row < list_->GetItemCount(); ++row) any = any || list_->GetCheck(row);
  if (!any) {
    Info("No file server is selected. Please select host or cancel to exit.", kCaption);
    return;
  }
  // Zero stands for no approval, so without a frame the dialog stays open.
  std::intptr_t answer = 0;
  {
    CWaitCursor wait;
    if (IConsoleFrame* frame = ConsoleFrame()) {
      // The pointer travels as an integer, so it is first converted to the interface type. The
      // address of that base can differ from this, and the receiver must cast back to exactly
      // ISettingsDialog.
      auto* self = static_cast<console::ISettingsDialog*>(this);
      answer = SendUserMessage(frame->Window(), 20, kOkId, reinterpret_cast<std::intptr_t>(self));
    }
  }
  // Any other answer leaves the dialog open with its input, so the user can correct it and try
  // again.
  if (answer == 1) accept();
}

// Registers a factory that makes a new dialog for each request. The owner is captured as a bare
// pointer and must outlive the use of the registry entry. The unique_ptr may delete the dialog
// before its Qt parent goes, since a destroyed child removes itself from the parent.
void RegisterFileServerListDialog(console::DialogRegistry& dialogs, QWidget* owner) {
  dialogs.Register(console::dialog::kFileServerList,
                   [owner] { return std::make_unique<CTovikDlgLMHGAddNewGrp>(owner); });
}
