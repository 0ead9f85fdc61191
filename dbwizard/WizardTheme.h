#pragma once
// The look the settings console chose for the programs: ZyrTheam.txt under
// the system root holds a theme number (210 to 218) on its first line. Each
// number picks a Fusion palette after the look it named; any other number,
// or no file, gives the default look (the one of 215).
#include <QPalette>
#include <string>

inline constexpr const char* kThemeFileName = "ZyrTheam.txt";

// The first line of <system root>/ZyrTheam.txt as a decimal number; 0 when
// the file cannot be read.
int ReadThemeNumber();
int ReadThemeNumber(const std::string& path);

QPalette ThemePalette(int themeNumber);

// Fusion style with the theme's palette for the whole application.
void ApplyTheme(int themeNumber);
