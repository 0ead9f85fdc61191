#include "dbwizard/WizardTheme.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>

#include <fstream>

#include "dbwizard/WizardInputChecks.h"
#include "platform/paths/Paths.h"

namespace {

struct ThemeColours {
  const char* window;
  const char* base;
  const char* text;
  const char* button;
  const char* highlight;
  const char* highlightedText;
  // Text on the base and on buttons where it differs from the window's.
  const char* baseText = nullptr;
};

// Window, base, text, button, highlight and highlighted text of each look.
ThemeColours ColoursOf(int theme) {
  switch (theme) {
    case 210:  // classic
      return {"#d4d0c8", "#ffffff", "#000000", "#d4d0c8", "#0a246a", "#ffffff"};
    case 211:  // Office XP
      return {"#f7f6f3", "#ffffff", "#000000", "#ecebe6", "#b6bdd2", "#000000"};
    case 212:  // Windows XP
      return {"#ece9d8", "#ffffff", "#000000", "#f4f3ee", "#316ac5", "#ffffff"};
    case 213:  // Office 2003
      return {"#dbe8fb", "#ffffff", "#000000", "#c3daf9", "#ffd58d", "#000000"};
    case 214:  // Visual Studio 2005
      return {"#eeede5", "#ffffff", "#000000", "#f5f4ee", "#3399ff", "#ffffff"};
    case 216:  // Office 2007, Obsidian Black
      // Fields, buttons and the radio and check marks light with black text,
      // as in the consoles' black style: a dark fill would not stand out from
      // the window, whose edges the base style draws darker still.
      return {"#535353", "#ffffff", "#ffffff", "#d6d6d6", "#ffbd4c", "#000000", "#000000"};
    case 217:  // Office 2007, Silver
      return {"#dde1e7", "#ffffff", "#000000", "#eef0f3", "#ffd37a", "#000000"};
    case 218:  // Office 2007, Aqua
      return {"#c9d6e6", "#ffffff", "#000000", "#dfe9f5", "#ffd37a", "#000000"};
    default:  // Office 2007, Luna Blue: 215 and the default
      return {"#d5e4f2", "#ffffff", "#15428b", "#e3edf8", "#ffd37a", "#000000"};
  }
}

}  // namespace

int ReadThemeNumber(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  const long long value = WizardInputChecks::DecimalValue(line);
  return value > 1000000 ? 0 : static_cast<int>(value);
}

int ReadThemeNumber() {
  return ReadThemeNumber(platform::paths::Join(platform::paths::SystemRoot(), kThemeFileName));
}

QPalette ThemePalette(int themeNumber) {
  const ThemeColours c = ColoursOf(themeNumber);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(c.window));
  palette.setColor(QPalette::WindowText, QColor(c.text));
  palette.setColor(QPalette::Base, QColor(c.base));
  palette.setColor(QPalette::AlternateBase, QColor(c.button));
  const QColor baseText(c.baseText != nullptr ? c.baseText : c.text);
  palette.setColor(QPalette::Text, baseText);
  palette.setColor(QPalette::Button, QColor(c.button));
  palette.setColor(QPalette::ButtonText, baseText);
  palette.setColor(QPalette::Highlight, QColor(c.highlight));
  palette.setColor(QPalette::HighlightedText, QColor(c.highlightedText));
  palette.setColor(QPalette::ToolTipBase, QColor("#ffffe1"));
  palette.setColor(QPalette::ToolTipText, QColor("#000000"));
  const bool dark = QColor(c.window).lightness() < 128;
  palette.setColor(QPalette::PlaceholderText, dark ? QColor(110, 110, 110) : QColor(128, 128, 128));
  palette.setColor(QPalette::Link, dark ? QColor("#aecbfa") : QColor("#0000ee"));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#808080"));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, dark ? QColor("#a0a0a0") : QColor("#808080"));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#808080"));
  return palette;
}

void ApplyTheme(int themeNumber) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(ThemePalette(themeNumber));
}
