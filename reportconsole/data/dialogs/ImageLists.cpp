/*
 * Cuts a horizontal bitmap strip into equal tiles and makes the pixels of one mask colour
 * transparent. Create has to succeed before Add, which needs the tile size.
 */
#include "reportconsole/data/dialogs/ImageLists.h"

bool CImageList::Create(int width, int height) {
  images_.clear();
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  return true;
}

int CImageList::Add(const QImage& strip, const QColor& maskColour) {
  if (!IsCreated() || strip.isNull()) return -1;
  // ARGB32 gives each pixel 32 bits with alpha, which the QRgb access and the transparent pixels
  // below rely on.
  const QImage image = strip.convertToFormat(QImage::Format_ARGB32);
  const int first = GetImageCount();
  // A remainder narrower than a tile is dropped: a strip 40 wide with 16-pixel tiles gives tiles
  // at 0 and 16.
  for (int x = 0; x + width_ <= image.width(); x += width_) {
    QImage piece = image.copy(x, 0, width_, std::min(height_, image.height()));
    const QRgb mask = maskColour.rgb() & 0xFFFFFF;
    for (int py = 0; py < piece.height(); ++py) {
      auto* line = reinterpret_cast<QRgb*>(piece.scanLine(py));
      for (int px = 0; px < piece.width(); ++px) {
        if ((line[px] & 0xFFFFFF) == mask) line[px] = qRgba(0, 0, 0, 0);
      }
    }
    images_.append(QPixmap::fromImage(piece));
  }
  return GetImageCount() > first ? first : -1;
}

bool LoadBitmapImageList(CImageList& list, const QImage& bitmap) {
  if (!list.Create(16, 16)) return false;
  // The result of Add is not passed on, so a null bitmap still gives true, with an empty list.
  list.Add(bitmap, QColor(255, 255, 255));
  return true;
}

bool LoadBitmapImageList(CImageList& list, quint16 bitmapId) {
  return LoadBitmapImageList(list, QImage(QStringLiteral(":/bitmap/%1").arg(bitmapId)));
}
