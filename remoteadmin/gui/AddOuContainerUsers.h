#pragma once
// "Select Containers/OUs": the containers and organisational units of a
// domain in a tree with check boxes; OK hands the users directly inside each
// checked one, as domain\name, to the opener (the user-group dialog).
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "remoteadmin/DirectoryPickerSearch.h"
#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/foundation/TovikTreeCtrl.h"

class CSelectComputerNetwork;
class QComboBox;
class QPushButton;

// The container tree: each item toggles its own check alone (no three-state
// marks along the tree); a click on the text selects nothing.
class CCheckBoxTreeCtl : public CTovikTreeCtrl {
  Q_OBJECT

 public:
  static constexpr int kDnRole = Qt::UserRole + 10;

  explicit CCheckBoxTreeCtl(QWidget* parent = nullptr);

  // Loads the domain's containers below `root`; when the anonymous read is
  // refused, asks once for an account (kept until the next Find). False,
  // after its message, when nothing could be loaded.
  bool LoadContainers(QTreeWidgetItem* root);
  // Appends the users directly inside the item's container.
  bool CollectUsers(QTreeWidgetItem* item, std::vector<std::string>& users);
  // The domain's directory server; empty, after its message, when none.
  QString FindDomainController(const QString& domain);
  static QString FormatAdsError(uint32_t code, const std::string& extended);

  QString logonUser;
  QString logonPassword;
  QString domain;
  QString controller;  // set when an account was needed

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  platform::directory::DirectoryLogin Login() const;
  void AddChildren(QTreeWidgetItem* parent, const ContainerNode& node);
};

class CAddOuContainerUsers : public CBannerDialog {
  Q_OBJECT

 public:
  explicit CAddOuContainerUsers(QWidget* parent = nullptr, CSelectComputerNetwork* network = nullptr);
  ~CAddOuContainerUsers() override;

  int exec() override;

  // Read by the opener whatever the result.
  std::vector<std::string> usersFound;
  QString domainAtOk;

  CCheckBoxTreeCtl* tree() const { return tree_; }

  void OnClickedFind();
  void OnClickedOk();
  void OnSelChangeDomain(int index);
  void OnCloseUpDomain();

 private:
  void OnInitDialog();
  void FillContainerTree();
  bool CollectCheckedUsers();
  void CollectItemUsers(QTreeWidgetItem* item);
  void Message(const QString& text);

  CSelectComputerNetwork* network_;
  QComboBox* domainBox_;
  QPushButton* find_;
  QPushButton* ok_;
  QPushButton* cancel_;
  CCheckBoxTreeCtl* tree_;
  QString currentDomain_;
  bool initialised_ = false;
};
