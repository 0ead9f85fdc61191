#pragma once
// A report list with a check box per row whose column-0 header carries a
// check box too: clicking it checks or clears every row, and it shows the
// checked image while no row is unchecked. Every item change is told to the
// parent as WM_USER+109 unless the owner turns that off.
#include <QHeaderView>
#include <QPixmap>

#include "gui/ListCtrl.h"

class CCheckListCtrl;

// The list's header; image 1 is the empty box, image 2 the checked box.
class CCheckHeadCtrl : public QHeaderView {
  Q_OBJECT

 public:
  static constexpr int kUnchecked = 1;
  static constexpr int kChecked = 2;

  explicit CCheckHeadCtrl(CCheckListCtrl* list);

  // The header's pictures: a strip of 16-pixel images.
  void SetImages(const QPixmap& strip) { strip_ = strip; }
  // Image shown in column 0's header (0: none).
  void SetCheckImage(int image);
  int GetCheckImage() const { return image_; }

  // A click on a header item: only column 0 counts.
  void OnItemClick(int section);

 private:
  CCheckListCtrl* list_;
  QPixmap strip_;
  int image_ = 0;
};

class CCheckListCtrl : public CListCtrl {
  Q_OBJECT

 public:
  static constexpr int kItemChangedMessage = 109;

  explicit CCheckListCtrl(QWidget* parent = nullptr);

  // Once, after the columns exist: puts the check box into column 0's header,
  // with the pictures of `strip` (":/icon/410"; the report console's is ":/icon/378").
  bool InitHeaderCheckBox(const QString& strip = QStringLiteral(":/icon/410"));
  bool IsHeaderInitialised() const { return initialised_; }
  CCheckHeadCtrl* GetHeaderCtrl() const { return head_; }

  // Whether item changes send WM_USER+109 to the parent (on by default).
  void SetNotifyParent(bool on) { notifyParent_ = on; }

 private:
  void OnItemChanged(bool stateChanged);

  CCheckHeadCtrl* head_;
  bool initialised_ = false;
  bool notifyParent_ = true;
};
