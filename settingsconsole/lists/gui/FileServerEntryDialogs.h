#pragma once
// The dialogs that collect file servers (name or IPv4 address, and its
// domain or workgroup) for the file-server list editor (310) and the agent
// installation wizard: an IP range (526), by hand with a reachability test
// (312), picked from the network (315), imported from a CSV file (316),
// inherited from a list (311), the error status (455) and the plain remove
// dialog (317). Each hands back parallel lists of names and domains, empty
// unless its OK succeeded. Network reads and the echo test run on a worker
// while the window stays live.
#include <functional>
#include <memory>
#include <string>

#include "settingsconsole/lists/gui/EntryDialogBase.h"
#include "settingsstore/SettingsRecords.h"

class CCheckListCtrl;
class CSelectComputerNetwork;
class CTovikTreeCtrl;
class CTovikTreeGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Runs `work` on a worker thread and waits for it in a local event loop.
void RunOffTheWindow(const std::function<void()>& work);

// The domains and workgroups of the network for the domain combos and the
// scan tree, read on a worker (CSelectComputerNetwork::EnumNetworkLevel);
// tests replace it. False with the error text, which the window then shows.
using DomainLister = std::function<bool(StringArray& domains, std::string& error)>;
DomainLister& DomainListSource();
// Reads them off the window and shows a failure.
StringArray ReadNetworkDomains();

inline constexpr int kFilerMode = 1;

class CTovikDlgLMHGANAddIpRange : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1302;
  explicit CTovikDlgLMHGANAddIpRange(QWidget* parent = nullptr);

  int mode = -1;  // 1: filer mode (domain "N/A")
  StringArray addresses;
  std::string GetDomainName() const { return domain_; }

  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* domainCombo_;
  QLineEdit* start_;
  QLineEdit* end_;
  std::string domain_;
  bool filled_ = false;
};

class CTovikDlgLMHGANAddManually : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1301;
  explicit CTovikDlgLMHGANAddManually(QWidget* parent = nullptr);

  int mode = -1;
  StringArray names, domains;

  void OnAdd();
  void OnRemove();
  void OnCheckAvailability();
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* name_;
  QComboBox* domainCombo_;
  QPushButton* check_;
  CCheckListCtrl* list_;
  bool filled_ = false;
};

class CTovikLMHGANScanAdd : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1303;
  explicit CTovikLMHGANScanAdd(QWidget* parent = nullptr);

  StringArray names, domains;
  CTovikTreeCtrl* Tree() const { return tree_; }
  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CTovikTreeCtrl* tree_;
  bool filled_ = false;
};

class CTovikLMHGANImportFile : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1304;
  explicit CTovikLMHGANImportFile(QWidget* parent = nullptr);

  StringArray names, domains;
  // The file chooser; tests replace it. Empty means cancelled.
  std::function<QString(QWidget* parent)> pickFile;

  void OnBrowse();
  void OnOk();
  CCheckListCtrl* List() const { return list_; }

 private:
  QLineEdit* path_;
  CCheckListCtrl* list_;
};

class CTovikDlgLMHGANInheritList : public CEntryDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1300;
  explicit CTovikDlgLMHGANInheritList(QWidget* parent = nullptr);

  StringArray names, domains;
  CTovikTreeGrid* Grid() const { return grid_; }
  void OnOk();

 private:
  CTovikTreeGrid* grid_;
};

class CTovikDlgErrorHost : public CEntryDialogBase {
  Q_OBJECT

 public:
  explicit CTovikDlgErrorHost(QWidget* parent = nullptr);
  void SetErrorList(const StringArray& names, const StringArray& errors);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTreeWidget* list_;
  StringArray names_, errors_;
};

class CTovikLMHGANRemove : public CEntryDialogBase {
  Q_OBJECT

 public:
  explicit CTovikLMHGANRemove(QWidget* parent = nullptr);
};
