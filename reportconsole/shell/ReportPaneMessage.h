#pragma once
// The report console's private messages between its panes, dialogs and main
// frame, and the one synchronous dispatcher that carries them. A receiver
// registers a handler per message; Send runs it on the caller's thread and
// returns its result (0 when nobody handles the message). Only the GUI
// thread sends: workers hand their results over by queued signals first.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

enum ReportPaneMessage : int {
  RPM_SHOW_RESULT_TAB = 1034,
  RPM_RELAY_SHOW_RESULT_TAB = 1035,
  RPM_OPEN_FILTER = 1036,
  RPM_LINK_COMMAND = 1037,
  RPM_DIALOG_CONFIRM = 1038,
  RPM_REFRESH_CONNECTION = 1039,
  RPM_PRINT_PREVIEW = 1040,
  RPM_PRINT = 1041,
  RPM_REPORT_COMMAND = 1042,
  RPM_CATALOGUE_REBUILD = 1043,
  RPM_GENERATE = 1044,
  RPM_MOVE_RECORD = 1045,
  RPM_GO_TO_RECORD = 1046,
  RPM_FIND = 1047,
  RPM_CUSTOM_REPORT_COMMAND = 1048,
  RPM_CATALOGUE_FOCUS = 1049,
  // 1050 to 1053 are export format codes, no messages.
  RPM_FILL_DATABASE_LIST = 1054,
  RPM_CLOSE_PROGRESS = 1055,
  RPM_OPEN_EXPORT_MENU = 1056,
  RPM_CATALOGUE_CLICK = 1057,
  RPM_ALERT_POPUP = 1058,
  RPM_UPDATE_PAGING = 1059,
  RPM_CATALOGUE_CONTEXT_MENU = 1060,
  // 1061 is the PDF export format code.
  RPM_CLEAR_VIEW = 1062,
  RPM_SHOW_MONITORING_PAGE = 1063,
  RPM_DISABLE_PAGING = 1064,
  RPM_SHOW_CONNECTION_ROW = 1065,
};

inline constexpr int kFirstReportPaneMessage = 1034;
inline constexpr int kLastReportPaneMessage = 1065;
// The numbers inside the range that are export formats, not messages.
bool IsReportPaneMessage(int id);

// Who a message is addressed to.
enum class RpmReceiver {
  Frame,
  Catalogue,
  FilterBar,
  ResultTabPane,
  ActiveView,
  Dialog,  // the dialog that owns the control (database list, links)
};

// A message's parameters: the number (wParam), a second number (lParam),
// up to two texts (title, report name, alert texts) and the confirming
// dialog, which stays valid during the call.
struct RpmParams {
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string text;
  std::string text2;
  void* dialog = nullptr;
};

class ReportPaneDispatcher {
 public:
  using Handler = std::function<intptr_t(const RpmParams&)>;

  // Replaces the receiver's handler of the message; an empty handler
  // removes it.
  void Register(RpmReceiver receiver, ReportPaneMessage id, Handler handler);
  bool Handles(RpmReceiver receiver, ReportPaneMessage id) const;
  // The handler in place (empty when none), for a receiver that takes over
  // part of a message and passes the rest on.
  Handler Registered(RpmReceiver receiver, ReportPaneMessage id) const;
  // Runs the handler at once; 0 when none is registered.
  intptr_t Send(RpmReceiver receiver, ReportPaneMessage id, const RpmParams& params = {}) const;
  intptr_t Send(RpmReceiver receiver, ReportPaneMessage id, intptr_t wParam, intptr_t lParam = 0,
                const std::string& text = {}) const;

 private:
  std::map<std::pair<RpmReceiver, int>, Handler> handlers_;
};
