#pragma once
// Results and notices of the shared database dialogs and controls. A
// dialog's exec() returns the old command ids, so callers compare with them.
#include <QEvent>

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// A notice a control sends its parent synchronously (the old SendMessage
// with both parameters 0); the parent handles it in event().
class CTovikNoticeEvent : public QEvent {
 public:
  explicit CTovikNoticeEvent(QEvent::Type type) : QEvent(type) {}
};

// The wizard's combo box tells its page that its list drops down (the old
// WM_USER+106), so the page fills the list first.
inline constexpr QEvent::Type kComboDropDownEvent = static_cast<QEvent::Type>(QEvent::User + 106);

// "id" and the control number: how tests and callers find a control that
// only had a number.
inline QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }
