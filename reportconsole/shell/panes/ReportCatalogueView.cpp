/*
 * Builds the tree of reports and turns clicks, right-clicks and rebuild requests into dispatcher
 * messages and calls on the frame logic. The tree's own messages travel through the dispatcher and
 * come back to the handlers registered here. Each row carries a number that the handlers act on: a
 * report id, a custom report's kind or the shared group id. The custom report list is read again
 * before the constructor and OnRebuild fill the custom node from it.
 */
#include "reportconsole/shell/panes/ReportCatalogueView.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QResizeEvent>

#include <map>

#include "reportconsole/shell/CustomReports.h"
#include "reportconsole/shell/ReportCatalogueTable.h"
#include "reportconsole/shell/ReportFrameLogic.h"
#include "reportconsole/shell/ReportHeader.h"
#include "reportconsole/shell/panes/PanePictures.h"
#include "reportconsole/shell/panes/ReportTreeCtrl.h"

namespace reportpanes {

namespace {

CTovikReportLeftTreeView::CustomReportList ReadCustomReports() {
  CTovikReportLeftTreeView::CustomReportList list;
  ReadCustomReportTypes(list);
  return list;
}

void SetBold(QTreeWidgetItem* item) {
  QFont font = item->font(0);
  font.setBold(true);
  item->setFont(0, font);
}

}  // namespace

CTovikReportLeftTreeView::CTovikReportLeftTreeView(ReportPaneDispatcher& dispatcher, ReportFrameLogic& frame,
                                                   QWidget* parent)
    : QWidget(parent), dispatcher_(dispatcher), frame_(frame) {
  setObjectName("CTovikReportLeftTreeView");
  setMinimumWidth(200);
  using R = RpmReceiver;
  dispatcher_.Register(R::Catalogue, RPM_CATALOGUE_REBUILD,
                       [this](const RpmParams& p) { return OnRebuild(p.text); });
  dispatcher_.Register(R::Catalogue, RPM_CATALOGUE_FOCUS, [this](const RpmParams&) {
    if (tree_ != nullptr) tree_->setFocus();
    return intptr_t{1};
  });
  dispatcher_.Register(R::Catalogue, RPM_CATALOGUE_CLICK,
                       [this](const RpmParams& p) { return OnCatalogueClick(static_cast<int>(p.wParam)); });
  dispatcher_.Register(R::Catalogue, RPM_CATALOGUE_CONTEXT_MENU, [this](const RpmParams& p) {
    return OnContextMenu(reinterpret_cast<QTreeWidgetItem*>(p.wParam));
  });
  // Must come before BuildCatalogue, which fills the custom node from this list.
  CopyCustomReportList(ReadCustomReports());
  BuildCatalogue();
}


QTreeWidgetItem* CTovikReportLeftTreeView::AddItem(QTreeWidgetItem* parent, const QString& text, int image, int id) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setIcon(0, CatalogueImage(image));
  // The image index is stored beside the icon, since a QIcon cannot tell which index it was made
  // from.
  item->setData(0, Qt::UserRole + 1, image);
  CTovikTreeCtrl::SetItemData(item, id);
  if (parent == nullptr) {
    tree_->addTopLevelItem(item);
  } else {
    parent->addChild(item);
  }
  return item;
}

void CTovikReportLeftTreeView::AddCustomReports(int image) {
  for (const auto& [name, base] : customReports_) {
    AddItem(customNode_, QString::fromStdString(name), image, CustomReportKind(base));
  }
}

void CTovikReportLeftTreeView::BuildCatalogue() {
  // Deletes the rows with the tree, so customNode_ dangles until the loop below sets it again. On
  // entry tree_ must be null or a live tree.
  delete tree_;
  tree_ = new CTovikTreeCtrl(this);
  tree_->setIconSize(QSize(16, 16));
  tree_->setStyleSheet("QTreeView::item { height: 20px; }");
  tree_->SetOwnerMessages([this](int message, intptr_t wParam) {
    return dispatcher_.Send(RpmReceiver::Catalogue, static_cast<ReportPaneMessage>(message), wParam);
  });
  // No layout manages the tree, so it is sized by hand here and in resizeEvent.
  tree_->setGeometry(rect());
  QTreeWidgetItem* all = AddItem(nullptr, kCatalogueAllReports, kImageTopGroup, kCatalogueGroupId);
  SetBold(all);
  QTreeWidgetItem* activity = nullptr;
  std::map<int, QTreeWidgetItem*> reports;
  for (const ReportCatalogueEntry& entry : ReportCatalogueEntries()) {
    QTreeWidgetItem* parent = all;
    if (entry.parent == kParentSoftwareActivity) {
      if (activity == nullptr) {
        activity = AddItem(nullptr, kCatalogueSoftwareActivity, kImageTopGroup, kCatalogueGroupId);
        SetBold(activity);
      }
      parent = activity;
    } else if (entry.parent >= 0) {
      // A parent has to stand before its children in the table. An id not seen yet would give a
      // null parent here, and AddItem would put the row at the top level.
      parent = reports[entry.parent];
    }
    QTreeWidgetItem* item = AddItem(parent, entry.label, entry.image, entry.id);
    if (entry.id >= 0) {
      reports[entry.id] = item;
    } else {
      // A negative id marks the row that holds the custom reports. The table needs such an entry,
      // as customNode_ is used without a test after the loop.
      customNode_ = item;
      AddCustomReports(kImageCustomReport);
    }
  }
  customNode_->setExpanded(true);
  all->setExpanded(true);
  if (activity != nullptr) activity->setExpanded(true);
  tree_->show();
}

