#include "remoteadmin/gui/ColorValue.h"

namespace {

// Qt's palette role for each Windows system colour.
bool RoleOf(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
  group = QPalette::Active;
  switch (index) {
    case 0: role = QPalette::Mid; return true;               // scroll bar
    case 1: role = QPalette::Dark; return true;              // desktop
    case 2: role = QPalette::Highlight; return true;         // active caption
    case 3: role = QPalette::Mid; return true;               // inactive caption
    case 4: role = QPalette::Window; return true;            // menu
    case 5: role = QPalette::Base; return true;              // window
    case 6: role = QPalette::Shadow; return true;            // window frame
    case 7: role = QPalette::WindowText; return true;        // menu text
    case 8: role = QPalette::WindowText; return true;        // window text
    case 9: role = QPalette::HighlightedText; return true;   // caption text
    case 10: role = QPalette::Button; return true;           // active border
    case 11: role = QPalette::Button; return true;           // inactive border
    case 12: role = QPalette::Dark; return true;             // application workspace
    case 13: role = QPalette::Highlight; return true;        // highlight
    case 14: role = QPalette::HighlightedText; return true;  // highlighted text
    case 15: role = QPalette::Button; return true;           // button face
    case 16: role = QPalette::Dark; return true;             // button shadow
    case 17:                                                 // grey text
      group = QPalette::Disabled;
      role = QPalette::Text;
      return true;
    case 18: role = QPalette::ButtonText; return true;  // button text
    case 19:                                            // inactive caption text
      group = QPalette::Inactive;
      role = QPalette::WindowText;
      return true;
    case 20: role = QPalette::Light; return true;        // button highlight
    case 21: role = QPalette::Shadow; return true;       // dark shadow
    case 22: role = QPalette::Midlight; return true;     // 3D light
    case 23: role = QPalette::ToolTipText; return true;  // info text
    case 24: role = QPalette::ToolTipBase; return true;  // info background
    case 26: role = QPalette::Link; return true;         // hot-tracked item
    case 27: role = QPalette::Highlight; return true;    // gradient active caption
    case 28: role = QPalette::Mid; return true;          // gradient inactive caption
    case 29: role = QPalette::Highlight; return true;    // menu highlight
    case 30: role = QPalette::Window; return true;       // menu bar
    default: return false;
  }
}

}  // namespace

QColor ResolveColor(ColorValue value, const QPalette& system) {
  if (IsColorUnset(value)) return QColor();
  if (IsSystemColor(value)) {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // A number the system does not have reads as black.
    if (!RoleOf(static_cast<int>(value & 0xFF), group, role)) return QColor(Qt::black);
    return system.color(group, role);
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
