/*
 * Checks a painted widget for text and edges that stand out too little. TextsBelow takes the
 * widget twice: grab gives the pixels, and TextsDrawn renders it into a TextDevice whose engine
 * records each text with its box and pen colour. The box then selects the pixels from which the
 * background is estimated. OutlinesBelow works on the grabbed pixels alone, sampling check and
 * radio indicators as areas and other framed controls as rings along their edges. Both answer one
 * line for each failure, so an empty list means nothing fell below the ratio.
 */
#include "gui/testing/LookPixels.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextItem>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <map>

#include "gui/Looks.h"

namespace guitest {

// The area is cut to the image first, so one lying wholly outside counts 0. Each comparison adds 1
// or 0.
int PixelsStandingOut(const QImage& image, const QRect& area, const QColor& background, double ratio) {
  const QRect inside = area & image.rect();
  int n = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      n += ContrastRatio(image.pixelColor(x, y), background) >= ratio;
  return n;
}

namespace {

// Without any counts the colour is invalid, which callers must check before using it.
QColor MostCommon(const std::map<QRgb, int>& counts) {
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// Keeps the texts painted on it; everything else is dropped.
class TextEngine : public QPaintEngine {
 public:
  // Claiming every feature keeps QPainter from emulating some of them and handing over altered
  // calls, so the text arrives in logical coordinates and drawTextItem applies the transform
  // itself.
  TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QTransform toDevice = state->transform();
    // The point is the left end of the baseline, not the top corner: a baseline at 20 with ascent
    // 12 and descent 4 gives a box from 8 to 24.
    QRect box = toDevice.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()))
                    .toAlignedRect();
    // What the clips leave of it: a child's area, a cell, a scrolled viewport.
    if (!systemClip().isEmpty()) box &= systemClip().boundingRect();
    if (painter() != nullptr && painter()->hasClipping()) {
      // The painter reports its clip in logical coordinates, so it needs the same transform as the
      // box.
      box &= toDevice.mapRect(painter()->clipBoundingRect()).toAlignedRect();
    }
    texts.push_back({item.text(), box, state->pen().color()});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<DrawnText> texts;
};

class TextDevice : public QPaintDevice {
 public:
  // Only the pointer is kept, so the widget must outlive the device.
  explicit TextDevice(const QWidget* like) : like_(like) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  std::vector<DrawnText>& Texts() { return engine_.texts; }

 protected:
  // The widget's own measures, so fonts lay out as on the screen.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return like_->width();
      case PdmHeight: return like_->height();
      case PdmWidthMM: return like_->widthMM();
      case PdmHeightMM: return like_->heightMM();
      case PdmNumColors: return like_->colorCount();
      case PdmDepth: return like_->depth();
      case PdmDpiX: return like_->logicalDpiX();
      case PdmDpiY: return like_->logicalDpiY();
      case PdmPhysicalDpiX: return like_->physicalDpiX();
      case PdmPhysicalDpiY: return like_->physicalDpiY();
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  const QWidget* like_;
  // Mutable because paintEngine is const yet has to hand out an engine that can be changed.
  mutable TextEngine engine_;
};

// Whether what is drawn at `point` of `root` belongs to something enabled:
// the widget there, the menu bar's item, the list's row.
bool EnabledAt(QWidget* root, const QPoint& point) {
  QWidget* at = root->childAt(point);
  // No child lies at the point, so it belongs to the root itself.
  if (at == nullptr) at = root;
  if (!at->isEnabled()) return false;
  if (auto* bar = qobject_cast<QMenuBar*>(at)) {
    const QAction* action = bar->actionAt(bar->mapFrom(root, point));
    return action == nullptr || action->isEnabled();
  }
  // The widget found in a list is usually its viewport, so the walk goes up through the parents to
  // reach the view that knows the rows.
  for (QWidget* w = at; w != nullptr && w != root; w = w->parentWidget()) {
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      const QModelIndex index = view->indexAt(view->viewport()->mapFrom(root, point));
      // A point beside the rows counts as enabled, since no item there could be disabled.
      return !index.isValid() || (index.flags() & Qt::ItemIsEnabled);
    }
  }
  return true;
}

std::string Describe(const QWidget* w) {
  std::string name = w->metaObject()->className();
  if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) name += " \"" + button->text().toStdString() + "\"";
  return name;
}

// A background a dark look draws (light text reads on it).
bool IsDark(const QColor& colour) { return ContrastRatio(colour, Qt::white) > ContrastRatio(colour, Qt::black); }

// The pixels of `image` on the edge of `r`.
std::vector<QPoint> Ring(const QRect& r) {
  std::vector<QPoint> points;
  if (r.width() < 1 || r.height() < 1) return points;
  for (int x = r.left(); x <= r.right(); ++x) points.insert(points.end(), {{x, r.top()}, {x, r.bottom()}});
  // The corners already came with the top and bottom rows, so this loop leaves those rows out: a 3
  // by 3 rectangle gives 6 + 2 = 8 points.
  for (int y = r.top() + 1; y < r.bottom(); ++y) points.insert(points.end(), {{r.left(), y}, {r.right(), y}});
  return points;
}

