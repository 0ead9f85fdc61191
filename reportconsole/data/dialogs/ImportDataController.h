#pragma once
// What the "Import Data" dialog does with its entries: the checks, then the
// import of whole days [from day, the day after the to day) from an archive
// database into the report database (CDBManagement::ImportRecords). No
// widgets: the dialog runs it on a worker thread and shows what the
// prompter is told.
#include <chrono>
#include <string>

#include "reportconsole/data/dialogs/DialogPrompter.h"


inline constexpr const char* kMsgImportDone = "Import database completed  successfully.";
inline constexpr const char* kMsgImportNotDone = "Import database not completed  successfully.";

struct ImportDataEntries : ServerLogOnEntries {
  std::chrono::year_month_day fromDate{};
  std::chrono::year_month_day toDate{};
};

// True when the import succeeded (the dialog closes with OK); false when a
// check or the import stopped it (the dialog stays open).
bool RunImportData(const ImportDataEntries& entries, DialogPrompter& prompter);
