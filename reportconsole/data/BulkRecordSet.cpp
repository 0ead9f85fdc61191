/*
 * Runs a report query and hands out its rows as text, a block at a time. Open executes the
 * statement, binds the buffers and fetches the first block; the caller reads it by row and column
 * and calls MoveNext until IsEOF is true. Widths, column count and rowset size have to be set
 * before Open, which passes them on. The fixed classes differ only in the widths and column count
 * their constructors set.
 */
#include "reportconsole/data/BulkRecordSet.h"

namespace {

// Widths of the report columns in UTF-16 units (the byte widths of the
// original buffers halved); only the first buffer size.
constexpr size_t kTime = 50, kName = 255, kUser = 128, kPath = 1000, kEvent = 10, kProcess = 100,
                 kSecurity = 3000;

// Order matters: the first entry is the buffer of the statement's first column, so a query whose
// columns change places needs the same change here. An unknown mode gives an empty list and so a
// column count of 0.
std::vector<size_t> ModeWidths(int mode) {
  switch (mode) {
    case 0:
      return {kName, kName, kPath, kPath, kEvent, kProcess, kName, kName};
    case 1:
      return {kTime, kName, kPath, kPath, kEvent, kProcess, kName, kName};
    case 3:
    case 4:
      return {kTime, kName, kName, kPath, kPath, kEvent, kProcess, kName, kName, kSecurity};
    case 1111:
      return {kTime, kName, kName, kPath, kPath, kPath, kEvent, kEvent, kProcess, kName, kName, kSecurity};
    case 3333:
      return {kTime, kName, kName, kName, kPath, kPath, kEvent, kProcess, kName, kName, kSecurity};
    default:
      return {};
  }
}

}  // namespace

CBulkRecordSet::CBulkRecordSet(OdbcConnection* database) : database_(database) {}

CBulkRecordSet::~CBulkRecordSet() { Close(); }

void CBulkRecordSet::SetBindingMode(int mode) {
  bindingMode_ = mode;
  widths_ = ModeWidths(mode);
  columnCount_ = widths_.size();
}

bool CBulkRecordSet::Open(int /*openType*/, const std::string& sql, int /*options*/,
                          const SqlParams& params) {
  Close();
  error_.clear();
  if (database_ == nullptr || !database_->IsOpen()) {
    error_ = "Not connected.";
    return false;
  }
  statement_ = std::make_unique<OdbcStatement>(*database_);
  statement_->SetRowsetSize(rowsetSize_);
  std::vector<OdbcColumnInfo> columns;
  if (!statement_->Execute(sql, params) || !statement_->DescribeResult(columns)) {
    error_ = statement_->GetErrorText();
    Close();
    return false;
  }
  if (columns.empty()) return true;  // nothing to fetch: at the end
  if (columnCount_ > columns.size()) columnCount_ = columns.size();
  std::vector<size_t> widths = widths_;
  // One width is enough for any number of columns, because the last one repeats.
  if (widths.empty()) widths.push_back(kName);
  if (!statement_->BindTextColumns(widths)) {
    error_ = statement_->GetErrorText();
    Close();
    return false;
  }
  // Close has set eof_, and MoveNext fetches nothing while it is set.
  eof_ = false;
  return MoveNext();
}

bool CBulkRecordSet::MoveNext() {
  if (!IsOpen() || eof_) return false;
  const long rows = statement_->FetchBlock();
  if (rows < 0) {
    error_ = statement_->GetErrorText();
    eof_ = true;
    return false;
  }
  // An empty block is the end of the rows and not a failure, so true is still returned. A reading
  // loop has to test IsEOF, not this result alone.
  eof_ = rows == 0;
  return true;
}

void CBulkRecordSet::Close() {
  statement_.reset();
  eof_ = true;
}

size_t CBulkRecordSet::GetRowsInRowset() const {
  if (!IsOpen() || eof_) return 0;
  const size_t rows = statement_->BlockRows();
  return rows <= rowsetSize_ ? rows : 0;
}

bool CBulkRecordSet::RowSucceeded(size_t row) const {
  return IsOpen() && !eof_ && row < GetRowsInRowset() && statement_->BlockRowSucceeded(row);
}

bool CBulkRecordSet::GetValue(size_t row, size_t column, std::string& value) {
  value.clear();
  if (!IsOpen() || eof_ || row >= GetRowsInRowset() || column >= columnCount_) return false;
  std::optional<std::string> text;
  // The statement counts columns from 1, so column 0 here is its column 1.
  if (!statement_->GetBlockText(row, static_cast<int>(column + 1), text)) {
    error_ = statement_->GetErrorText();
    return false;
  }
  if (text) value = std::move(*text);
  return true;
}

bool CBulkRecordSet::GetRow(size_t row, std::vector<std::string>& values) {
  values.assign(columnCount_, std::string());
  for (size_t c = 0; c < columnCount_; ++c) {
    if (!GetValue(row, c, values[c])) return false;
  }
  return true;
}

// With no statement there is nothing to stop, which counts as success.
bool CBulkRecordSet::Cancel() { return statement_ == nullptr || statement_->Cancel(); }

CGenRepRecords::CGenRepRecords(OdbcConnection* database) : CBulkRecordSet(database) {
  SetWidths({kTime, kName, kUser, kPath, kPath, kEvent, kProcess, kName, kName, kSecurity});
  SetColumnCount(10);
}

CCustomEventRecords::CCustomEventRecords(OdbcConnection* database) : CBulkRecordSet(database) {
  SetWidths({kTime, kName, kUser, kPath, kPath, kEvent, kProcess, kName, kName});
  SetColumnCount(9);
}

CCustomUserRecords::CCustomUserRecords(OdbcConnection* database) : CBulkRecordSet(database) {
  SetWidths({kTime, kName, kPath, kPath, kEvent, kProcess, kName, kName});
  SetColumnCount(8);
}

CCustomHostRecords::CCustomHostRecords(OdbcConnection* database) : CBulkRecordSet(database) {
  SetWidths({kTime, kName, kPath, kPath, kEvent, kProcess, kName, kName});
  SetColumnCount(8);
}

// The first column gets a name's width, where the other fixed sets begin with a time.
CCustomDateRecords::CCustomDateRecords(OdbcConnection* database) : CBulkRecordSet(database) {
  SetWidths({kName, kUser, kPath, kPath, kEvent, kProcess, kName, kName});
  SetColumnCount(8);
}
