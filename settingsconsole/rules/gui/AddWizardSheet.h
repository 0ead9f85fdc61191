#pragma once
// The add-rule wizard: name and file servers, policy, users and alert, then
// Finish stores the rule; or, run for file servers just added, an existing
// rule applied to them. Nothing is stored before a Finish.
#include <QString>
#include <QWizardPage>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/rules/gui/DlgRMAppendRule.h"
#include "settingsstore/SettingsRecords.h"

namespace console {
class ISaveFrame;
}
class CMainFrame;
class CAddWizardSheet;
class QLabel;

class CAddRulePageFirst : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddRulePageFirst(CAddWizardSheet& sheet);
  void InitPage();
  void OnSetActive();
  bool OnWizardNext();
  bool OnWizardFinish();
  // True while "Use existing rule" is chosen.
  bool UsesExistingRule() const;

  void OnCreateNew();
  void OnUseExisting();

 private:
  void OnNameChanged(const QString& typed);

  CAddWizardSheet& sheet_;
  QLabel* text_;
  QRadioButton* createNew_;
  QRadioButton* useExisting_;
  QLabel* nameLabel_;
  QLineEdit* name_;
  QComboBox* existing_;
  CCheckComboBox* servers_;
  bool cleaning_ = false;
};

class CAddRulePageThird : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddRulePageThird(CAddWizardSheet& sheet);
  void InitPage();
  void OnSetActive();
  bool OnWizardNext();
  void FillPolicies();

 private:
  CAddWizardSheet& sheet_;
  QRadioButton* individual_;
  QRadioButton* group_;
  QRadioButton* selected_;
  CTTComboBox* policy_;
};

class CAddRulePageSecond : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddRulePageSecond(CAddWizardSheet& sheet);
  void InitPage();
  void OnSetActive();
  bool OnWizardNext();
  CRuleUsersBox* Users() const { return users_; }

 private:
  CAddWizardSheet& sheet_;
  CRuleUsersBox* users_;
};

class CAddRulePageFourth : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAddRulePageFourth(CAddWizardSheet& sheet);
  void InitPage();
  void OnSetActive();
  bool OnWizardFinish();
  void FillQueries();
  const RuleAlertTabs& AlertTabs() const { return alerts_; }

 private:
  CAddWizardSheet& sheet_;
  QCheckBox* sendAlert_;
  CTTComboBox* query_;
  RuleAlertTabs alerts_;
  StringArray email_, network_, sms_;
};

class CAddWizardSheet : public CBannerProperySheet {
  Q_OBJECT

 public:
  // `frame` stores and tells the console; `preselected`: the one file server
  // offered (empty: all of them).
  CAddWizardSheet(console::ISaveFrame& frame, const QString& preselected, QWidget* parent = nullptr);

  // Run for file servers just added: they are offered checked and fixed, and
  // an existing rule may be applied to them instead.
  void SetNewServers(const StringArray& servers);

  // PSM_SETWIZBUTTONS: 18 Next, 19 Back and Next, 20 Finish, 21 Back and
  // Finish (each value holds the 0x10 flag).
  void SetWizardButtons(int buttons);

  console::ISaveFrame& Frame() { return frame_; }

  // The wizard's result, filled as the pages are accepted.
  QString preselectedServer;
  int newServersFlag = 0;
  std::string ruleName;
  StringArray fileServers;
  StringArray identityValues, identityTypes;
  int usersMode = 2;
  int policyMode = 2;
  std::string policyName;
  int alertStatus = 0;
  std::string queryName;
  StringArray emailRecipients, networkRecipients, smsRecipients;
  int emailPriority = 0, smsPriority = 0;

  CAddRulePageFirst* first = nullptr;
  CAddRulePageThird* policyPage = nullptr;
  CAddRulePageSecond* usersPage = nullptr;
  CAddRulePageFourth* alertPage = nullptr;

 protected:
  bool validateCurrentPage() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  console::ISaveFrame& frame_;
};

// The main frame's add-rule wizard (RunAddRuleWizard and its view commands).
void RegisterRuleEditors(CMainFrame& frame);
// After file servers were added: asks whether a rule applies to them and runs
// the wizard for them on Yes.
void RunAddRuleWizardForNewServers(CMainFrame& frame, const StringArray& servers);
