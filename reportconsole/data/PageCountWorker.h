#pragma once
// Counts the rows of a report on a second connection while the first page
// is already shown. Temporary views belong to their session, so the worker
// first replays the statements that built the report views, then counts.
// The destructor stops a count still running.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auditdb/OdbcConnection.h"

class PageCountWorker {
 public:
  struct Statement {
    std::string sql;
    SqlParams params;
  };
  struct Request {
    std::string connectString;
    int loginTimeoutSeconds = 30;
    int queryTimeoutSeconds = 300;
    std::vector<Statement> viewScript;
    std::string countSql;  // one row, one number
    SqlParams params;
    std::string signature;  // the statement whose rows are counted
    // Called on the worker's thread once the count is done (or failed),
    // unless it was stopped.
    std::function<void()> onDone;
  };

  explicit PageCountWorker(Request request);
  ~PageCountWorker();
  PageCountWorker(const PageCountWorker&) = delete;
  PageCountWorker& operator=(const PageCountWorker&) = delete;

  bool Done() const { return done_.load(); }
  void Wait();
  // After Done: whether the count was read, the count, or the failure.
  bool Ok() const { return ok_; }
  long long Count() const { return count_; }
  const std::string& Error() const { return error_; }
  const std::string& Signature() const { return request_.signature; }

 private:
  void Run();

  Request request_;
  OdbcConnection db_;
  OdbcStatement statement_{db_};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  bool ok_ = false;
  long long count_ = 0;
  std::string error_;
  std::thread thread_;
};
