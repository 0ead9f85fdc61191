/*
 * Refills a database combo box when its list drops down, without losing what the user typed or
 * chose. The visible text is taken first, the inputs are checked, the listing runs through the
 * dialog's RunBusy, and the text is put back after the items have changed. Each failure shows one
 * message and closes the list that is about to open.
 */
#include "reportconsole/data/dialogs/DatabaseComboFill.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "reportconsole/data/dialogs/DatabaseListing.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"

namespace {

QString RememberedText(QComboBox* combo) {
  const int index = combo->currentIndex();
  if (index >= 0 && combo->itemText(index) == combo->currentText()) return combo->itemText(index);
  return combo->currentText();
}

// The index is reset first so that no item stays chosen. An editable box then takes the text even
// if no item has it; a fixed list ends with no selection when findText gives -1.
void PutBack(QComboBox* combo, const QString& text) {
  combo->setCurrentIndex(-1);
  if (combo->isEditable()) {
    combo->setEditText(text);
  } else {
    combo->setCurrentIndex(combo->findText(text));
  }
}

void SelectAllText(QComboBox* combo) {
  if (combo->lineEdit() != nullptr) combo->lineEdit()->selectAll();
}

// The list is about to open: close it again once it has.
void CloseList(QComboBox* combo) { QTimer::singleShot(0, combo, &QComboBox::hidePopup); }

}  // namespace

bool FillDatabaseCombo(CReportBannerDialog* dialog, QComboBox* combo, const DatabaseComboSource& source) {
  const QString remembered = RememberedText(combo);
  DialogPrompter& prompter = dialog->Prompter();
  DatabaseListRequest request;
  request.server = DialogServerText(source.serverText.toStdString());
  // This refusal comes before any clear(), so the items listed earlier stay in place.
  if (source.serverRequired && request.server.empty()) {
    prompter.Show(kMsgSelectSqlServer, std::string(), DialogPrompter::Icon::kInformation);
    CloseList(combo);
    return false;
  }
  request.windowsAuthentication = source.windowsAuthentication;
  // User name and password stay empty in the request under Windows authentication, whatever the
  // controls hold.
  if (!source.windowsAuthentication) {
    request.userName = source.userName.toStdString();
    request.password = source.password.toStdString();
    if (request.userName.empty()) {
      combo->clear();
      prompter.Show(kMsgEnterUserName, kConfigureDatabaseCaption, DialogPrompter::Icon::kError);
      combo->addItem(QString());
      PutBack(combo, remembered);  // adding the item must not take the text
      CloseList(combo);
      return false;
    }
  }
  std::vector<std::string> names;
  std::string error;
  bool listed = false;
  // The lambda writes to locals by reference, and they are read right after, so RunBusy must not
  // return before the work is done.
  dialog->RunBusy([&] { listed = ListDialogDatabases(request, names, error); });
  combo->clear();
  if (!listed) {
    prompter.Show(error, kConfigureDatabaseCaption, DialogPrompter::Icon::kError);
    CloseList(combo);
    combo->addItem(QString());
    PutBack(combo, remembered);
    return false;
  }
  for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
  // Adding the first item to an empty combo box makes it current, so the remembered text has to be
  // restored after the loop, not before.
  PutBack(combo, remembered);
  SelectAllText(combo);
  return true;
}
