#pragma once
// The rule dialog (367) with its user and user-group pickers (369, 370). The
// dialog's OK checks its entries and hands itself to the main frame
// (WM_USER+20 with 1299), whose rule save closes it (nonzero) or keeps it
// open. The users list with its three buttons is shared with the add-rule
// wizard's users page (CRuleUsersBox).
#include <QDialog>
#include <QString>
#include <QStringList>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class CCheckComboBox;
class CCheckListCtrl;
class CIbTabCtrl;
class CListCtrl;
class CRuleAlertPage;
class CTovikTreeGrid;
class CTTComboBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Add User to Rule": the members of every user group that has any, with
// the policy each user runs under; the checked users at OK.
class CTovikDlgRMARUser : public CBannerDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgRMARUser(QWidget* parent = nullptr);
  const QStringList& Users() const { return users_; }
  const QStringList& Policies() const { return policies_; }
  CTovikTreeGrid* Grid() const { return grid_; }

  void OnOk();
  // The user-group view's add command, then the grid read again.
  void OnAddUser();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();

  CTovikTreeGrid* grid_;
  QStringList users_, policies_;
};

// "Add User Group to Rule": every user group with its policy (the built-in
// group only when it has members); the checked groups at OK.
class CTovikDlgRMARUserGroup : public QDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgRMARUserGroup(QWidget* parent = nullptr);
  const QStringList& Groups() const { return groups_; }
  const QStringList& Policies() const { return policies_; }
  CCheckListCtrl* List() const { return list_; }

  void OnOk();
  void OnAddGroup();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();

  CCheckListCtrl* list_;
  QStringList groups_, policies_;
};

// The users of a rule: the users-mode combo (1434), the list (1382) and
// "Add User" (1357), "Add Group" (1396), "Remove" (1397), on `host`.
class CRuleUsersBox : public QObject {
  Q_OBJECT

 public:
  CRuleUsersBox(QWidget* host, const QString& removeCaption);

  QComboBox* Mode() const { return mode_; }
  CListCtrl* List() const { return list_; }
  QPushButton* AddUserButton() const { return addUser_; }
  QPushButton* AddGroupButton() const { return addGroup_; }
  QPushButton* RemoveButton() const { return remove_; }

  // The list and its buttons, on exactly when the mode is not "All users".
  void EnableForMode();
  void SetListEnabled(bool on);
  // The users mode the combo shows (2, 0 or 3).
  int SelectedMode() const;
  void SelectMode(int mode);
  void AddRow(const QString& name, const QString& type);
  void ReadRows(StringArray& names, StringArray& types) const;

  void OnAddUser();
  void OnAddGroup();
  void OnRemove();

 signals:
  // The user chose another mode in the combo.
  void modeChosen();

 private:
  void AddPicked(const QStringList& names, const QString& type);

  QWidget* host_;
  QString removeCaption_;
  QComboBox* mode_;
  CListCtrl* list_;
  QPushButton* addUser_;
  QPushButton* addGroup_;
  QPushButton* remove_;
};

// The three alert pages on a tab control, switched with "Send Alert".
struct RuleAlertTabs {
  CIbTabCtrl* tabs = nullptr;
  CRuleAlertPage* email = nullptr;
  CRuleAlertPage* network = nullptr;
  CRuleAlertPage* sms = nullptr;

  // Creates the tab control (1358) and the pages as children of `host`,
  // all off, the e-mail page shown.
  void Create(QWidget* host);
  void SetEnabled(bool on);
  void ReadRecipients(StringArray& email, StringArray& network, StringArray& sms) const;
};

class CTovikDlgRMAppendRule : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  explicit CTovikDlgRMAppendRule(QWidget* parent = nullptr);

  // The rule to modify, read from the store, with its id; used once when
  // the dialog is shown.
  void SetModifyRule(const ST_RULE_INFO* rule, const QString& ruleId);
  // The rule as OK left it (meaningful during the WM_USER+20 call).
  bool GetRule(ST_RULE_INFO& rule) const;

  void OnOk();

  // ISettingsDialog: RuleDialogValues.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

  CRuleUsersBox* Users() const { return users_; }
  const RuleAlertTabs& AlertTabs() const { return alerts_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnNameChanged(const QString& text);
  void OnSendAlert(bool on);
  void OnPolicyType();
  void Prefill(const ST_RULE_INFO& rule);

  QLineEdit* name_;
  CCheckComboBox* servers_;
  CRuleUsersBox* users_;
  QRadioButton* individual_;
  QRadioButton* group_;
  QRadioButton* selected_;
  CTTComboBox* policy_;
  QCheckBox* sendAlert_;
  CTTComboBox* query_;
  RuleAlertTabs alerts_;
  QPushButton* ok_;

  QString ruleId_;
  int modifyFlag_ = 0;
  bool cleaning_ = false;
  // Users mode 1 has no row in the combo: kept until the mode is changed.
  int storedUsersMode_ = -1;
  bool modeChanged_ = false;
  // Set by OK, read by GetRule.
  int usersMode_ = 2;
  int policyMode_ = 2;
  StringArray email_, network_, sms_;
};

// The dialog's file-server text of a HostsList name.
QString RuleDialogServerText(const QString& host);
