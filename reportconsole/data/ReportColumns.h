#pragma once
// Report rows travel from the queries to the views and the exporter as one
// text array per output column, array k holding column k, one text per row.
// The queries append; the caller owns and empties the arrays. An export of a
// large report hands a sink instead, which takes each row and keeps none.
#include <cstddef>
#include <string>
#include <vector>

class ReportRowSink {
 public:
  virtual ~ReportRowSink() = default;
  // One row, values in output-column order; the sink may move them out.
  virtual void OnRow(std::vector<std::string>& values) = 0;
};

class ReportColumns {
 public:
  ReportColumns() = default;
  explicit ReportColumns(size_t columnCount) : columns_(columnCount) {}
  // Rows go to sink; nothing is kept here.
  explicit ReportColumns(ReportRowSink* sink) : sink_(sink) {}

  // Appends one row: value k to array k (arrays added as needed), or hands
  // the row to the sink.
  void AppendRow(std::vector<std::string>& values);

  // Array k, added (with as many empty texts as array 0 holds rows) when
  // missing.
  std::vector<std::string>& operator[](size_t column);
  const std::vector<std::string>& Column(size_t column) const;
  size_t ColumnCount() const { return columns_.size(); }
  // Rows held (those of array 0); 0 with a sink.
  size_t RowCount() const { return columns_.empty() ? 0 : columns_[0].size(); }
  void Clear();
  ReportRowSink* Sink() const { return sink_; }

 private:
  std::vector<std::vector<std::string>> columns_;
  ReportRowSink* sink_ = nullptr;
};
