/*
 * Keeps one handler per pair of receiver and message number in a map. The message is turned into
 * an int for the key, so registering, asking and sending must build that key alike. The Send that
 * takes two numbers and a text packs them into RpmParams and goes through the other one, which
 * alone looks up and runs handlers.
 */
#include "reportconsole/shell/ReportPaneMessage.h"

bool IsReportPaneMessage(int id) {
  if (id < kFirstReportPaneMessage || id > kLastReportPaneMessage) return false;
  return !(id >= 1050 && id <= 1053) && id != 1061;
}

void ReportPaneDispatcher::Register(RpmReceiver receiver, ReportPaneMessage id, Handler handler) {
  auto key = std::make_pair(receiver, static_cast<int>(id));
  if (handler) {
    handlers_[key] = std::move(handler);
  } else {
    handlers_.erase(key);
  }
}

bool ReportPaneDispatcher::Handles(RpmReceiver receiver, ReportPaneMessage id) const {
  return handlers_.count(std::make_pair(receiver, static_cast<int>(id))) != 0;
}

// Returns a copy, so it stays callable after Register replaces the entry.
ReportPaneDispatcher::Handler ReportPaneDispatcher::Registered(RpmReceiver receiver, ReportPaneMessage id) const {
  auto it = handlers_.find(std::make_pair(receiver, static_cast<int>(id)));
  return it == handlers_.end() ? Handler() : it->second;
}

intptr_t ReportPaneDispatcher::Send(RpmReceiver receiver, ReportPaneMessage id, const RpmParams& params) const {
  auto it = handlers_.find(std::make_pair(receiver, static_cast<int>(id)));
  if (it == handlers_.end()) return 0;
  // A copy: the handler may register or remove handlers while it runs.
  Handler handler = it->second;
  return handler(params);
}

intptr_t ReportPaneDispatcher::Send(RpmReceiver receiver, ReportPaneMessage id, intptr_t wParam, intptr_t lParam,
                                   const std::string& text) const {
  // text2 and dialog stay at their defaults on this path.
  RpmParams params;
  params.wParam = wParam;
  params.lParam = lParam;
  params.text = text;
  return Send(receiver, id, params);
}
