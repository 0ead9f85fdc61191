#pragma once
// What a grab of a window shows, for the looks' tests: whether a drawing
// stands out from what it is drawn on.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace guitest {

// The pixels of `image` in `area` whose contrast with `background` reaches `ratio`.
int PixelsStandingOut(const QImage& image, const QRect& area, const QColor& background, double ratio);
// The colour most of `area` has: the background of a text or an arrow.
QColor MostCommonColour(const QImage& image, const QRect& area);

// A text as `widget` and its children draw it: where (in the widget's
// coordinates) and in which pen colour.
struct DrawnText {
  QString text;
  QRect box;
  QColor colour;
};
// Every text the widget draws, its children's too, recorded by painting it
// once more onto a device that keeps the painter's texts and pens.
std::vector<DrawnText> TextsDrawn(QWidget* widget);

// The enabled texts drawn in `widget` whose pen reads below `ratio` on what
// a grab shows behind them (the colour most of their box has, their ink
// apart), one line each: "Next: #000000 on #535353 2.73". Disabled texts are
// left out (they must look disabled), and so are shadows under a text.
std::vector<std::string> TextsBelow(QWidget* widget, double ratio);

// The visible, enabled controls in `window` (buttons, check boxes and
// radio buttons by their indicator, fields, lists and grids) on a dark
// background whose edge does not stand out `ratio` from what is behind them
// in a grab. On a light background the base style's own edges are kept, in
// every look.
std::vector<std::string> OutlinesBelow(QWidget* window, double ratio);

}  // namespace guitest
