/*
 * Lets the frame logic be tested without widgets: its calls to the window and its messages to the
 * panes end in plain public fields. A test sets the answers it wants, such as answerYes or
 * renameTo, acts on the frame, and then reads what was recorded. Nothing clears the records, so
 * counts add up over the life of a double.
 */
#pragma once
// Test doubles of the frame logic's window and panes: the window keeps the
// filter bar's texts and records what it was asked; the panes record the
// messages the frame sends them through the dispatcher.
#include <map>
#include <string>
#include <vector>

#include "reportconsole/shell/ReportFrameLogic.h"

namespace frametest {

// The message as it arrived, with the receiver and id it was registered under; the second text of
// RpmParams is not kept.
struct Sent {
  RpmReceiver receiver;
  int id;
  intptr_t wParam;
  intptr_t lParam;
  std::string text;
};

class WindowDouble : public ReportFrameWindow {
 public:
  std::string FilterBoxText(int box) const override {
    auto it = boxes.find(box);
    // A box never written reads as empty and is not added to the map.
    return it == boxes.end() ? std::string() : it->second;
  }
  void SetFilterBoxText(int box, const std::string& text) override { boxes[box] = text; }
  void SetFilterBarHeight(int pixels) override { filterBarHeight = pixels; }
  bool ActiveGridGroupColumns(std::vector<std::string>& out) override {
    // On false the caller's vector is left untouched.
    if (!secondViewActive) return false;
    out = groupColumns;
    return true;
  }
  // A balance, not a count of calls: a matched show and hide bring it back to 0, and a hide too
  // many makes it negative.
  void ShowLoadingWindow(bool show) override { loadingShown += show ? 1 : -1; }
  void ShowMessage(const std::string& text, const std::string&, FrameIcon) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text, const std::string&) override {
    questions.push_back(text);
    return answerYes;
  }
  bool RunDialog(const FrameDialogRequest& request) override {
    // Requests are answered with false at once, so no test blocks on a dialog.
    dialogs.push_back(request);
    return false;
  }
  bool RunRenameDialog(const std::string&, const std::vector<std::string>& names, std::string& newName,
                       std::string& newDescription) override {
    renameNames = names;
    // The rename is accepted every time, so renameTo has to be set beforehand or the new name is
    // empty.
    newName = renameTo;
    newDescription = "renamed";
    return true;
  }
  void SetDeleteReportEnabled(bool enabled) override { deleteReportEnabled = enabled; }

  std::map<int, std::string> boxes;
  int filterBarHeight = 0;
  bool secondViewActive = false;
  std::vector<std::string> groupColumns;
  int loadingShown = 0;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answerYes = true;
  std::vector<FrameDialogRequest> dialogs;
  std::vector<std::string> renameNames;
  std::string renameTo;
  bool deleteReportEnabled = false;
};

// Registers a recorder for every message to the panes and the active view.
class PaneRecorder {
 public:
  // The handlers capture this and are not unregistered, so the recorder must stay in place,
  // uncopied, for as long as the dispatcher may send.
  explicit PaneRecorder(ReportPaneDispatcher& dispatcher) {
    for (RpmReceiver receiver :
         {RpmReceiver::Catalogue, RpmReceiver::FilterBar, RpmReceiver::ResultTabPane, RpmReceiver::ActiveView}) {
      for (int id = kFirstReportPaneMessage; id <= kLastReportPaneMessage; ++id) {
        // The id range has gaps; numbers that are not pane messages are passed over.
        if (!IsReportPaneMessage(id)) continue;
        dispatcher.Register(receiver, static_cast<ReportPaneMessage>(id), [this, receiver, id](const RpmParams& p) {
          sent.push_back({receiver, id, p.wParam, p.lParam, p.text});
          return intptr_t{1};
        });
      }
    }
  }
  // The messages of one id to one receiver, in order.
  std::vector<Sent> Of(RpmReceiver receiver, int id) const {
    std::vector<Sent> out;
    for (const Sent& s : sent) {
      if (s.receiver == receiver && s.id == id) out.push_back(s);
    }
    return out;
  }
  // The report types the view was asked to generate, oldest first, with repeats kept.
  std::vector<intptr_t> Generated() const {
    std::vector<intptr_t> out;
    for (const Sent& s : Of(RpmReceiver::ActiveView, RPM_GENERATE)) out.push_back(s.wParam);
    return out;
  }
  std::vector<Sent> sent;
};

}  // namespace frametest
