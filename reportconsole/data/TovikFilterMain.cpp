/*
 * Translates the current filters into the record the view builder takes and has the views made
 * from it. Nothing is cached, so each call uses the filters as they stand.
 */
#include "reportconsole/data/TovikFilterMain.h"

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/ReportFilterText.h"
#include "reportconsole/data/ReportViews.h"

namespace {

ReportViewFilter::List Values(const ST_FILTER_LIST& filter) { return {filter.mode, filter.values}; }

}  // namespace

ReportViewFilter CTovikFilterMain::BuildViewFilter() const {
  ReportViewFilter filter;
  filter.users = Values(m_userFilter);
  filter.fileServers = Values(m_fileServerFilter);
  filter.directories = Values(m_directoryFilter);
  filter.processes = Values(m_processFilter);
  filter.fileMasks = Values(m_fileMaskFilter);
  // Each event item becomes its codes, every code a value of its own.
  filter.eventCodes.mode = m_eventFilter.mode;
  for (const std::string& name : m_eventFilter.values) {
    // An item that yields three codes adds three values; one that yields none adds nothing, while
    // the mode stays set.
    for (std::string& code : EventNameToCodeList(name)) filter.eventCodes.values.push_back(std::move(code));
  }
  filter.from = m_timeSpan.from;
  filter.to = m_timeSpan.to;
  return filter;
}

int CTovikFilterMain::CreateReportViews(DBManupulation* db) const {
  // The null test guards the call behind it; without base views the filter views are not
  // attempted.
  if (db == nullptr || db->CreateBaseViews() == 0) return 0;
  return db->CreateFilterViews(BuildViewFilter());
}
