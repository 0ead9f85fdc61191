/*
 * Creates the shared server, login and database controls and keeps their states in step. Create,
 * Connect and Init have to run in that order, because the handlers use the control pointers
 * without checking them. The controls are children of the dialog, which deletes them; this object
 * only points to them.
 */
#include "reportconsole/data/dialogs/ReportServerLogOn.h"

#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dbwizard_widgets/TTComboBox.h"
#include "dbwizard_widgets/XEditPrompt.h"
#include "reportconsole/data/dialogs/DatabaseComboFill.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"
#include "reportconsole/data/dialogs/DlgTovikServersList.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/data/dialogs/ReportDialogIds.h"

void CReportServerLogOn::Create() {
  QWidget* dialog = dialog_;
  server = new CXEditPrompt(dialog);
  server->setObjectName("id1095");
  browse = new QPushButton(QStringLiteral("..."), dialog);
  browse->setObjectName("id1029");
  // Keeps Enter in one of the edits from pressing the browse button in place of the dialog's
  // default button.
  browse->setAutoDefault(false);
  windowsAuth = new QRadioButton(QStringLiteral("Windows Authentication"), dialog);
  windowsAuth->setObjectName("id1074");
  sqlAuth = new QRadioButton(QStringLiteral("SQL Authentication"), dialog);
  sqlAuth->setObjectName("id1075");
  user = new QLineEdit(dialog);
  user->setObjectName("id1055");
  password = new QLineEdit(dialog);
  password->setObjectName("id1033");
  password->setEchoMode(QLineEdit::Password);
  database = new CTTComboBox(dialog, kReportComboDropDownEvent);
  database->setObjectName("id1076");
  database->setEditable(true);
  // A name typed and confirmed with Enter stays in the edit field and is not added to the list.
  database->setInsertPolicy(QComboBox::NoInsert);
}

void CReportServerLogOn::Connect() {
  // The two choices may sit apart from a common parent, so each click sets both.
  for (QRadioButton* r : {windowsAuth, sqlAuth}) {
    // clicked comes from the user and not from setChecked, so setting both buttons here does not
    // call the handler again.
    QObject::connect(r, &QRadioButton::clicked, dialog_, [this, r] {
      windowsAuth->setChecked(r == windowsAuth);
      sqlAuth->setChecked(r == sqlAuth);
      OnAuthentication();
    });
  }
  QObject::connect(server, &QLineEdit::textChanged, dialog_, [this] { OnServerTextChanged(); });
  QObject::connect(browse, &QPushButton::clicked, dialog_, [this] { Browse(); });
}

void CReportServerLogOn::Init() {
  windowsAuth->setChecked(true);
  // setChecked sends no clicked signal, so OnAuthentication does not run and the edits have to be
  // disabled here.
  user->setEnabled(false);
  password->setEnabled(false);
  database->setEnabled(false);
  server->SetPromptColor(QColor(192, 192, 192));
  server->SetPromptText(QString::fromUtf8(kEnterSqlServerPrompt));
  server->SetWindowText(QStringLiteral("(Local)"));
  database->setEditText(QString::fromUtf8(kSelectDatabaseText));
}

void CReportServerLogOn::OnAuthentication() {
  const bool sql = sqlAuth->isChecked();
  // Going back to Windows authentication drops the typed login, so it is not passed on later.
  // Choosing SQL leaves the text alone.
  if (!sql) {
    user->clear();
    password->clear();
  }
  user->setEnabled(sql);
  password->setEnabled(sql);
}

void CReportServerLogOn::OnServerTextChanged() {
  const QString text = server->text();
  // The prompt can be the edit's actual text, so it counts as no server, just like an empty field.
  database->setEnabled(!text.isEmpty() && text != QString::fromUtf8(kEnterSqlServerPrompt));
}

void CReportServerLogOn::FillDatabases() {
  DatabaseComboSource source;
  source.serverText = server->text();
  source.windowsAuthentication = windowsAuth->isChecked();
  source.userName = user->text();
  source.password = password->text();
  FillDatabaseCombo(dialog_, database, source);
}

void CReportServerLogOn::Browse() {
  const QString chosen = PickReportServer(dialog_, server->text());
  // An empty result means no server was picked; server and database stay as they are.
  if (chosen.isEmpty()) return;
  server->SetWindowText(chosen);
  // The listed databases belong to the server chosen before.
  database->clear();
  database->setEditText(QString::fromUtf8(kSelectDatabaseText));
}
