/*
 * Keeps the messages a window gets through user-range events as tuples of number, wParam and
 * lParam, and answers them through the event's own result.
 */
#include "gui/testing/UserMessageRecorder.h"

#include <QApplication>
#include <QTest>

#include <algorithm>

#include "gui/UserMessage.h"
#include "gui/testing/NextModal.h"

namespace guitest {

UserMessage UserMessageRecorder::Last() const { return got.isEmpty() ? UserMessage{-1, -1, -1} : got.back(); }

int UserMessageRecorder::Count(int n) const {
  return static_cast<int>(std::count_if(got.begin(), got.end(), [n](const UserMessage& m) { return std::get<0>(m) == n; }));
}

bool UserMessageRecorder::event(QEvent* e) {
  // Events in this range are taken to be CUserMessageEvent without a check; other types go on to
  // QWidget.
  if (e->type() < QEvent::User || e->type() > QEvent::MaxUser) return QWidget::event(e);
  auto* message = static_cast<CUserMessageEvent*>(e);
  got.append({message->message(), message->wParam(), message->lParam()});
  message->setResult(answer);
  return true;
}

AppFirst::AppFirst() { App(); }

void DoubleClick(QWidget* widget, const QPoint& at) {
  QWidget* top = widget->window();
  // The window must have been created before: windowHandle() is null until then.
  QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
  QApplication::processEvents();
}

}  // namespace guitest
