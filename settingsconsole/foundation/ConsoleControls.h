#pragma once
// Small controls of the console's views: the link-like text button and the
// views' notice static.
#include <QColor>
#include <QIcon>
#include <QPushButton>

#include "gui/TransparentStatic.h"

// A text button that looks like a link, sized to its text and reacting to hovering.
class CHButton : public QPushButton {
  Q_OBJECT

 public:
  enum Underline { kAlways = 1, kWhileHovered = 2, kNone = 0 };

  explicit CHButton(const QString& text = QString(), QWidget* parent = nullptr);

  void SetTextColor(const QColor& colour) { text_ = colour; update(); }
  void SetHoverColor(const QColor& colour) { hoverColour_ = colour; useHover_ = true; update(); }
  void SetUnderline(int mode) { underline_ = mode; update(); }
  void SetBkColor(const QColor& colour) { background_ = colour; update(); }
  void SetIcon(const QIcon& icon, int size = 16) { icon_ = icon; iconSize_ = size; update(); }
  bool IsHovered() const { return hovered_; }
  // The size the button takes: its text (and icon) plus 2 pixels on every side.
  QSize FittedSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont ShownFont() const;

  QColor background_;
  QColor text_{0, 0, 255};
  QColor hoverColour_;
  bool useHover_ = false;
  int underline_ = kAlways;
  QIcon icon_;
  int iconSize_ = 16;
  bool hovered_ = false;
};

// The views' notice static ("id327"): right-clicking the agent-update notice
// asks the view (WM_USER+113) to update the agents; other notices offer a
// menu to close them; clicking the service notice opens the service
// credentials dialog, clicking any other notice sends its view the command
// 327 (WM_USER+13, the views' command message).
class CImageStatic : public CTransparentStatic {
  Q_OBJECT

 public:
  static constexpr int kNoticeId = 327;
  static constexpr int kUpdateAgentsMessage = 113;
  static constexpr int kClickMessage = 13;
  static inline const QString kAgentUpdateText = "Update agent on all file servers to apply new settings.";
  static inline const QString kServiceText = "Service could not enter data in database.";

  explicit CImageStatic(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A button on a pane: a transparent one shows the look's pane background
// behind itself; its text is always drawn.
class CMyTransBtn : public QPushButton {
  Q_OBJECT

 public:
  explicit CMyTransBtn(const QString& text = QString(), QWidget* parent = nullptr);
  void SetTransparent(bool on) { transparent_ = on; update(); }
  bool IsTransparent() const { return transparent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool transparent_ = true;
};
