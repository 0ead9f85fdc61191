#pragma once
// The console's six looks. Each is a style over one of Qt's with a palette
// of its own, and each changes the same four drawings: task panes get a flat,
// almost white background, group captions a gradient and a state icon
// instead of a collapse button, group areas a closed frame, and grids a flat
// dark border. Everything else is the base style's.
#include <QProxyStyle>

#include <memory>

class QPainter;

// Text colours of a palette, the disabled ones apart: disabled text is drawn
// in `disabled`, so a disabled menu item or field never looks enabled.
void SetTextColours(QPalette& palette, const QColor& text, const QColor& disabled);

// A pane drawn in its own light `background` keeps dark text whatever the
// look (the black style's white text would vanish on it).
QPalette LightPanePalette(QPalette palette, const QColor& background);

// The contrast ratio of two colours (1 to 21) by their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);
// `colour` where it reads on `background` with at least `ratio`; else it
// mixed towards white (on a dark background) or black until it does, so a
// link or an arrow of a light look still shows on the black style's grey.
QColor LegibleOn(const QColor& colour, const QColor& background, double ratio);

// `palette` in one of the colour styles of the 2007 look: 0 blue, 1 black,
// 2 silver, 3 aqua; any other number leaves it as it is.
QPalette Office2007StylePalette(QPalette palette, int style);

class CMyVisualManager : public QProxyStyle {
  Q_OBJECT

 public:
  static inline const QColor kPaneBackground{250, 248, 248};
  static constexpr int kGroupIconSize = 17;

  CMyVisualManager();
  explicit CMyVisualManager(const QString& baseStyle);

  // The look's own colours; ApplyLook installs them with the style.
  virtual QPalette LookPalette() const;
  virtual void CaptionColours(bool special, QColor* top, QColor* bottom) const;
  virtual QColor CaptionTextColour(bool special) const;

  void OnFillPaneBackground(QPainter& painter, const QRect& rect) const;
  // The report console fills its panes white instead.
  void SetPaneBackground(const QColor& colour) { paneBackground_ = colour; }
  QColor PaneBackground() const { return paneBackground_; }
  // A group's caption; `ownColour` (when valid) overrides the look's text colour.
  void OnDrawTasksGroupCaption(QPainter& painter, const QRect& rect, const QString& text, bool hasIcon, bool expanded,
                               bool special, const QColor& ownColour = QColor()) const;
  void OnDrawTaskGroupFrame(QPainter& painter, const QRect& rect) const;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  // Menu bar items and tool buttons without a raised panel stand on what is
  // behind them, not on a button: their button text is drawn legible on it;
  // tab labels are drawn legible on the tab.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  // A check box or radio button answers a click anywhere on it, not only on its box and text.
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;

 private:
  QColor paneBackground_ = kPaneBackground;
};

class CMyVisualManagerXP : public CMyVisualManager {
  Q_OBJECT
 public:
  CMyVisualManagerXP();
  QPalette LookPalette() const override;
};

class CMyWinXPVisualManager : public CMyVisualManager {
  Q_OBJECT
 public:
  CMyWinXPVisualManager();
  QPalette LookPalette() const override;
};

class CMyVisualManager2003 : public CMyVisualManager {
  Q_OBJECT
 public:
  CMyVisualManager2003();
  QPalette LookPalette() const override;
  void CaptionColours(bool special, QColor* top, QColor* bottom) const override;
  QColor CaptionTextColour(bool special) const override;
};

class CMyVisualManager2007 : public CMyVisualManager {
  Q_OBJECT
 public:
  CMyVisualManager2007();
  QPalette LookPalette() const override;
  void CaptionColours(bool special, QColor* top, QColor* bottom) const override;
  QColor CaptionTextColour(bool special) const override;
};

class CMyVisualManagerVS2005 : public CMyVisualManager {
  Q_OBJECT
 public:
  CMyVisualManagerVS2005();
  QPalette LookPalette() const override;
  void CaptionColours(bool special, QColor* top, QColor* bottom) const override;
  QColor CaptionTextColour(bool special) const override;
};

// Creates a look by its class name ("CMyVisualManager2003"); null for an unknown name.
CMyVisualManager* CreateLook(const QString& className);
// Makes `look` the application's style (the application owns it) and installs
// its palette, in the 2007 look's colour style `office2007Style` when one is given.
void ApplyLook(CMyVisualManager* look, int office2007Style = -1);
// The look of a View > Application Look command (210-218; any other id the 2007 look).
CMyVisualManager* CreateLookForCommand(int command);
