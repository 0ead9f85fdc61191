#pragma once
// CTGroupBox: the filter bar's frame. An etched frame whose top line stops
// at the caption, the caption in blue (embossed when disabled). The top
// line resumes 15 pixels before the measured end of the caption, so the
// caption's last pixels lie over it.
#include <QGroupBox>

namespace reportpanes {

struct GroupBoxCaption {
  int x = 0;    // the caption's start, where the top line stops
  int x2 = 0;   // the measured end of the caption
  int top = 0;  // the top line
  int ResumeX() const { return x2 - 15; }
};

class CTGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit CTGroupBox(const QString& title, QWidget* parent = nullptr);

  // Where the caption " title " of size w x h lies on a frame rectangle.
  static GroupBoxCaption CaptionPlace(const QRect& rect, int w, int h, Qt::Alignment alignment);
  GroupBoxCaption CaptionPlace() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace reportpanes
