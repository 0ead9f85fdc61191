#pragma once
// "List Management" (view 2): every object list in one grid and, beside it,
// the members of the selected one. Add and Modify run the object-list wizard
// (ObjectListWizardHook); Remove takes the object list with its six private
// lists in one store transaction once no policy names it. The main frame
// fills the object-list grid (view 2's refill).
#include <QFont>

#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CBGGPExButton;
class CMainFrame;
class CTovikExpPlainGrid;
class CTovikNonExpPlainGrid;

class CTovikListManagementView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 2;
  static constexpr int kAdd = 32841;
  static constexpr int kModify = 32842;
  static constexpr int kRemove = 32843;

  CTovikListManagementView(CMainFrame& frame, QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* ObjectListGrid() const { return lists_; }
  CTovikExpPlainGrid* DetailsGrid() const { return details_; }
  int ModifyFlag() const { return modifyFlag_; }

  // WM_USER+21: the details of the selected object list (row 0 when none).
  void RefillDetails();
  void OnAdd();
  void OnModify();
  void OnRemove();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void AddOrModify();
  QString SelectedName() const;

  CMainFrame& frame_;
  CBGGPExButton* header_;
  CTovikNonExpPlainGrid* lists_;
  CTovikExpPlainGrid* details_;
  QToolButton* add_;
  QToolButton* modify_;
  QToolButton* remove_;
  QWidget* banner_;
  QFont textFont_;
  QFont boldFont_;
  int modifyFlag_ = 0;
};

// View 2 in the view registry; each frame built afterwards gets its own.
void RegisterListManagementView();
