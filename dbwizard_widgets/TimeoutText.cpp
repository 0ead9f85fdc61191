/*
 * Tests the characters before the number, so a refused character gives "0" whatever digits
 * surround it.
 */
#include "dbwizard_widgets/TimeoutText.h"

namespace {

bool IsRefused(QChar c) {
  static const QString kPunctuation = QStringLiteral("~!@#$%^&*()_-+=[]{}|\\:;'<>,./?`\"");
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || kPunctuation.contains(c);
}

}  // namespace

long long LeadingNumber(const QString& text) {
  int i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Further digits are dropped once the value reaches 10^12. A very long number thus cannot
    // overflow, yet stays above any int limit.
    if (value < 1000000000000LL) value = value * 10 + (text[i].unicode() - '0');
  }
  return negative ? -value : value;
}

// With a limit of 30000, "12a" becomes "0" and "30001" becomes "30000". "25" and an empty text
// return false and leave corrected untouched.
bool CorrectTimeoutText(const QString& text, int limit, QString& corrected) {
  for (QChar c : text) {
    if (IsRefused(c)) {
      corrected = QStringLiteral("0");
      return true;
    }
  }
  if (LeadingNumber(text) > limit) {
    corrected = QString::number(limit);
    return true;
  }
  return false;
}
