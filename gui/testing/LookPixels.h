#pragma once
// What a grab of a window shows, for the looks' tests: whether a drawing
// stands out from what it is drawn on.
#include <QColor>
#include <QImage>
#include <QRect>

namespace guitest {

// The pixels of `image` in `area` whose contrast with `background` reaches `ratio`.
int PixelsStandingOut(const QImage& image, const QRect& area, const QColor& background, double ratio);
// The colour most of `area` has: the background of a text or an arrow.
QColor MostCommonColour(const QImage& image, const QRect& area);

}  // namespace guitest
