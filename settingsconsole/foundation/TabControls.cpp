#include "settingsconsole/foundation/TabControls.h"

#include <QPainter>
#include <QRegion>
#include <QTabBar>

#include "gui/UserMessage.h"

std::optional<int> TabSwitchChildView(int ownerViewId, int tab, int currentRecipientPage) {
  if (ownerViewId == CTovikTabCtrl::kMessageServiceView) {
    if (tab == 0) return 51;
    if (tab == 2) return 53;
    return std::nullopt;
  }
  if (ownerViewId == CTovikTabCtrl::kRecipientView) {
    if (tab < 0 || tab > 2 || tab == currentRecipientPage) return std::nullopt;
    return 54 + tab;
  }
  return std::nullopt;
}

CTovikTabCtrl::CTovikTabCtrl(QWidget* parent) : QTabWidget(parent) {
  connect(this, &QTabWidget::currentChanged, this, &CTovikTabCtrl::OnChangeActiveTab);
}

void CTovikTabCtrl::OnChangeActiveTab(int tab) {
  const std::optional<int> child = TabSwitchChildView(ownerId_, tab, recipientPage_);
  if (!child) return;
  SendUserMessage(owner_, kTabSwitchMessage, ownerId_, *child);
  if (ownerId_ == kRecipientView) recipientPage_ = *child - 54;
}

CIbTabCtrl::CIbTabCtrl(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this] {
    if (!quiet_) OnSelChange();
  });
}

void CIbTabCtrl::AddPage(const QString& title, int image, QWidget* page) {
  quiet_ = true;  // the first tab becomes current by itself: not a user's choice
  const int tab = tabs_->addTab(title);
  if (image >= 0 && image < images_.size()) tabs_->setTabIcon(tab, images_[image]);
  quiet_ = false;
  if (page != nullptr) page->hide();
  pages_.append(page);
  tabs_->resize(tabs_->sizeHint().width(), tabs_->sizeHint().height());
  UpdateMouseArea();
}

void CIbTabCtrl::UpdateMouseArea() {
  // The pages lie beneath the control, inside its frame. Only the tabs and the
  // frame's outline belong to the control, so a click inside the frame
  // reaches the page's controls, as a tab control's hit test lets it through.
  const QRect area = rect().adjusted(0, tabs_->height() - 1, -1, -1);
  QRegion mine(tabs_->geometry());
  mine += QRect(area.left(), area.top(), area.width() + 1, 1);
  mine += QRect(area.left(), area.bottom(), area.width() + 1, 1);
  mine += QRect(area.left(), area.top(), 1, area.height() + 1);
  mine += QRect(area.right(), area.top(), 1, area.height() + 1);
  setMask(mine);
}

void CIbTabCtrl::ShowPage(QWidget* page) {
  if (current_ >= 0 && current_ < pages_.size() && pages_[current_] != nullptr) pages_[current_]->hide();
  if (page == nullptr) return;
  // Tab window T, its client rectangle C, in the page's parent.
  const QRect t = page->parentWidget() == parentWidget() || parentWidget() == nullptr
                      ? geometry()
                      : QRect(mapTo(page->parentWidget(), QPoint(0, 0)), size());
  const QRect c = rect();
  if (flat_) {
    page->setGeometry(t.left() + 3, t.top() + 28, c.width() - 6, c.bottom() + 1 - 32);
  } else {
    page->setGeometry(t.left() - 2, t.top(), c.width() - 4, c.bottom() + 1 - 30);
  }
  // Behind the tab control, which paints only its tabs and frame over it.
  if (page->parentWidget() == parentWidget()) page->stackUnder(this);
  page->show();
}

void CIbTabCtrl::SetCurSel(int index) {
  quiet_ = true;
  tabs_->setCurrentIndex(index);
  quiet_ = false;
}

int CIbTabCtrl::GetCurSel() const { return tabs_->currentIndex(); }

void CIbTabCtrl::OnSelChange() {
  const int index = tabs_->currentIndex();
  if (index < 0 || index >= pages_.size()) return;
  ShowPage(pages_[index]);
  current_ = index;
}

void CIbTabCtrl::paintEvent(QPaintEvent*) {
  // Only the outline of the display area: the page behind shows through it.
  QPainter painter(this);
  const QRect area = rect().adjusted(0, tabs_->height() - 1, -1, -1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.drawLine(area.topLeft(), area.topRight());
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
}

void CIbTabCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  tabs_->resize(std::min(width(), tabs_->sizeHint().width()), tabs_->sizeHint().height());
  UpdateMouseArea();
}
