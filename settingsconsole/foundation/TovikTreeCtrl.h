#pragma once
// CTovikTreeCtrl: the check-box tree of the console's pickers (domains,
// computers and the local accounts of computers).
//
// It keeps three-state check marks consistent along the tree and fills a
// domain node with its computers, and a computer node with its accounts, the
// first time the node's check box or expand button is clicked or the node is
// toggled with the space bar. A computer that refuses to list its accounts
// gets the console's login dialog; the account given is used to connect to
// the host (IRemoteHost::Connect) and the list is read again.
//
// The owning dialog fills the first level, picks the item data that makes a
// node load (the k...Node values), supplies the images (domain 2, computer 3,
// user 4) and reads the check images when the user confirms. The tree tells
// its owner nothing.
//
// Lists are read on a worker thread: the window stays live, and clicks and
// the space bar on the tree are ignored until the load has ended.
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remoteadmin/TovikADManagement.h"

class CWaitCursor;
class TreeCheckBoxGeometry;

class CTovikTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  // Check images, the values callers read.
  static constexpr int kUnchecked = 1;
  static constexpr int kChecked = 2;
  static constexpr int kPartlyChecked = 3;

  // Item data of nodes that load their children on first use.
  static constexpr qintptr kComputersParentNode = 111;  // children are computers: load each one's accounts
  static constexpr qintptr kDomainNode = 222;           // domain or workgroup: load its computers
  static constexpr qintptr kComputerNode = 333;         // computer: load its local accounts

  // Images of the children a load adds.
  static constexpr int kComputerImage = 3;
  static constexpr int kUserImage = 4;

  // Where a point lies on the tree.
  enum class HitPart { kNowhere, kItem, kCheckBox, kExpandButton };

  explicit CTovikTreeCtrl(QWidget* parent = nullptr);
  ~CTovikTreeCtrl() override;

  // Appends a child to `parent` (invisibleRootItem() for the first level)
  // with the images of the image list (selectedImage -1: the image) and the
  // item data; it starts unchecked. Null, and nothing inserted, when the
  // parent is null. Nodes that load (k...Node) show an expand button.
  QTreeWidgetItem* InsertItemWithImage(QTreeWidgetItem* parent, int image, int selectedImage, const QString& text,
                                       qintptr itemData);

  static int GetCheckImage(const QTreeWidgetItem* item);
  static void SetCheckImage(QTreeWidgetItem* item, int checkImage);
  static qintptr GetItemData(const QTreeWidgetItem* item);
  static void SetItemData(QTreeWidgetItem* item, qintptr data);
  static bool IsItemBold(const QTreeWidgetItem* item);
  static void SetItemBold(QTreeWidgetItem* item, bool bold);

  // Checking an item checks its subtree; each ancestor becomes checked when
  // none of its children is unchecked, else partly checked.
  static void CheckSubtree(QTreeWidgetItem* item);
  // Clearing an item clears its subtree (and the bold state); each ancestor
  // becomes checked when none of its children is unchecked, cleared when all
  // are, else partly checked.
  static void UncheckSubtree(QTreeWidgetItem* item);

  // Where `point` (viewport coordinates) lies; `item` gets the row's item.
  HitPart HitTest(const QPoint& point, QTreeWidgetItem** item = nullptr) const;
  // The item's check box and expand button in viewport coordinates (the
  // button's area whether or not the item shows one).
  QRect CheckBoxRect(QTreeWidgetItem* item) const;
  QRect ExpandButtonRect(QTreeWidgetItem* item) const;

  // What the owning dialog keeps with the tree.
  QList<QIcon>& ImageList() { return images_; }
  QHash<QTreeWidgetItem*, QString>& ItemTextMap() { return itemTexts_; }
  CTovikADManagement& DirectoryService() { return *directory_; }

  // Whether a load started by a click or the space bar is still running.
  bool IsLoading() const { return loading_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  using Done = std::function<void(bool loaded)>;

  bool ShowsExpandButton(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOf(const QPersistentModelIndex& index) const;
  void OnCheckBoxOrButton(QTreeWidgetItem* item, bool onCheckBox);
  void OnSpaceReleased(QTreeWidgetItem* item, int previous);

  // Loads what the item data asks for on a check-box click (onCheckBox) or
  // an expand-button click; `done` gets false when a computer's load was
  // refused or cancelled or the item went away meanwhile.
  void LoadForClick(QTreeWidgetItem* item, bool onCheckBox, Done done);
  void LoadDomain(QTreeWidgetItem* item, Done done);
  void LoadComputer(QTreeWidgetItem* item, Done done);
  void LoadEachComputer(const QPersistentModelIndex& parent, int next, Done done);
  void AskAndConnect(const QPersistentModelIndex& index, const std::string& computer, Done done);
  void AddChildren(QTreeWidgetItem* item, const std::vector<std::string>& names, int image);
  void ShowLoadError(int code, const std::string& layerText);

  // Runs `work` on a worker thread and `then` with its result on this
  // thread, unless the tree is gone by then. The wait cursor shows meanwhile.
  // The tree owns its readers: it joins them before it goes.
  template <typename R>
  void RunLoad(std::function<R()> work, std::function<void(R)> then);
  // Joins the readers that have ended; with `all`, waits for the others too,
  // serving events meanwhile (a read may wait for a question shown here).
  void JoinReaders(bool all);

  void BeginLoad();
  void EndLoad();

  std::unique_ptr<CTovikADManagement> directory_;
  QList<QIcon> images_;
  QHash<QTreeWidgetItem*, QString> itemTexts_;
  std::unique_ptr<TreeCheckBoxGeometry> checkGeometry_;
  std::unique_ptr<CWaitCursor> waitCursor_;
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::list<Reader> readers_;
  // Gone when the tree starts going: a result arriving later is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool loading_ = false;
  // The item and check image before the space bar's own toggle.
  QPersistentModelIndex spaceItem_;
  int spacePrevious_ = kUnchecked;
};
