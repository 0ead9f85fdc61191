#pragma once
// The Agent Configuration view (16) of the agent configuration, played by a
// view with its grid and update notice, and the console's main window on a
// private system root with that view registered.
#include <QLabel>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/MessageBoxHelper.h"
#include "gui/testing/NextModal.h"
#include "platform/paths/Paths.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/AgentCommands.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

class FixtureAgentView : public CTovikSetViewIDView {
 public:
  explicit FixtureAgentView(QWidget* parent) : CTovikSetViewIDView(console::kViewAgentConfiguration, parent) {
    setObjectName("CTovikAgentManagementView");
    // The grid gets this view as its parent, and Qt deletes child widgets with their parent, so
    // grid_ is not deleted here.
    grid_ = new CTovikExpPlainGrid(this);
    grid_->setObjectName("id524");
    grid_->InitColumns(524, 5,
                       {"File Server Name/IP", "Domain/Workgroup", "Agent Status", "Auditing Status", "Last Update"},
                       {150, 150, 250, 200, 100});
    grid_->setGeometry(0, 40, 860, 300);
    banner_ = MakeUpdateBanner(this);
    banner_->setGeometry(0, 0, 500, 30);
  }
  CTovikGridBase* ViewGrid() const override { return grid_; }
  QWidget* UpdateBanner() const override { return banner_; }
  CTovikExpPlainGrid* Grid() const { return grid_; }

  // The texts of each row, in grid order.
  std::vector<StringArray> RowTexts() const {
    std::vector<StringArray> rows;
    for (int i = 0; i < grid_->GetRowCount(); ++i) {
      const CGridRow* row = grid_->GetRow(i);
      // Group rows are skipped, so an index into the result can differ from the grid's own row
      // index.
      if (row == nullptr || row->IsGroup()) continue;
      StringArray texts;
      for (int c = 0; c < 5; ++c) texts.push_back(row->text(c).toStdString());
      rows.push_back(texts);
    }
    return rows;
  }
  // Selects the row of `server`; false when it has none.
  bool Select(const std::string& server) {
    // Compares column 0 exactly, case included, and takes the first match. Without a match the
    // current selection stays as it was.
    for (int i = 0; i < grid_->GetRowCount(); ++i) {
      CGridRow* row = grid_->GetRow(i);
      if (row != nullptr && !row->IsGroup() && row->text(0).toStdString() == server) {
        grid_->SetCurSel(row);
        return true;
      }
    }
    return false;
  }

 private:
  CTovikExpPlainGrid* grid_ = nullptr;
  QWidget* banner_ = nullptr;
};

inline void RegisterFixtureAgentView() {
  ViewRegistry().Register(console::kViewAgentConfiguration,
                          [](QWidget* parent) { return new FixtureAgentView(parent); });
}

// Null when the frame's view under this id is not a FixtureAgentView, for example because
// registration was left out.
inline FixtureAgentView* AgentView(CMainFrame& frame) {
  return dynamic_cast<FixtureAgentView*>(frame.HandlerView()->View(console::kViewAgentConfiguration));
}

// WM_USER+14 as a view sends it.
inline void ViewCommand(CMainFrame& frame, int viewId, int commandId) {
  SendUserMessage(&frame, 14, viewId, commandId);
}

inline std::vector<std::string> ShownTexts(const ScopedMessageBoxAnswers& boxes) {
  std::vector<std::string> texts;
  for (const auto& shown : boxes.shown()) texts.push_back(shown.text.toStdString());
  return texts;
}
