#pragma once
// The report queries' record sets: a statement's rows read a block at a time
// (5000 rows for the reports) into column buffers bound by position, column
// k of the statement filling buffer k. Every column is read as text and no
// value comes back cut: the widths below are only the first buffer size,
// longer values are read whole on their own.
//
// CBulkRecordSet binds the columns of its binding mode; the fixed classes
// (CGenRepRecords, ...) bind the columns of their report. Open failures
// leave the reason in GetLastErrorText() and the set closed.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"

class CBulkRecordSet {
 public:
  // The record set's open types and the block-fetch option of the callers.
  enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3 };
  static constexpr int useMultiRowFetch = 0x200;
  static constexpr size_t kDefaultRowsetSize = 5000;

  explicit CBulkRecordSet(OdbcConnection* database);
  virtual ~CBulkRecordSet();
  CBulkRecordSet(const CBulkRecordSet&) = delete;
  CBulkRecordSet& operator=(const CBulkRecordSet&) = delete;

  // Binding modes 0, 1, 3, 4, 1111 and 3333 bind their report's columns; any
  // other binds nothing (the set then reads no values). Sets the column
  // count to the mode's.
  void SetBindingMode(int mode);
  int GetBindingMode() const { return bindingMode_; }
  // Columns bound from the left (at most the statement's).
  void SetColumnCount(int count) { columnCount_ = count < 0 ? 0 : static_cast<size_t>(count); }
  int GetColumnCount() const { return static_cast<int>(columnCount_); }
  void SetRowsetSize(size_t rows) { rowsetSize_ = rows == 0 ? 1 : rows; }
  size_t GetRowsetSize() const { return rowsetSize_; }

  // Executes the statement and fetches the first block. False on failure.
  bool Open(int openType, const std::string& sql, int options = 0, const SqlParams& params = {});
  bool IsOpen() const { return statement_ != nullptr; }
  bool IsEOF() const { return eof_; }
  // Fetches the next block; false when that fails (the set is then at its
  // end, error text set).
  bool MoveNext();
  void Close();

  // Rows of the current block: 0 at the end, else the rows fetched when at
  // most the rowset size, else 0.
  size_t GetRowsInRowset() const;
  // The driver read the row (its status is success).
  bool RowSucceeded(size_t row) const;
  // Column (0-based, below the column count) of a row of the block; NULL
  // reads as empty text. False for a row or column out of range.
  bool GetValue(size_t row, size_t column, std::string& value);
  // The row's bound columns in order.
  bool GetRow(size_t row, std::vector<std::string>& values);

  // Stops the statement from another thread.
  bool Cancel();

  const std::string& GetLastErrorText() const { return error_; }

  // First buffer widths in UTF-16 units, by position (the last repeats).
  void SetWidths(std::vector<size_t> widths) { widths_ = std::move(widths); }

 private:
  OdbcConnection* database_;
  int bindingMode_ = -1;
  size_t columnCount_ = 0;
  size_t rowsetSize_ = kDefaultRowsetSize;
  std::vector<size_t> widths_;
  std::unique_ptr<OdbcStatement> statement_;
  bool eof_ = true;
  std::string error_;
};

// The fixed record sets of the report fetches, by report.
class CGenRepRecords : public CBulkRecordSet {  // 10 columns, flat reports
 public:
  explicit CGenRepRecords(OdbcConnection* database);
};
class CCustomEventRecords : public CBulkRecordSet {  // 9 columns, one event code
 public:
  explicit CCustomEventRecords(OdbcConnection* database);
};
class CCustomUserRecords : public CBulkRecordSet {  // 8 columns, one user
 public:
  explicit CCustomUserRecords(OdbcConnection* database);
};
class CCustomHostRecords : public CBulkRecordSet {  // 8 columns, one file server
 public:
  explicit CCustomHostRecords(OdbcConnection* database);
};
class CCustomDateRecords : public CBulkRecordSet {  // 8 columns, one day
 public:
  explicit CCustomDateRecords(OdbcConnection* database);
};
