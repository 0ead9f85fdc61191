#pragma once
// Dialog units: positions in the console's dialog layouts are given in units
// of a quarter of the font's average character width (x) and an eighth of its
// height (y), so a layout follows the dialog font as it did on Windows.
#include <QRect>

class QFont;
class QWidget;

class DialogUnits {
 public:
  // Base units of the font: average width of the 52 Latin letters, rounded, and the line height.
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }

  // Pixels for a count of units, rounded half away from zero.
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;

  // Sets the widget's geometry in its parent from a rectangle in units and
  // grows the parent's minimum size to hold it.
  void Place(QWidget* widget, int x, int y, int width, int height) const;

 private:
  int baseX_;
  int baseY_;
};
