#pragma once
// The member-list views 5 to 10 (file-name masks, file types, processes,
// drives, directories, events): one grid of every list of the kind, grouped
// by list, with Add New, Modify, Remove and Save List. The main frame fills
// the grid; each row carries its list's stored name, which Modify hands to
// the frame before it sends the command, so the selected list is the one
// edited.
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class CBGGPExButton;
class CTovikExpPlainGrid;
class QPushButton;

// One kind's fixed texts and ids.
struct MemberListViewKind {
  int viewId;
  const char* className;
  const char* caption;
  const char* explanation;
  const char* headers[3];
  int widths[3];
  int addId, modifyId, removeId, saveId;
  const char* tips[3];
  const char* kindWord;  // IDBTN_<kind>_...
};

class CMemberListView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  CMemberListView(const MemberListViewKind& kind, QWidget* parent);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikExpPlainGrid* Grid() const { return grid_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* SaveButton() const { return save_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* MakeButton(int id, const QString& text, const QString& tip, const char* action);
  void SendCommand(int command);

  const MemberListViewKind& kind_;
  CBGGPExButton* header_ = nullptr;
  CTovikExpPlainGrid* grid_ = nullptr;
  QWidget* banner_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* modify_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* save_ = nullptr;
  QFont buttonFont_;
};

// The kinds' classes (no signals of their own).
#define MEMBER_LIST_VIEW(Class)                     \
  class Class : public CMemberListView {            \
   public:                                          \
    static const MemberListViewKind kSpec;          \
    explicit Class(QWidget* parent = nullptr);      \
  };

MEMBER_LIST_VIEW(CTovikFileNameListView)
MEMBER_LIST_VIEW(CTovikFileTypeListView)
MEMBER_LIST_VIEW(CTovikProcessListView)
MEMBER_LIST_VIEW(CTovikDriveListView)
MEMBER_LIST_VIEW(CTovikDirectoryListView)
MEMBER_LIST_VIEW(CTovikEventListView)
#undef MEMBER_LIST_VIEW

// Registers views 5 to 10 in the view registry.
void RegisterMemberListViews();
