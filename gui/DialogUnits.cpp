#include "gui/DialogUnits.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace {

// a * b / c rounded half away from zero, as the layouts were computed.
int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = (letters / 26 + 1) / 2;
  baseY_ = metrics.height();
}

int DialogUnits::X(int units) const { return MulDiv(units, baseX_, 4); }

int DialogUnits::Y(int units) const { return MulDiv(units, baseY_, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

void DialogUnits::Place(QWidget* widget, int x, int y, int width, int height) const {
  QRect rect = Rect(x, y, width, height);
  // Qt's check boxes and radio buttons answer the mouse only over their box
  // and text, not over the rest of a wider rectangle: they get the width
  // they show, so a click anywhere on them reaches them.
  if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
    rect.setWidth(std::min(rect.width(), widget->sizeHint().width()));
  }
  widget->setGeometry(rect);
  // A window laid out in units has no layout to tell its size: its minimum
  // covers what is placed on it, so no window or page holding it can cut
  // the control off.
  if (QWidget* parent = widget->parentWidget()) {
    parent->setMinimumSize(parent->minimumSize().expandedTo(QSize(rect.right() + 1, rect.bottom() + 1)));
  }
}
