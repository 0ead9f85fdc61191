#pragma once
// The report catalogue's table of ReportTypeId values: label, parent,
// image and the title handed to the frame, in the order the catalogue
// inserts them. Widget-free; the catalogue pane builds its tree from it.
#include <string>
#include <vector>

inline constexpr int kCatalogueGroupId = -1;
// Parents that are group nodes, not reports.
inline constexpr int kParentAllReports = -10;
inline constexpr int kParentCustomReports = -11;
inline constexpr int kParentSoftwareActivity = -12;

inline constexpr const char* kCatalogueAllReports = "All Reports";
inline constexpr const char* kCatalogueCustomReports = "Custom Reports";
inline constexpr const char* kCatalogueSoftwareActivity = "Software Activity Reports";

struct ReportCatalogueEntry {
  int id;            // ReportTypeId; -1 for the "Custom Reports" node
  const char* label;
  int parent;        // a report id or one of the kParent* nodes
  int image;         // index into the strip
  const char* title; // handed to the frame
};

// Every built-in item below the two top-level groups, in insertion order;
// "Custom Reports" sits among them as a node with id -1.
const std::vector<ReportCatalogueEntry>& ReportCatalogueEntries();
// Top-level group images.
inline constexpr int kImageTopGroup = 26;
inline constexpr int kImageCustomReport = 20;
inline constexpr int kImageCustomReportRebuilt = 14;

// A custom report's item data from its stored base report.
int CustomReportKind(int baseReportType);

// The title of a catalogue click (empty with false for ids that take none);
// custom reports (1, 2) take the selected item's text.
bool ReportCatalogueTitle(int id, const std::string& selectedText, std::string& title);
