/*
 * Builds a database object from the settings list and runs one cancellable deletion on it.
 */
#include "reportconsole/shell/gui/RecordDeletionJob.h"

#include <cstdlib>

RecordDeletionJob::RecordDeletionJob(const std::vector<std::string>& settings, DeleteRecordsChoice choice)
    : choice_(std::move(choice)) {
  std::vector<std::string> values = settings;
  // A short list is padded with empty strings, so values[0] to values[4] exist.
  values.resize(6);
  db_ = std::make_unique<DBManupulation>(values[0], values[1], std::atoi(values[2].c_str()), values[3], values[4]);
  db_->m_nCancel.store(0);
}

void RecordDeletionJob::Run() { result_ = RunRecordDeletion(*db_, choice_, error_); }
