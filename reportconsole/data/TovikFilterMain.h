#pragma once
// CTovikFilterMain: the report console's current report filters, six value
// filters and one time span. The main frame owns the one instance; the
// filter dialogs write into it, the main frame reads it for its filter bar
// and dialogs, and CreateReportViews turns it into the session's report
// views. It checks nothing: every operation copies whole records.
#include <string>
#include <vector>

#include "reportconsole/data/ReportDateTime.h"

class DBManupulation;
struct ReportViewFilter;

// One value filter as the picker leaves it.
struct ST_FILTER_LIST {
  int mode = 0;                     // 0 none, 1 include the values, 2 exclude them
  std::vector<std::string> values;  // in the order the picker collected them
  std::vector<std::string> groups;  // what each value belongs to; never a condition

  friend bool operator==(const ST_FILTER_LIST&, const ST_FILTER_LIST&) = default;
};

// The report period.
struct ST_TIME_SPAN {
  int kind = 0;              // 0 the last `hours` hours, 1 a fixed period
  std::string hours = "24";  // decimal text for kind 0; empty for kind 1
  ReportDateTime from;
  ReportDateTime to;

  friend bool operator==(const ST_TIME_SPAN&, const ST_TIME_SPAN&) = default;
};

class CTovikFilterMain {
 public:
  CTovikFilterMain() = default;
  virtual ~CTovikFilterMain() = default;

  void SetUserFilter(const ST_FILTER_LIST& filter) { m_userFilter = filter; }
  void SetFileServerFilter(const ST_FILTER_LIST& filter) { m_fileServerFilter = filter; }
  void SetEventFilter(const ST_FILTER_LIST& filter) { m_eventFilter = filter; }
  void SetDirectoryFilter(const ST_FILTER_LIST& filter) { m_directoryFilter = filter; }
  void SetProcessFilter(const ST_FILTER_LIST& filter) { m_processFilter = filter; }
  void SetFileMaskFilter(const ST_FILTER_LIST& filter) { m_fileMaskFilter = filter; }
  void GetUserFilter(ST_FILTER_LIST& filter) const { filter = m_userFilter; }
  void GetFileServerFilter(ST_FILTER_LIST& filter) const { filter = m_fileServerFilter; }
  void GetEventFilter(ST_FILTER_LIST& filter) const { filter = m_eventFilter; }
  void GetDirectoryFilter(ST_FILTER_LIST& filter) const { filter = m_directoryFilter; }
  void GetProcessFilter(ST_FILTER_LIST& filter) const { filter = m_processFilter; }
  void GetFileMaskFilter(ST_FILTER_LIST& filter) const { filter = m_fileMaskFilter; }
  void SetTimeSpan(const ST_TIME_SPAN& span) { m_timeSpan = span; }
  void GetTimeSpan(ST_TIME_SPAN& span) const { span = m_timeSpan; }

  // What the report views apply: mode and values of each filter (the event
  // item names turned into their codes), the period from and to.
  ReportViewFilter BuildViewFilter() const;
  // The base views, then VarnelView6 … 8 from the filters, on db's session.
  // 1 when VarnelView8 was made; 0 with db's last error text otherwise.
  int CreateReportViews(DBManupulation* db) const;

  // The members, in this order, are the holder's interface too: the main
  // frame and the view builder read and write them in place.
  ST_FILTER_LIST m_userFilter;
  ST_FILTER_LIST m_fileServerFilter;
  ST_FILTER_LIST m_eventFilter;
  ST_FILTER_LIST m_directoryFilter;
  ST_FILTER_LIST m_processFilter;
  ST_FILTER_LIST m_fileMaskFilter;
  ST_TIME_SPAN m_timeSpan;
};
