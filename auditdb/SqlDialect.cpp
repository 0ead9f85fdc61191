/*
 * Builds pieces of PostgreSQL statement text, without state or a connection. The quoting and
 * escaping functions take raw text, while the expression and view builders paste their arguments
 * unchanged, so those need finished SQL or a name that passed IsPlainName. Text meant to match
 * literally in LikeNoCase goes through EscapeLikeText first and then through QuoteLiteral or a
 * bound parameter.
 */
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
    // Doubles the character: it's becomes E'it''s'.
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
  // FMDD and FMHH12 drop the leading zero and lpad puts a blank in its place, so day 5 gives " 5".
  return "(to_char(" + e + ", 'Mon ') || lpad(to_char(" + e + ", 'FMDD'), 2) || to_char(" + e +
         ", ' YYYY ') || lpad(to_char(" + e + ", 'FMHH12'), 2) || to_char(" + e + ", ':MI:SS:MSAM'))";
}

std::string EscapeLikeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // "50%_a" becomes "50\%\_a".
    if (c == '%' || c == '_' || c == kLikeEscape) out += kLikeEscape;
    out += c;
  }
  return out;
}

std::string LikeNoCase(std::string_view expr, std::string_view patternExpr) {
  // QuoteLiteral writes the single backslash as E'\\', which the server reads as one character
  // again.
  return std::string(expr) + " ILIKE " + std::string(patternExpr) + " ESCAPE " +
         QuoteLiteral(std::string(1, kLikeEscape));
}

std::string EqualsNoCase(std::string_view a, std::string_view b) {
  return "lower(" + std::string(a) + ") = lower(" + std::string(b) + ")";
}

std::string LenText(std::string_view expr) {
  return "char_length(rtrim(" + std::string(expr) + ", ' '))";
}

// PostgreSQL rejects a negative LIMIT, so negative counts become 0 and give no rows.
std::string LimitClause(long rows) { return " LIMIT " + std::to_string(rows < 0 ? 0 : rows); }

bool IsPlainName(std::string_view name) {
  // PostgreSQL cuts identifiers after 63 bytes, so a longer name could end up meaning another
  // object.
  if (name.empty() || name.size() > 63) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string CreateTempView(std::string_view name, std::string_view select) {
  return "CREATE TEMP VIEW " + std::string(name) + " AS " + std::string(select);
}

std::string DropTempViewIfExists(std::string_view name) {
  return "DROP VIEW IF EXISTS pg_temp." + std::string(name) + " CASCADE";
}

}  // namespace sqldialect
