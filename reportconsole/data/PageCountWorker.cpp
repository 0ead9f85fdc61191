/*
 * Runs a row count on its own thread and connection: open, replay the view script, execute the
 * count, read one number. Run leaves through finish on success and failure alike, and stopping is
 * checked between statements, with Cancel reaching one already running.
 */
#include "reportconsole/data/PageCountWorker.h"

#include <cstdlib>
#include <optional>

PageCountWorker::PageCountWorker(Request request) : request_(std::move(request)) {
  thread_ = std::thread([this] { Run(); });
}

PageCountWorker::~PageCountWorker() {
  stop_.store(true);
  // Cancel until the thread is through: a cancel sent before the count began
  // would otherwise be lost.
  while (!done_.load()) {
    statement_.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (thread_.joinable()) thread_.join();
}

void PageCountWorker::Wait() {
  if (thread_.joinable()) thread_.join();
}

void PageCountWorker::Run() {
  auto finish = [this](bool ok, std::string error) {
    // The result fields are plain members, so they are written before done_ is stored; a reader
    // may touch them only after seeing Done() true or after Wait().
    ok_ = ok;
    error_ = std::move(error);
    statement_.Close();  // its handle goes before the connection does
    db_.Close();
    done_.store(true);
    if (!stop_.load() && request_.onDone) request_.onDone();
  };
  db_.SetLoginTimeout(request_.loginTimeoutSeconds);
  db_.SetQueryTimeout(request_.queryTimeoutSeconds);
  if (stop_ || !db_.Open(request_.connectString)) return finish(false, db_.GetErrorText());
  for (const Statement& s : request_.viewScript) {
    if (stop_) return finish(false, "Stopped.");
    // The error text is copied into the argument before finish closes the statement.
    if (!statement_.Execute(s.sql, s.params)) return finish(false, statement_.GetErrorText());
  }
  if (stop_) return finish(false, "Stopped.");
  if (!statement_.Execute(request_.countSql, request_.params)) {
    return finish(false, statement_.GetErrorText());
  }
  std::optional<std::string> value;
  if (statement_.Fetch() != 1 || !statement_.GetText(1, value) || !value) {
    return finish(false, statement_.GetErrorText().empty() ? "The count gave no row." : statement_.GetErrorText());
  }
  count_ = std::strtoll(value->c_str(), nullptr, 10);
  finish(true, std::string());
}
