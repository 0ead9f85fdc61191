#pragma once
// Tab strips of the settings console. CTovikTabCtrl switches the child views
// of the message-service and recipient views and tells its owner view which
// child to show; CIbTabCtrl shows one page window per tab over its own area.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTabWidget>

#include <optional>

class QTabBar;

// TabSwitchMessage: WM_USER+17, wParam the owner view id, lParam the child view id.
constexpr int kTabSwitchMessage = 17;
// The child view a tab change on `ownerViewId` asks for; none when nothing is sent.
// `currentRecipientPage` is the recipient view's page before the change (-1 at first).
std::optional<int> TabSwitchChildView(int ownerViewId, int tab, int currentRecipientPage);

class CTovikTabCtrl : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int kMessageServiceView = 18;
  static constexpr int kRecipientView = 19;

  explicit CTovikTabCtrl(QWidget* parent = nullptr);

  void SetOwnerView(QObject* view, int viewId) {
    owner_ = view;
    ownerId_ = viewId;
  }
  int GetCurrentRecipientPage() const { return recipientPage_; }

  // The active tab became `tab`: tells the owner view (instead of the parent and frame).
  void OnChangeActiveTab(int tab);

 private:
  QPointer<QObject> owner_;
  int ownerId_ = 0;
  int recipientPage_ = -1;
};

class CIbTabCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CIbTabCtrl(QWidget* parent = nullptr);

  void SetImageList(const QList<QIcon>& images) { images_ = images; }
  // Appends a tab for `page` (a window of this control's parent, not owned) and hides the page.
  void AddPage(const QString& title, int image, QWidget* page);
  // Hides the current page and places and shows `page`; the current index stays.
  void ShowPage(QWidget* page);
  void SetCurrentPage(int index) { current_ = index; }
  int GetCurrentPage() const { return current_; }
  // Page placement: flat (below the tabs, inset) or over the tab area.
  void SetFlatLayout(bool flat) { flat_ = flat; }
  // Selects a tab without the selection-change handling, as a program does.
  void SetCurSel(int index);
  int GetCurSel() const;
  QTabBar* GetTabBar() const { return tabs_; }
  int GetPageCount() const { return pages_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnSelChange();
  void UpdateMouseArea();

  QTabBar* tabs_;
  QList<QPointer<QWidget>> pages_;
  QList<QIcon> images_;
  int current_ = 0;
  bool flat_ = false;
  bool quiet_ = false;
};
