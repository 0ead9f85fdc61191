/*
 * Colours and drawings that turn a Qt base style into one of the application's looks. ApplyLook
 * takes a look's LookPalette, passes it through Office2007StylePalette and installs palette and
 * style on the application; from then on Qt calls the look's drawPrimitive, drawControl and
 * subElementRect, which handle a few cases and pass the rest to the base style. Task pane captions
 * and frames are painted by separate calls that read the look's own palette through virtual
 * methods, so a subclass recolours them by overriding colours alone. The contrast helpers work on
 * relative luminance and keep text readable where a palette pairs light text with a light ground
 * or dark with dark.
 */
#include "gui/Looks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// The QPalette constructor derives a full set of roles from the button and window colours, so it
// has to come first; the calls after it replace the roles a look fixes itself. Base is white and
// enabled text black here, whatever the window colour.
QPalette PaletteFrom(QColor window, QColor button, QColor light, QColor shadow, QColor dark) {
  QPalette palette(button, window);
  palette.setColor(QPalette::Light, light);
  palette.setColor(QPalette::Midlight, light);
  palette.setColor(QPalette::Mid, shadow);
  palette.setColor(QPalette::Dark, dark);
  palette.setColor(QPalette::Base, Qt::white);
  SetTextColours(palette, Qt::black, QColor(128, 128, 128));
  return palette;
}

}  // namespace

namespace {

double Luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

// The lighter colour goes on top, so the order of the arguments doesn't matter and the result is
// never below 1. The 0.05 keeps the division defined for black: white on black gives 1.05 / 0.05 =
// 21.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White and black contrast equally with a background of luminance near 0.18, so the threshold
// picks the stronger of the two. Either side of it the target reaches at least about 4.56, which
// means a ratio of 4.5 can be met on any opaque background; a higher ratio may not be, and then
// plain white or black comes back.
QColor LegibleOn(const QColor& colour, const QColor& background, double ratio) {
  if (ContrastRatio(colour, background) >= ratio) return colour;
  const QColor target = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  // Steps of 5% stop at the first mix that passes, which keeps as much of the original hue as
  // possible. Black on (83, 83, 83) starts at about 2.7; for 4.5 it is mixed towards white up to
  // step 16, roughly (204, 204, 204).
  for (int step = 1; step <= 20; ++step) {
    const double t = step / 20.0;
    const QColor mixed = QColor::fromRgbF(static_cast<float>(colour.redF() + (target.redF() - colour.redF()) * t),
                                          static_cast<float>(colour.greenF() + (target.greenF() - colour.greenF()) * t),
                                          static_cast<float>(colour.blueF() + (target.blueF() - colour.blueF()) * t));
    if (ContrastRatio(mixed, background) >= ratio) return mixed;
  }
  return target;
}

void SetTextColours(QPalette& palette, const QColor& text, const QColor& disabled) {
  // Each group is written by name because setColor without a group fills all three and would wipe
  // out the separate disabled colour.
  for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(QPalette::Active, role, text);
    palette.setColor(QPalette::Inactive, role, text);
    palette.setColor(QPalette::Disabled, role, disabled);
  }
}

// Works on its own copy, so the caller's palette stays as it was. Button and the other roles are
// kept; window and base become the same colour, so fields blend into the pane.
QPalette LightPanePalette(QPalette palette, const QColor& background) {
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Base, background);
  SetTextColours(palette, Qt::black, QColor(128, 128, 128));
  return palette;
}

// Only the window colour changes for styles 0, 2 and 3. Buttons, base and the remaining roles keep
// the look's light values even in style 1, which is why drawControl has to correct text that lands
// on the other kind of ground.
QPalette Office2007StylePalette(QPalette palette, int style) {
  static const QColor kWindows[] = {{196, 218, 250}, {83, 83, 83}, {208, 212, 221}, {199, 222, 224}};
  if (style < 0 || style > 3) return palette;
  palette.setColor(QPalette::Window, kWindows[style]);
  // White on the black window; its disabled items a grey that still reads.
  if (style == 1) {
    // Text and ButtonText stay dark, because they are drawn on the light base and buttons; only
    // WindowText lies on the dark window.
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 160));
    // A selected row's white text reads on the selection.
    palette.setColor(QPalette::Highlight, LegibleOn(palette.color(QPalette::Highlight),
                                                    palette.color(QPalette::HighlightedText), 4.5));
  }
  return palette;
}

