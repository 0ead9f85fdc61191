#pragma once
// One page of a flat report for the first and second result views, without
// widgets: the database part of a generation (settings, connection, the
// file servers of the settings database, the report views, the query) and
// the row layouts the two views show. The database part touches no window,
// so the views run it on a worker; Cancel stops its running statement from
// the GUI thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "reportconsole/data/ReportColumns.h"

class CDbSQLite;
class CTovikFilterMain;
class DBManupulation;
struct ST_FILTER_LIST;

inline constexpr const char* kMsgDatabaseConnectionError = "Database Connection Error.";
inline constexpr const char* kMsgNoFileServer = "No file server is configured.";
// In place of a report whose load was stopped.
inline constexpr const char* kMsgLoadStopped = "Loading the report was stopped. Click Refresh to load it again.";

// Which view's query table a run follows.
enum class FlatReportView { First = 1, Second = 2 };

enum class FlatReportOutcome {
  NoSettings,     // "Please configure database."
  ConnectFailed,  // the connection's error text
  NoFileServer,   // the settings database lists no file server
  ViewsFailed,    // the report views could not be made
  QueryFailed,    // the query's error text; the view shows the columns alone
  Cancelled,      // Stop: the view stays as it was
  Done,
};

struct FlatReportResult {
  FlatReportOutcome outcome = FlatReportOutcome::Done;
  int result = 1;     // what the generate handler returns
  std::string error;  // the text to show (never empty for a failure shown)
  ReportColumns rows;
};

class FlatReportRun {
 public:
  FlatReportRun(DBManupulation& db, const CTovikFilterMain& filters, CDbSQLite* settingsDb)
      : db_(db), filters_(filters), settingsDb_(settingsDb) {}

  // Steps 1 to 5 and the dropping of the report views; any thread.
  FlatReportResult Run(FlatReportView view, int reportType);
  ~FlatReportRun();
  // From another thread: the run stops at its next step and the statement
  // running on the report connection is cancelled by the server.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  DBManupulation& db_;
  const CTovikFilterMain& filters_;
  CDbSQLite* settingsDb_;
  std::atomic<bool> cancelled_{false};
  // The server process of the report connection (0 until known); the
  // cancel request names it from a connection of its own.
  std::atomic<long> backend_{0};
  std::string connectString_;
  std::thread canceller_;
};

// The query of a report type in a view's table; 1 with no rows for a type
// the view has no query for.
int RunFlatReportQuery(DBManupulation& db, FlatReportView view, int reportType, ReportColumns& rows);

// Removes the rows whose path (column 3) fails the file-name filter; mode 0
// keeps every row. Rows keep their order and all their columns.
void ApplyFileMaskFilter(ReportColumns& rows, const ST_FILTER_LIST& fileNames,
                         const std::function<bool(const std::string& path)>& matches);

struct ViewColumn {
  std::string heading;
  int width = -1;  // pixels; below 0 the grid's default; 0 hidden
  bool hidden = false;
};

// The first view's column set; unit is the view's client width / 7. Empty
// for a type without a set or a unit below 1.
std::vector<ViewColumn> FirstViewColumns(int reportType, int unit);
// The second view's column set; empty for a type without one.
std::vector<ViewColumn> SecondViewColumns(int reportType);
// The column the second view groups a by-date, by-server or by-user report
// by; -1 for the others.
int SecondViewGroupColumn(int reportType);

// How shown dates are formed (the frame's date order and separator).
struct DateDisplay {
  int dateOrder = 0;
  int dateSeparator = 0;
};

// The cells of row i of a query's result, in column order.
std::vector<std::string> FirstViewCells(const ReportColumns& rows, size_t i, int reportType, const DateDisplay& dates);
std::vector<std::string> SecondViewCells(const ReportColumns& rows, size_t i, int reportType, const DateDisplay& dates);

// The path before the last backslash; empty when there is none or only a
// leading one (the partner of GetTextAfterLastBackslash).
std::string GetTextBeforeLastBackslash(const std::string& path);
