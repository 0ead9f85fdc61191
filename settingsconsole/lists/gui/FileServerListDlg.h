#pragma once
// "Add File Server" (310): composes a named list of file servers from the
// entry dialogs, the directory's computer picker and by hand. OK hands it to
// the main frame (WM_USER+20 with 1281), which accepts it without storing
// anything: the settings database keeps no file-server lists.
#include <functional>
#include <map>
#include <string>

#include "settingsconsole/lists/gui/EntryDialogBase.h"
#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsstore/SettingsRecords.h"

class CCheckListCtrl;
class QLineEdit;
class QPushButton;

class CTovikDlgLMHGAddNewGrp : public CEntryDialogBase, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1281;
  static constexpr const char* kCaption = "Add File Server";

  explicit CTovikDlgLMHGAddNewGrp(QWidget* parent = nullptr);

  // Each add button's entry dialog, by button id (1003-1008): runs it and
  // gives the picked (server, domain) pairs; tests replace them.
  using EntrySource = std::function<bool(QWidget* parent, StringArray& names, StringArray& domains)>;
  void SetEntrySource(int buttonId, EntrySource source);

  void OnAddFrom(int buttonId);
  void OnRemoveSelected();
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

  // ISettingsDialog: nothing goes in or out.
  void SetValues(const console::DialogValues&) override {}
  console::DialogValues GetValues() const override { return {}; }
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 private:
  void OnNameEdited(const QString& text);

  QLineEdit* name_;
  QLineEdit* description_;
  CCheckListCtrl* list_;
  QPushButton* ok_;
  std::map<int, EntrySource> sources_;
  int modifyFlag_ = 0;
};

// The domain of a computer the directory picker returned, from its path:
// "WinNT://DOMAIN/name" gives DOMAIN, an LDAP path the first DC of its DN
// in capitals; empty when neither.
std::string DomainOfComputerPath(const std::string& path);

// Registers dialog 310 and its save (1281: accepted, nothing stored).
void RegisterFileServerListDialog(console::DialogRegistry& dialogs, QWidget* owner);
