/*
 * Stands in for the console window while the removal and modification commands run. Select or
 * RefillGrid builds a grid from the store together with its list of row names; a command then
 * reads the grid through GridContents and RowName and acts on the window through the other
 * overrides. What it did is left in public maps, in the ordered call log and in the DialogRecord
 * of a registered RecordingDialog. The frame and the dialogs hold references, so the store and the
 * records have to outlive them.
 */
#pragma once
// A fixture frame for the removal and modification operations: grids of
// plain rows filled from the real settings database by the console's own
// row builders, boxes answered through ScopedMessageBoxAnswers, and
// recording dialogs.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/ConsoleState.h"
#include "settingsconsole/shell/GridRows.h"
#include "settingsconsole/shell/SettingsChangeFrame.h"
#include "settingsconsole/shell/tests/hub/HubFixture.h"

using Strings = std::vector<std::string>;

// The maps are read with operator[] in several places, so touching a grid that was not filled yet
// creates an empty entry for it, and a selection created that way reads as row 0. Set the
// selection explicitly when a test depends on it.
class FixtureChangeFrame : public console::ISettingsChangeFrame {
 public:
  explicit FixtureChangeFrame(CSettingDBManagement& store) : store_(store) {}

  CSettingDBManagement& Store() override { return store_; }
  console::CConsoleState& State() override { return state; }
  console::DialogRegistry& Dialogs() override { return dialogs; }

  void ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) override {
    ShowMessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kOk,
                   ToMsgIcon(icon));
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    return ShowMessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kYesNo,
                          MsgIcon::kQuestion) == MsgAnswer::kYes;
  }

  // A grid with no entry gives false and leaves both output arguments untouched. A filled grid
  // without a stored selection gives -1. The rows are copied out, so a command changes the
  // fixture's grid only through the other overrides.
  bool GridContents(console::SettingsGrid grid, std::vector<StringArray>& rows, int& selectedRow) override {
    auto it = grids.find(grid);
    if (it == grids.end()) return false;
    rows = it->second;
    selectedRow = selected.count(grid) ? selected[grid] : -1;
    return true;
  }
  // Names come from Build, so a grid whose rows a test assigned by hand has none and gives an
  // empty string, as does row -1.
  std::string RowName(console::SettingsGrid grid, int row) override {
    const auto& rowNames = names[grid];
    return row >= 0 && row < static_cast<int>(rowNames.size()) ? rowNames[static_cast<std::size_t>(row)] : std::string();
  }
  // The call is logged before the range checks, so a removal with a wrong index still shows up in
  // the log. Rows and names are checked separately, because hand-filled grids have rows but no
  // names, and both are erased at the same index to stay in step.
  void RemoveGridRow(console::SettingsGrid grid, int row) override {
    calls.push_back("remove-row " + std::to_string(row));
    auto& rows = grids[grid];
    if (row >= 0 && row < static_cast<int>(rows.size())) rows.erase(rows.begin() + row);
    auto& rowNames = names[grid];
    if (row >= 0 && row < static_cast<int>(rowNames.size())) rowNames.erase(rowNames.begin() + row);
    selected[grid] = -1;
  }
  // The selection is dropped here, so a command that wants its row selected afterwards has to call
  // SelectGridRow after the refill.
  void RefillGrid(console::SettingsGrid grid) override {
    calls.push_back("refill");
    grids[grid] = Build(grid);
    selected[grid] = -1;
  }
  void SelectGridRow(console::SettingsGrid grid, int row) override { selected[grid] = row; }
  void SetRuleButton(console::SettingsGrid grid, int row, int cell, int state) override {
    calls.push_back("button " + std::to_string(cell) + " " + std::to_string(state));
    // at() throws on a row or cell outside the grid, so a command passing a wrong index fails its
    // test. Cell 2 with state 0 logs "button 2 0" and stores "0".
    grids[grid].at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(cell)) = std::to_string(state);
  }
  void ShowAgentUpdateNotice(bool show, bool) override { calls.push_back(show ? "notice" : "notice off"); }
  void ReloadActiveView() override { calls.push_back("reload"); }
  void RefreshAll() override { calls.push_back("refresh"); }
  bool PrepareFileServerRemoval(const std::string& server) override {
    calls.push_back("prepare " + server);
    // A test sets prepareAnswer to false to play a server that is to be kept.
    return prepareAnswer;
  }

  // Fills the grid from the store and selects the first row whose cell
  // `column` is `text` (none when no row has it).
  void Select(console::SettingsGrid grid, std::size_t column, const std::string& text) {
    grids[grid] = Build(grid);
    // Cleared first, so that a text not found leaves no selection rather than the index of an
    // earlier one.
    selected[grid] = -1;
    const auto& rows = grids[grid];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (column < rows[i].size() && rows[i][column] == text) {
        selected[grid] = static_cast<int>(i);
        return;
      }
    }
  }
  // Compares whole entries: "remove-row" alone does not match "remove-row 0".
  bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

  // Renews the names as a side effect but leaves storing the returned rows to the caller.
  std::vector<StringArray> Build(console::SettingsGrid grid) {
    using console::SettingsGrid;
    using console::MemberListKind;
    console::GridRows rows;
    switch (grid) {
      case SettingsGrid::Agents: rows = console::BuildAgentRows(store_); break;
      case SettingsGrid::MonitoringTimes: rows = console::BuildMonitoringTimeRows(store_); break;
      case SettingsGrid::FileNameLists: rows = console::BuildMemberListRows(store_, MemberListKind::FileName); break;
      case SettingsGrid::FileTypeLists: rows = console::BuildMemberListRows(store_, MemberListKind::FileType); break;
      case SettingsGrid::ProcessLists: rows = console::BuildMemberListRows(store_, MemberListKind::Process); break;
      case SettingsGrid::DriveLists: rows = console::BuildMemberListRows(store_, MemberListKind::Drive); break;
      case SettingsGrid::DirectoryLists: rows = console::BuildMemberListRows(store_, MemberListKind::Directory); break;
      case SettingsGrid::EventLists: rows = console::BuildMemberListRows(store_, MemberListKind::Event); break;
      case SettingsGrid::Policies: rows = console::BuildPolicyRows(store_); break;
      case SettingsGrid::UserGroups: rows = console::BuildUserGroupRows(store_); break;
      case SettingsGrid::Rules:
      case SettingsGrid::OverviewRules: rows = console::BuildRuleRows(store_); break;
      case SettingsGrid::Queries: rows = console::BuildQueryRows(store_); break;
      case SettingsGrid::EmailRecipients: rows = console::BuildEmailRecipientRows(store_); break;
      case SettingsGrid::NetworkUserRecipients: rows = console::BuildNetworkRecipientRows(store_); break;
      case SettingsGrid::SmsRecipients: rows = console::BuildSmsRecipientRows(store_); break;
      case SettingsGrid::Backups: rows = console::BuildBackupRows(store_); break;
      default: return grids[grid];  // grids without a builder keep their fixture rows
    }
    std::vector<StringArray> out;
    names[grid].clear();
    for (const console::GridRow& row : rows.rows) {
      names[grid].push_back(row.name);
      StringArray cells = row.cells;
      // Rule grids give their button cells as the buttons' states.
      if (grid == SettingsGrid::Rules || grid == SettingsGrid::OverviewRules) {
        // Stops at the shortest of four cells, the images and the cells. Images 5 and 1 turn cells
        // 0 and 1 into "5" and "1" and leave the rest as built.
        for (std::size_t c = 0; c < 4 && c < row.images.size() && c < cells.size(); ++c)
          cells[c] = std::to_string(row.images[c]);
      }
      out.push_back(std::move(cells));
    }
    return out;
  }

  console::CConsoleState state;
  console::DialogRegistry dialogs;
  std::map<console::SettingsGrid, std::vector<StringArray>> grids;
  std::map<console::SettingsGrid, int> selected;
  std::map<console::SettingsGrid, std::vector<std::string>> names;  // GridRow::name per row
  // In order of arrival. Reading a grid, selecting a row and showing a box leave no entry.
  std::vector<std::string> calls;
  bool prepareAnswer = true;

 private:
  CSettingDBManagement& store_;
};

