#pragma once
// A WM_USER+n message between our widgets: a synchronous QEvent of type
// QEvent::User+n with the two parameters and a result the receiver sets.
#include <QCoreApplication>
#include <QEvent>

#include <cstdint>

class CUserMessageEvent : public QEvent {
 public:
  CUserMessageEvent(int n, std::intptr_t wParam, std::intptr_t lParam)
      : QEvent(static_cast<QEvent::Type>(QEvent::User + n)), wParam_(wParam), lParam_(lParam) {}
  int message() const { return static_cast<int>(type()) - QEvent::User; }
  std::intptr_t wParam() const { return wParam_; }
  std::intptr_t lParam() const { return lParam_; }
  std::intptr_t result() const { return result_; }
  void setResult(std::intptr_t result) { result_ = result; }

 private:
  std::intptr_t wParam_;
  std::intptr_t lParam_;
  std::intptr_t result_ = 0;
};

// Sends WM_USER+n to `receiver` and returns its result (0 without a receiver).
inline std::intptr_t SendUserMessage(QObject* receiver, int n, std::intptr_t wParam, std::intptr_t lParam) {
  if (receiver == nullptr) return 0;
  CUserMessageEvent event(n, wParam, lParam);
  QCoreApplication::sendEvent(receiver, &event);
  return event.result();
}
