#pragma once
// The check a time-out edit runs on every change: a text with a letter or
// punctuation becomes "0", a number above the limit becomes the limit.
#include <QString>

inline constexpr int kConnectionTimeoutLimit = 30000;
inline constexpr int kQueryTimeoutLimit = 32000;

// The corrected text, or nullopt-like empty result: returns false when the
// text stands as it is.
bool CorrectTimeoutText(const QString& text, int limit, QString& corrected);

// The number as the C library reads it (blanks, sign, digits up to the
// first other character; 0 when none).
long long LeadingNumber(const QString& text);
