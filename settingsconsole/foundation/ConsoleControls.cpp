/*
 * Draws and handles three small controls of the console's views. The link-like button resizes
 * itself to its text when painted and restyles it while hovered. The notice static decides by its
 * object name and its text what a click does, then either messages its parent or calls a hook from
 * the shared console hooks. The pane button takes its background from the current style when that
 * style can supply one.
 */
#include "settingsconsole/foundation/ConsoleControls.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "gui/Looks.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"

// ---- CHButton

CHButton::CHButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  background_ = palette().color(QPalette::Base);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

QFont CHButton::ShownFont() const {
  QFont shown = font();
  // Because the underline depends on hovering, FittedSize measures with this same font and the
  // paint draws with it.
  shown.setUnderline(underline_ == kAlways || (underline_ == kWhileHovered && hovered_));
  return shown;
}

QSize CHButton::FittedSize() const {
  const QSize text = QFontMetrics(ShownFont()).size(Qt::TextSingleLine, this->text());
  const int icon = icon_.isNull() ? 0 : iconSize_;
  // A text of 60 by 14 with a 16-pixel icon gives 80 by 18.
  return QSize(text.width() + icon + 4, text.height() + 4);
}

void CHButton::paintEvent(QPaintEvent*) {
  // Keeps the centre it had while taking the size of its text.
  const QSize fitted = FittedSize();
  // Once the size fits, the test fails and later paints leave the geometry alone. Everything below
  // reads rect() again and so draws in the new size.
  if (size() != fitted) {
    const QPoint centre = geometry().center();
    setGeometry(QRect(QPoint(0, 0), fitted).translated(centre - QRect(QPoint(0, 0), fitted).center()));
  }
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  QRect area = rect();
  if (!icon_.isNull()) {
    painter.drawPixmap(0, 0, icon_.pixmap(iconSize_, iconSize_));
    area.setLeft(iconSize_);
  }
  painter.setFont(ShownFont());
  QColor colour = (hovered_ && useHover_) ? hoverColour_ : text_;
  // Comes after the hover choice so that a disabled button looks disabled even under the mouse.
  if (!isEnabled()) colour = palette().color(QPalette::Disabled, QPalette::WindowText);
  painter.setPen(colour);
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CHButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void CHButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

// ---- CImageStatic

CImageStatic::CImageStatic(QWidget* parent) : CTransparentStatic(QString(), parent) {}

void CImageStatic::mousePressEvent(QMouseEvent* event) {
  // Only a widget carrying the notice's object name reacts; others get the plain static's
  // behaviour.
  const bool notice = objectName() == QStringLiteral("id%1").arg(kNoticeId);
  if (notice && event->button() == Qt::RightButton) {
    if (text().contains(kAgentUpdateText)) {
      SendUserMessage(parentWidget(), kUpdateAgentsMessage, 0, 0);
    } else {
      QMenu menu(this);
      QAction* update = menu.addAction(QStringLiteral("Update Agent"));
      update->setObjectName(QStringLiteral("id32799"));
      // Shown but disabled, so Close is the only entry with an effect. Dismissing the menu returns
      // null and changes nothing.
      update->setEnabled(false);
      QAction* close = menu.addAction(QStringLiteral("Close"));
      close->setObjectName(QStringLiteral("id32797"));
      if (menu.exec(event->globalPosition().toPoint()) == close && Hooks().showAgentUpdateNotice) {
        Hooks().showAgentUpdateNotice(false, false);
      }
    }
  } else if (notice && event->button() == Qt::LeftButton && text().contains(kServiceText)) {
    if (Hooks().runServiceConfigDialog) Hooks().runServiceConfigDialog(this);
    // The service notice is finished here and does not reach the base handler.
    return;
  }
  CTransparentStatic::mousePressEvent(event);
}

void CImageStatic::mouseReleaseEvent(QMouseEvent* event) {
  // A click on the agent-update notice is its view's command 327.
  const bool notice = objectName() == QStringLiteral("id%1").arg(kNoticeId);
  // The release must land inside the widget, so dragging off cancels the click. The service notice
  // is left out because the press has already dealt with it.
  if (notice && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      !text().contains(kServiceText) && parentWidget() != nullptr) {
    SendUserMessage(parentWidget(), kClickMessage, kNoticeId, 0);
  }
  CTransparentStatic::mouseReleaseEvent(event);
}

// ---- CMyTransBtn

CMyTransBtn::CMyTransBtn(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void CMyTransBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Null when another style is active; the button then gets the plain button colour even if it is
  // set transparent.
  const auto* look = qobject_cast<const CMyVisualManager*>(style());
  if (transparent_ && look != nullptr) {
    look->OnFillPaneBackground(painter, rect());
  } else {
    painter.fillRect(rect(), palette().color(QPalette::Button));
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
  QRect area = rect();
  if (!icon().isNull()) {
    const QSize size = iconSize();
    painter.drawPixmap(4, (height() - size.height()) / 2, icon().pixmap(size));
    // Leaves 4 pixels on each side of the icon: a 16-pixel icon puts the left edge of the text
    // area at 24.
    area.setLeft(size.width() + 8);
  }
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}
