/*
 * Paints and lays out two kinds of heading: a strip attached to a dialog's top edge, and a header
 * above a wizard's pages. The strip starts hidden; attaching it grows the dialog and shifts its
 * controls, and later height changes move everything by the difference. The dialog base then
 * scales the strip to its own font and sets the colours. The wizard base instead repositions its
 * inner page area on every resize and lets a small child widget call back into the sheet to paint.
 * A button that swallows its input completes the set.
 */
#include "settingsconsole/foundation/BannerDialog.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "settingsconsole/foundation/ConsoleShared.h"

// ---- CBannerWnd

CBannerWnd::CBannerWnd() {
  textFont_ = QFont(QStringLiteral("Tahoma"));
  textFont_.setPointSizeF(8.5);
  // kChildId is 0xFFF0, so the object name is "id65520".
  setObjectName(QStringLiteral("id%1").arg(kChildId));
  // The paint covers the whole strip: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

// A negative dy moves the children up. The strip itself is skipped because its callers place it at
// the top, and child windows are skipped because their positions do not depend on the dialog's
// layout. A minimum height of 300 with dy 50 becomes 350; a minimum of 0 means none was set and
// stays so.
void CBannerWnd::MoveChildren(QWidget* parent, int dy) {
  const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    if (child == this || child->isWindow()) continue;
    child->move(child->x(), child->y() + dy);
  }
  // A minimum that held the controls holds them where they are now.
  if (parent->minimumHeight() > 0) parent->setMinimumHeight(std::max(0, parent->minimumHeight() + dy));
}

bool CBannerWnd::AttachToParent(QWidget* parent) {
  if (parent == nullptr) return false;
  position_ = kTop;
  parent->resize(parent->width(), parent->height() + height_);
  MoveChildren(parent, height_);
  attachedTo_ = parent;
  setParent(parent);
  setGeometry(0, 0, parent->width(), height_);
  // Needed after setParent, which leaves a widget hidden.
  show();
  return true;
}

void CBannerWnd::SetBannerHeight(int height) {
  if (attachedTo_ != nullptr) {
    const int dy = height - height_;
    // The children move before the dialog is resized because this also lowers the dialog's minimum
    // height. When the strip shrinks, the old minimum would otherwise stop the dialog from
    // shrinking with it.
    MoveChildren(attachedTo_, dy);
    attachedTo_->resize(attachedTo_->width(), attachedTo_->height() + dy);
    setGeometry(0, 0, attachedTo_->width(), height);
    attachedTo_->update();
  }
  // Stored last, since dy above is taken against the old height: going from 50 to 55 moves the
  // controls by 5, not by 55. On a detached strip this is the only effect, and AttachToParent uses
  // the value later.
  height_ = height;
}

bool CBannerWnd::SetIcon(const QIcon& icon) {
  icon_ = icon;
  iconPlacement_ = 5;
  if (icon.isNull()) return true;
  const QList<QSize> sizes = icon.availableSizes();
  // The first listed size is taken, whatever other sizes the icon has. It fixes both the drawn
  // picture and where the text starts.
  const QSize size = sizes.isEmpty() ? QSize() : sizes.first();
  if (!size.isValid()) return false;  // keeps the last size read
  iconSize_ = size;
  if (attachedTo_ != nullptr) update();
  return true;
}

void CBannerWnd::SetText(const QString& text) {
  text_ = text;
  if (attachedTo_ != nullptr) update();
}

void CBannerWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawBackground(painter, rect());
  DrawContent(painter, rect());
}

void CBannerWnd::DrawBackground(QPainter& painter, QRect rect) {
  // Equal colours need no gradient. Otherwise the gradient ends one pixel past the last row or
  // column, because QRect's bottom and right are inside the rectangle: a strip 50 high runs from 0
  // to 50. The edge line is drawn from here, so an override of this method has to draw it itself
  // to keep it.
  if (colour1_ == colour2_) {
    painter.fillRect(rect, colour1_);
  } else {
    // Colour 1 at the top (or left) shading into colour 2.
    QLinearGradient gradient(QPointF(0, rect.top()),
                             vertical_ ? QPointF(0, rect.bottom() + 1) : QPointF(rect.right() + 1, rect.top()));
    gradient.setColorAt(0, colour1_);
    gradient.setColorAt(1, colour2_);
    painter.fillRect(rect, gradient);
  }
  DrawEdgeLine(painter, rect);
}