CMyVisualManager::CMyVisualManager() : CMyVisualManager(QStringLiteral("Windows")) {}

// QProxyStyle takes ownership of the base style created here. The subclasses come through this
// constructor to stand on Fusion instead of Windows.
CMyVisualManager::CMyVisualManager(const QString& baseStyle) : QProxyStyle(QStyleFactory::create(baseStyle)) {}

// Virtual, and read by the caption and frame code below, so a subclass that overrides nothing else
// still gets those in its own colours.
QPalette CMyVisualManager::LookPalette() const {
  return PaletteFrom(QColor(236, 233, 216), QColor(212, 208, 200), QColor(255, 255, 255), QColor(128, 128, 128),
                     QColor(64, 64, 64));
}

// The flag is ignored: special and ordinary groups share one gradient, here from white down to
// (128, 128, 128). Looks that don't override this method tell the two apart by CaptionTextColour
// alone.
void CMyVisualManager::CaptionColours(bool, QColor* top, QColor* bottom) const {
  const QPalette palette = LookPalette();
  *top = palette.color(QPalette::Light);
  *bottom = palette.color(QPalette::Mid);
}

// Base stands for white and Text for black, as PaletteFrom sets them. A look that overrides
// CaptionColours should keep this method in step, since the text is drawn straight on that
// gradient with no contrast check.
QColor CMyVisualManager::CaptionTextColour(bool special) const {
  const QPalette palette = LookPalette();
  return special ? palette.color(QPalette::Base) : palette.color(QPalette::Text);
}

// The colour belongs to the look object, not to the palette: it stays light in the black style,
// and a newly created look starts again from kPaneBackground, so a colour set with
// SetPaneBackground must be set again after a change of look.
void CMyVisualManager::OnFillPaneBackground(QPainter& painter, const QRect& rect) const {
  painter.fillRect(rect, paneBackground_);
}

void CMyVisualManager::OnDrawTasksGroupCaption(QPainter& painter, const QRect& rect, const QString& text,
                                               bool hasIcon, bool expanded, bool special,
                                               const QColor& ownColour) const {
  QColor top, bottom;
  CaptionColours(special, &top, &bottom);
  // Both points share the same x, so the colour runs straight down and the caption's width has no
  // effect on it.
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(rect, gradient);

  // No collapse button: a state icon at the left tells expanded from collapsed.
  int textLeft = rect.left() + 5;
  // A caption no wider than the icon goes without it. With the caption's left edge at 0 the icon
  // starts at 10 and the text at 17 + 10 + 10 = 37; without an icon the text starts at 5.
  if (hasIcon && rect.width() > kGroupIconSize) {
    const QPixmap icon(expanded ? QStringLiteral(":/icon/582") : QStringLiteral(":/icon/583"));
    painter.drawPixmap(rect.left() + 10, rect.center().y() - kGroupIconSize / 2, icon);
    textLeft = rect.left() + kGroupIconSize + 10 + 10;
  }
  painter.save();
  painter.setPen(ownColour.isValid() ? ownColour : CaptionTextColour(special));
  // QRect::right() is the last column inside the rectangle, so one pixel stays free at the right:
  // a caption 200 wide with an icon leaves 199 - 37 = 162 for the text, and the text is elided to
  // that same width.
  const QRect textRect(textLeft, rect.top(), rect.right() - textLeft, rect.height());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  painter.restore();
}