// An add/modify dialog that records what the frame handed it.
struct DialogRecord {
  int opened = 0;
  // Stays -1 until SetModifyFlag is called, which keeps "not told" apart from 0 and 1.
  int modifyFlag = -1;
  console::DialogValues values;
};

// Writes into a record that outlives the dialog object. With one record for several openings the
// count adds up, while values and flag keep the latest. GetValues returns the prepared answer, not
// what SetValues received.
class RecordingDialog : public console::ISettingsDialog {
 public:
  RecordingDialog(DialogRecord& record, int result, console::DialogValues answer)
      : record_(record), result_(result), answer_(std::move(answer)) {}
  void SetValues(const console::DialogValues& values) override { record_.values = values; }
  console::DialogValues GetValues() const override { return answer_; }
  void SetModifyFlag(int flag) override { record_.modifyFlag = flag; }
  int ModifyFlag() const override { return record_.modifyFlag; }
  int RunModal() override {
    ++record_.opened;
    return result_;
  }

 private:
  DialogRecord& record_;
  int result_;
  console::DialogValues answer_;
};

inline void RegisterRecordingDialog(console::DialogRegistry& dialogs, int id, DialogRecord& record,
                                    int result = console::kIdCancel, console::DialogValues answer = {}) {
  // The record is captured by reference, the result and answer by copy, and each call of the
  // factory makes a new dialog, so one registration serves repeated openings.
  dialogs.Register(id, [&record, result, answer] {
    return std::make_unique<RecordingDialog>(record, result, answer);
  });
}

// The boxes shown, as "caption|text".
inline Strings Boxes(const ScopedMessageBoxAnswers& answers) {
  Strings out;
  for (const auto& shown : answers.shown()) out.push_back((shown.caption + "|" + shown.text).toStdString());
  return out;
}
