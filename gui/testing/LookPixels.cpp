#include "gui/testing/LookPixels.h"

#include <algorithm>
#include <map>

#include "gui/Looks.h"

namespace guitest {

int PixelsStandingOut(const QImage& image, const QRect& area, const QColor& background, double ratio) {
  const QRect inside = area & image.rect();
  int n = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      n += ContrastRatio(image.pixelColor(x, y), background) >= ratio;
  return n;
}

QColor MostCommonColour(const QImage& image, const QRect& area) {
  const QRect inside = area & image.rect();
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

}  // namespace guitest
