#pragma once
// The four panes of the Rule Management view, which show the rule chosen in
// the view's rule grid (columns: alert button, rule button, two priority
// buttons, "Rule Name", "File Servers", "Users", "Assigned Policy", "ID"),
// and the dialog with a rule's complete user or recipient list. Every change
// goes to the main frame as a view command of view 15.
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "settingsstore/SettingsRecords.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class CHyperLink;
class CTovikNonExpIconicBtnGrid;

// The rule view that receives the panes' WM_USER+118 and +119.
class CRulePaneBase : public QWidget {
  Q_OBJECT

 public:
  CRulePaneBase(QObject* ruleView, QWidget* parent);

 protected:
  void TellView(int message, int wParam);
  QPointer<QObject> ruleView_;
};

class CDlgRuleSelection : public CRulePaneBase {
  Q_OBJECT

 public:
  explicit CDlgRuleSelection(QObject* ruleView, QWidget* parent = nullptr);

  // Rule names of the grid; the rule chosen last stays chosen when it is
  // still there (same name, letter case ignored), else the first.
  void FillRuleCombo(CTovikNonExpIconicBtnGrid* grid);
  QComboBox* RuleCombo() const { return combo_; }
  const QString& RememberedRule() const { return remembered_; }

  void OnAddRule();
  void OnModifyRule();
  void OnRemoveRule();
  void OnSelChange();

 private:
  QComboBox* combo_;
  QString remembered_;
};

class CDlgRuleSummary : public CRulePaneBase {
  Q_OBJECT

 public:
  explicit CDlgRuleSummary(QObject* ruleView, QWidget* parent = nullptr);
  void ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid);
  void OnLinkClicked(int linkId);

 protected:
  bool event(QEvent* event) override;

 private:
  QLineEdit* servers_;
  QLineEdit* policy_;
  CHyperLink* ruleLink_;
  CHyperLink* alertLink_;
  bool ruleEnabled_ = false;
  bool alertEnabled_ = false;
};

class CDlgRuleUsers : public CRulePaneBase {
  Q_OBJECT

 public:
  explicit CDlgRuleUsers(QObject* ruleView, QWidget* parent = nullptr);
  void ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid);
  QListWidget* List(int index) const { return lists_[index]; }
  QLineEdit* Label() const { return label_; }
  const ST_RULE_INFO& Rule() const { return rule_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QLineEdit* label_;
  QListWidget* lists_[3];
  CHyperLink* details_;
  ST_RULE_INFO rule_;
};

class CDlgRuleAlerts : public CRulePaneBase {
  Q_OBJECT

 public:
  explicit CDlgRuleAlerts(QObject* ruleView, QWidget* parent = nullptr);
  void ShowSelectedRule(CTovikNonExpIconicBtnGrid* grid);
  QLineEdit* QueryName() const { return query_; }
  QListWidget* List(int index) const { return lists_[index]; }
  QLabel* NoAlertText() const { return noAlert_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* query_;
  QListWidget* lists_[3];  // e-mail, network, SMS
  CHyperLink* links_[3];
  QLabel* noAlert_;
  ST_RULE_INFO rule_;
};

// The complete list behind a "Details... " link (1498 users, 1499 e-mail,
// 1500 network, 1501 SMS recipients).
class CDlgRuleUsersMoreUsers : public QDialog {
  Q_OBJECT

 public:
  CDlgRuleUsersMoreUsers(int kind, const ST_RULE_INFO* rule, QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }

 private:
  QTreeWidget* list_;
};

// A list entry of the panes: a blank and the text, cut to 29 characters and
// "..." when longer than 32.
QString RulePaneEntry(const std::string& text);
