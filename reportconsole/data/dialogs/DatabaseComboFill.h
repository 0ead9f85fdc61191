#pragma once
// The drop-down handler of the database combo box in the configure-database,
// archive and import dialogs: lists the server's databases (on a worker
// thread) and keeps the typed or chosen name as the combo box's text.
#include <QString>

class CReportBannerDialog;
class QComboBox;

struct DatabaseComboSource {
  QString serverText;  // empty while the prompt shows
  bool windowsAuthentication = true;
  QString userName;
  QString password;
  // The archive and import dialogs ask for a server first; the configure
  // dialog lists whatever the text names.
  bool serverRequired = true;
};

// False when the list was not filled (a message was shown; the caller
// closes the list).
bool FillDatabaseCombo(CReportBannerDialog* dialog, QComboBox* combo, const DatabaseComboSource& source);
