// DBManupulation: connection, statements, record sets, last error text.
#include "reportconsole/data/DBManupulation.h"

#include <cctype>

#include "auditdb/ConnectionString.h"
#include "auditdb/SQLInfoEnumerator.h"
#include "auditdb/SqlDialect.h"
#include "platform/text/Text.h"
#include "reportconsole/data/PageCountWorker.h"
#include "reportconsole/data/ReportKeyCache.h"
#include "reportconsole/data/ReportShell.h"

namespace {

constexpr const char* kMsgOldDatabase = "Selected database was created by old version of software.";

// Works on lower-cased copies, so neither argument changes. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char can hold for bytes
// above 127.
bool ContainsNoCase(const std::string& text, const std::string& part) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

// Accepts only decimal digits after trimming: " 45 " gives 45, while "-1", "1.5" and an empty text
// are refused. The limit of nine digits keeps the sum within int32_t, as 999999999 is below
// 2147483647. On refusal out is not written, which is what lets SetTimeouts keep the earlier
// value.
bool ParseSeconds(const std::string& text, int32_t& out) {
  const std::string t = platform::text::TrimWhite(text);
  if (t.empty() || t.size() > 9) return false;
  int32_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

DBManupulation::DBManupulation() : m_keys(std::make_unique<ReportKeyCache>()) { CreateRecordsets(); }

// Leaves both record set pointers null, so code shared with the other constructor has to test them
// before use. A successful CheckConnection creates them; Connect alone does not.
DBManupulation::DBManupulation(const std::string& server, const std::string& database,
                               int authentication, const std::string& userName,
                               const std::string& password)
    : m_strServer(server),
      m_strDatabase(database),
      m_strUserName(userName),
      m_strPassword(password),
      m_nAuthentication(authentication),
      m_keys(std::make_unique<ReportKeyCache>()) {}

DBManupulation::~DBManupulation() {
  m_pageCount.reset();  // cancels a running count before its connection goes
  if (m_pRecordset2) CloseRecordset(m_pRecordset2.get());
  // The record sets were made on &m_db, so they go before the connection is closed.
  FreeRecordsets();
  if (IsConnected()) m_db.Close();
  ClearRecordMap();
}

// The limit counts UTF-16 units, not bytes, so the text is converted to be measured. A text within
// the limit is stored from the original string without the round trip.
void DBManupulation::SetLastErrorText(const std::string& text) {
  std::u16string wide = platform::text::Utf8ToUtf16(text);
  if (wide.size() > kMaxErrorChars) {
    wide.resize(kMaxErrorChars);
    m_strLastError = platform::text::Utf16ToUtf8(wide);
  } else {
    m_strLastError = text;
  }
}

// Each text is parsed on its own, so a bad one does not stop the other from taking effect. The new
// values reach m_db at the next Connect.
void DBManupulation::SetTimeouts(const std::string& connectionTimeout, const std::string& queryTimeout) {
  ParseSeconds(connectionTimeout, m_nConnectionTimeout);
  ParseSeconds(queryTimeout, m_nQueryTimeout);
}

std::string DBManupulation::ReportConnectionString() const {
  return BuildConnectionString(m_strServer, m_strDatabase, m_nAuthentication != 0, m_strUserName,
                               m_strPassword);
}

bool DBManupulation::IsConnected() const { return m_db.IsOpen(); }

// Opens the connection, then sorts the database by its number of matching tables: 7 or 42 leads to
// the column check, 6 or 43 to the time-gap step, and other counts are refused. The fields are
// stored first because ReportConnectionString reads them, and they stay stored when the open
// fails. A result of 1 does not prove an open connection, since the time-gap step closes it;
// callers must also test IsConnected.
int DBManupulation::Connect(int authentication, const std::string& server, const std::string& database,
                            const std::string& userName, const std::string& password) {
  m_nAuthentication = authentication;
  m_strServer = server;
  m_strDatabase = database;
  m_strUserName = userName;
  m_strPassword = password;

  if (m_pRecordset1) m_pRecordset1->Close();
  if (m_pRecordset2) m_pRecordset2->Close();
  m_db.SetLoginTimeout(m_nConnectionTimeout);
  m_db.SetQueryTimeout(m_nQueryTimeout);
  if (!m_db.Open(ReportConnectionString())) {
    SetLastErrorText(m_db.GetErrorText());
    return 0;
  }

  // Which audit database is this: count its tables named tblVarnel...
  // (PostgreSQL folds the unquoted names of the schema to lower case, so the
  // names are compared without case).
  int tables = 0;
  {
    CRecordsetEx rs(&m_db);
    if (!rs.Open(CRecordsetEx::forwardOnly,
                 "SELECT table_name FROM information_schema.tables "
                 "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")) {
      return 1;  // the connection stays open; the check is skipped
    }
    std::string name;
    while (!rs.IsEOF()) {
      rs.GetFieldValue(0, name);
      if (ContainsNoCase(name, "tblVarnel")) ++tables;
      if (!rs.MoveNext()) {  // false only when reading the next row failed
        SetLastErrorText(kMsgConnectionLost);
        return 0;
      }
    }
  }

  if (tables == 7 || tables == 42) {
    int columns = 0;
    {
      CRecordsetEx rs(&m_db);
      // WHERE false fetches no rows but still describes the columns, so the count is cheap however
      // large the log is.
      if (rs.Open(CRecordsetEx::forwardOnly,
                  "SELECT * FROM " + sqldialect::SchemaObjectName("tblvarnelreportlogs") + " WHERE false")) {
        columns = rs.GetODBCFieldCount();
      }
    }
    // With 12 or more columns the database is taken as current. With 11, or when the query could
    // not be opened and columns is still 0, the user is asked about an upgrade.
    if (columns >= 12) return 1;
    if (AskReportQuestion(kOldDatabaseQuestion)) {
      // A failed upgrade is a failure, whatever the question said.
      return UpgradeDatabase();
    }
    CloseDatabase();
    return 0;
  }
  if (tables == 6 || tables == 43) {
    if (AskReportQuestion(kOldDatabaseQuestion) && IsConnected()) {
      if (ExecuteSql("CREATE TABLE IF NOT EXISTS tblVarnelTimeGap (TimeGap integer DEFAULT (10))")) {
        // The row is inserted only into an empty table, so running this step again neither adds a
        // second row nor replaces a stored gap.
        ExecuteSql("INSERT INTO tblVarnelTimeGap (TimeGap) SELECT 10 WHERE NOT EXISTS "
                   "(SELECT 1 FROM tblVarnelTimeGap)");
      }
    }
    CloseDatabase();
    return 1;
  }
  SetLastErrorText(kMsgNotVarnelDatabase);
  CloseDatabase();
  return 0;
}

// An open connection is probed with SELECT 1 and kept if it answers; the arguments are then not
// looked at. They are used only when there is no connection or the probe fails.
int DBManupulation::CheckConnection(const std::string& server, const std::string& database,
                                    int authentication, const std::string& userName,
                                    const std::string& password) {
  if (IsConnected()) {
    if (ExecuteSql("SELECT 1")) return 1;
    CloseDatabase();
  }
  int result = Connect(authentication, server, database, userName, password);
  // The time-gap branch answers 1 with the connection closed: the next
  // connect finds the table (or asks again).
  if (result == 1 && !IsConnected()) {
    // For example, 6 tables and a yes: the first call adds the time-gap table and closes, and this
    // one counts 7 and goes on to the column check. After a no it counts 6 again, and a connection
    // closed a second time becomes a failure.
    result = Connect(authentication, server, database, userName, password);
    if (result == 1 && !IsConnected()) {
      SetLastErrorText(kMsgOldDatabase);
      result = 0;
    }
  }
  if (result == 1) {
    // Both record sets are replaced here, so pointers taken earlier from FirstRecordset or
    // SecondRecordset are no longer valid.
    FreeRecordsets();
    CreateRecordsets();
  }
  return result;
}

// Success leaves the previous error text in place, so the text is meaningful only after a 0.
int DBManupulation::ExecuteSql(const std::string& sql, const SqlParams& params) {
  if (!m_db.Execute(sql, params)) {
    SetLastErrorText(m_db.GetErrorText());
    return 0;
  }
  return 1;
}

// The page count stops first, then the record sets close, then the connection they use. The record
// set objects survive, closed, for the next Connect.
void DBManupulation::CloseDatabase() {
  if (!IsConnected()) return;
  m_pageCount.reset();
  if (m_pRecordset1) m_pRecordset1->Close();
  if (m_pRecordset2) m_pRecordset2->Close();
  if (!m_db.Close()) SetLastErrorText(m_db.GetErrorText());
}

void DBManupulation::CreateRecordsets() {
  m_pRecordset1 = std::make_unique<CRecordsetEx>(&m_db);
  m_pRecordset2 = std::make_unique<CRecordsetEx>(&m_db);
}

void DBManupulation::FreeRecordsets() {
  m_pRecordset1.reset();
  m_pRecordset2.reset();
}

// A record set holds one query at a time, so rows still unread from its previous query are lost.
int DBManupulation::OpenQuery(CRecordsetEx* recordset, const std::string& sql, const SqlParams& params) {
  if (!IsConnected() || recordset == nullptr) return 0;
  if (recordset->IsOpen()) recordset->Close();
  if (!recordset->Open(CRecordsetEx::dynaset, sql, 0, params)) {
    SetLastErrorText(recordset->GetLastErrorText());
    return 0;
  }
  return 1;
}

int DBManupulation::CloseRecordset(CRecordsetEx* recordset) {
  if (IsConnected() && recordset != nullptr && recordset->IsOpen()) recordset->Close();
  return 0;
}

// Reads from the current row onward and appends to out. When a later row fails, the values already
// read stay in out although the result is 0.
int DBManupulation::ReadFirstColumn(CRecordsetEx* recordset, std::vector<std::string>& out) {
  if (!IsConnected() || recordset == nullptr) return 0;
  std::string value;
  while (recordset->IsOpen() && !recordset->IsEOF()) {
    recordset->GetFieldValue(0, value);
    out.push_back(value);
    if (!recordset->MoveNext()) {  // false only when reading the next row failed
      SetLastErrorText(kMsgConnectionLost);
      return 0;
    }
  }
  return 1;
}

int DBManupulation::EnumerateServers(std::vector<std::string>& out) {
  CSQLInfoEnumerator enumerator;
  const bool ok = enumerator.BrowseConnect("Driver={SQL Server}", CSQLInfoEnumerator::kKeyServers, out, 0,
                                           m_nConnectionTimeout);
  if (!ok) SetLastErrorText(enumerator.GetLastErrorText());
  return ok ? 1 : 0;
}

// The flag has the opposite sense to m_nAuthentication: nonzero here means the operating-system
// identity, there a SQL login.
int DBManupulation::EnumerateDatabases(const std::string& server, const std::string& userName,
                                       const std::string& password, int windowsAuthentication,
                                       std::vector<std::string>& out) {
  CSQLInfoEnumerator enumerator;
  const bool ok = enumerator.GetDatabaseList(server, userName, password, windowsAuthentication,
                                             m_nConnectionTimeout, &out);
  if (!ok) SetLastErrorText(enumerator.GetLastErrorText());
  return ok ? 1 : 0;
}

int DBManupulation::ExecuteViewSql(const std::string& sql, const SqlParams& params) {
  if (!ExecuteSql(sql, params)) return 0;
  // Recorded only after success and in order of execution, so a replay on the page-count
  // connection meets no statement that failed here and finds each view's base already built.
  m_viewScript.push_back({sql, params});
  return 1;
}

void DBManupulation::ClearViewScript() { m_viewScript.clear(); }
