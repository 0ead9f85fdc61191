#include "reportconsole/views/GroupedReportFill.h"

#include "reportconsole/data/DBManupulation.h"
#include "reportconsole/data/EventInfoText.h"
#include "reportconsole/data/ReportPaging.h"
#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/shell/ReportTexts.h"

namespace {

using K = GroupCellKind;

GroupedCell C(int source, int wrap = 0, K kind = K::Plain) { return {source, kind, wrap, false, false}; }
GroupedCell Rename(int source) { return {source, K::Plain, 17, true, false}; }

const std::vector<int> kWideWidths{0, 135, 115, 115, 115, 115, 80, 125, 130, 130};
const std::vector<int> kCodeWidths{0, 135, 120, 115, 115, 110, 140, 130, 0, 0};
const std::vector<int> kModifyWidths{0, 135, 120, 115, 115, 140, 130, 0, 0, 0};
const std::vector<int> kReadWidths{0, 135, 120, 115, 115, 140, 130, -1, -1, -1};

std::vector<GroupedReportLayout> BuildLayouts() {
  std::vector<GroupedReportLayout> all;
  // All changes: by server, user, day and event code.
  all.push_back({{102}, GroupKeyKind::Host, GroupHeadingKind::Key, 3,
                 {C(0, 0, K::Time000), C(1, 17), C(2, 17), Rename(3), C(4, 13, K::Event), C(4, 0, K::Status),
                  C(5, 15), C(6, 15), C(7, 15)},
                 {0, 135, 120, 115, 115, 110, 80, 125, 130, 130}, 2});
  GroupedCell refitEvent = C(4, 15, K::Event);
  refitEvent.refit = true;
  all.push_back({{101}, GroupKeyKind::User, GroupHeadingKind::Key, 4,
                 {C(0, 0, K::Time000), C(1), C(2, 17), Rename(3), refitEvent, C(4, 0, K::Status), C(5, 15), C(6, 15),
                  C(7, 15)},
                 {0, 135, 115, 115, 115, 110, 80, 125, 130, 130}, 2});
  all.push_back({{99}, GroupKeyKind::Date, GroupHeadingKind::Key, 3,
                 {C(0, 15), C(1), C(2, 17), Rename(3), C(4, 13, K::Event), C(4, 0, K::Status), C(5, 15), C(6, 15),
                  C(7, 15)},
                 kWideWidths, 2});
  all.push_back({{100}, GroupKeyKind::Code, GroupHeadingKind::EventText, 5,
                 {C(0, 0, K::Time000), C(1), C(2, 15), C(3, 17), Rename(4), C(5, 0, K::Status), C(6, 15), C(7, 15),
                  C(8, 15)},
                 kWideWidths, 3});
  // Failed reads and creations (allowed or failed): the code's event text.
  const std::vector<GroupedCell> codeByDate{C(0, 17), C(1, 17), C(2, 17), C(3, 13, K::Event), C(4, 15), C(5, 15),
                                            C(6, 15)};
  const std::vector<GroupedCell> codeByOther{C(0, 0, K::Timestamp), C(1, 17), C(2, 17), C(3, 13, K::Event),
                                             C(4, 15), C(5, 15), C(6, 15)};
  all.push_back({{8, 12, 16}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, codeByDate, kCodeWidths, 2});
  all.push_back({{9, 13, 17}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, codeByOther, kCodeWidths, 2});
  all.push_back({{14, 18}, GroupKeyKind::User, GroupHeadingKind::Key, 4, codeByOther, kCodeWidths, 2});
  all.push_back({{10}, GroupKeyKind::User, GroupHeadingKind::Key, 5, codeByOther, kCodeWidths, 2});
  // Modifications and successful reads: no code column.
  const std::vector<GroupedCell> plainByDate{C(0, 17), C(1, 17), C(2, 17), C(3, 15), C(4, 15), C(5, 15)};
  const std::vector<GroupedCell> plainByOther{C(0, 0, K::Timestamp), C(1, 17), C(2, 17), C(3, 15), C(4, 15),
                                              C(5, 15)};
  all.push_back({{21}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, plainByDate, kModifyWidths, 2});
  all.push_back({{22}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, plainByOther, kModifyWidths, 2});
  all.push_back({{23}, GroupKeyKind::User, GroupHeadingKind::Key, 5, plainByOther, kModifyWidths, 2});
  all.push_back({{4}, GroupKeyKind::Date, GroupHeadingKind::DisplayDate, 3, plainByDate, kReadWidths, 2});
  all.push_back({{5}, GroupKeyKind::Host, GroupHeadingKind::Key, 3, plainByOther, kReadWidths, 2});
  all.push_back({{6}, GroupKeyKind::User, GroupHeadingKind::Key, 5, plainByOther, kReadWidths, 2});
  return all;
}

bool IsReadType(int type) { return type >= 4 && type <= 6; }

int ListKeys(DBManupulation& db, int type, std::vector<std::string>& keys) {
  switch (type) {
    case 99: return db.ListDates(keys);
    case 100: return db.ListEventCodes(keys);
    case 101: return db.ListUsers(keys);
    case 102: return db.ListHosts(keys);
    default: return db.ListReportGroups(type, keys);
  }
}

int FetchGroup(DBManupulation& db, int type, const std::string& key, ReportColumns* rows) {
  switch (type) {
    case 99: return db.FetchEventsForDate(rows, key);
    case 100: return db.FetchEventsForCode(rows, key);
    case 101: return db.FetchEventsForUser(rows, key);
    case 102: return db.FetchEventsForHost(key, rows);
    default: return db.RunGroupReport(type, rows, key);
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Value(const ReportColumns& rows, int column, size_t i) {
  if (column < 0 || static_cast<size_t>(column) >= rows.ColumnCount()) return {};
  const std::vector<std::string>& values = rows.Column(static_cast<size_t>(column));
  return i < values.size() ? values[i] : std::string();
}

// The successful-read queries carry the event code after the path, which
// their reports do not show: the arrays become those of the other plain
// reports.
void DropCodeColumn(ReportColumns& rows) {
  if (rows.ColumnCount() != 7) return;
  ReportColumns kept;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    std::vector<std::string> values;
    for (size_t c = 0; c < 7; ++c) {
      if (c != 3) values.push_back(Value(rows, static_cast<int>(c), i));
    }
    kept.AppendRow(values);
  }
  rows = std::move(kept);
}

}  // namespace

const GroupedReportLayout* FindGroupedReportLayout(int reportType) {
  static const std::vector<GroupedReportLayout> layouts = BuildLayouts();
  for (const GroupedReportLayout& layout : layouts) {
    for (int type : layout.types) {
      if (type == reportType) return &layout;
    }
  }
  return nullptr;
}

std::vector<std::string> GroupedColumnHeadings(int type) {
  switch (type) {
    case 4: case 21:
      return {"Who Changed", "File Server", "File Name", "Process Name", "Where", "Where(IP)"};
    case 5: case 22:
      return {"When Changed", "Who Changed", "File Name", "Process Name", "Where", "Where(IP)"};
    case 6: case 23:
      return {"When Changed", "File Server", "File Name", "Process Name", "Where", "Where(IP)"};
    case 8: case 12: case 16:
      return {"Who Changed", "File Server", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 9: case 13: case 17:
      return {"When Changed", "Who Changed", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 10: case 14: case 18:
      return {"When Changed", "File Server", "File Name", "What Changed", "Process Name", "Where", "Where(IP)"};
    case 99:
      return {"Who Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 100:
      return {"When Changed", "File Server", "Who Changed", "File Name", "Rename Path", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 101:
      return {"When Changed", "File Server", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    case 102:
      return {"When Changed", "Who Changed", "File Name", "Rename Path", "What Changed", "Event Status",
              "Process Name", "Where", "Where(IP)"};
    default: return {};
  }
}

int GroupedTextLines(int length) {
  if (length <= 17) return 1;
  const int lines = (length + 16) / 17;
  return lines > 15 ? 16 : lines;
}

GroupedPage FetchGroupedPage(DBManupulation& db, const CTovikFilterMain& filters, int type, int page,
                             const std::atomic<bool>* cancel) {
  GroupedPage out;
  const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
  if (filters.CreateReportViews(&db) != 1) {
    out.outcome = GroupedPageOutcome::ViewsFailed;
    out.error = db.GetLastErrorText();
    db.DropReportViews();
    return out;
  }
  std::vector<std::string> keys;
  ListKeys(db, type, keys);
  if (keys.empty() || cancelled()) {
    out.outcome = cancelled() ? GroupedPageOutcome::Cancelled : GroupedPageOutcome::NoGroups;
    db.DropReportViews();
    return out;
  }
  // Every group is counted on page requests too: the map records pages
  // only while the build flag is set.
  for (const std::string& key : keys) {
    if (cancelled()) break;
    if (FetchGroup(db, type, key, nullptr) != 1) break;
  }
  out.pageCount = static_cast<int>(db.PageMap().size());
  const CRecInfo* info = db.GetPage(page - 1);
  if (cancelled()) {
    out.outcome = GroupedPageOutcome::Cancelled;
  } else if (info == nullptr) {
    out.outcome = GroupedPageOutcome::NoPage;
  } else {
    for (size_t k = 0; k < info->groups.size(); ++k) {
      if (cancelled()) {
        out.outcome = GroupedPageOutcome::Cancelled;
        break;
      }
      db.m_nGroupStartRow = static_cast<int32_t>(info->startRows[k]);
      db.m_nGroupRowCount = static_cast<int32_t>(info->rowCounts[k]);
      GroupedWindow window{info->groups[k], {}};
      if (FetchGroup(db, type, window.group, &window.rows) != 1) {
        out.fetchFailed = true;
        out.error = db.GetLastErrorText();
        break;
      }
      if (IsReadType(type)) DropCodeColumn(window.rows);
      out.windows.push_back(std::move(window));
    }
  }
  db.DropReportViews();
  return out;
}

std::string GroupedHeadingText(const GroupedReportLayout& layout, const std::string& key, int dateOrder,
                               int dateSeparator) {
  switch (layout.heading) {
    case GroupHeadingKind::DisplayDate: return FormatDisplayTimestamp(key, true, dateOrder, dateSeparator);
    case GroupHeadingKind::EventText: {
      std::string status, event;
      DecodeEventInfo(key, status, event);
      return event;
    }
    case GroupHeadingKind::Key: break;
  }
  return key;
}

std::string GroupedCellText(const GroupedCell& cell, const ReportColumns& rows, size_t i, int dateOrder,
                            int dateSeparator) {
  const std::string value = Value(rows, cell.source, i);
  switch (cell.kind) {
    case GroupCellKind::Time000: return ReplaceAll(value, ":000", " ");
    case GroupCellKind::Timestamp: return FormatDisplayTimestamp(value, false, dateOrder, dateSeparator);
    case GroupCellKind::Event:
    case GroupCellKind::Status: {
      std::string status, event;
      DecodeEventInfo(value, status, event);
      return cell.kind == GroupCellKind::Event ? event : status;
    }
    case GroupCellKind::Plain: break;
  }
  if (cell.nullIfEmpty && value.empty()) return "NULL";
  return value;
}
