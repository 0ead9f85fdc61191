#pragma once
// The one builder of every ODBC connection string to the audit database
// server (psqlODBC, driver "PostgreSQL Unicode").
//
// The server text of the settings ("AUDIT_ServerName") is "host",
// "host:port" or "/socket-folder:port" (a socket folder alone is allowed
// too). SQL authentication passes user and password; Windows
// authentication becomes the operating-system identity: no user and no
// password, which PostgreSQL checks by peer authentication on the socket.
//
// Every outside value is brace-quoted: the password as Pwd={...}, the others
// inside pqopt={...} as single-quoted libpq values, so no value can end its
// field and add keys of its own. Statement-level rollback is switched on:
// one failed statement does not abort the caller's transaction.
#include <string>

inline constexpr const char* kOdbcDriverName = "PostgreSQL Unicode";
// The database that "server only" connections open.
inline constexpr const char* kServerOnlyDatabase = "postgres";

struct ServerAddress {
  std::string host;  // name, address or socket folder; empty: libpq's default
  std::string port;  // decimal text; empty: libpq's default
};

// Splits the server text at its last ':' when only digits follow it.
// "(Local)" (any case) or "." as the host: libpq's default host.
ServerAddress ParseServerName(const std::string& server);

// The server text naming the server that "(Local)" or "." reaches from this
// process, for a process started elsewhere (a scheduled run) that lacks its
// PGHOST/PGPORT: the host and port libpq takes here, as "host:port". A port
// given with the name is kept. Any other text is returned as it is.
std::string ResolveLocalServer(const std::string& server);

// ODBC's braced value: "{" + value with every "}" doubled + "}".
std::string BraceQuote(const std::string& value);

// database empty: no database named (libpq then takes the user's name).
// sqlAuth false: user and password are left out whatever they hold.
std::string BuildConnectionString(const std::string& server, const std::string& database,
                                  bool sqlAuth, const std::string& user,
                                  const std::string& password);
