#pragma once
// The colour values of the consoles' coloured controls: 32 bits, as the
// settings views store and set them.
//   0xFF000000         unset
//   0x80000000 | n     the system colour n (the Windows numbering: 5 window,
//                      8 window text, 15 button face, 18 button text, ...),
//                      taken from the widget's palette roles
//   0x00BBGGRR         an RGB colour (red in the low byte)
#include <QColor>
#include <QPalette>
#include <cstdint>

using ColorValue = uint32_t;

inline constexpr ColorValue kColorUnset = 0xFF000000u;

inline constexpr ColorValue RgbColor(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<ColorValue>(red) | (static_cast<ColorValue>(green) << 8) | (static_cast<ColorValue>(blue) << 16);
}
inline constexpr ColorValue SystemColor(int index) { return 0x80000000u | static_cast<ColorValue>(index & 0xFF); }
inline constexpr bool IsColorUnset(ColorValue value) { return value == kColorUnset; }
inline constexpr bool IsSystemColor(ColorValue value) { return (value & 0xFF000000u) == 0x80000000u; }

// System colour numbers the controls use.
inline constexpr int kSysColorWindow = 5;
inline constexpr int kSysColorWindowText = 8;
inline constexpr int kSysColorButtonFace = 15;
inline constexpr int kSysColorButtonText = 18;

// The colour of a set value: system colours from `system` (the application's
// palette for the widget), RGB colours as they are. Unset gives an invalid
// QColor.
QColor ResolveColor(ColorValue value, const QPalette& system);
