#pragma once
// The base of every settings view: its id (also its help topic), the caption
// font, the link button's command value, the views' rounded section frames
// and the Save As of a view's grid as a CSV file or an HTML page. Also the
// tasks pane of the views and panes, whose task clicks become view commands.
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "remoteadmin/gui/ColorCtrl.h"
#include "settingsconsole/foundation/ConsoleControls.h"
#include "settingsconsole/foundation/TaskPanes.h"

class QPainter;
class CTovikGridBase;
class CTovikExpPlainGrid;
class CTovikNonExpPlainGrid;
class CTovikNonExpIconicBtnGrid;

class CTovikSetViewIDView : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikSetViewIDView(int viewId, QWidget* parent = nullptr);

  int ViewId() const { return viewId_; }
  const QFont& CaptionFont() const { return captionFont_; }

  void SaveExpGridAs(CTovikExpPlainGrid* grid);
  void SaveNonExpGridAs(CTovikNonExpPlainGrid* grid);
  void SaveIconicBtnGridAs(CTovikNonExpIconicBtnGrid* grid);
  // Save List of a view whose list is its ViewGrid(), of whichever family.
  void SaveViewGridAs();

  // The save dialog: the chosen path (empty on Cancel); stores the filter
  // index, 1 CSV or 2 HTML.
  QString ShowSaveAsDialog();
  int LastFilterIndex() const { return filterIndex_; }

  // The view's update-notice banner and grid, handed to the main frame.
  virtual QWidget* UpdateBanner() const { return nullptr; }
  virtual CTovikGridBase* ViewGrid() const { return nullptr; }

  // A section frame with its caption set into the top edge.
  void DrawGroupFrame(QPainter& painter, const QString& caption, int left, int top, int right, int bottom) const;
  // The header icon beside a view's explanation, at (x + 5, y + 5).
  void DrawViewHeaderIcon(QPainter& painter, int x, int y) const;

 protected:
  // The link button's command (-1 until the derived view sets it).
  int linkCommand_ = -1;

 private:
  enum class Kind { kExpandable, kFlat, kRules };
  void SaveGridAs(CTovikGridBase* grid, Kind kind);

  int viewId_;
  QFont captionFont_;
  int filterIndex_ = 0;
  CTovikGridBase* exportedExpGrid_ = nullptr;
  CTovikGridBase* exportedGrid_ = nullptr;
};

// The views' update notice: "Update agent on all file servers to apply new
// settings.", blinking between black on light yellow and white on blue.
using CUpdateBanner = CColorCtrl<CImageStatic>;
CUpdateBanner* MakeUpdateBanner(QWidget* view);
// WM_USER+113 from a banner: "Update Agent" (WM_USER+110, 54, 0 to the main
// frame) or "Close" (hides the notices).
void ShowAgentUpdateBannerMenu(QWidget* view);

// The tasks pane of the views and management panes: a click colours the
// clicked task blue (the others black) and sends the main frame WM_USER+14
// with the task's data (a view id) and its command id.
class CGeneralTaskPane : public CTaskPaneCustomized {
  Q_OBJECT

 public:
  static constexpr int kPaneId = 115;
  explicit CGeneralTaskPane(QWidget* parent = nullptr);

  QObject* Owner() const { return owner_; }
  // The command id of the task drawn blue; -1 before the first click.
  int HighlightedCommand() const { return highlighted_; }

 protected:
  friend void FinishTaskPaneSetup(QWidget* owner, CGeneralTaskPane* pane);
  void OnClickTask(int group, int task, int commandId, std::intptr_t data) override;

 private:
  QObject* owner_ = nullptr;
  int highlighted_ = -1;
};

// Completes a pane once its owner added the groups and tasks.
void FinishTaskPaneSetup(QWidget* owner, CGeneralTaskPane* pane);
