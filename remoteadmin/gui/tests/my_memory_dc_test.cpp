/*
 * Checks that what is drawn through CMyMemoryDC ends up on the painter it wraps. For an image
 * target the drawing goes to a buffer the size of the clip box, which reaches the target when the
 * dc is destroyed; a PDF target is handed out directly. In each case the dc must go out of scope
 * before its target painter does, so that the painter is still active for the final copy.
 */
#include "remoteadmin/gui/MyMemoryDC.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QWidget>

namespace {

TEST(MyMemoryDCTest, OffScreenPictureReachesTheTargetWhole) {
  QImage image(100, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter target(&image);
  target.translate(5, 5);
  target.setClipRect(QRect(10, 10, 40, 30));  // device 15..54 x 15..44
  target.setBackground(Qt::green);
  {
    CMyMemoryDC dc(&target);
    EXPECT_TRUE(dc.IsOffscreen());
    EXPECT_EQ(dc.Rect(), QRect(10, 10, 40, 30));
    EXPECT_NE(dc.painter(), &target);
    // In device coordinates this fill spans 5..34 both ways, and the clip box cuts it to 15..34.
    // So (20, 20) turns red while (50, 40) shows only the background.
    dc->fillRect(QRect(0, 0, 30, 30), Qt::red);
    // Nothing reaches the target before the end.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
  }
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));    // drawn, inside the clip box
  EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::green));  // the clip box's background
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));  // outside the clip box: untouched
  EXPECT_EQ(image.pixelColor(60, 60), QColor(Qt::white));
  // The target's own state is as it was.
  EXPECT_EQ(target.transform(), QTransform::fromTranslate(5, 5));
  EXPECT_EQ(target.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST(MyMemoryDCTest, PrintersAreDrawnStraightAway) {
  QDir().mkpath(VARNEL_SCREENSHOT_DIR);
  const QString path = QString(VARNEL_SCREENSHOT_DIR) + "/memory-dc-print.pdf";
  // A file left by an earlier run would satisfy the size check even if nothing were printed now.
  QFile::remove(path);
  {
    QPdfWriter writer(path);
    QPainter target(&writer);
    CMyMemoryDC dc(&target);
    EXPECT_FALSE(dc.IsOffscreen());
    EXPECT_EQ(dc.painter(), &target);
    dc->drawText(QPoint(100, 100), "printed");
  }
  EXPECT_GT(QFileInfo(path).size(), 0);
}

// A view that paints through the buffer, as the console's views do.
class BufferedView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter target(this);
    target.setBackground(QColor(0, 0, 255));
    CMyMemoryDC dc(&target);
    dc->fillRect(QRect(10, 10, 20, 20), Qt::red);
    ++paints;
  }

 public:
  int paints = 0;
};

TEST(MyMemoryDCTest, ViewsPaintThroughTheBuffer) {
  BufferedView view;
  view.resize(60, 50);
  view.show();
  // grab() renders the widget into a pixmap and so runs paintEvent, which lets the pixels be read
  // without a screen capture.
  const QImage shot = view.grab().toImage();
  QDir().mkpath(VARNEL_SCREENSHOT_DIR);
  shot.save(QString(VARNEL_SCREENSHOT_DIR) + "/memory-dc-view.png");
  EXPECT_GT(view.paints, 0);
  EXPECT_EQ(shot.pixelColor(15, 15), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(45, 40), QColor(0, 0, 255));
}

}  // namespace
