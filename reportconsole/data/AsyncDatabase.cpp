/*
 * Runs one SQL statement at a time on a worker thread while the caller polls, waits for or cancels
 * it by handle. ExecuteAsync puts a record into the map, the worker fills in the result, and
 * PollAsync or WaitAsync passes the ended statement to Finish, which joins the thread and drops
 * the record. The worker does not touch the map, which has no lock, so the map belongs to the
 * calling thread.
 */
#include "reportconsole/data/AsyncDatabase.h"

#include <chrono>

CAsyncDatabase::~CAsyncDatabase() { Close(); }

bool CAsyncDatabase::Open(const std::string& connectString, int loginTimeoutSeconds,
                          int queryTimeoutSeconds) {
  Close();
  db_.SetLoginTimeout(loginTimeoutSeconds);
  db_.SetQueryTimeout(queryTimeoutSeconds);
  if (!db_.Open(connectString)) {
    error_ = db_.GetErrorText();
    return false;
  }
  return true;
}

void CAsyncDatabase::Close() {
  // Each thread is joined before its record goes, as destroying a joinable std::thread ends the
  // program, and before the connection closes under its statement.
  for (auto& [handle, running] : running_) {
    if (!running->done) running->statement->Cancel();
    if (running->worker.joinable()) running->worker.join();
  }
  running_.clear();
  db_.Close();
}

long CAsyncDatabase::ExecuteAsync(const std::string& sql, const SqlParams& params) {
  if (!db_.IsOpen()) {
    error_ = "Not connected.";
    return 0;
  }
  for (auto& [handle, running] : running_) {
    if (!running->done) {
      error_ = "Another statement is still running on this connection.";
      return 0;
    }
  }
  auto running = std::make_unique<Running>();
  running->sql = sql;
  running->statement = std::make_unique<OdbcStatement>(db_);
  Running* r = running.get();
  const long handle = nextHandle_++;
  // The raw pointer stays good when the unique_ptr moves into the map, because the record itself
  // does not move.
  r->worker = std::thread([r, params] {
    r->ok = r->statement->Execute(r->sql, params);
    if (!r->ok) r->error = r->statement->GetErrorText();
    // Set last, so a caller that sees it also sees ok and error.
    r->done.store(true);
  });
  running_[handle] = std::move(running);
  return handle;
}

int CAsyncDatabase::Finish(long handle) {
  auto it = running_.find(handle);
  Running& r = *it->second;
  if (r.worker.joinable()) r.worker.join();
  const bool ok = r.ok;
  if (!ok) error_ = r.error;
  running_.erase(it);
  return ok ? 0 : -1;
}

int CAsyncDatabase::PollAsync(long handle) {
  auto it = running_.find(handle);
  if (it == running_.end()) return 0;
  if (!it->second->done.load()) return 1;
  return Finish(handle);
}

bool CAsyncDatabase::CancelStatement(long handle) {
  auto it = running_.find(handle);
  if (it == running_.end() || it->second->done.load()) return true;
  it->second->cancelRequested = true;
  return it->second->statement->Cancel();
}

int CAsyncDatabase::WaitAsync(long handle) {
  auto it = running_.find(handle);
  if (it == running_.end()) return 0;
  Running& r = *it->second;
  while (!r.done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (r.cancelRequested && !r.done.load()) r.statement->Cancel();
  }
  return Finish(handle);
}
