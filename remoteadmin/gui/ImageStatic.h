#pragma once
// CImageStatic: the consoles' static control with an image: a label that
// shows a small picture at its left and its text beside it. It asks no more
// of its users than a plain label does; CColorCtrl<CImageStatic> is the
// settings views' banner.
#include <QLabel>
#include <QPixmap>

class CImageStatic : public QLabel {
 public:
  explicit CImageStatic(QWidget* parent = nullptr);
  explicit CImageStatic(const QString& text, QWidget* parent = nullptr);

  // The picture left of the text; a null pixmap removes it.
  void SetImage(const QPixmap& image);
  const QPixmap& Image() const { return m_image; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateMargins();
  int ImageHeight() const;  // in device-independent pixels

  QPixmap m_image;
  int m_leftMargin = 0;  // the margin the label had before the picture took room
};
