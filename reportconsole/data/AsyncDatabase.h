#pragma once
// CAsyncDatabase: a connection whose statements run while the caller polls
// them and can be stopped. The PostgreSQL driver has no asynchronous mode,
// so each statement runs on a thread of its own and Cancel reaches it with
// SQLCancel from the polling thread; the server then rolls the statement
// back whole.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "auditdb/OdbcConnection.h"

class CAsyncDatabase {
 public:
  CAsyncDatabase() = default;
  ~CAsyncDatabase();
  CAsyncDatabase(const CAsyncDatabase&) = delete;
  CAsyncDatabase& operator=(const CAsyncDatabase&) = delete;

  // Connects with the connection string (login time-out first); the query
  // time-out applies to every statement.
  bool Open(const std::string& connectString, int loginTimeoutSeconds, int queryTimeoutSeconds);
  // Ends a running statement (cancelled) and disconnects.
  void Close();
  bool IsOpen() const { return db_.IsOpen(); }

  // Starts the statement; its handle (above 0), or 0 when it could not start
  // (error text set). One statement runs at a time.
  long ExecuteAsync(const std::string& sql, const SqlParams& params = {});
  // 1 while the statement runs; 0 when it has finished well or the handle is
  // unknown; -1 when it ended with an error (the server's message in the
  // error text). A finished statement's handle is forgotten.
  int PollAsync(long handle);
  // Asks the server to stop the statement; true when the request went out
  // (or it has already finished). PollAsync then reports its end.
  bool CancelStatement(long handle);
  // Waits until the statement has ended; the result as PollAsync's final one.
  // After a cancel the request is repeated until the statement ends, so a
  // cancel that reached the driver before the statement began is not lost.
  int WaitAsync(long handle);

  const std::string& GetLastErrorText() const { return error_; }
  OdbcConnection& Connection() { return db_; }

 private:
  struct Running {
    std::string sql;
    std::unique_ptr<OdbcStatement> statement;
    std::thread worker;
    std::atomic<bool> done{false};
    bool cancelRequested = false;
    bool ok = false;
    std::string error;
  };
  int Finish(long handle);

  OdbcConnection db_;
  std::map<long, std::unique_ptr<Running>> running_;
  long nextHandle_ = 1;
  std::string error_;
};
