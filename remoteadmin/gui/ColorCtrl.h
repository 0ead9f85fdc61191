#pragma once
// CColorCtrl<Base>: a control with its own text and background colours that
// can blink between two colour sets; every settings view shows its banner
// line ("Update agent on all file servers to apply new settings.") in a
// CColorCtrl<CImageStatic>. Base is any widget; the template is tested on
// QLabel.
//
// The owner sets the colour members directly and then repaints the control
// (update()). Each paint chooses the colours as the colour request did:
//  1. text = the text blink colour of the phase when text blinking is on,
//     else the text colour; background and pattern likewise;
//  2. nothing set and no pattern: the control paints as its plain base;
//  3. an unset background takes the system colour of the control's kind
//     (button face for static, button and dialog controls, window colour
//     for edit and list controls; a scroll bar paints plain);
//  4. an unset text takes the button-text colour on buttons, else the
//     window-text colour;
//  5. the background is filled with the pattern (tiled) or the colour, and
//     with the opaque flag (or nearest colours without a pattern) the text's
//     own rectangle gets the solid background colour too.
// Colours are exact on Qt's true-colour surfaces, so "nearest colours" only
// decides opaqueness.
//
// Blinking runs on a QTimer (1000 ms unless changed before StartBlink) from
// StartBlink, or from construction when a blink flag is already set there,
// until the control is destroyed; each tick flips the phase and repaints.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <type_traits>
#include <utility>

#include "remoteadmin/gui/ColorValue.h"

class QAbstractButton;
class QLineEdit;

// The control kinds of the colour request.
enum class ColorCtrlKind { kMessageBox = 0, kEdit = 1, kListBox = 2, kButton = 3, kDialog = 4, kScrollBar = 5,
                           kStatic = 6 };

namespace colorctrl_detail {

// The kind of a widget class, as the colour request named it.
ColorCtrlKind KindOf(const QWidget* widget);

struct Choice {
  bool handled = false;  // false: paint as the plain base
  QColor text;
  QColor background;
  QPixmap pattern;
  bool opaque = false;
};

struct Settings {
  ColorValue text;
  ColorValue background;
  const QPixmap* pattern;
  bool nearestColors;
  bool opaque;
};

Choice Choose(const Settings& settings, ColorCtrlKind kind, const QPalette& system);

}  // namespace colorctrl_detail

template <class Base>
class CColorCtrl : public Base {
  static_assert(std::is_base_of_v<QWidget, Base>, "CColorCtrl colours a widget");

 public:
  template <class... Args>
  explicit CColorCtrl(Args&&... args) : Base(std::forward<Args>(args)...) {
    StartTimerIfBlinking();
  }
  ~CColorCtrl() override { StopTimer(); }

  // Turns on text and background blinking and starts the timer.
  void StartBlink() {
    m_textBlinking = true;
    m_backgroundBlinking = true;
    StartTimerIfBlinking();
  }

  int BlinkPhase() const { return m_blinkPhase; }
  bool IsBlinkTimerRunning() const { return m_timer != nullptr && m_timer->isActive(); }
  QTimer* BlinkTimer() const { return m_timer; }

  // Set by the owner, then update().
  int m_blinkInterval = 1000;  // ms
  bool m_textBlinking = false;
  bool m_backgroundBlinking = false;
  bool m_nearestColors = false;
  bool m_opaque = false;
  ColorValue m_textColor = kColorUnset;
  ColorValue m_textBlinkColors[2] = {kColorUnset, kColorUnset};
  ColorValue m_backgroundColor = kColorUnset;
  QPixmap m_backgroundPattern;
  ColorValue m_backgroundBlinkColors[2] = {kColorUnset, kColorUnset};
  QPixmap m_backgroundBlinkPatterns[2];

 protected:
  void paintEvent(QPaintEvent* event) override {
    const colorctrl_detail::Choice c = Choose();
    if (!c.handled) {
      RestorePalette();
      Base::paintEvent(event);
      return;
    }
    {
      QPainter painter(this);
      if (!c.pattern.isNull()) {
        painter.fillRect(this->rect(), QBrush(c.pattern));
      } else {
        painter.fillRect(this->rect(), c.background);
      }
      if constexpr (std::is_base_of_v<QLabel, Base>) {
        if (c.opaque && !this->text().isEmpty()) {
          const QRect textRect = this->style()->itemTextRect(this->fontMetrics(), this->contentsRect(),
                                                             static_cast<int>(this->alignment()), this->isEnabled(),
                                                             this->text());
          painter.fillRect(textRect, c.background);
        }
      }
    }
    // The base paints its text with the palette's foreground colour; the
    // palette is only replaced when it differs, so the repaint this asks
    // for finds nothing to change.
    QPalette colored = m_savedPalette.value_or(this->palette());
    colored.setColor(QPalette::All, this->foregroundRole(), c.text);
    colored.setColor(QPalette::All, QPalette::WindowText, c.text);
    ApplyPalette(colored);
    Base::paintEvent(event);
  }

 private:
  colorctrl_detail::Choice Choose() const {
    const int phase = m_blinkPhase;
    colorctrl_detail::Settings s{};
    s.text = m_textBlinking ? m_textBlinkColors[phase] : m_textColor;
    s.background = m_backgroundBlinking ? m_backgroundBlinkColors[phase] : m_backgroundColor;
    s.pattern = m_backgroundBlinking ? &m_backgroundBlinkPatterns[phase] : &m_backgroundPattern;
    s.nearestColors = m_nearestColors;
    s.opaque = m_opaque;
    return colorctrl_detail::Choose(s, colorctrl_detail::KindOf(this), QApplication::palette(this));
  }

  void ApplyPalette(const QPalette& palette) {
    if (!m_savedPalette) m_savedPalette = this->palette();
    if (this->palette() != palette) this->setPalette(palette);
  }

  void RestorePalette() {
    if (!m_savedPalette) return;
    const QPalette saved = *m_savedPalette;
    m_savedPalette.reset();
    if (this->palette() != saved) this->setPalette(saved);
  }

  void StartTimerIfBlinking() {
    if (m_timer != nullptr || !(m_textBlinking || m_backgroundBlinking)) return;
    m_timer = new QTimer(this);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { OnBlinkTick(); });
    m_timer->start(m_blinkInterval);
  }

  void StopTimer() {
    if (m_timer != nullptr) m_timer->stop();
    delete m_timer.data();
    m_timer = nullptr;
    m_blinkPhase = 0;
  }

  void OnBlinkTick() {
    if (!(m_textBlinking || m_backgroundBlinking)) return;
    m_blinkPhase ^= 1;
    this->update();
  }

  QPointer<QTimer> m_timer;
  int m_blinkPhase = 0;
  std::optional<QPalette> m_savedPalette;  // the palette before colours were applied
};
