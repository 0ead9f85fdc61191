#include "reportconsole/export/ReportExporter.h"

CReportExporter::CReportExporter() = default;
CReportExporter::~CReportExporter() = default;
