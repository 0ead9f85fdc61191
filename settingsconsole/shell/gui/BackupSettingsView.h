#pragma once
// "Backup Settings" (view 20): the backups made so far and the buttons that
// ask the main frame to create, restore or remove one (WM_USER+14 with view
// 20 and commands 130, 131, 132). The frame fills the list.
#include <QFont>

#include "settingsconsole/shell/ConsoleRegistry.h"
#include "settingsconsole/shell/gui/SetViewIDView.h"

class QToolButton;
class CBGGPExButton;
class CTovikNonExpPlainGrid;

class CTovikBackupSettingsView : public CTovikSetViewIDView {
  Q_OBJECT

 public:
  static constexpr int kViewId = 20;
  static constexpr int kCreate = 130;
  static constexpr int kRestore = 131;
  static constexpr int kRemove = 132;
  static constexpr int kSaveList = 133;
  static constexpr int kPrint = 134;

  explicit CTovikBackupSettingsView(QWidget* parent = nullptr);

  QWidget* UpdateBanner() const override;
  CTovikGridBase* ViewGrid() const override;
  CTovikNonExpPlainGrid* BackupGrid() const { return grid_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* MakeButton(int id, const QString& glyph, const QString& tip);
  void SendCommand(int command);

  CBGGPExButton* header_;
  CTovikNonExpPlainGrid* grid_;
  QToolButton* create_;
  QToolButton* restore_;
  QToolButton* remove_;
  QToolButton* save_;
  QToolButton* help_;
  QWidget* banner_;
  QFont titleFont_;
  QFont textFont_;
};

// Registers view 20 and the two backup dialogs (377, 378).
void RegisterBackupPages(console::DialogRegistry& dialogs);
