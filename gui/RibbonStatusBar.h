#pragma once
// The main frame's status bar. It offers no customisation menu: right-button
// presses, releases and context-menu requests end here instead of reaching
// the frame.
#include <QStatusBar>

class CMyRibbonStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit CMyRibbonStatusBar(QWidget* parent = nullptr) : QStatusBar(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
