#pragma once
// A report format for the frame's tests: it writes one line per call into a
// real file and records every call, and can be told to fail at a step.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/export/ReportExporter.h"

namespace frametest {

struct RecordedTable {
  std::string title;
  std::vector<ExportGroupLevel> levels;
  std::vector<std::string> headings;
  std::vector<size_t> blocks;                   // rows per WriteRows call
  std::vector<std::vector<std::string>> rows;   // every row, all its columns
  bool ended = false;
};

struct Recording {
  int opens = 0;
  std::string path;
  ExportContext context;
  std::vector<RecordedTable> tables;
  bool closed = false;
  bool abandoned = false;
  size_t columnCount = 0;  // columns of the blocks seen
};

class RecordingFormat : public ReportFileFormat {
 public:
  explicit RecordingFormat(std::shared_ptr<Recording> recording) : r_(std::move(recording)) {}
  ~RecordingFormat() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  // Failing steps; 0 rows: fail at the first WriteRows.
  bool failOpen = false;
  long failAfterRows = -1;
  bool failClose = false;
  std::function<void()> onOpen;      // runs after the file is open
  std::function<void()> onWriteRows; // runs before each block is taken

  bool Open(const std::string& path, const ExportContext& context) override {
    ++r_->opens;
    r_->path = path;
    r_->context = context;
    if (failOpen) {
      error_ = "recording: open refused";
      return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      error_ = "recording: cannot create " + path;
      return false;
    }
    std::fputs("open\n", file_);
    if (onOpen) onOpen();
    return true;
  }
  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override {
    r_->tables.push_back({title, levels, headings, {}, {}, false});
    std::fputs("table\n", file_);
    return true;
  }
  bool WriteRows(const ReportColumns& block) override {
    if (onWriteRows) onWriteRows();
    RecordedTable& t = r_->tables.back();
    t.blocks.push_back(block.RowCount());
    r_->columnCount = block.ColumnCount();
    for (size_t row = 0; row < block.RowCount(); ++row) {
      std::vector<std::string> values;
      for (size_t c = 0; c < block.ColumnCount(); ++c) values.push_back(block.Column(c)[row]);
      t.rows.push_back(std::move(values));
      std::fputs("row\n", file_);
    }
    written_ += static_cast<long>(block.RowCount());
    if (failAfterRows >= 0 && written_ > failAfterRows) {
      error_ = "recording: write failed";
      return false;
    }
    return true;
  }
  bool EndTable() override {
    r_->tables.back().ended = true;
    return true;
  }
  bool Close() override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    r_->closed = true;
    if (failClose || !ok) {
      error_ = "recording: close failed";
      return false;
    }
    return true;
  }
  void Abandon() override {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    r_->abandoned = true;
    if (!r_->path.empty()) std::remove(r_->path.c_str());
  }
  std::string Error() const override { return error_; }

 private:
  std::shared_ptr<Recording> r_;
  std::FILE* file_ = nullptr;
  long written_ = 0;
  std::string error_;
};

}  // namespace frametest
