/*
 * Builds a read-only line edit, owned by its parent and findable by object name.
 */
#include "settingsconsole/shell/gui/PaneFields.h"

#include <QLineEdit>

QLineEdit* ReadOnlyField(QWidget* parent, int id, const QString& text, bool framed) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString("id%1").arg(id));
  edit->setReadOnly(true);
  edit->setFrame(framed);
  return edit;
}
