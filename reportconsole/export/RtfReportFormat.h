#pragma once
// RTF report files (offered as ".doc"): the header block, then tables of
// 1,200-twip cells (flat report), 1,250-twip cells (by day, file server or
// user) or 1,000-twip cells (grouped export), laid from the left edge.
// Table values are written as "\u" escapes of every character; headings,
// titles, group lines and header values as plain Windows-1252 with "\", "{"
// and "}" escaped and the rest as "\u" escapes.
#include <string>
#include <vector>

#include "reportconsole/export/RTFWriter.h"
#include "reportconsole/export/ReportExporter.h"

class RtfReportFormat : public ReportFileFormat {
 public:
  RtfReportFormat();
  ~RtfReportFormat() override;

  bool Open(const std::string& path, const ExportContext& context) override;
  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override;
  bool WriteRows(const ReportColumns& block) override;
  bool EndTable() override;
  bool Close() override;
  void Abandon() override;
  std::string Error() const override { return error_; }

 private:
  // The flat table: its formats and heading row, then rows block by block.
  bool BeginFlatTable(const std::vector<std::string>& headings);
  bool WriteRtfReportRows(const ReportColumns& block);
  // One section of a report by day, file server or user.
  bool WriteRtfGroupSection(const std::string& groupValue, const std::vector<std::string>& headings);
  bool WriteRtfGroupSectionRows(const ReportColumns& block);
  // One leaf group of the grouped export: its level lines and heading row,
  // then its rows.
  bool WriteRtfGroupedReport(const std::vector<ExportGroupLevel>& levels, const std::vector<std::string>& headings);
  bool WriteRtfGroupedRows(const ReportColumns& block);
  void SetGroupTableFormats();

  // One table cell: its definition at rightEdge, then its text.
  void WriteCell(int rightEdge, const std::string& text);
  void Check(int result);
  bool Failed(const std::string& text);
  bool Ok();

  CRTFWriter writer_;
  ExportContext context_;
  std::string error_;
  bool failed_ = false;
  size_t headingCount_ = 0;
  std::vector<int> groupingIndexes_;  // grouped export: the columns its levels show
};
