#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include "gui/TovikGIF.h"
#include "gui/testing/NextModal.h"

namespace {

// A 1 x 1 GIF with red (index 0) and blue (index 1) in its colour table and
// one frame per entry of `frames` (colour index, delay in hundredths).
QByteArray OnePixelGif(const std::vector<std::pair<int, int>>& frames) {
  QByteArray gif("GIF89a");
  gif.append("\x01\x00\x01\x00\x80\x00\x00", 7);
  gif.append("\xFF\x00\x00\x00\x00\xFF", 6);
  for (const auto& [index, delay] : frames) {
    gif.append("\x21\xF9\x04\x00", 4);
    gif.append(static_cast<char>(delay & 0xFF));
    gif.append(static_cast<char>(delay >> 8));
    gif.append("\x00\x00", 2);
    gif.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    // LZW: clear, the index, end.
    gif.append(index == 0 ? QByteArray("\x02\x02\x44\x01\x00", 5) : QByteArray("\x02\x02\x4C\x01\x00", 5));
  }
  gif.append('\x3B');
  return gif;
}

QColor Shown(CTovikGIF& gif) { return gif.grab().toImage().pixelColor(0, 0); }

TEST(TovikGIFTest, AnimatesWithEachFramesDelayAndStartsOver) {
  guitest::App();
  CTovikGIF gif;
  ASSERT_TRUE(gif.Load(OnePixelGif({{0, 0}, {1, 10}, {0, 50}})));
  EXPECT_EQ(gif.FrameCount(), 3);
  EXPECT_EQ(gif.size(), QSize(1, 1));
  EXPECT_FALSE(gif.Draw());  // an animation answers false and runs on
  EXPECT_TRUE(gif.IsPlaying());

  struct Step {
    int frame, interval;
    QColor colour;
  };
  const Step steps[] = {{0, 100, QColor(255, 0, 0)}, {1, 100, QColor(0, 0, 255)}, {2, 500, QColor(255, 0, 0)},
                        {0, 100, QColor(255, 0, 0)}};
  for (const Step& s : steps) {
    EXPECT_EQ(gif.CurrentFrame(), s.frame);
    EXPECT_EQ(gif.TimerInterval(), s.interval) << s.frame;
    EXPECT_EQ(Shown(gif), s.colour) << s.frame;
    const int before = gif.CurrentFrame();
    ASSERT_TRUE(guitest::WaitUntil([&] { return gif.CurrentFrame() != before; }, 5000));
  }
  gif.Stop();
  EXPECT_FALSE(gif.IsPlaying());
}

TEST(TovikGIFTest, WaitRule) {
  const std::pair<int, int> cases[] = {{0, 100}, {40, 100}, {50, 50}, {100, 100}, {500, 500}};
  for (const auto& [delay, wait] : cases) EXPECT_EQ(CTovikGIF::FrameWaitMs(delay), wait) << delay;
}

TEST(TovikGIFTest, StillPicturesAndFailures) {
  guitest::App();
  CTovikGIF gif;
  ASSERT_TRUE(gif.Load(OnePixelGif({{1, 0}})));
  EXPECT_TRUE(gif.Draw());
  EXPECT_FALSE(gif.IsPlaying());
  EXPECT_EQ(Shown(gif), QColor(0, 0, 255));

  // Another format is shown still at its own size.
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(QColor(0, 128, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  ASSERT_TRUE(gif.Load(png));
  EXPECT_TRUE(gif.Draw());
  EXPECT_EQ(gif.size(), QSize(24, 16));
  EXPECT_EQ(gif.grab().toImage().pixelColor(12, 8), QColor(0, 128, 0));
  guitest::SaveScreenshot(&gif, VARNEL_SCREENSHOT_DIR, "gif_still");

  // A GIF without any image, and a missing resource.
  EXPECT_FALSE(gif.Load(OnePixelGif({})));
  EXPECT_FALSE(gif.Draw());
  EXPECT_FALSE(gif.LoadFromResource("GIF"));
}

}  // namespace
