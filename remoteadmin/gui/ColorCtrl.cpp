/*
 * Sorts a widget into a control kind by its Qt class, then picks the text and background colours
 * for that kind, filling in system colours for whichever was left unset.
 */
#include "remoteadmin/gui/ColorCtrl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace colorctrl_detail {

// The order matters: QMessageBox derives from QDialog and would be taken for a plain dialog if
// tested second. Whatever matches nothing, a null widget included, counts as static.
ColorCtrlKind KindOf(const QWidget* widget) {
  if (qobject_cast<const QMessageBox*>(widget) != nullptr) return ColorCtrlKind::kMessageBox;
  if (qobject_cast<const QDialog*>(widget) != nullptr) return ColorCtrlKind::kDialog;
  if (qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
      qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
      qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
    return ColorCtrlKind::kEdit;
  }
  if (qobject_cast<const QAbstractItemView*>(widget) != nullptr) return ColorCtrlKind::kListBox;
  if (qobject_cast<const QAbstractButton*>(widget) != nullptr) return ColorCtrlKind::kButton;
  if (qobject_cast<const QScrollBar*>(widget) != nullptr) return ColorCtrlKind::kScrollBar;
  return ColorCtrlKind::kStatic;
}

// A button with only its text colour set, for example, gets the button-face background and comes
// back handled.
Choice Choose(const Settings& s, ColorCtrlKind kind, const QPalette& system) {
  Choice c;
  const bool hasPattern = s.pattern != nullptr && !s.pattern->isNull();
  if (IsColorUnset(s.text) && IsColorUnset(s.background) && !hasPattern) return c;

  ColorValue background = s.background;
  if (IsColorUnset(background)) {
    switch (kind) {
      case ColorCtrlKind::kEdit:
      case ColorCtrlKind::kListBox: background = SystemColor(kSysColorWindow); break;
      // Returns with handled still false, so a text colour set on a scroll bar has no effect
      // without a background.
      case ColorCtrlKind::kScrollBar: return c;
      default: background = SystemColor(kSysColorButtonFace); break;
    }
  }
  ColorValue text = s.text;
  if (IsColorUnset(text)) {
    text = SystemColor(kind == ColorCtrlKind::kButton ? kSysColorButtonText : kSysColorWindowText);
  }
  c.handled = true;
  c.text = ResolveColor(text, system);
  c.background = ResolveColor(background, system);
  if (hasPattern) c.pattern = *s.pattern;
  // Nearest colours force an opaque text background only without a pattern; the opaque flag does
  // so in either case.
  c.opaque = s.opaque || (s.nearestColors && !hasPattern);
  return c;
}

}  // namespace colorctrl_detail
