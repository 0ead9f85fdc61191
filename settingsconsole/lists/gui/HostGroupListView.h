#pragma once
// View 3, the file-server lists: the grid of lists with Add New List,
// Modify List, Remove List, Save, Print and Help. The main frame opens the
// list dialog on Add and acts on Remove; nothing fills the grid yet, so
// Save and Print give what it shows.
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class CTovikExpPlainGrid;
class QPushButton;

class CTovikHostGroupListView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 3;
  explicit CTovikHostGroupListView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikExpPlainGrid* Grid() const { return grid_; }

  // The grid printed after the print dialog; false when cancelled.
  bool PrintGrid();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* MakeButton(int id, const QString& text, const QString& tip, const char* name);

  CTovikExpPlainGrid* grid_ = nullptr;
  QWidget* banner_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* modify_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* help_ = nullptr;
};

void RegisterHostGroupListView();
