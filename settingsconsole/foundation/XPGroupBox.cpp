/*
 * Paints a group box whose colours, caption font, style and alignment are kept in members instead
 * of being left to the widget style. Each setter stores its value and ends in Redraw, so a change
 * shows at once and calls can be chained. CaptionRect measures and places the caption, and
 * paintEvent builds the frame, or the band and body, around that rectangle; the two must keep the
 * same inset of one pixel and the same font_.
 */
#include "settingsconsole/foundation/XPGroupBox.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

CXPGroupBox::CXPGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent),
      border_(palette().color(QPalette::Mid)),
      captionBackground_(palette().color(QPalette::Button)),
      bodyBackground_(palette().color(QPalette::Button)),
      font_(font()) {}

CXPGroupBox& CXPGroupBox::SetBorderColor(const QColor& colour) {
  border_ = colour;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetCaptionTextColor(const QColor& colour) {
  captionText_ = colour;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetBackgroundColors(const QColor& caption, const QColor& body) {
  captionBackground_ = caption;
  bodyBackground_ = body;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetBackgroundColor(const QColor& colour) { return SetBackgroundColors(colour, colour); }

CXPGroupBox& CXPGroupBox::SetBoxStyle(int style) {
  // Stored unchecked; drawing compares with kFrame alone, so any other number gives the window
  // style.
  boxStyle_ = style;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetText(const QString& text) {
  caption_ = QLatin1Char(' ') + text + QLatin1Char(' ');
  setTitle(text);
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFontBold(bool bold) {
  font_.setWeight(bold ? QFont::Bold : QFont::Normal);
  // Stops changeEvent from replacing font_ with the widget's font, which would lose the bold.
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFontName(const QString& face) {
  font_.setFamily(face.left(31));
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFontUnderline(bool underline) {
  font_.setUnderline(underline);
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFontItalic(bool italic) {
  font_.setItalic(italic);
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFontSize(int points) {
  font_.setPointSize(points);
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetFont(const QFont& font) {
  font_ = font;
  ownFont_ = true;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::SetAlignment(int alignment) {
  // Anything but centre or right, including an unknown number, becomes left.
  alignment_ = alignment == kCentre || alignment == kRight ? alignment : kLeft;
  return Redraw();
}

CXPGroupBox& CXPGroupBox::Redraw() {
  // repaint draws the box before the setter returns, while the parent's area under it is only
  // queued by update.
  repaint();
  if (parentWidget() != nullptr) {
    parentWidget()->update(geometry());
  }
  return *this;
}

void CXPGroupBox::changeEvent(QEvent* event) {
  // Until a setter gives it a font of its own, the box follows the window's font.
  if (event->type() == QEvent::FontChange && !ownFont_) font_ = font();
  QGroupBox::changeEvent(event);
}

QRect CXPGroupBox::CaptionRect() const {
  const QRect area = rect().adjusted(1, 1, -1, -1);
  const QString caption = title();
  const QFontMetrics metrics(font_);
  const QSize extent = caption.isEmpty() ? QSize(0, 0) : QSize(metrics.horizontalAdvance(caption), metrics.height());
  if (boxStyle_ == kFrame) {
    int left = area.left() + 10;
    if (alignment_ == kCentre) left = area.left() + (area.width() - extent.width()) / 2;
    // QRect::right() is the last pixel inside, hence the + 1. In a box 200 wide the area runs from
    // 1 to 198, so a caption 60 wide starts at 198 + 1 - 10 - 60 = 129 and leaves ten pixels free
    // on its right.
    if (alignment_ == kRight) left = area.right() + 1 - 10 - extent.width();
    return QRect(left, area.top(), extent.width(), extent.height());
  }
  int left = area.left() + 2;
  if (alignment_ == kCentre) left = area.left() + (area.width() - extent.width()) / 2;
  if (alignment_ == kRight) left = area.right() + 1 - 2 - extent.width();
  return QRect(left, area.top() + 2, extent.width(), extent.height());
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setFont(font_);
  const QRect area = rect().adjusted(1, 1, -1, -1);
  const QRect caption = CaptionRect();
  const QPen pen(border_, 1);
  if (boxStyle_ == kFrame) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The top line runs through the middle of the caption. The 1 taken off width and height makes
    // room for the pen, which draws one pixel past the rectangle's size.
    painter.drawRoundedRect(QRect(area.left(), area.top() + caption.height() / 2, area.width() - 1,
                                  area.height() - caption.height() / 2 - 1),
                            5, 5);
    // The frame line is broken behind the caption.
    if (!caption.isEmpty()) painter.fillRect(caption, captionBackground_);
  } else {
    painter.setPen(pen);
    painter.setBrush(captionBackground_);
    painter.drawRoundedRect(area.adjusted(0, 0, -1, -1), 5, 5);
    painter.setBrush(bodyBackground_);
    // The 4 is the gap of 2 above the caption from CaptionRect and 2 below it. The body covers the
    // lower part of the rounded box, and what stays visible above is the band.
    painter.drawRect(QRect(area.left(), area.top() + caption.height() + 4, area.width() - 1,
                           area.height() - caption.height() - 4 - 1));
  }
  if (!caption.isEmpty()) {
    painter.setPen(captionText_);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, title());
  }
}
