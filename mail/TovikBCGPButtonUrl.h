#pragma once
// A push button drawn as a hyperlink. Pressing it does not open an address:
// it tells its owner, synchronously, the command value the owner gave it, so
// one handler in the owner serves many links. The notification is a
// CTovikLinkCommandEvent (type kLinkCommandEvent, the old WM_USER+13) sent to
// the owner with QCoreApplication::sendEvent; the owner handles it in event().
#include <QEvent>
#include <QPointer>
#include <QPushButton>

// The link command message, 1037 in the old numbering.
inline constexpr QEvent::Type kLinkCommandEvent = static_cast<QEvent::Type>(QEvent::User + 13);

class CTovikLinkCommandEvent : public QEvent {
 public:
  explicit CTovikLinkCommandEvent(int command) : QEvent(kLinkCommandEvent), command_(command) {}
  int command() const { return command_; }  // the old message's first parameter; the second was always 0

 private:
  int command_;
};

class CTovikBCGPButtonUrl : public QPushButton {
  Q_OBJECT

 public:
  explicit CTovikBCGPButtonUrl(QWidget* parent = nullptr);
  CTovikBCGPButtonUrl(const QString& text, QWidget* parent = nullptr);

  // Until this is called the button has no owner and the value -1, and a
  // press tells nobody.
  void SetOwner(QObject* owner, int command);
  QObject* GetOwner() const { return owner_; }
  int GetCommand() const { return command_; }

  // Enter on the focused link notifies too (the report console's links).
  // The settings console and the database wizard turn this off.
  void SetEnterNotifies(bool on) { enterNotifies_ = on; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void NotifyOwner();

  QPointer<QObject> owner_;
  int command_ = -1;
  bool enterNotifies_ = true;
};