void CMyVisualManager::OnDrawTaskGroupFrame(QPainter& painter, const QRect& rect) const {
  painter.save();
  painter.setPen(QPen(LookPalette().color(QPalette::Mid), 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen paints one column and one row more than the rectangle's size, so without the
  // -1 the right and bottom lines would fall outside: 100 by 50 is drawn as 99 by 49 to cover
  // exactly 100 by 50.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

void CMyVisualManager::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  // Grids get a flat border: one colour outside, the window colour inside.
  if (element == PE_Frame && qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
    const QRect r = option->rect;
    const bool popup = widget->isWindow() && (widget->windowFlags() & Qt::Popup);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(option->palette.color(popup ? QPalette::Mid : QPalette::Dark));
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->setPen(option->palette.color(QPalette::Base));
    painter->drawRect(r.adjusted(1, 1, -2, -2));
    painter->restore();
    return;
  }
  // A tree's expand arrows stand on its base: they take the text colour, not
  // the window text the base style draws them in (white in the black style,
  // on a white tree).
  if (element == PE_IndicatorBranch && option != nullptr && (option->state & State_Children)) {
    // The option is const and shared with the caller, so the colour is changed on a copy. Only
    // branches with children carry an arrow; the others skip this step.
    QStyleOption branch(*option);
    branch.palette.setColor(QPalette::WindowText, option->palette.color(QPalette::Text));
    QProxyStyle::drawPrimitive(element, &branch, painter, widget);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {

// What a widget's text is drawn on when the widget draws no panel of its
// own: its own filled background, a toolbar's window, a tab page's tab frame
// (filled from the button colour), else the nearest filled background.
QColor BackgroundBehind(const QWidget* widget, const QPalette& palette) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    // The tab test skips the starting widget and comes before the fill test for each ancestor, so
    // the nearest match wins: a child that fills its own background inside a tab page answers with
    // that, not with the tab's colour.
    if (w != widget && qobject_cast<const QTabWidget*>(w) != nullptr) return w->palette().color(QPalette::Button);
    if (qobject_cast<const QToolBar*>(w) != nullptr) return w->palette().color(QPalette::Window);
    // A top-level window ends the walk even without auto fill, as nothing of this application's
    // own lies behind it. A null widget never enters the loop and gets the Window colour of the
    // palette passed in.
    if (w->autoFillBackground() || w->isWindow()) {
      return w->palette().color(w->backgroundRole());
    }
  }
  return palette.color(QPalette::Window);
}

// `role` of `palette` made legible on `background`; the disabled colours
// stay, so disabled items still look disabled.
void MakeLegibleOn(QPalette& palette, QPalette::ColorRole role, const QColor& background) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, role, LegibleOn(palette.color(group, role), background, 4.5));
  }
}

}  // namespace

