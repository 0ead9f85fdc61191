#pragma once
// The member-list editors: file-name masks (319), file types (323),
// processes (327), drives (332), directories (337) and events (343). Each
// shows one list, takes members from its entry dialogs (or its fixed rows),
// checks OK and hands the list to the main frame with its OK id; the frame
// stores it and answers whether the editor may close. In add mode the name
// comes from the policy editor or the wizard (hidden), or, when the list
// view's Add opened it, the administrator types it.
#include <QDialog>

#include <functional>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/lists/MemberListEditing.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class CListCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;

// The entry dialogs the editors open (add manually, import, inherit, scan,
// defaults), by resource id: each runs modally over `parent` and gives its
// result list (empty unless it ended with OK). `mode` is the scan dialog's
// mode (10 directories, 11 file names). Dialogs register themselves here.
using MemberEntryDialog = std::function<StringArray(QWidget* parent, int mode)>;
console::IdRegistry<MemberEntryDialog>& MemberEntryDialogs();

class CMemberListEditor : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  CMemberListEditor(lists::MemberEditorKind kind, QWidget* parent);

  lists::MemberEditorKind Kind() const { return kind_; }

  // ISettingsDialog: ListDialogValues. Before the run: the name set by the
  // policy editor or wizard (add), or the stored list (modify flag 1).
  // Afterwards: what GetList gives.
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override;

  // Builds the contents for the mode (done by RunModal; tests may call it
  // and show the dialog themselves).
  void Initialise();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  QPushButton* MakeButton(const QString& text, int id, int x, int y, int w);
  void AddMenuItem(QMenu* menu, const QString& text, int commandId, int entryDialog, int mode);
  void OnNameChanged();
  void OnAllToggled(bool checked);
  void OnEntryDialog(int entryDialog, int mode);
  void OnRemove();
  void OnRemoveChecked();
  void OnSelectAll();
  void UpdateSelectButton();
  void OnEventRowClicked(CListCtrl* list, int row);
  void OnTab(int index);
  void OnOk();
  void FillFromStored();
  CListCtrl* CurrentList() const;
  StringArray RowTexts(const CListCtrl* list, bool checkedOnly) const;
  int CheckedCount(const CListCtrl* list) const;
  void ShowInfo(const QString& text, const QString& caption);

  lists::MemberEditorKind kind_;
  const lists::MemberEditorTexts& texts_;
  int modifyFlag_ = 0;
  bool nameTyped_ = false;
  // Modify input (emptied once shown) and, for file names, what OK captured.
  std::string name_, description_;
  StringArray members_, secondMembers_;
  bool initialised_ = false;

  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* descriptionEdit_ = nullptr;
  CListCtrl* list_ = nullptr;         // events: the file-event list
  CListCtrl* folderList_ = nullptr;   // events only
  QTabBar* tabs_ = nullptr;
  QCheckBox* all_ = nullptr;
  QPushButton* addMenu_ = nullptr;
  QPushButton* selectButton_ = nullptr;
  QPushButton* ok_ = nullptr;
  QList<QWidget*> changers_;  // what the "all" box disables
};

#define MEMBER_LIST_EDITOR(Class, Kind)                                                          \
  class Class : public CMemberListEditor {                                                       \
   public:                                                                                       \
    explicit Class(QWidget* parent = nullptr) : CMemberListEditor(lists::MemberEditorKind::Kind, parent) {} \
  };

MEMBER_LIST_EDITOR(CTovikLMFNAddNew, FileName)
MEMBER_LIST_EDITOR(CTovikDlgLMFTAddNew, FileType)
MEMBER_LIST_EDITOR(CTovikDlgLMPAddNew, Process)
MEMBER_LIST_EDITOR(CTovikDlgLMDLAddNew, Drive)
MEMBER_LIST_EDITOR(CTovikDlgLMDIRAddNew, Directory)
MEMBER_LIST_EDITOR(CTovikLMELAddNew, Event)
#undef MEMBER_LIST_EDITOR

// Registers the six editors under their resource ids, owned by `owner`.
void RegisterMemberListEditors(console::DialogRegistry& dialogs, QWidget* owner);
