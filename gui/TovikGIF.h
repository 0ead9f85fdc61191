#pragma once
// A picture static that shows a GIF from the program's resources: a picture
// of several frames is animated by a timer on the GUI thread, anything else
// (one frame, another format) is shown still at its own size.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QVector>
#include <QWidget>

class CTovikGIF : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikGIF(QWidget* parent = nullptr);
  ~CTovikGIF() override;

  // Loads resource ":/<type>/128" of the program's .qrc.
  bool LoadFromResource(const QString& type);
  // False when the data holds no picture; a GIF without any image fails too.
  bool Load(const QByteArray& data);
  // False when nothing is loaded, or when an animation was started (the first frame shows
  // at once); true for a still picture.
  bool Draw();
  void Stop();
  void Unload();

  bool IsPlaying() const { return timer_.isActive(); }
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int CurrentFrame() const { return frame_; }
  // Wait before the next frame, in ms (the delay of the frame shown).
  int TimerInterval() const { return timer_.interval(); }
  QSize PictureSize() const { return picture_.size(); }

  // Delay of a frame in ms from the GIF's hundredths of a second: below 5 hundredths counts as 100 ms.
  static int FrameWaitMs(int delayMs);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowFrame();

  struct Frame {
    QImage image;
    int delayMs;
  };
  QVector<Frame> frames_;
  QImage picture_;
  QColor background_{Qt::white};
  int frame_ = 0;
  QTimer timer_;
};
