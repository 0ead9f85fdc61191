#pragma once
// View 1 "Configure Database": the current file server's agent status row,
// its audit database, the advanced settings and the rules that apply to it.
// Every command goes to the main frame as WM_USER+14 with view id 1.
#include <optional>
#include <set>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class QLineEdit;
class CTovikExpPlainGrid;
class CTovikNonExpIconicBtnGrid;

// Commands of the agent context menu (menu 438).
namespace agentmenu {
inline constexpr int kInstall = 32787;
inline constexpr int kUninstall = 32788;
inline constexpr int kStartAuditing = 32789;
inline constexpr int kStopAuditing = 32790;
inline constexpr int kProperties = 32791;
inline constexpr int kRefresh = 32792;
inline constexpr int kUpdateAgent = 32794;
}  // namespace agentmenu

// The items of the agent context menu that a status row enables; nothing
// when the row's texts show no menu.
std::optional<std::set<int>> AgentMenuEnabledItems(const QString& agentStatus, const QString& auditStatus);

class CTovikDatabaseSettingsView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  explicit CTovikDatabaseSettingsView(QWidget* parent = nullptr);

  void FillDatabaseInfo();
  void OnRefreshAdvancedSettings();
  void FillStatusGrid();
  void FillRuleGrid();
  void OnRefreshGrids(std::intptr_t lParam);
  // WM_USER+23: the agent menu for the selected status row.
  void OnStatusGridContextMenu();

  QWidget* UpdateBanner() const override;
  CTovikExpPlainGrid* StatusGrid() const { return statusGrid_; }
  CTovikNonExpIconicBtnGrid* RuleGrid() const { return ruleGrid_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SendViewCommand(int command);

  CUpdateBanner* banner_;
  CTovikExpPlainGrid* statusGrid_;
  CTovikNonExpIconicBtnGrid* ruleGrid_;
  QLineEdit* server_;
  QLineEdit* database_;
  QLineEdit* authentication_;
  QLineEdit* timeGap_;
  QLineEdit* patternMode_;
  CGeneralTaskPane* agentTasks_;
  CGeneralTaskPane* databaseTasks_;
  CGeneralTaskPane* ruleTasks_;
};
