/*
 * Paints a group box frame and its caption by hand in place of the style's drawing. CaptionPlace
 * measures the title with a space on either side and gives the gap in the top line; paintEvent
 * draws from those numbers, so both must use the same padded caption and font.
 */
#include "reportconsole/shell/panes/TGroupBox.h"

#include <QPainter>

#include "gui/Looks.h"

namespace reportpanes {

CTGroupBox::CTGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// On a 200 pixel wide frame at 0, 0, a caption of 60 x 16 gives top 8. Left aligned it runs from
// 10 to 70, right aligned from 130 to 190, centred from 70 to 130.
GroupBoxCaption CTGroupBox::CaptionPlace(const QRect& rect, int w, int h, Qt::Alignment alignment) {
  GroupBoxCaption place;
  // Window rectangles end past their last pixel.
  const int right = rect.left() + rect.width();
  place.top = rect.top() + h / 2;
  if (alignment & Qt::AlignRight) {
    place.x2 = right - 10;
    place.x = place.x2 - w;
  } else if (alignment & Qt::AlignHCenter) {
    place.x = (right - rect.left() - w) / 2;
    place.x2 = place.x + w;
  } else {
    place.x = rect.left() + 10;
    place.x2 = place.x + w;
  }
  return place;
}

GroupBoxCaption CTGroupBox::CaptionPlace() const {
  const QFontMetrics metrics(font());
  const QString caption = " " + title() + " ";
  return CaptionPlace(rect(), metrics.horizontalAdvance(caption), metrics.height(), alignment());
}

void CTGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const GroupBoxCaption place = CaptionPlace();
  const int resume = place.ResumeX();
  const QColor outer = isFlat() ? QColor(Qt::black) : palette().color(QPalette::Dark);
  const QColor inner = palette().color(QPalette::Light);
  // The highlight line first: with the etched look its bottom and right
  // edges lie on the outer edge.
  p.setPen(inner);
  // An open line, from the caption's start round the left, bottom and right sides to the resume
  // point, so the gap stays clear.
  p.drawPolyline(QPolygon({QPoint(place.x, place.top + 1), QPoint(r.left() + 1, place.top + 1),
                           QPoint(r.left() + 1, r.bottom()), QPoint(r.right(), r.bottom()),
                           QPoint(r.right(), place.top + 1), QPoint(resume, place.top + 1)}));
  p.setPen(outer);
  p.drawPolyline(QPolygon({QPoint(place.x, place.top), QPoint(r.left(), place.top), QPoint(r.left(), r.bottom() - 1),
                           QPoint(r.right() - 1, r.bottom() - 1), QPoint(r.right() - 1, place.top),
                           QPoint(resume, place.top)}));
  const QString caption = " " + title() + " ";
  const int h = QFontMetrics(font()).height();
  // Centres the text on the top line, which lies h / 2 below the frame's upper edge.
  const QRect textRect(place.x, place.top - h / 2, place.x2 - place.x, h);
  if (isEnabled()) {
    // Blue, lightened where a dark look would swallow it.
    p.setPen(LegibleOn(QColor(0, 0, 255), palette().color(backgroundRole()), 4.5));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, caption);
  } else {
    p.setPen(palette().color(QPalette::Light));
    // The light copy goes one pixel down and right, and first, so that the dark copy covers it.
    p.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, caption);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, caption);
  }
}

}  // namespace reportpanes
