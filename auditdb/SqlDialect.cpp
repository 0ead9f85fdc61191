#include "auditdb/SqlDialect.h"

namespace sqldialect {

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string SchemaObjectName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return QuoteIdentifier(lower);
}

std::string QuoteLiteral(std::string_view text) {
  std::string out = "E'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  out += '\'';
  return out;
}

std::string DateText101(std::string_view expr) {
  return "to_char(" + std::string(expr) + ", 'MM/DD/YYYY')";
}

std::string DateText9(std::string_view expr) {
  const std::string e(expr);
  return "(to_char(" + e + ", 'Mon ') || lpad(to_char(" + e + ", 'FMDD'), 2) || to_char(" + e +
         ", ' YYYY ') || lpad(to_char(" + e + ", 'FMHH12'), 2) || to_char(" + e + ", ':MI:SS:MSAM'))";
}

std::string EscapeLikeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape) out += kLikeEscape;
    out += c;
  }
  return out;
}

std::string LikeNoCase(std::string_view expr, std::string_view patternExpr) {
  return std::string(expr) + " ILIKE " + std::string(patternExpr) + " ESCAPE " +
         QuoteLiteral(std::string(1, kLikeEscape));
}

std::string EqualsNoCase(std::string_view a, std::string_view b) {
  return "lower(" + std::string(a) + ") = lower(" + std::string(b) + ")";
}

}  // namespace sqldialect
