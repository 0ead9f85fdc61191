#pragma once
// CRecordsetEx: a record set over any statement whose result columns are
// found at run time. Open executes the statement (with bound parameters),
// describes the columns and moves to the first row; values are read by
// zero-based column index as text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auditdb/OdbcConnection.h"

class CRecordsetEx {
 public:
  // The framework's open types; every type reads forward, which is all the
  // callers do.
  enum OpenType { dynaset = 0, snapshot = 1, forwardOnly = 2, dynamic = 3 };

  explicit CRecordsetEx(OdbcConnection* database) : database_(database) {}
  CRecordsetEx(const CRecordsetEx&) = delete;
  CRecordsetEx& operator=(const CRecordsetEx&) = delete;

  // False with the error text kept here when the statement fails; the set is
  // then closed.
  bool Open(int openType, const std::string& sql, int options = 0, const SqlParams& params = {});
  bool IsOpen() const { return statement_ != nullptr; }
  // Before the first row and at the end of the rows; both for an empty result.
  bool IsBOF() const { return bof_; }
  bool IsEOF() const { return eof_; }
  // False when reading the next row fails (error text set; the set stays at
  // its end).
  bool MoveNext();
  void Close();

  short GetODBCFieldCount() const { return static_cast<short>(columns_.size()); }
  // nullptr for an index out of range.
  const OdbcColumnInfo* GetODBCFieldInfo(short index) const;

  // The value of the current row; NULL reads as empty text. False for an
  // index out of range or when there is no current row.
  bool GetFieldValue(short index, std::string& value) const;
  // The central server's reading: binary values come as "0x" followed by two
  // hexadecimal digits per byte.
  bool GetFieldText(short index, std::string& value) const;

  const std::string& GetLastErrorText() const { return error_; }

 private:
  bool ReadRow();

  OdbcConnection* database_;
  std::unique_ptr<OdbcStatement> statement_;
  std::vector<OdbcColumnInfo> columns_;
  std::vector<std::optional<std::string>> row_;
  bool bof_ = true;
  bool eof_ = true;
  std::string error_;
};