void CMyVisualManager::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  // The base style writes menu bar items and bare tool buttons in the button
  // text colour, which in the black style is dark for its light buttons, on
  // the dark window; tab labels in the window text colour, white there, on
  // tabs filled from the light button colour.
  if (const auto* menu = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      menu != nullptr && element == CE_MenuBarItem) {
    QStyleOptionMenuItem item(*menu);
    MakeLegibleOn(item.palette, QPalette::ButtonText, item.palette.color(QPalette::Window));
    QProxyStyle::drawControl(element, &item, painter, widget);
    return;
  }
  // A pressed, checked or raised button is left out because it stands on a panel in the button
  // colour, where the plain button text already fits.
  if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
      tool != nullptr && element == CE_ToolButtonLabel && !(tool->state & (State_Sunken | State_On | State_Raised))) {
    QStyleOptionToolButton label(*tool);
    MakeLegibleOn(label.palette, QPalette::ButtonText, BackgroundBehind(widget, label.palette));
    QProxyStyle::drawControl(element, &label, painter, widget);
    return;
  }
  if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
      tab != nullptr && element == CE_TabBarTabLabel) {
    QStyleOptionTab label(*tab);
    // Tabs behind the current one are shaded a little darker than the button.
    MakeLegibleOn(label.palette, QPalette::WindowText, label.palette.color(QPalette::Button).darker(110));
    QProxyStyle::drawControl(element, &label, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

CMyVisualManagerXP::CMyVisualManagerXP() : CMyVisualManager(QStringLiteral("Fusion")) {}
// With no caption overrides, captions run from white to this palette's Mid (166, 166, 166).
QPalette CMyVisualManagerXP::LookPalette() const {
  return PaletteFrom(QColor(246, 246, 246), QColor(238, 237, 229), QColor(255, 255, 255), QColor(166, 166, 166),
                     QColor(99, 99, 99));
}

CMyWinXPVisualManager::CMyWinXPVisualManager() : CMyVisualManager(QStringLiteral("Fusion")) {}
// Window and button share one colour here, so buttons stand out by their edges rather than their
// fill.
QPalette CMyWinXPVisualManager::LookPalette() const {
  return PaletteFrom(QColor(236, 233, 216), QColor(236, 233, 216), QColor(255, 255, 255), QColor(172, 168, 153),
                     QColor(113, 111, 100));
}

CMyVisualManager2003::CMyVisualManager2003() : CMyVisualManager(QStringLiteral("Fusion")) {}
QPalette CMyVisualManager2003::LookPalette() const {
  return PaletteFrom(QColor(195, 218, 249), QColor(221, 236, 254), QColor(255, 255, 255), QColor(129, 169, 226),
                     QColor(59, 97, 156));
}
// Gradient and text colour form a pair: white text on the dark blues of a special group, blue text
// on the pale ones. Change one only together with the other.
void CMyVisualManager2003::CaptionColours(bool special, QColor* top, QColor* bottom) const {
  *top = special ? QColor(0, 73, 181) : QColor(255, 255, 255);
  *bottom = special ? QColor(40, 91, 197) : QColor(199, 211, 247);
}
QColor CMyVisualManager2003::CaptionTextColour(bool special) const {
  return special ? QColor(255, 255, 255) : QColor(33, 93, 198);
}

CMyVisualManager2007::CMyVisualManager2007() : CMyVisualManager(QStringLiteral("Fusion")) {}
QPalette CMyVisualManager2007::LookPalette() const {
  return PaletteFrom(QColor(191, 219, 255), QColor(215, 230, 249), QColor(255, 255, 255), QColor(101, 147, 207),
                     QColor(21, 66, 139));
}
// Fixed colours, so captions stay blue even when Office2007StylePalette turns the window black,
// silver or aqua.
void CMyVisualManager2007::CaptionColours(bool special, QColor* top, QColor* bottom) const {
  *top = special ? QColor(101, 147, 207) : QColor(227, 239, 255);
  *bottom = special ? QColor(21, 66, 139) : QColor(175, 210, 255);
}
QColor CMyVisualManager2007::CaptionTextColour(bool special) const {
  return special ? QColor(255, 255, 255) : QColor(21, 66, 139);
}

CMyVisualManagerVS2005::CMyVisualManagerVS2005() : CMyVisualManager(QStringLiteral("Fusion")) {}
QPalette CMyVisualManagerVS2005::LookPalette() const {
  return PaletteFrom(QColor(245, 244, 242), QColor(236, 233, 216), QColor(255, 255, 255), QColor(172, 168, 153),
                     QColor(113, 111, 100));
}
// Special groups run from mid to dark grey under white text, ordinary ones from white to beige
// under black.
void CMyVisualManagerVS2005::CaptionColours(bool special, QColor* top, QColor* bottom) const {
  *top = special ? QColor(128, 128, 128) : QColor(255, 255, 255);
  *bottom = special ? QColor(64, 64, 64) : QColor(214, 211, 198);
}
QColor CMyVisualManagerVS2005::CaptionTextColour(bool special) const {
  return special ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

QRect CMyVisualManager::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  // Qt's check boxes and radio buttons test a click against this rectangle, so the whole widget
  // area takes part, including empty space beside the label.
  if ((element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect) && option != nullptr) {
    return option->rect;
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

// The name must match exactly, including case. The caller owns the new look until ApplyLook hands
// it to the application; a null from an unknown name can be passed on there and leaves the current
// look in place.
CMyVisualManager* CreateLook(const QString& className) {
  if (className == "CMyVisualManager") return new CMyVisualManager;
  if (className == "CMyVisualManagerXP") return new CMyVisualManagerXP;
  if (className == "CMyWinXPVisualManager") return new CMyWinXPVisualManager;
  if (className == "CMyVisualManager2003") return new CMyVisualManager2003;
  if (className == "CMyVisualManager2007") return new CMyVisualManager2007;
  if (className == "CMyVisualManagerVS2005") return new CMyVisualManagerVS2005;
  return nullptr;
}

// Unlike CreateLook this never returns null. The ids don't follow the years in the names: 214 is
// the VS2005 look, and the 2007 look is what every id outside 210 to 214 gets.
CMyVisualManager* CreateLookForCommand(int command) {
  switch (command) {
    case 210: return new CMyVisualManager;
    case 211: return new CMyVisualManagerXP;
    case 212: return new CMyWinXPVisualManager;
    case 213: return new CMyVisualManager2003;
    case 214: return new CMyVisualManagerVS2005;
    default: return new CMyVisualManager2007;
  }
}

// The colour style is applied to whichever look is passed, not just the 2007 one; -1 falls outside
// its range and keeps the look's own window colour.
void ApplyLook(CMyVisualManager* look, int office2007Style) {
  if (look == nullptr) return;
  const QPalette palette = Office2007StylePalette(look->LookPalette(), office2007Style);
  // The palette before the style: a widget with a style sheet takes its
  // palette when the new style polishes it, and keeps it after.
  QApplication::setPalette(palette);
  // The application takes ownership and deletes the style it had, so `look` must come from new,
  // and pointers to the previous look are no longer valid. A change of style can also reset the
  // application palette, hence the second setPalette.
  QApplication::setStyle(look);
  QApplication::setPalette(palette);
}