// A field's, button's or grid's edge: of its three outermost rings of
// pixels, the one that stands out most from the ring just outside it.
bool EdgeStandsOut(const QImage& shown, const QRect& r, double ratio) {
  std::map<QRgb, int> outside;
  // Three rings outside the control are pooled, so a single line next to it does not pass for the
  // background.
  for (int k = 1; k <= 3; ++k)
    for (const QPoint& p : Ring(r.adjusted(-k, -k, k, k)))
      if (shown.rect().contains(p)) ++outside[shown.pixel(p)];
  const QColor behind = MostCommon(outside);
  // Only edges on a dark background are judged; a light one passes, and so does a control with no
  // visible surroundings.
  if (!behind.isValid() || !IsDark(behind)) return true;
  double best = 0;
  for (int k = 0; k <= 2; ++k) {
    int all = 0, out = 0;
    for (const QPoint& p : Ring(r.adjusted(k, k, -k, -k))) {
      // Pixels beyond the image are left out of the total too, so a partly visible control is
      // judged by the part that shows.
      if (!shown.rect().contains(p)) continue;
      ++all;
      out += ContrastRatio(shown.pixelColor(p), behind) >= ratio;
    }
    if (all > 0) best = std::max(best, static_cast<double>(out) / all);
  }
  // A gap in the edge, such as rounded corners, is tolerated: a 20 by 10 ring has 56 pixels, of
  // which 34 must stand out.
  return best >= 0.6;
}

}  // namespace

QColor MostCommonColour(const QImage& image, const QRect& area) {
  const QRect inside = area & image.rect();
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  return MostCommon(counts);
}

std::vector<DrawnText> TextsDrawn(QWidget* widget) {
  TextDevice device(widget);
  widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return std::move(device.Texts());
}

std::vector<std::string> TextsBelow(QWidget* widget, double ratio) {
  const QImage shown = widget->grab().toImage();
  const std::vector<DrawnText> texts = TextsDrawn(widget);
  std::vector<std::string> below;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const DrawnText& text = texts[i];
    const QRect box = text.box & shown.rect();
    // Clipped away, blank and disabled texts are not judged.
    if (box.isEmpty() || text.text.trimmed().isEmpty() || !EnabledAt(widget, box.center())) continue;
    // A shadow: the same text drawn again over it a few pixels away.
    const bool shadow = std::any_of(texts.begin() + static_cast<std::ptrdiff_t>(i) + 1, texts.end(), [&](const auto& t) {
      // Only later texts are searched, so the copy painted last is the one that gets judged. An
      // offset of 1 right and 1 down measures 2 and marks a shadow; the same label 20 pixels lower
      // does not.
      return t.text == text.text && (t.box.topLeft() - text.box.topLeft()).manhattanLength() <= 6;
    });
    if (shadow) continue;
    // Behind it: the commonest colour that is not the text's own (a gradient
    // has fewer pixels of each colour than a bold text has ink).
    std::map<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (ContrastRatio(shown.pixelColor(x, y), text.colour) >= 1.1) ++counts[shown.pixel(x, y)];
    // When no pixel differs from the text's colour the text is invisible; the commonest colour is
    // then about the text's own, and the low contrast gets it reported.
    const QColor behind = counts.empty() ? MostCommonColour(shown, box) : MostCommon(counts);
    const double contrast = ContrastRatio(text.colour, behind);
    if (contrast < ratio) {
      below.push_back(text.text.toStdString() + ": " + text.colour.name().toStdString() + " on " +
                      behind.name().toStdString() + " " + QString::number(contrast, 'f', 2).toStdString());
    }
  }
  return below;
}

std::vector<std::string> OutlinesBelow(QWidget* window, double ratio) {
  const QImage shown = window->grab().toImage();
  std::vector<std::string> below;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // findChildren also answers the contents of child dialogs, which are windows of their own and
    // not in the grabbed picture.
    if (!w->isVisible() || !w->isEnabled() || w->window() != window->window()) continue;
    const QRect r(w->mapTo(window, QPoint()), w->size());
    if (!shown.rect().intersects(r)) continue;
    const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
    if (radio || qobject_cast<QCheckBox*>(w) != nullptr) {
      // The indicator, filled or ringed, on what the label stands on.
      QStyleOptionButton option;
      // This sets the option's rectangle to the widget's own, so the indicator comes back in
      // widget coordinates and is moved to the window's.
      option.initFrom(w);
      const QRect indicator =
          w->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, w)
              .translated(r.topLeft());
      const QColor behind = MostCommonColour(shown, r);
      // The limit is about half a one pixel outline: a 13 by 13 indicator needs 26 pixels standing
      // out, while its full outline has 48.
      if (IsDark(behind) && PixelsStandingOut(shown, indicator, behind, ratio) < indicator.width() + indicator.height()) {
        below.push_back(Describe(w) + " indicator on " + behind.name().toStdString());
      }
      continue;
    }
    bool edged = false;
    // Controls set to show no frame have no edge to check, and widgets of other kinds stay unedged
    // and are passed over.
    if (auto* button = qobject_cast<QPushButton*>(w)) edged = !button->isFlat();
    else if (auto* tool = qobject_cast<QToolButton*>(w)) edged = !tool->autoRaise();
    else if (auto* field = qobject_cast<QLineEdit*>(w)) edged = field->hasFrame();
    else if (auto* combo = qobject_cast<QComboBox*>(w)) edged = combo->hasFrame();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) edged = spin->hasFrame();
    else if (auto* view = qobject_cast<QAbstractItemView*>(w)) edged = view->frameShape() != QFrame::NoFrame;
    if (edged && !EdgeStandsOut(shown, r, ratio)) below.push_back(Describe(w) + " edge");
  }
  return below;
}

}  // namespace guitest
