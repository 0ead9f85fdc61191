#pragma once
// The report console's small image lists: a bitmap strip of 16-pixel
// images becomes one 16 x 16 image each, white counting as transparent.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

class CImageList {
 public:
  // False for sizes that are not positive.
  bool Create(int width, int height);
  // Adds every whole image of the strip (left to right), maskColour made
  // transparent; the index of the first one, -1 when none was added.
  int Add(const QImage& strip, const QColor& maskColour);
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  QPixmap Image(int index) const { return images_.value(index); }
  QIcon Icon(int index) const { return QIcon(Image(index)); }
  bool IsCreated() const { return width_ > 0; }

 private:
  int width_ = 0;
  int height_ = 0;
  QList<QPixmap> images_;
};

// The list made anew with 16 x 16 images and the bitmap ":/bitmap/<id>" of
// the program's resources added with white as mask. False when the list
// cannot be made.
bool LoadBitmapImageList(CImageList& list, quint16 bitmapId);
bool LoadBitmapImageList(CImageList& list, const QImage& bitmap);