void CBannerWnd::DrawEdgeLine(QPainter& painter, QRect rect) {
  painter.setPen(QPen(edgeColour_, 1));
  painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void CBannerWnd::DrawIcon(QPainter& painter, QRect rect) {
  const int x = rect.left() + iconMargin_;
  // Centres the icon vertically: in a strip 50 high, a 32-pixel icon starts at 25 - 16 = 9.
  const int y = (rect.top() + rect.bottom() + 1) / 2 - iconSize_.height() / 2;
  if (iconSize_.isValid() && !iconSize_.isEmpty()) painter.drawPixmap(x, y, icon_.pixmap(iconSize_));
}

void CBannerWnd::DrawContent(QPainter& painter, QRect rect) {
  int left = rect.left();
  if (!icon_.isNull()) {
    DrawIcon(painter, rect);
    // With a margin of 5 and a 32-pixel icon the text starts at 5 + 32 + 3 = 40; without an icon
    // it starts at 3. The icon itself is tested, since iconSize_ keeps its old value after a null
    // icon is set.
    left = rect.left() + iconMargin_ + iconSize_.width();
  }
  QRect text(QPoint(left + 3, rect.top() + textTopMargin_ + 3), rect.bottomRight());
  painter.setFont(textFont_);
  painter.setPen(textColour_);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

// ---- CBannerDialog

CBannerDialog::CBannerDialog(QWidget* parent) : QDialog(parent) {}

void CBannerDialog::InitBanner(CBannerWnd* banner, QDialog* dialog) {
  if (banner == nullptr || dialog == nullptr) return;
  if (!banner->AttachToParent(dialog)) return;
  // The strip is attached at its unscaled height first, then SetBannerHeight moves the controls by
  // the difference. Run this once per banner: the height and both margins are scaled in place, so
  // another call would scale the scaled values again.
  const int height = ScaleToDialogFont(banner->height_);
  if (height != banner->height_) banner->SetBannerHeight(height);
  banner->iconMargin_ = ScaleToDialogFont(banner->iconMargin_);
  banner->textTopMargin_ = ScaleToDialogFont(banner->textTopMargin_);
  banner->colour1_ = QColor(255, 255, 255);
  banner->colour2_ = dialog->palette().color(QPalette::Midlight);
  banner->edgeColour_ = QColor(0, 0, 0);
  banner->textColour_ = QColor(0, 0, 0);
  banner->vertical_ = vertical_;
  banner->textFont_ = DialogFont();
  banner->update();
}

void CBannerDialog::SetBannerText(const QString& text) { banner_.SetText(text); }

// Converts the font to points, divides by the 8.25-point reference, applies the screen's dpi and
// rounds to the nearest pixel. With a 9-point font at 96 dpi, 50 gives 54.5 and then 55, and 10
// gives 11. A font sized in pixels is used directly, one sized in points is converted first, and
// without a usable dpi or font size the input comes back unchanged.
int CBannerDialog::ScaleToDialogFont(int pixels) const {
  const double dpi = logicalDpiY();
  if (dpi <= 0) return pixels;
  const QFont& dialogFont = font();
  double fontPixels = dialogFont.pixelSize();
  if (fontPixels <= 0) fontPixels = dialogFont.pointSizeF() * dpi / 72.0;
  if (fontPixels <= 0) return pixels;
  return static_cast<int>(std::floor(std::fabs(fontPixels * 72.0 / dpi) / 8.25 * (dpi / 96.0 * pixels) + 0.5));
}

// ---- CBannerProperySheet

class CBannerProperySheet::Header : public QWidget {
 public:
  explicit Header(CBannerProperySheet* sheet) : QWidget(sheet), sheet_(sheet) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Painting goes through the sheet's virtual method, so a derived wizard can change the header
    // without replacing this widget.
    sheet_->OnDrawPageHeader(painter, sheet_->CurrentPageIndex(), rect());
  }

 private:
  CBannerProperySheet* sheet_;
};

CBannerProperySheet::CBannerProperySheet(const QString& caption, QWidget* parent) : QWizard(parent) {
  setWindowTitle(caption);
  connect(this, &QWizard::currentIdChanged, this, [this] {
    if (header_ != nullptr) header_->update();
    // While the sheet is hidden the fit is left to showEvent.
    if (isVisible()) FitToPages();
  });
}

void CBannerProperySheet::EnablePageHeader(int height) {
  headerHeight_ = height;
  // Later calls reuse the same widget and only change its height. The sheet is its parent and
  // deletes it.
  if (header_ == nullptr) header_ = new Header(this);
  header_->setObjectName(QStringLiteral("pageHeader"));
  // The size follows from the pages once they are in (FitToPages).
  header_->setGeometry(0, 0, width(), headerHeight_);
  header_->show();
  // Keeps the header above the wizard's inner widget, which shares its parent.
  header_->raise();
}

QWidget* CBannerProperySheet::PagesArea() const {
  // The wizard lays its pages and buttons out on one inner widget.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The header is excluded so that it is not mistaken for the page area. Both callers skip their
    // work when nothing is found.
    if (child != header_ && !child->isWindow() && child->layout() != nullptr) return child;
  }
  return nullptr;
}

