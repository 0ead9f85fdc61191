/*
 * A drop-down list whose rows carry check boxes, with the closed field showing the names of the
 * checked rows joined into one text. Each row's mark lives in the item data; the delegate draws it
 * from there and SetCheck writes it. A change of marks drops the cached joined text, which
 * GetWindowText builds again when the next paint or caller asks for it. Clicks and the space bar
 * in the open list are caught by the event filter and end in Toggle, which alone emits selChange;
 * marks set by code change silently.
 */
#include "gui/CheckComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>
#include <clocale>
#include <string>

namespace {

// AddString passes the first mark as addItem's user data, which Qt keeps under Qt::UserRole, so
// this role has to stay the same one.
constexpr int kDataRole = Qt::UserRole;

// Draws a row: a check box in a square at the left, the text with one leading
// blank right of it.
class CheckRowDelegate : public QStyledItemDelegate {
 public:
  explicit CheckRowDelegate(CCheckComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // ItemHeight() + 4 is the width of the square paint() draws: with a font height of 15 and no
    // leading, 17 + 4 = 15 + 6 = 21.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + combo_->ItemHeight() + 4,
                 combo_->ItemHeight());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(combo_->font());
    const QRect row = option.rect;
    const int square = metrics.height() + metrics.leading() + 6;
    const QPalette& palette = option.palette;
    painter->save();
    painter->setFont(combo_->font());
    const QRect box(row.left(), row.top(), square, row.height());
    painter->fillRect(box, palette.color(QPalette::Base));
    QStyleOptionButton check;
    check.state = QStyle::State_Enabled | (index.data(kDataRole).toInt() != 0 ? QStyle::State_On : QStyle::State_Off);
    const QSize indicator(combo_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, combo_),
                          combo_->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, combo_));
    // At least one pixel stays free above and below the box. For a 13 by 13 indicator in a row 17
    // high and a square of 21, the side is 13, set in by 4 from the left and 2 from the top.
    const int side = std::min({indicator.width(), indicator.height(), row.height() - 2});
    check.rect = QRect(box.left() + (square - side) / 2, row.top() + (row.height() - side) / 2, side, side);
    combo_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, combo_);

    const QRect textPart(row.left() + square, row.top(), row.width() - square, row.height());
    const bool selected = option.state & QStyle::State_Selected;
    // Only the text part takes the highlight; the square keeps the base colour, so the box looks
    // the same on a selected row.
    painter->fillRect(textPart, palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = QLatin1Char(' ') + index.data(Qt::DisplayRole).toString();
    painter->drawText(textPart, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, textPart.width()));
    if (selected && (option.state & QStyle::State_HasFocus)) {
      QStyleOptionFocusRect focus;
      focus.rect = textPart;
      focus.palette = palette;
      focus.backgroundColor = palette.color(QPalette::Highlight);
      combo_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, combo_);
    }
    painter->restore();
  }

 private:
  CCheckComboBox* combo_;
};

}  // namespace

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent) {
  // The view does not take ownership of a delegate; the combo, passed as its parent, deletes it.
  setItemDelegate(new CheckRowDelegate(this));
  // Before the popup's own filters: ours run first.
  view()->installEventFilter(this);
  // Key presses arrive at the view but mouse events at its viewport, so both are watched.
  view()->viewport()->installEventFilter(this);
}

int CCheckComboBox::AddString(const QString& text) {
  addItem(text, 0);
  Invalidate();
  return count() - 1;
}

int CCheckComboBox::SetCheck(int index, int check) {
  if (index < 0 || index >= count()) return -1;
  setItemData(index, check, kDataRole);
  Invalidate();
  return 0;
}

int CCheckComboBox::GetCheck(int index) const {
  // The -1 for a row outside the list is also non-zero, so a caller has to rule it out before
  // reading the result as checked.
  if (index < 0 || index >= count()) return -1;
  return itemData(index, kDataRole).toInt();
}

void CCheckComboBox::CheckAll() {
  for (int row = 0; row < count(); ++row) SetCheck(row, 1);
}

