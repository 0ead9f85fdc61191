/*
 * Puts a picture at the left of a QLabel by widening the label's left contents margin, so QLabel
 * still lays out and paints the text. SetImage changes the margin and asks for a new layout and
 * paint; the size hints then reserve the picture's height and paintEvent centres it vertically.
 */
#include "remoteadmin/gui/ImageStatic.h"

#include <QPainter>

namespace {
constexpr int kImageSpacing = 4;  // between the picture and the text
}

CImageStatic::CImageStatic(QWidget* parent) : QLabel(parent) { m_leftMargin = contentsMargins().left(); }

CImageStatic::CImageStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
  m_leftMargin = contentsMargins().left();
}

void CImageStatic::SetImage(const QPixmap& image) {
  m_image = image;
  UpdateMargins();
  updateGeometry();
  update();
}

// Counts from m_leftMargin, not the current margin, so repeated calls don't add up. A pixmap 32
// pixels wide at ratio 2 on a margin of 0 gives 16 + 4 = 20; a null one restores the old margin.
void CImageStatic::UpdateMargins() {
  // The text keeps to the right of the picture: QLabel lays it out inside
  // the contents rectangle.
  QMargins margins = contentsMargins();
  const qreal ratio = m_image.isNull() ? 1.0 : m_image.devicePixelRatio();
  const int imageWidth = m_image.isNull() ? 0 : static_cast<int>(m_image.width() / ratio) + kImageSpacing;
  margins.setLeft(m_leftMargin + imageWidth);
  setContentsMargins(margins);
}

QSize CImageStatic::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  if (!m_image.isNull()) hint.setHeight(qMax(hint.height(), ImageHeight()));
  return hint;
}

QSize CImageStatic::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  if (!m_image.isNull()) hint.setHeight(qMax(hint.height(), ImageHeight()));
  return hint;
}

int CImageStatic::ImageHeight() const {
  return m_image.isNull() ? 0 : static_cast<int>(m_image.height() / m_image.devicePixelRatio());
}

void CImageStatic::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (m_image.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(QPoint(m_leftMargin, (height() - ImageHeight()) / 2), m_image);
}
