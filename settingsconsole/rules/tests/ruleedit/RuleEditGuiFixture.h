#pragma once
// The settings console over a private system root with the rule editors
// registered, and a store holding what a rule can name: file servers, a user
// group with members, recipients and a query.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "gui/CheckComboBox.h"
#include "gui/ListCtrl.h"
#include "gui/MessageBoxHelper.h"
#include "settingsconsole/rules/gui/AddWizardSheet.h"
#include "settingsconsole/rules/gui/DlgRMAppendRule.h"
#include "settingsconsole/rules/gui/RuleAlertPages.h"
#include "settingsconsole/rules/tests/alerts/AlertsGuiFixture.h"
#include "settingsconsole/rules/tests/ruleedit/RuleStoreFixture.h"
#include "settingsconsole/shell/ActivityLog.h"
#include "settingsconsole/shell/gui/MainFrameSaveFrame.h"

class RuleEditGuiTest : public AlertsGuiTest {
 protected:
  void SetUp() override {
    AlertsGuiTest::SetUp();
    RegisterRuleEditors(*frame_);
    ASSERT_TRUE(Store().AddHosts({"FS01", "FS02", "FS03"}, {"CORP", "CORP", "CORP"}));
    ASSERT_TRUE(Store().SaveUserGroup("Finance Team", "Audit All", "", {"alice", "bob"}, {"User", "User"},
                                      {"CORP", "CORP"}));
    ASSERT_TRUE(Store().SaveEmailRecipient("boss", "", "boss@example.org"));
    ASSERT_TRUE(Store().SaveSmsRecipient("pager", "", "+4412345"));
    ASSERT_TRUE(Store().SaveQuery("deletes", "Deleted", "", "Event Name Equals to \"File Delete\""));
  }

  static std::string Db() { return console::SettingsDbPath(); }
  static std::string Dump() { return ruletest::Dump(Db()); }
  static ruletest::Rows Query(const std::string& sql) { return ruletest::Query(Db(), sql); }
  static std::string RuleId(const std::string& name) {
    const ruletest::Rows rows = Query("SELECT Rules_ID FROM Settings_RulesManagement WHERE Rule_Name = '" + name + "'");
    return rows.empty() ? std::string() : rows[0][0];
  }

  // Checks exactly the named rows of a file-server combo.
  static void CheckOnly(CCheckComboBox* servers, const QStringList& names) {
    for (int row = 0; row < servers->count(); ++row) servers->SetCheck(row, names.contains(servers->itemText(row)) ? 1 : 0);
  }
  // Chooses a users mode as the administrator does (the combo's activation).
  static void ChooseUsersMode(CRuleUsersBox* users, int row) {
    users->Mode()->setCurrentIndex(row);
    emit users->Mode()->activated(row);
  }
  static void Click(QWidget* parent, int id) {
    auto* button = Child<QAbstractButton>(parent, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
};