// Adds marks to those already set and clears none. The last name must equal a row's whole text,
// while earlier ones take the first row that starts with them, both ignoring case: with rows Read
// and Write, "Rea, Write" checks both.
void CCheckComboBox::SetCheckedText(const QString& list) {
  // Names saved under another locale are joined by the other separator.
  QStringList names;
  QString name;
  for (const QChar c : list) {
    if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
      names << name;
      name.clear();
    } else {
      name += c;
    }
  }
  names << name;
  // JoinChecked puts a blank after each separator, which would spoil the match; blanks at the end
  // of a name stay part of it.
  const auto trimLeft = [](const QString& text) {
    int start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    return text.mid(start);
  };
  for (int i = 0; i < names.size(); ++i) {
    const QString wanted = trimLeft(names[i]);
    const bool last = i + 1 == names.size();
    // An empty name (two separators in a row) names no row.
    if (!last && wanted.isEmpty()) continue;
    const int row = findText(wanted, last ? Qt::MatchFixedString : Qt::MatchStartsWith);
    if (row >= 0) SetCheck(row, 1);
  }
}

QString CCheckComboBox::GetWindowText() const {
  // paintEvent comes through here at each repaint, so the rows are walked only after Invalidate.
  if (!textValid_) {
    QStringList texts;
    QList<bool> checked;
    for (int row = 0; row < count(); ++row) {
      texts << itemText(row);
      checked << (GetCheck(row) != 0);
    }
    joined_ = JoinChecked(texts, checked, LocaleListSeparator());
    textValid_ = true;
  }
  return joined_;
}

// Goes by the C library's current locale, not Qt's: a decimal point of "." gives a comma, anything
// else a semicolon.
QString CCheckComboBox::LocaleListSeparator() {
  const lconv* conv = std::localeconv();
  const bool point = conv == nullptr || conv->decimal_point == nullptr || std::string(conv->decimal_point) == ".";
  return point ? QStringLiteral(",") : QStringLiteral(";");
}

// Uses at most four characters of the separator, without its trailing blanks, then adds one blank;
// nothing left means a semicolon. Read, Write and Delete with the first and last checked and ","
// give "Read, Delete".
QString CCheckComboBox::JoinChecked(const QStringList& texts, const QList<bool>& checked, const QString& separator) {
  QString between = separator.left(4);
  while (!between.isEmpty() && between.back().isSpace()) between.chop(1);
  if (between.isEmpty()) between = QStringLiteral(";");
  between += QLatin1Char(' ');
  QString joined;
  bool first = true;
  for (int i = 0; i < texts.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    if (!first) joined += between;
    joined += texts[i];
    first = false;
  }
  return joined;
}

int CCheckComboBox::ItemHeight() const {
  const QFontMetrics metrics(font());
  return metrics.height() + metrics.leading() + 2;
}

void CCheckComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The current row has no part in the closed field, so its text and icon are emptied before the
  // frame is drawn.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // The closed field is the joined text, drawn like a row without its box.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const QString text = QLatin1Char(' ') + GetWindowText();
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text, Qt::ElideRight, field.width()));
}

// Returning true keeps an event from the list. The space bar is used up even when no row is
// current, while a press is passed on after toggling, so the list still handles it.
bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
  QAbstractItemView* list = view();
  if (watched == list && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    const QModelIndex current = list->currentIndex();
    if (current.isValid()) Toggle(current.row());
    return true;
  }
  if (watched == list->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QModelIndex index = list->indexAt(mouse->position().toPoint());
        if (index.isValid() && list->visualRect(index).contains(mouse->position().toPoint())) Toggle(index.row());
      }
      return false;
    }
    // Without the release the list does not close after a click.
    if (event->type() == QEvent::MouseButtonRelease) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

// The signal goes out last, so a handler that calls GetWindowText gets the new text.
void CCheckComboBox::Toggle(int row) {
  SetCheck(row, GetCheck(row) == 0 ? 1 : 0);
  view()->viewport()->update();
  emit selChange();
}

// Has to follow every change to rows or marks. A row added through QComboBox's own addItem
// bypasses it and leaves a cached text standing.
void CCheckComboBox::Invalidate() {
  textValid_ = false;
  update();
}
