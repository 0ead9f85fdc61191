#pragma once
// Test helpers for widgets that talk to their owner window through
// QEvent::User+n messages (gui/UserMessage.h), and for fixtures whose widget
// members need the application first.
#include <QList>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <tuple>

namespace guitest {

// One message as a window got it: n, wParam, lParam.
using UserMessage = std::tuple<int, std::intptr_t, std::intptr_t>;

// A window that keeps every QEvent::User+n message it gets and answers each with `answer`.
class UserMessageRecorder : public QWidget {
 public:
  using QWidget::QWidget;

  QList<UserMessage> got;
  std::intptr_t answer = 0;

  // The last message; {-1, -1, -1} before any.
  UserMessage Last() const;
  // How many of the messages were WM_USER+n.
  int Count(int n) const;

 protected:
  bool event(QEvent* e) override;
};

// Base of a fixture: the application exists before the fixture's widget members.
struct AppFirst {
  AppFirst();
};

// A double-click as the window system delivers it: press, release, press with double-click, release.
void DoubleClick(QWidget* widget, const QPoint& at);

}  // namespace guitest
