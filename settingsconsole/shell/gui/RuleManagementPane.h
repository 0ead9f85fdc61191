#pragma once
// The File Server view's rule pane: the audit rules of the current file
// server, one at a time, with the rule's state and priority on that server
// (Settings_Rule_InfoStatus), and the dialog that reorders them.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QPushButton;
class CHyperLink;
class CTovikNonExpIconicBtnGrid;

class CDlgRuleManagement : public QWidget {
  Q_OBJECT

 public:
  explicit CDlgRuleManagement(QWidget* parent = nullptr);

  // Rules of the current file server by priority; keeps the rule shown
  // before when it is still there (same name, letter case ignored), else
  // shows the first.
  void FillRuleCombo();
  void ShowSelectedRule();
  void ShowRuleStatus();

  CTovikNonExpIconicBtnGrid* Grid() const { return grid_; }
  QComboBox* RuleCombo() const { return combo_; }

  // Button 1503: the priority dialog; the display is read back afterwards.
  void OnSetPriority();
  // Button 1504: the shown rule one place down.
  void OnMoveRuleDown();
  // Link 1488: switches the shown rule on the current file server.
  void OnRuleStatusLink();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SendViewCommand(int command);
  bool ReportStoreFailure();

  QComboBox* combo_;
  QLineEdit* users_;
  QLineEdit* policies_;
  QLineEdit* priority_;
  CHyperLink* statusLink_;
  CHyperLink* priorityLink_;
  QPushButton* moveDown_;
  CTovikNonExpIconicBtnGrid* grid_;
};

// "Set Priority": the current file server's rules in priority order; the
// arrow buttons move the current row, OK stores 1, 2, 3, ... in grid order.
class CDlgRuleSetPeriority : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgRuleSetPeriority(QWidget* parent = nullptr);

  CTovikNonExpIconicBtnGrid* Grid() const { return grid_; }
  // State 2 moves the current row up, 3 down.
  void MoveCurrentRow(std::intptr_t state);

  void accept() override;

 protected:
  bool event(QEvent* event) override;

 private:
  CTovikNonExpIconicBtnGrid* grid_;
};
