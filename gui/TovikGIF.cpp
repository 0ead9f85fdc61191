/*
 * Decodes a picture completely in Load and plays it from memory. Draw starts the playing:
 * ShowFrame paints the current frame onto picture_ and starts a single-shot timer, whose timeout
 * advances frame_ and calls ShowFrame again, until Stop or Unload breaks the chain. paintEvent
 * only copies picture_.
 */
#include "gui/TovikGIF.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

CTovikGIF::CTovikGIF(QWidget* parent) : QWidget(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++frame_;
    if (frame_ >= frames_.size()) {
      // Starts over on a cleared picture.
      frame_ = 0;
      picture_.fill(background_);
    }
    ShowFrame();
  });
}

CTovikGIF::~CTovikGIF() { Unload(); }

// A delay of 40 becomes 100, while 50 stays 50; a delay of 0 therefore cannot make the timer spin.
int CTovikGIF::FrameWaitMs(int delayMs) { return delayMs >= 50 ? delayMs : 100; }

bool CTovikGIF::LoadFromResource(const QString& type) {
  QFile file(QStringLiteral(":/%1/128").arg(type));
  if (!file.open(QIODevice::ReadOnly)) return false;
  return Load(file.readAll());
}

bool CTovikGIF::Load(const QByteArray& data) {
  // The old picture goes first, so a failed load leaves the widget empty.
  Unload();
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QVector<Frame> frames;
  // The reader composes each frame over the previous ones as the GIF's disposal methods say.
  while (true) {
    QImage image = reader.read();
    if (image.isNull()) break;
    const int delay = reader.nextImageDelay();  // how long the image just read shows
    frames.append({image.convertToFormat(QImage::Format_ARGB32), delay});
    // A format without animation ends after its single image.
    if (!reader.supportsAnimation()) break;
  }
  if (frames.isEmpty()) return false;
  const QSize size = frames.first().image.size();
  resize(size);
  background_ = palette().color(QPalette::Button);
  picture_ = QImage(size, QImage::Format_ARGB32);
  picture_.fill(palette().color(QPalette::Window));
  frames_ = frames;
  return true;
}

bool CTovikGIF::Draw() {
  if (frames_.isEmpty()) return false;
  if (frames_.size() > 1) {
    frame_ = 0;
    ShowFrame();
    return false;
  }
  picture_ = frames_.first().image;
  update();
  return true;
}

void CTovikGIF::ShowFrame() {
  const Frame& shown = frames_.at(frame_);
  QPainter painter(&picture_);
  // Transparent pixels of the frame leave what picture_ already shows.
  painter.drawImage(0, 0, shown.image);
  painter.end();
  update();
  timer_.start(FrameWaitMs(shown.delayMs));
}

void CTovikGIF::Stop() { timer_.stop(); }

void CTovikGIF::Unload() {
  Stop();
  frames_.clear();
  picture_ = QImage();
  background_ = Qt::white;
  frame_ = 0;
}

void CTovikGIF::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}
