#pragma once
// "Select User" and its sister pages: the dialog in which a report filter
// of users, file servers, directories, processes, file masks or events is
// set. The caller sets FilterKind and the filter in force, then runs it
// modal. On OK the dialog stores the filter into the frame's holder, saves
// the page's saved values (FilterListFile.h) and tells the frame with
// RPM_DIALOG_CONFIRM (1015) before it closes. Cancel and Escape store
// nothing. Controls carry their ids as object names ("id1024", "id1015").
#include <string>
#include <vector>

#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/views/gui/FilterDialogContext.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace reportconsole {
class CTovikTreeGrid;
}

class CTovikFilerSelectUser : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CTovikFilerSelectUser(const FilterDialogContext& context, QWidget* parent = nullptr);

  // The page (105, 106, 107, 108, 110 or 114); set before the dialog opens.
  int FilterKind = 0;
  void SetFilterList(const ST_FILTER_LIST& filter) { loaded_ = filter; }

  // The filter OK built.
  int ResultMode() const { return resultMode_; }
  const std::vector<std::string>& ResultValues() const { return resultValues_; }
  const std::vector<std::string>& ResultGroups() const { return resultGroups_; }
  std::string GetModeText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;  // Escape cancels here

 private:
  void InitDialog();
  void FillAvailableList();
  void InsertDatabaseValue(const std::string& value, size_t position, bool checkDuplicate,
                           const std::string& domain = {});
  void FillEventTree();
  void RestoreSelection();
  void LoadFilterList();
  void OnModeChanged(int index);
  void EnableSelection();
  void DisableSelection();
  void OnAdd();
  void OnRemoveAvailable();
  void OnCopyToSelected();
  void OnRemoveSelected();
  void OnBrowse();
  void OnOK();
  void StoreFilter();
  void CollectSavedItems();
  std::vector<std::string> Texts(QTreeWidget* list) const;
  QTreeWidgetItem* NewRow(const std::string& text, int saved) const;

  FilterDialogContext context_;
  ST_FILTER_LIST loaded_;
  int resultMode_ = 0;
  std::vector<std::string> resultValues_;
  std::vector<std::string> resultGroups_;
  std::vector<std::string> savedItems_;
  bool initialised_ = false;

  QComboBox* mode_;
  QLabel* nameLabel_;
  QLineEdit* nameEdit_;
  QPushButton* add_;
  QPushButton* browse_;
  QTreeWidget* available_;
  QPushButton* removeAvailable_;
  QPushButton* copy_;
  QPushButton* removeSelected_;
  QLabel* selectedLabel_;
  QTreeWidget* selected_;
  QPushButton* ok_;
  QPushButton* cancel_;
  reportconsole::CTovikTreeGrid* grid_ = nullptr;
};

inline constexpr int kFilterPickerOkId = 1015;
