#pragma once
// A combo box that shows the full text of its field or of a list item in a
// tip when the text is wider than its place. All combo boxes share Qt's one
// tip window; a tip stays 9 seconds or until the pointer leaves.
//
// When its list drops down it can tell its parent first, synchronously, so
// the parent fills the list (the wizard's WM_USER+106, the report console's
// WM_USER+30; the settings console's sends nothing).
#include <QComboBox>
#include <QEvent>

class CTTComboBox : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kTipMilliseconds = 9000;

  explicit CTTComboBox(QWidget* parent = nullptr);
  // With the program's drop-down notice (kComboDropDownEvent in the wizard,
  // WM_USER+30 in the report console).
  CTTComboBox(QWidget* parent, QEvent::Type dropDownNotice);

  // QEvent::None (the default) sends no notice.
  void SetDropDownNotice(QEvent::Type type) { dropDownNotice_ = type; }
  void SetTipsOn(bool on) { tipsOn_ = on; }

  void showPopup() override;

  // Whether `text` needs a tip in a place of `width` pixels (font of the
  // list or field).
  bool NeedsTip(const QString& text, int width) const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowTip(const QString& text, const QRect& place, QWidget* over);
  void TipForListPoint(const QPoint& viewportPos);

  QEvent::Type dropDownNotice_ = QEvent::None;
  bool tipsOn_ = true;
  int lastTippedRow_ = -1;
};