QSize CBannerProperySheet::sizeHint() const { return QWizard::sizeHint() + QSize(0, headerHeight_); }

void CBannerProperySheet::FitToPages() {
  QWidget* area = PagesArea();
  if (area == nullptr) return;
  // What the pages and buttons need (the pages' own minimum sizes included), with the header above them.
  const QSize needed = area->minimumSizeHint().expandedTo(area->minimumSize()) + QSize(0, headerHeight_);
  // Sizes only grow: moving to a smaller page keeps the larger minimum. If the pages need 400 by
  // 300 and the header is 55 high, a sheet of 420 by 320 becomes 420 by 355.
  setMinimumSize(minimumSize().expandedTo(needed));
  if (width() < needed.width() || height() < needed.height()) resize(size().expandedTo(needed));
}

void CBannerProperySheet::showEvent(QShowEvent* event) {
  FitToPages();
  QWizard::showEvent(event);
}

void CBannerProperySheet::resizeEvent(QResizeEvent* event) {
  // The base class arranges its inner widget first; the area is then moved below the header, which
  // the base knows nothing about. A sheet 400 high with a 55-pixel header leaves the area 345.
  QWizard::resizeEvent(event);
  if (header_ == nullptr) return;
  // The pages' area starts below the header.
  if (QWidget* area = PagesArea()) area->setGeometry(0, headerHeight_, width(), height() - headerHeight_);
  header_->setGeometry(0, 0, width(), headerHeight_);
  header_->raise();
}

void CBannerProperySheet::SetHeaderIcon(const QIcon& icon) {
  headerIcon_ = icon;
  if (header_ != nullptr) header_->update();
}

void CBannerProperySheet::AddPageDescription(const QString& text) {
  // Descriptions are matched to pages by position, so they must be added in the order of
  // pageIds().
  descriptions_.append(text);
  if (header_ != nullptr) header_->update();
}

// QWizard lists page ids in ascending order, so with ids 10 and 20 the page with id 20 is at
// position 1.
int CBannerProperySheet::CurrentPageIndex() const { return pageIds().indexOf(currentId()); }

void CBannerProperySheet::OnDrawPageHeader(QPainter& painter, int page, QRect header) {
  const QSize image = headerIcon_.isNull() ? QSize(0, 0) : QSize(32, 32);
  // With an icon, a header of 32 pixels or less stays unpainted; without one, only an empty header
  // does.
  if (image.height() >= header.height()) return;

  const QPalette& colours = palette();
  QLinearGradient gradient(header.topLeft(), header.topRight());
  gradient.setColorAt(0, colours.color(QPalette::Midlight));
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(header, gradient);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(colours.color(QPalette::Mid), 1));
  painter.setBrush(Qt::NoBrush);
  // Shrunk by one pixel because the outline would otherwise fall outside the right and bottom
  // edges.
  painter.drawRoundedRect(header.adjusted(0, 0, -1, -1), 2.5, 2.5);
  painter.restore();

  if (!headerIcon_.isNull()) {
    // In a header 55 high the icon starts at 27 - 16 = 11 and the text below at 27 - 10 = 17. The
    // text's left edge is 47 with an icon and 15 without.
    painter.drawPixmap(header.left() + 3, header.bottom() / 2 - image.height() / 2, headerIcon_.pixmap(image));
  }
  // A page without a description still gets the background and the icon.
  if (page < 0 || page >= descriptions_.size()) return;
  const QRect text(QPoint(header.left() + image.width() + 15, (header.bottom() + 1) / 2 - 10),
                   QPoint(header.right() - 10, header.bottom()));
  painter.save();
  painter.setFont(DialogFont());
  painter.setPen(colours.color(QPalette::ButtonText));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, descriptions_.at(page));
  painter.restore();
}

// ---- CBGGPExButton

CBGGPExButton::CBGGPExButton(QWidget* parent) : CBGGPExButton(QString(), parent) {}

CBGGPExButton::CBGGPExButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Keeps the button out of the tab order and from taking focus on a click.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, false);
}

// These handlers skip QPushButton's own, so no pressed state or click arises from them. Accepting
// the event also keeps it from passing on to the parent widget.
void CBGGPExButton::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CBGGPExButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CBGGPExButton::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void CBGGPExButton::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void CBGGPExButton::keyPressEvent(QKeyEvent* event) { event->accept(); }
void CBGGPExButton::keyReleaseEvent(QKeyEvent* event) { event->accept(); }
