/*
 * Turns a server name, database and login into an ODBC connection string for PostgreSQL. Host,
 * port, database and user are written as a libpq conninfo string and carried inside the pqopt
 * option, while the password goes into Pwd. A value in pqopt is therefore quoted twice, first by
 * LibpqValue and then by BraceQuote, and the order matters. Names for the local machine are
 * blanked for connecting, or spelled out by ResolveLocalServer.
 */
#include "auditdb/ConnectionString.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// What Debian's libpq falls back to without PGHOST and PGPORT.
constexpr const char* kLibpqSocketFolder = "/var/run/postgresql";
constexpr const char* kLibpqPort = "5432";

// A libpq conninfo value: single-quoted, backslash and quote escaped.
std::string LibpqValue(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    // The value a'b becomes 'a\'b', so a quote in a name cannot end the value early.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

ServerAddress SplitServerName(const std::string& server) {
  ServerAddress address;
  const size_t colon = server.rfind(':');
  // Only digits after the last colon make a port: "db1:5433" gives db1 and 5433, while "db1:" and
  // "db1:abc" stay whole as the host.
  if (colon != std::string::npos && colon + 1 < server.size() &&
      std::all_of(server.begin() + static_cast<long>(colon) + 1, server.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    address.host = server.substr(0, colon);
    address.port = server.substr(colon + 1);
  } else {
    address.host = server;
  }
  return address;
}

// "(Local)" and "." name this machine's own server: libpq's default,
// which PGHOST/PGPORT or the compiled-in socket folder give.
bool IsLocalServerHost(const std::string& host) {
  std::string lower = host;
  // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
  // above 127 can have as char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "(local)" || lower == ".";
}

// libpq takes an empty variable as unset.
std::string EnvironmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

ServerAddress ParseServerName(const std::string& server) {
  ServerAddress address = SplitServerName(server);
  // The port survives: ".:5433" gives an empty host and port 5433, so only the host is left to
  // libpq's default.
  if (IsLocalServerHost(address.host)) address.host.clear();
  return address;
}

std::string ResolveLocalServer(const std::string& server) {
  const ServerAddress address = SplitServerName(server);
  if (!IsLocalServerHost(address.host)) return server;
  const std::string port = address.port.empty() ? EnvironmentOr("PGPORT", kLibpqPort) : address.port;
  // With neither variable set, "." becomes "/var/run/postgresql:5432", a form SplitServerName can
  // take apart again.
  return EnvironmentOr("PGHOST", kLibpqSocketFolder) + ":" + port;
}

std::string BraceQuote(const std::string& value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    // A closing brace is doubled, as ODBC requires inside braces: a}b becomes {a}}b}.
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::string BuildConnectionString(const std::string& server, const std::string& database,
                                  bool sqlAuth, const std::string& user,
                                  const std::string& password) {
  const ServerAddress address = ParseServerName(server);
  std::string libpq;
  auto add = [&libpq](const char* key, const std::string& value) {
    if (!libpq.empty()) libpq += ' ';
    libpq += key;
    libpq += '=';
    libpq += LibpqValue(value);
  };
  if (!address.host.empty()) add("host", address.host);
  if (!address.port.empty()) add("port", address.port);
  if (!database.empty()) add("dbname", database);
  if (sqlAuth) add("user", user);

  std::string cs = "Driver=" + BraceQuote(kOdbcDriverName) + ";Protocol=7.4-2;";
  if (sqlAuth) cs += "Pwd=" + BraceQuote(password) + ";";
  // Braces go round the finished libpq string: database a}b is first dbname='a}b' and then
  // {dbname='a}}b'}.
  cs += "pqopt=" + BraceQuote(libpq) + ";";
  return cs;
}
