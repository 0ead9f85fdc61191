/*
 * Buffers a view's painting in a pixmap the size of the target's clip box. The constructor
 * measures that box, gives the memory painter the target's settings and mapping, and fills the
 * background; the destructor copies the pixmap back. For paged devices no pixmap is made and
 * painter() is the target itself.
 */
#include "remoteadmin/gui/MyMemoryDC.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPagedPaintDevice>

namespace {

bool IsPrinting(const QPaintDevice* device) {
  return device != nullptr && (device->devType() == QInternal::Printer ||
                               dynamic_cast<const QPagedPaintDevice*>(device) != nullptr);
}

// The target's clip box in device coordinates: the region being painted (a
// paint event's system clip), narrowed by the painter's own clip.
QRect DeviceClipBox(QPainter* target) {
  const QPaintDevice* device = target->device();
  QRect box(0, 0, device->width(), device->height());
  if (QPaintEngine* engine = target->paintEngine()) {
    const QRegion system = engine->systemClip();
    // An empty system clip means that none is set; intersecting with it would leave nothing to
    // paint.
    if (!system.isEmpty()) box &= system.boundingRect();
  }
  if (target->hasClipping()) {
    box &= target->combinedTransform().mapRect(target->clipBoundingRect()).toAlignedRect();
  }
  return box;
}

}  // namespace

CMyMemoryDC::CMyMemoryDC(QPainter* target) : m_target(target), m_offscreen(!IsPrinting(target->device())) {
  m_deviceRect = DeviceClipBox(target);
  // Maps the device box back to logical coordinates; toAlignedRect rounds outwards, so the
  // background fill covers partly touched edges.
  m_rect = target->combinedTransform().inverted().mapRect(QRectF(m_deviceRect)).toAlignedRect();
  if (m_offscreen) {
    const qreal ratio = target->device()->devicePixelRatioF();
    // A box of 100 x 50 at ratio 2 needs 200 x 100 pixels. The minimum of 1 x 1 keeps the pixmap
    // from being null, which no painter can open.
    m_bitmap = QPixmap((QSizeF(m_deviceRect.size()) * ratio).toSize().expandedTo(QSize(1, 1)));
    m_bitmap.setDevicePixelRatio(ratio);
    m_memory = std::make_unique<QPainter>(&m_bitmap);
    m_memory->setRenderHints(target->renderHints());
    m_memory->setFont(target->font());
    m_memory->setPen(target->pen());
    m_memory->setBrush(target->brush());
    m_memory->setBackground(target->background());
    m_memory->setBackgroundMode(target->backgroundMode());
    m_memory->setLayoutDirection(target->layoutDirection());
    // The target's mapping, moved so that the clip box starts at the
    // pixmap's corner.
    m_memory->setTransform(target->combinedTransform() *
                           QTransform::fromTranslate(-m_deviceRect.x(), -m_deviceRect.y()));
  }
  painter()->fillRect(m_rect, target->background());
}

CMyMemoryDC::~CMyMemoryDC() {
  if (!m_offscreen) return;
  m_memory->end();
  m_target->save();
  // m_deviceRect is in device coordinates, so the target's own transform must not apply again.
  // Source mode replaces the pixels instead of blending them.
  m_target->resetTransform();
  m_target->setCompositionMode(QPainter::CompositionMode_Source);
  m_target->drawPixmap(m_deviceRect.topLeft(), m_bitmap);
  m_target->restore();
}
