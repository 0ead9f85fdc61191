#pragma once
// PDF report files: the flat table, the titled sections of the by-date,
// by-file-server and by-user reports, and the groups of the grouped export,
// drawn by CNucleusPdfParser. The cell rules of each plan are here as plain
// functions of one row, so they can be checked without a document.
#include <memory>
#include <string>
#include <vector>

#include "reportconsole/export/NucleusPdfParser.h"
#include "reportconsole/export/ReportExporter.h"

// The cells of row `row` of a flat block (the flat query's columns); empty
// for a type without flat rows.
std::vector<std::string> BuildPdfFlatCells(int reportType, const ReportColumns& block, size_t row);
// The cells of a section row (the section query's columns), one per heading.
std::vector<std::string> BuildPdfSectionCells(int reportType, const ReportColumns& block, size_t row,
                                              const ExportContext& context);

// A row of the grouped export: its visible cells and, when the type shows
// them, the audit details that follow it as a row of their own.
struct PdfGroupedRow {
  std::vector<std::string> cells;
  bool hasAuditDetails = false;
  std::string auditDetails;  // "Audit Details: " and the text
};
// hidden: the column indexes the grouping levels take out of the table.
PdfGroupedRow BuildPdfGroupedRow(int reportType, const ReportColumns& block, size_t row,
                                 const std::vector<int>& hidden, const ExportContext& context);
// The grouped headings of the type without the grouping columns, and the
// indexes of the columns left out.
void PdfGroupedHeadings(int reportType, const std::vector<ExportGroupLevel>& levels,
                        std::vector<std::string>& visible, std::vector<int>& hidden);

class PdfReportFormat : public ReportFileFormat {
 public:
  PdfReportFormat();
  ~PdfReportFormat() override;

  bool Open(const std::string& path, const ExportContext& context) override;
  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override;
  bool WriteRows(const ReportColumns& block) override;
  bool EndTable() override;
  bool Close() override;
  void Abandon() override;
  std::string Error() const override;

 private:
  // A section's title, heading line and column names.
  void WritePdfGroupSection(const std::string& title);
  // A group's level lines and column names.
  void WritePdfGroupedReport(const std::vector<ExportGroupLevel>& levels);
  bool Check();

  std::unique_ptr<CNucleusPdfParser> writer_;
  ExportContext context_;
  std::vector<int> hidden_;
  std::string error_;
};
