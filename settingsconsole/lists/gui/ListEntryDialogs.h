#pragma once
// The entry dialogs through which the member-list editors take members:
// typed by hand, imported from a CSV file, inherited from the saved lists of
// the same kind, the running processes, the common folders, and a browser of
// a file server's drives, shares and folders. Each fills its `result` only
// on an OK that succeeds; the opener reads it after the modal run.
#include <functional>
#include <string>

#include "settingsconsole/lists/ListEntryRules.h"
#include "settingsconsole/lists/gui/EntryDialogBase.h"
#include "settingsstore/SettingsRecords.h"

class CCheckListCtrl;
class CSettingDBManagement;
class CTovikEnumServerDrive;
class CTovikTreeCtrl;
class QComboBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Typed by hand: file types into a check list (325); processes (329),
// directories (339) and file names (321) one at a time.
class CListEntryManualDlg : public CEntryDialogBase {
  Q_OBJECT

 public:
  CListEntryManualDlg(lists::EntryKind kind, QWidget* parent = nullptr);
  StringArray result;

  void OnAdd();
  void OnRemove();
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 private:
  void OnTextEdited(const QString& text);

  lists::EntryKind kind_;
  QLineEdit* edit_;
  CCheckListCtrl* list_ = nullptr;
};

// From a CSV file's first column (326, 331, 340, 322).
class CListEntryImportDlg : public CEntryDialogBase {
  Q_OBJECT

 public:
  CListEntryImportDlg(lists::EntryKind kind, QWidget* parent = nullptr);
  StringArray result;
  // The file chooser; tests replace it. Empty means cancelled.
  std::function<QString(QWidget* parent)> pickFile;

  void OnBrowse();
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 private:
  lists::EntryKind kind_;
  QLineEdit* path_;
  CCheckListCtrl* list_;
};

// From the other saved lists of the kind (324, 328, 338, 320).
class CListEntryInheritDlg : public CEntryDialogBase {
  Q_OBJECT

 public:
  // `store` null: the main frame's store.
  CListEntryInheritDlg(lists::EntryKind kind, QWidget* parent = nullptr, CSettingDBManagement* store = nullptr);
  StringArray result;

  void OnOk();
  CTovikTreeCtrl* Tree() const { return tree_; }

 private:
  lists::EntryKind kind_;
  CTovikTreeCtrl* tree_;
};

// The running processes of this computer (330).
class CTovikDlgLMPANDefaultProcess : public CEntryDialogBase {
  Q_OBJECT

 public:
  explicit CTovikDlgLMPANDefaultProcess(QWidget* parent = nullptr);
  StringArray result;
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 private:
  CCheckListCtrl* list_;
};

// The common folders (342).
class CTovikDlgLMDIRANAddDefault : public CEntryDialogBase {
  Q_OBJECT

 public:
  explicit CTovikDlgLMDIRANAddDefault(QWidget* parent = nullptr);
  StringArray result;
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 private:
  CCheckListCtrl* list_;
};

// A file server's drives, shares and folders (341); mode 10 adds folders,
// mode 11 files.
class CTovikDlgLMDIRANScan : public CEntryDialogBase {
  Q_OBJECT

 public:
  explicit CTovikDlgLMDIRANScan(QWidget* parent = nullptr, CSettingDBManagement* store = nullptr);
  ~CTovikDlgLMDIRANScan() override;

  int mode = -1;
  StringArray result;
  // How the server is listed; tests put a stand-in here.
  void SetEnumerator(std::unique_ptr<CTovikEnumServerDrive> enumerator);

  void OnServerChosen(int index);
  void Expand(QTreeWidgetItem* node);
  void OnAdd();
  void OnRemove();
  void OnOk();
  void reject() override;

  QComboBox* Servers() const { return servers_; }
  QTreeWidget* Tree() const { return tree_; }
  CCheckListCtrl* List() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string NodePath(QTreeWidgetItem* node) const;
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int data, bool expandable);
  void DisconnectAll();

  CSettingDBManagement* store_;
  std::unique_ptr<CTovikEnumServerDrive> enumerator_;
  QComboBox* servers_;
  QTreeWidget* tree_;
  CCheckListCtrl* list_;
  StringArray connected_;
  bool started_ = false;
};

// Puts every dialog of this file into the member-list editors' registry.
void RegisterListEntryDialogs();
