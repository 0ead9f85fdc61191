/*
 * Presents a query as a forward-only recordset that holds one row of text at a time. Open runs the
 * statement, describes its columns and reads the first row; MoveNext replaces that row, and the
 * field getters read only the stored copy. Close returns everything to the empty state with BOF
 * and EOF set.
 */
#include "auditdb/RecordsetEx.h"

#include <memory>

bool CRecordsetEx::Open(int /*openType*/, const std::string& sql, int /*options*/,
                        const SqlParams& params) {
  Close();
  if (database_ == nullptr || !database_->IsOpen()) {
    error_ = "Database not responding. Please try after sometime.";
    return false;
  }
  statement_ = std::make_unique<OdbcStatement>(*database_);
  if (!statement_->Execute(sql, params) || !statement_->DescribeResult(columns_)) {
    // Copied first, because Close destroys the statement that owns the text.
    error_ = statement_->GetErrorText();
    Close();
    return false;
  }
  if (columns_.empty()) return true;  // no rows to read: BOF and EOF stay set
  if (!ReadRow()) {
    Close();
    return false;
  }
  // Both flags are set for an empty result and both are clear when a first row was read.
  bof_ = eof_;
  return true;
}

bool CRecordsetEx::ReadRow() {
  row_.clear();
  const int fetched = statement_->Fetch();
  if (fetched < 0) {
    error_ = statement_->GetErrorText();
    eof_ = true;
    return false;
  }
  eof_ = fetched == 0;
  if (eof_) return true;
  row_.resize(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (!statement_->GetText(static_cast<int>(c + 1), row_[c])) {
      error_ = statement_->GetErrorText();
      row_.clear();
      eof_ = true;
      return false;
    }
  }
  return true;
}

// Stepping past the last row still returns true; the end shows only in eof_.
bool CRecordsetEx::MoveNext() {
  if (!IsOpen() || eof_) return false;
  bof_ = false;
  return ReadRow();
}

void CRecordsetEx::Close() {
  statement_.reset();
  columns_.clear();
  row_.clear();
  bof_ = eof_ = true;
}

const OdbcColumnInfo* CRecordsetEx::GetODBCFieldInfo(short index) const {
  if (index < 0 || static_cast<size_t>(index) >= columns_.size()) return nullptr;
  return &columns_[static_cast<size_t>(index)];
}

bool CRecordsetEx::GetFieldValue(short index, std::string& value) const {
  if (index < 0 || static_cast<size_t>(index) >= row_.size()) return false;
  const auto& cell = row_[static_cast<size_t>(index)];
  // NULL and an empty text both come out as an empty string.
  value = cell ? *cell : std::string();
  return true;
}

bool CRecordsetEx::GetFieldText(short index, std::string& value) const {
  if (!GetFieldValue(index, value)) return false;
  const SQLSMALLINT type = columns_[static_cast<size_t>(index)].sqlType;
  // Binary values get a prefix, "0A1F" becoming "0x0A1F"; NULL and empty ones stay empty.
  if ((type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) && !value.empty()) {
    value = "0x" + value;
  }
  return true;
}
