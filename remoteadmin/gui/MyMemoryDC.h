#pragma once
// CMyMemoryDC: the double buffer the consoles' views paint through. Made on
// the painter of a paint event at its start, drawn into, and let go at its
// end: the picture is drawn into an off-screen pixmap covering the target's
// clip box and copied to the target in one piece on destruction, so a view
// never flickers. On a printer (any paged device: printing and print
// preview) it draws straight into the target.
//
//   void View::paintEvent(QPaintEvent*) {
//     QPainter target(this);
//     CMyMemoryDC dc(&target);
//     dc->drawText(...);
//   }
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <memory>

class CMyMemoryDC {
 public:
  explicit CMyMemoryDC(QPainter* target);
  ~CMyMemoryDC();
  CMyMemoryDC(const CMyMemoryDC&) = delete;
  CMyMemoryDC& operator=(const CMyMemoryDC&) = delete;

  // Where to draw, in the target's coordinates.
  QPainter* painter() { return m_offscreen ? m_memory.get() : m_target; }
  QPainter* operator->() { return painter(); }
  bool IsOffscreen() const { return m_offscreen; }
  // The target's clip box in its logical coordinates.
  const QRect& Rect() const { return m_rect; }

 private:
  QPainter* m_target;
  bool m_offscreen;
  QRect m_rect;        // logical
  QRect m_deviceRect;  // in the target device's coordinates
  QPixmap m_bitmap;
  std::unique_ptr<QPainter> m_memory;
};
