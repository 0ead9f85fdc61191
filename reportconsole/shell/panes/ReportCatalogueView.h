#pragma once
// CTovikReportLeftTreeView: the report catalogue, the left pane of the
// main window. A click on a report clears the active view, picks the
// result view and has the frame load the report; a right click on a custom
// report offers Show, Delete and Rename.
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "reportconsole/shell/ReportPaneMessage.h"

class QMenu;
class QTreeWidgetItem;
class ReportFrameLogic;

namespace reportpanes {

class CTovikTreeCtrl;

class CTovikReportLeftTreeView : public QWidget {
  Q_OBJECT

 public:
  // Registers the catalogue's messages with the frame's dispatcher; the
  // pane lives as long as the frame.
  CTovikReportLeftTreeView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame, QWidget* parent = nullptr);

  using CustomReportList = std::vector<std::pair<std::string, int>>;  // name, base report, in file order
  void CopyCustomReportList(const CustomReportList& list) { customReports_ = list; }
  void BuildCatalogue();

  CTovikTreeCtrl* Tree() const { return tree_; }
  QTreeWidgetItem* CustomReportsNode() const { return customNode_; }
  // The first item with the report id; null when none.
  QTreeWidgetItem* FindReport(int id) const;

  // How the custom report menu is run: returns the chosen command (32790,
  // 32792, 32849) or 0. By default the menu pops up at the cursor.
  void SetMenuRunner(std::function<int(QMenu& menu)> runner) { menuRunner_ = std::move(runner); }

  intptr_t OnCatalogueClick(int id);
  intptr_t OnRebuild(const std::string& name);
  intptr_t OnContextMenu(QTreeWidgetItem* item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, int id);
  void AddCustomReports(int image);

  ReportPaneDispatcher& dispatcher_;
  ReportFrameLogic& frame_;
  CustomReportList customReports_;
  CTovikTreeCtrl* tree_ = nullptr;
  QTreeWidgetItem* customNode_ = nullptr;
  std::function<int(QMenu&)> menuRunner_;
};

}  // namespace reportpanes
