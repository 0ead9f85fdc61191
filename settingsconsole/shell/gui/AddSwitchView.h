#pragma once
// A settings view that holds child views behind a tab strip: the message
// service settings view (18) and the recipient view (19). The strip tells
// this view which child was chosen (WM_USER+17, the owner view id and the
// child view id), and the view passes that on to the main frame unchanged.
// The strip is drawn under the view's own header only for views 18 and 19.
#include <QList>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class CTovikTabCtrl;

class CTovikAddSwitchView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  explicit CTovikAddSwitchView(int viewId, QWidget* parent = nullptr);

  // Appends `child` (taken over) as the next tab with `label`.
  void AddView(QWidget* child, const QString& label);
  CTovikTabCtrl* TabControl() const { return tabs_; }
  const QList<QWidget*>& ChildViews() const { return children_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CTovikTabCtrl* tabs_;
  QList<QWidget*> children_;
};
