#pragma once
// One deletion of audit records for the main window's worker.
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/dialogs/DeleteRecordsController.h"

// One deletion of audit records on a connection of its own, made from the
// report database settings. Stop may be pressed on the GUI thread at any
// time; the deletion then ends early and no error is reported.
class RecordDeletionJob {
 public:
  RecordDeletionJob(const std::vector<std::string>& settings, DeleteRecordsChoice choice);

  // The worker's part.
  void Run();
  // The progress window's Stop.
  void RequestStop() { db_->m_nCancel.store(1); }
  bool Stopped() const { return db_->m_nCancel.load() != 0; }

  // After Run: true when the deletion succeeded; the text to show (empty
  // when it succeeded or was stopped).
  bool Succeeded() const { return result_ != 0; }
  const std::string& ErrorToShow() const { return error_; }
  // The delete dialog closes only after a deletion that succeeded and was
  // not stopped.
  bool CloseDialog() const { return Succeeded() && !Stopped(); }

 private:
  std::unique_ptr<DBManupulation> db_;
  DeleteRecordsChoice choice_;
  int result_ = 0;
  std::string error_;
};
