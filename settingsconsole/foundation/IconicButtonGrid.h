#pragma once
// The rule lists' grid: a flat grid whose first cells are small clickable
// icons (alert switch, rule switch, priority arrows). A click flips the cell's
// state and reports the new state (WM_USER+18) to a notify window, which
// carries out the command; the grid itself acts on nothing.
#include "settingsconsole/foundation/Grids.h"

// A cell showing one icon of an image strip; its value, the state, is the icon's index.
class CButtonItem : public CGridItem {
 public:
  enum State {
    kAlertDisabled = 0,
    kAlertEnabled = 1,
    kIncreasePriority = 2,
    kDecreasePriority = 3,
    kRuleDisabled = 4,
    kRuleEnabled = 5,
  };

  // `images` is not owned (normally the grid's button images).
  CButtonItem(int state, const CImageStrip* images) : state_(state), images_(images) {}

  int GetState() const { return state_; }
  // The state a click leads to; an alert switch in column 0 turns on only when the
  // main window confirms the rule's alert can be enabled.
  int NextState() const;

  void OnDrawValue(QPainter& painter, const QRect& rect) const override;
  bool OnClickValue(QEvent::Type type, const QPoint& point) override;
  bool OnSetCursor() const override { return true; }
  QString GetValueTooltip() const override;
  // Moved down by 30 pixels so that the tip does not hide the icons.
  QRect GetTooltipRect(const QRect& cell) const override { return cell.translated(0, 30); }

 private:
  bool HasImage() const { return images_ != nullptr && state_ >= 0 && state_ < images_->GetCount(); }

  int state_;
  const CImageStrip* images_;
};

class CTovikNonExpIconicBtnGrid : public CTovikNonExpPlainGrid {
  Q_OBJECT

 public:
  static constexpr int kButtonSize = 14;

  // Loads the button images (picture 431, 14 x 14, white transparent).
  explicit CTovikNonExpIconicBtnGrid(QWidget* parent = nullptr);

  // Puts a button cell with `state` into the cell; the row owns it and the old cell goes.
  // False for a missing cell.
  bool SetButtonItem(int column, int row, int state, const CImageStrip* images);
  const CImageStrip& GetButtonImages() const { return buttonImages_; }

  // Forwards WM_USER+18 to the second notify window if set, else the first; returns its result.
  std::intptr_t OnButtonStateChanged(std::intptr_t state);

  // Set by the owner; the second takes precedence.
  QPointer<QObject> firstNotifyWindow;
  QPointer<QObject> secondNotifyWindow;

 protected:
  bool event(QEvent* event) override;

 private:
  CImageStrip buttonImages_;
};