// Returns the first match in tree order, or null. Group rows share one id and custom reports share
// their kind, so for those numbers it finds only the first such row.
QTreeWidgetItem* CTovikReportLeftTreeView::FindReport(int id) const {
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    if (CTovikTreeCtrl::ItemData(*it) == id) return *it;
  }
  return nullptr;
}

void CTovikReportLeftTreeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (tree_ != nullptr) tree_->setGeometry(rect());
}

// Clears the active view and the frame's leftover state before loading, so nothing of the previous
// report carries over. Group rows load nothing and return 0.
intptr_t CTovikReportLeftTreeView::OnCatalogueClick(int id) {
  if (id == kCatalogueGroupId) return 0;
  dispatcher_.Send(RpmReceiver::ActiveView, RPM_CLEAR_VIEW);
  frame_.m_customReportLoaded = 0;
  frame_.m_groupColumns.clear();
  std::string selected;
  // Custom reports share their kind as id, so the current row's text goes along to tell them apart
  // in the title lookup.
  if (tree_ != nullptr && tree_->currentItem() != nullptr) selected = tree_->currentItem()->text(0).toStdString();
  std::string title;
  const bool hasTitle = ReportCatalogueTitle(id, selected, title);
  dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, hasTitle ? 2 : 0);
  if (tree_ != nullptr) tree_->setFocus();
  // Ids 0 and 1 are selected with type 2 and loaded as report 0 under their title. Any other id is
  // loaded as itself: 5 gives SetReportSelection(0, 5) and LoadReport(5, title).
  if (id == 0 || id == 1) {
    frame_.SetReportSelection(2, id);
    frame_.LoadReport(0, title);
  } else {
    frame_.m_regroupType = 0;
    frame_.SetReportSelection(0, id);
    frame_.LoadReport(id, title);
  }
  return 1;
}

// Replaces only the rows under the custom node, so the rest of the tree keeps its state. The row
// matching the name, ignoring case, becomes current; without a match no row is chosen here.
intptr_t CTovikReportLeftTreeView::OnRebuild(const std::string& name) {
  const QString wanted = QString::fromStdString(ReportTitleKey(name));
  CopyCustomReportList(ReadCustomReports());
  if (customNode_ == nullptr) return 1;
  // takeChildren detaches the rows first, so deleting them does not change a list that is being
  // walked.
  qDeleteAll(customNode_->takeChildren());
  AddCustomReports(kImageCustomReportRebuilt);
  customNode_->setExpanded(true);
  for (int i = 0; i < customNode_->childCount(); ++i) {
    if (customNode_->child(i)->text(0).compare(wanted, Qt::CaseInsensitive) == 0) {
      tree_->setCurrentItem(customNode_->child(i));
      break;
    }
  }
  return 1;
}

intptr_t CTovikReportLeftTreeView::OnContextMenu(QTreeWidgetItem* item) {
  const int kind = CTovikTreeCtrl::ItemData(item);
  if (item == nullptr || (kind != 1 && kind != 2)) return 1;
  // Copied before the menu runs its event loop: OnRebuild deletes the custom rows, so item may not
  // be used after that.
  const std::string name = item->text(0).toStdString();
  QMenu menu(this);
  menu.setObjectName("id327");
  const std::pair<int, const char*> items[] = {
      {kCmdShowCustom, "Show"}, {kCmdDeleteCustom, "Delete"}, {kCmdRenameCustom, "Rename"}};
  for (const auto& [command, text] : items) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QString("id%1").arg(command));
    action->setData(command);
  }
  // Stays 0 when the menu is closed without a choice, and the switch then sends nothing.
  int chosen = 0;
  // When set, menuRunner_ picks the command in place of the popup at the cursor.
  if (menuRunner_) {
    chosen = menuRunner_(menu);
  } else if (QAction* action = menu.exec(QCursor::pos())) {
    chosen = action->data().toInt();
  }
  frame_.m_regroupType = 0;
  switch (chosen) {
    case kCmdShowCustom:
      dispatcher_.Send(RpmReceiver::ResultTabPane, RPM_SHOW_RESULT_TAB, 2);
      dispatcher_.Send(RpmReceiver::Frame, RPM_CUSTOM_REPORT_COMMAND, kCmdShowCustom, 0, name);
      if (name.empty()) frame_.SetReportSelection(0, 0);
      break;
    case kCmdDeleteCustom:
    case kCmdRenameCustom:
      // Both commands take the same path; chosen tells the frame which one was picked.
      dispatcher_.Send(RpmReceiver::Frame, RPM_CUSTOM_REPORT_COMMAND, chosen, 0, name);
      break;
    default: break;
  }
  return 1;
}

}  // namespace reportpanes
