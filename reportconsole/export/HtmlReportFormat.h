#pragma once
// HTML report files on CCreateHtmlPage: the head and the full header block,
// the report's tables (one flat table, one heading and table per section, or
// per leaf group its level headings and table), then the closing fragment,
// so every table stays inside the page's body.
#include <string>
#include <vector>

#include "reportconsole/export/CreateHtmlPage.h"
#include "reportconsole/export/ReportExporter.h"

class HtmlReportFormat : public ReportFileFormat {
 public:
  HtmlReportFormat();
  ~HtmlReportFormat() override;

  bool Open(const std::string& path, const ExportContext& context) override;
  bool BeginTable(const std::string& title, const std::vector<ExportGroupLevel>& levels,
                  const std::vector<std::string>& headings) override;
  bool WriteRows(const ReportColumns& block) override;
  bool EndTable() override;
  bool Close() override;
  void Abandon() override;
  std::string Error() const override { return error_; }

 private:
  bool BeginFlatTable(const std::vector<std::string>& headings);
  bool WriteHtmlReportRows(const ReportColumns& block);
  // One section of a report by user, file server or day: its heading and
  // table start, then its rows.
  bool WriteHtmlGroupTable(const std::string& label, const std::vector<std::string>& headings);
  bool WriteHtmlGroupTableRows(const ReportColumns& block);
  // One leaf group of the grouped export: a heading per level, then the
  // table without the grouping columns and, where the type has them, an
  // "Audit Details" row under each row.
  bool RenderGroupedHtml(const std::vector<ExportGroupLevel>& levels, const std::vector<std::string>& headings);
  bool RenderGroupedHtmlRows(const ReportColumns& block);

  bool PageFailed();
  bool Failed(const std::string& text);

  CCreateHtmlPage page_;
  ExportContext context_;
  std::string error_;
  size_t headingCount_ = 0;
  std::vector<int> groupingIndexes_;
};
