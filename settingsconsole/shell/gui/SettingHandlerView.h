#pragma once
// The right pane of the main window: every registered settings view as a
// hidden page, one shown at a time by view id, and the messages it passes on
// to particular views. Views of later parts register a factory by view id; a
// view without one (or whose factory fails) leaves its page out.
#include <QWidget>

#include <functional>
#include <map>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"

class QStackedWidget;

using ViewFactory = std::function<CTovikSetViewIDView*(QWidget* parent)>;
// Program-wide; the shell registers views 0, 1 and 21 itself (RegisterShellViews).
console::IdRegistry<ViewFactory>& ViewRegistry();
void RegisterShellViews();

class CTovikSettingHandlerView : public QWidget {
  Q_OBJECT

 public:
  explicit CTovikSettingHandlerView(QWidget* parent = nullptr);

  // Shows the view's page (ids 0-21 that have one); then WM_USER+21 to it
  // (and WM_USER+112 to view 19).
  void OnShowView(int viewId);
  int ShownViewId() const { return shownViewId_; }
  CTovikSetViewIDView* View(int viewId) const;
  const std::map<int, CTovikSetViewIDView*>& Views() const { return views_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QStackedWidget* pages_;
  std::map<int, CTovikSetViewIDView*> views_;
  int shownViewId_ = -1;
};
