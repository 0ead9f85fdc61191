/*
 * Hosts child views in one tab control and relays messages in two directions: a tab switch goes up
 * to the main frame, and a Save List command goes down to the current tab. In both cases the
 * receiver's result becomes the result of the original message, while other events fall through to
 * the base view.
 */
#include "settingsconsole/shell/gui/AddSwitchView.h"

#include <QResizeEvent>
#include <QTabBar>

#include "gui/UserMessage.h"
#include "settingsconsole/foundation/TabControls.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

namespace {

bool HasTabStrip(int viewId) {
  return viewId == CTovikTabCtrl::kMessageServiceView || viewId == CTovikTabCtrl::kRecipientView;
}

}  // namespace

CTovikAddSwitchView::CTovikAddSwitchView(int viewId, QWidget* parent)
    : CTovikSetViewIDView(viewId, parent), tabs_(new CTovikTabCtrl(this)) {
  tabs_->setObjectName("id263");
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->setTabsClosable(false);
  tabs_->SetOwnerView(this, viewId);
  tabs_->setVisible(HasTabStrip(viewId));
}

void CTovikAddSwitchView::AddView(QWidget* child, const QString& label) {
  // A null child adds neither a tab nor a list entry, so the two stay in step.
  if (child == nullptr) return;
  tabs_->addTab(child, label);
  children_.append(child);
}

bool CTovikAddSwitchView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message != nullptr && message->message() == kTabSwitchMessage) {
    IConsoleFrame* frame = ConsoleFrame();
    // Without a frame the message still counts as handled, with result 0.
    message->setResult(frame == nullptr ? 0
                                        : SendUserMessage(frame->Window(), kTabSwitchMessage, message->wParam(),
                                                          message->lParam()));
    return true;
  }
  if (message != nullptr && message->message() == 13 && message->wParam() == 32837) {
    // Save List goes on to the tab shown.
    QWidget* shown = tabs_->currentWidget();
    message->setResult(shown == nullptr ? 0 : SendUserMessage(shown, 13, 32837, 0));
    return true;
  }
  return CTovikSetViewIDView::event(event);
}

void CTovikAddSwitchView::resizeEvent(QResizeEvent* event) {
  CTovikSetViewIDView::resizeEvent(event);
  const int cx = width(), cy = height();
  if (HasTabStrip(ViewId())) {
    // Under the view's own header.
    tabs_->setGeometry(10, 65, cx - 20, cy - 75);
  } else {
    // The tabs lie above the client area: only the navigation switches.
    const int strip = tabs_->tabBar()->sizeHint().height() + 2;
    // Moving up by the strip and growing by the same amount keeps the bottom edge at cy: a strip
    // of 30 and a cy of 400 span -30 to 400.
    tabs_->setGeometry(0, -strip, cx, cy + strip);
  }
}
