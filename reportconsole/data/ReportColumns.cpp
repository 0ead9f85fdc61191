/*
 * Stores report rows column by column, or passes them to a sink. Columns appear on demand and are
 * padded to the height of array 0.
 */
#include "reportconsole/data/ReportColumns.h"

void ReportColumns::AppendRow(std::vector<std::string>& values) {
  if (sink_ != nullptr) {
    sink_->OnRow(values);
    return;
  }
  if (values.size() > columns_.size()) {
    // A column first seen at the fourth row starts with three empty texts, so its values stay
    // level with their rows.
    columns_.resize(values.size(), std::vector<std::string>(RowCount()));
  }
  for (size_t k = 0; k < values.size(); ++k) columns_[k].push_back(std::move(values[k]));
}

std::vector<std::string>& ReportColumns::operator[](size_t column) {
  if (column >= columns_.size()) {
    columns_.resize(column + 1, std::vector<std::string>(RowCount()));
  }
  return columns_[column];
}

const std::vector<std::string>& ReportColumns::Column(size_t column) const {
  static const std::vector<std::string> kEmpty;
  return column < columns_.size() ? columns_[column] : kEmpty;
}

void ReportColumns::Clear() {
  // The arrays are emptied but kept, so ColumnCount does not change.
  for (auto& column : columns_) column.clear();
}
