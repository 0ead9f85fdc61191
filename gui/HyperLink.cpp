/*
 * Turns the hover, visited and underline state into a font and a colour, and a left click into a
 * command or an opened address. The mouse events and SetUnderline change the state and call
 * ApplyLook, which applies it in one place. A release inside the label sends the command when an
 * id is set; otherwise OpenUrl answers a number that decides between the visited look and an error
 * box. ApplyLook and changeEvent share applying_, so that a palette change made here does not
 * start another round.
 */
#include "gui/HyperLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

#include "gui/Looks.h"
#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
  url_ = text;
  setCursor(Qt::PointingHandCursor);
  setToolTip(url_);
  ApplyLook();
}

// Only an empty label takes the address as its text; a caption already there stays. The text is
// set before the resize, which measures it.
void CHyperLink::SetURL(const QString& url) {
  url_ = url;
  if (text().isEmpty()) setText(url);
  setToolTip(url_);
  AdjustWindowToText();
}

void CHyperLink::SetUnderline(int mode) {
  underline_ = mode;
  ApplyLook();
}

// The target is not owned. Id 0 makes clicks open the address again.
void CHyperLink::SetCommand(QObject* target, int id) {
  commandTarget_ = target;
  commandId_ = id;
}

QColor CHyperLink::CurrentColour() const {
  // Legible on each look's window colour, the black style's dark grey
  // included; the red under the mouse is a passing mark.
  const QColor window = palette().color(QPalette::Window);
  return hovered_ ? LegibleOn(hover_, window, 3.0) : LegibleOn(visited_ ? visitedColour_ : link_, window, 4.5);
}

// setPalette in ApplyLook raises this same event; without the applying_ test the two would call
// each other.
void CHyperLink::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new look: the colour follows its window colour.
  if (event->type() == QEvent::PaletteChange && !applying_ && palette().color(QPalette::WindowText) != CurrentColour())
    ApplyLook();
}

void CHyperLink::ApplyLook() {
  applying_ = true;
  QFont shown = font();
  shown.setUnderline(underline_ == kAlways || (underline_ == kHover && hovered_));
  setFont(shown);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, CurrentColour());
  setPalette(colours);
  applying_ = false;
  update();
}

void CHyperLink::AdjustWindowToText() {
  if (!adjustToFit_) return;
  // Measured with the underline on whatever the current state, so the fitted size does not depend
  // on the mouse being over the link.
  QFont underlined = font();
  underlined.setUnderline(true);
  const QSize text = QFontMetrics(underlined).size(Qt::TextSingleLine, this->text());
  const int frame = 2 * frameWidth();
  const QSize size(text.width() + frame, text.height() + frame);
  int x = geometry().x();
  // The text keeps its place while the label shrinks around it: a label at x 10, 200 wide, with
  // 120 pixels of text and no frame moves to 50 when centred and to 90 when right-aligned.
  if (alignment() & Qt::AlignHCenter) x += (width() - size.width()) / 2;
  else if (alignment() & Qt::AlignRight) x += width() - size.width();
  int y = geometry().y();
  if (alignment() & Qt::AlignVCenter) y += (height() - size.height()) / 2;
  setGeometry(x, y, size.width(), size.height());
}

int CHyperLink::OpenUrl(const QString& url) {
  // An address without a scheme is taken as a file path. For a missing docs/readme.txt the answer
  // is 2 if the folder docs exists and 3 if it does not; web addresses skip these file tests.
  const QUrl target = QUrl::fromUserInput(url, QString(), QUrl::AssumeLocalFile);
  if (target.isLocalFile()) {
    const QFileInfo file(target.toLocalFile());
    if (!file.exists()) return QFileInfo(file.absolutePath()).isDir() ? 2 : 3;
    if (!file.isReadable()) return 5;
  }
  return QDesktopServices::openUrl(target) ? 33 : 31;
}

// OpenUrl itself answers only 2, 3, 5 and 31 of these; the other texts serve callers that pass a
// code of their own.
QString CHyperLink::ErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return QString("Unknown Error (%1) occurred.").arg(code);
  }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (commandId_ != 0) {
    SendUserMessage(commandTarget_, kCommandMessage, commandId_, 0);
    return;
  }
  // Cleared before either ApplyLook below, so the link shows its visited or plain colour instead
  // of the hover one; the next enterEvent sets it again.
  hovered_ = false;
  const int result = OpenUrl(url_);
  if (result > 32) {
    visited_ = true;
    ApplyLook();
    return;
  }
  ApplyLook();
  QApplication::beep();
  ShowMessageBox(this, "Unable to open hyperlink:\n\n" + ErrorText(result), QString(), MsgButtons::kOk,
                 MsgIcon::kWarning);
}

void CHyperLink::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  ApplyLook();
  QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
  hovered_ = false;
  ApplyLook();
  QLabel::leaveEvent(event);
}
