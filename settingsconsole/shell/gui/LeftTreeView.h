#pragma once
// The left pane of the main window: the settings tree. Choosing an item
// asks the main frame (WM_USER+11) to show the item's view; items other than
// Agent Configuration, Backup & Restore and File Servers need a file server.
#include <QTreeWidget>
#include <QWidget>

class CBGGPExButton;

class CTovikSettingsTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CTovikSettingsTree(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};

class CTovikLeftTreeView : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikLeftTreeView(QWidget* parent = nullptr);

  void FillTree();
  void SelectItemByViewId(int viewId);
  CTovikSettingsTree* Tree() const { return tree_; }
  // The view id of the selected item, -1 when none.
  int SelectedViewId() const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CBGGPExButton* header_;
  CTovikSettingsTree* tree_;
};
