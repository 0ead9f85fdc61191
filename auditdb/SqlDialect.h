#pragma once
// The PostgreSQL spelling of what the programs once wrote for SQL Server:
// quoting of names and literals that cannot be bound parameters (utility
// statements such as CREATE DATABASE take none), the date texts of SQL
// Server's CONVERT styles, LIKE with an explicit escape character, and name
// comparison that ignores case as SQL Server's collation did.
#include <string>
#include <string_view>

namespace sqldialect {

// "name" with every double quote doubled: a delimited identifier.
std::string QuoteIdentifier(std::string_view name);

// A table, column or routine of the audit schema. The schema script creates
// every object unquoted, so PostgreSQL stores the names in lower case; the
// programs spell them in any case, as SQL Server allowed.
std::string SchemaObjectName(std::string_view name);

// E'text' with backslashes and single quotes doubled; means the same whatever
// standard_conforming_strings is set to.
std::string QuoteLiteral(std::string_view text);

// SQL Server's CONVERT(varchar, expr, 101): "mm/dd/yyyy".
std::string DateText101(std::string_view expr);
// SQL Server's CONVERT(varchar, expr, 9): "Mon dd yyyy hh:mi:ss:mmmAM" with
// the day and the hour padded with a blank to two places.
std::string DateText9(std::string_view expr);

// The escape character of every LIKE pattern the programs build.
inline constexpr char kLikeEscape = '\\';
// text with %, _ and the escape character escaped, to match literally.
std::string EscapeLikeText(std::string_view text);
// "<expr> ILIKE <pattern> ESCAPE '\'": LIKE that ignores case.
std::string LikeNoCase(std::string_view expr, std::string_view patternExpr);
// "lower(<a>) = lower(<b>)".
std::string EqualsNoCase(std::string_view a, std::string_view b);

// SQL Server's LEN: characters without the trailing blanks.
std::string LenText(std::string_view expr);
// SQL Server's "SELECT TOP n ...": PostgreSQL's " LIMIT n" at the end.
std::string LimitClause(long rows);
// A name that can go into a statement unquoted as it is: a letter or "_",
// then letters, digits and "_" (at most 63 characters). Names that are not
// are refused rather than quoted.
bool IsPlainName(std::string_view name);
// A session's own view under an old permanent view's name: PostgreSQL puts
// it in the session's temporary schema, where it shadows any other.
std::string CreateTempView(std::string_view name, std::string_view select);
// Dropping it leaves permanent views alone and takes views built on it too.
std::string DropTempViewIfExists(std::string_view name);

}  // namespace sqldialect
