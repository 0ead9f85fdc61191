/*
 * Turns a combo box into a multiple choice: the checks live in the item model as check-state data,
 * and both the closed box's text and the values read back are derived from them, so no second copy
 * can drift. A click in the open list is caught by the event filter, which toggles the item and
 * sets a flag that the next request to close the popup uses up.
 */
#include "reportconsole/data/dialogs/CheckComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

#include "settingsconsole/foundation/ListExport.h"

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent) {
  // AddCheckItem casts model() to this type without a check, so the model must stay a
  // QStandardItemModel.
  setModel(new QStandardItemModel(this));
  view()->viewport()->installEventFilter(this);
}

QString CCheckComboBox::Separator() { return QString::fromStdString(ListSeparator()); }

void CCheckComboBox::AddCheckItem(const QString& text) {
  auto* item = new QStandardItem(text);
  // Without ItemIsSelectable an item can be ticked but not picked as the combo box's single
  // choice.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setData(Qt::Unchecked, Qt::CheckStateRole);
  static_cast<QStandardItemModel*>(model())->appendRow(item);
}

// An index outside the list yields no data, which reads as 0 and so as unchecked.
bool CCheckComboBox::IsChecked(int index) const {
  return itemData(index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CCheckComboBox::SetCheck(int index, bool checked) {
  setItemData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  // The painted text depends on every check, not only on the current item, so each change asks for
  // a repaint.
  update();
}

QList<int> CCheckComboBox::CheckedIndexes() const {
  QList<int> checked;
  for (int i = 0; i < count(); ++i) {
    if (IsChecked(i)) checked << i;
  }
  return checked;
}

QString CCheckComboBox::CheckedText() const {
  QStringList texts;
  for (int i : CheckedIndexes()) texts << itemText(i);
  return texts.join(Separator());
}

// Items not named are unchecked, so an empty text clears all checks, and names that match no item
// are ignored. With items Mon, Tue and Wed, "mon; WED" leaves Mon and Wed checked.
void CCheckComboBox::SetCheckedText(const QString& text) {
  QStringList names;
  for (QString part : QString(text).replace(';', ',').split(',', Qt::SkipEmptyParts)) {
    part = part.trimmed();
    if (!part.isEmpty()) names << part;
  }
  for (int i = 0; i < count(); ++i) SetCheck(i, names.contains(itemText(i), Qt::CaseInsensitive));
}

// Swallows just one close request after a toggle; the flag is reset here so that the following one
// closes the list.
void CCheckComboBox::hidePopup() {
  if (keepOpen_) {
    keepOpen_ = false;
    return;
  }
  QComboBox::hidePopup();
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
  // A click on an item toggles its box and keeps the list open.
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) {
      SetCheck(index.row(), !IsChecked(index.row()));
      keepOpen_ = true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

void CCheckComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The base class would paint the current item's text and icon; the joined checked texts replace
  // them for this drawing only.
  option.currentText = CheckedText();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
