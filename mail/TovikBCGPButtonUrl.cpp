#include "mail/TovikBCGPButtonUrl.h"

#include <QCoreApplication>
#include <QKeyEvent>

CTovikBCGPButtonUrl::CTovikBCGPButtonUrl(QWidget* parent) : CTovikBCGPButtonUrl(QString(), parent) {}

CTovikBCGPButtonUrl::CTovikBCGPButtonUrl(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Flat, transparent and underlined: the parent's background shows through,
  // so a shorter new text leaves nothing of the old one behind.
  setFlat(true);
  setAutoDefault(false);  // Enter is ours, not the dialog's default-button click
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0px;"
                               " color: palette(link); text-decoration: underline; text-align: left; }"));
  connect(this, &QAbstractButton::clicked, this, &CTovikBCGPButtonUrl::NotifyOwner);
}

void CTovikBCGPButtonUrl::SetOwner(QObject* owner, int command) {
  owner_ = owner;
  command_ = command;
}

void CTovikBCGPButtonUrl::NotifyOwner() {
  if (owner_.isNull()) return;
  CTovikLinkCommandEvent event(command_);
  QCoreApplication::sendEvent(owner_.data(), &event);
}

void CTovikBCGPButtonUrl::keyPressEvent(QKeyEvent* event) {
  if (enterNotifies_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) NotifyOwner();
  QPushButton::keyPressEvent(event);
}
