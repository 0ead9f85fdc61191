#pragma once
// "Advanced Settings" (dialog 454): the time gap that keeps one event from
// being stored twice and the delete-and-rename pattern mode. OK stores both
// under the product key, writes the time gap into every file server's audit
// database on a worker thread (the dialog waits, disabled, while the window
// still paints) and hands over to the save hub with OK id 1422.
#include <QDialog>

#include "settingsconsole/shell/ConsoleRegistry.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class IConsoleFrame;

namespace console {
class CViewCommandHub;
}

class CTovikDlgAdvanceSettings : public QDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kResourceId = 454;

  explicit CTovikDlgAdvanceSettings(QWidget* parent = nullptr);

  // ISettingsDialog: AdvancedSettingsDialogValues (the time-gap text, the mode).
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int) override {}
  int ModifyFlag() const override { return 0; }
  int RunModal() override { return exec(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTimeGapChanged();
  void OnTimeGapLeft();
  void OnOk();
  // Writes the gap into the audit databases and waits for the worker.
  void ApplyTimeGap(int seconds);

  QLineEdit* timeGap_ = nullptr;
  QSpinBox* upDown_ = nullptr;
  QCheckBox* patternMode_ = nullptr;
  QPushButton* ok_ = nullptr;
};

// Registers the dialog (under console::dialog::kAdvancedSettings) and the
// hub's "AdvancedSettings" operation (view 1, command 325).
void RegisterAdvancedSettings(console::DialogRegistry& dialogs, console::CViewCommandHub& hub, QWidget* owner);
