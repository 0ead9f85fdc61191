#pragma once
// "Select Directory Object": the console's picker of users, groups,
// computers and contacts of a domain's directory. The caller names the
// classes, the person chooses a domain and presses Find; when the directory
// refuses the console's anonymous search the dialog asks for an account and
// searches again. After OK the chosen rows, the domain, the server and the
// account used stay readable.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "settingsconsole/foundation/BannerDialog.h"

class CCheckComboBox;
class CSelectComputerNetwork;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CObjPickerDlg : public CBannerDialog {
  Q_OBJECT

 public:
  // `network` lists the domains (may be null: only typed domains).
  explicit CObjPickerDlg(QWidget* parent = nullptr, CSelectComputerNetwork* network = nullptr);
  ~CObjPickerDlg() override;

  // Only the classes are used; every one is searched.
  void SetSearch(const std::vector<std::string>& classes, const std::string& filter = {},
                 const std::vector<std::string>& attributes = {});

  QString GetDomainName() const { return domain_; }
  QString GetLdapServer() const { return server_; }
  QString GetBindAccount() const { return bindAccount_; }
  QString GetBindPassword() const { return bindPassword_; }
  // Whether a search looked the domain's server up (GetLdapServer names it)
  // rather than only naming the first listed domain.
  bool ServerLookedUp() const { return serverLookedUp_; }

  int exec() override;

  // Set before exec(): several rows may be chosen; Find searches by common
  // name (button 1357) rather than by account name (1518).
  bool multipleSelection = false;
  bool commonNameSearch = false;

  // The chosen rows after OK, in list order.
  std::vector<std::string> names;
  std::vector<std::string> distinguishedNames;
  std::vector<std::string> classes;
  std::vector<int> kinds;

  void OnFindByCommonName();
  void OnFindByAccountName();
  void OnOkClicked();
  void OnHeaderItemClick(int column);
  void OnListItemChanged();

 private:
  void OnInitDialog();
  void Find(bool byCommonName);
  std::string BuildClassFilter();
  QString GetDomainControllerName(const QString& domain);
  void Message(const QString& text, bool stop);

  CSelectComputerNetwork* network_;
  QComboBox* domainBox_;
  QPushButton* findByName_;
  QPushButton* findByAccount_;
  QTreeWidget* list_;
  CCheckComboBox* classBox_;
  QLabel* classLabel_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QList<QIcon> images_;

  QString domain_;
  QString server_;
  bool serverLookedUp_ = false;
  QString bindAccount_;
  QString bindPassword_;
  std::string callerFilter_;
  std::vector<std::string> callerAttributes_;
  std::vector<std::string> offeredClasses_;
  std::vector<std::string> checkedClasses_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  bool initialised_ = false;
};
