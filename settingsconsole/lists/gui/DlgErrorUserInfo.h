#pragma once
// "User Information" (490): the users a group save cannot move because an
// audit rule uses them, each with its current group. Yes (1) goes on without
// them, No (2) gives up the save. Esc does nothing.
#include <QDialog>

#include "settingsstore/SettingsRecords.h"

class QLabel;
class QTreeWidget;

class CDlgErrorUserInfo : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kNewGroup = 101;
  static constexpr int kModifiedGroup = 102;

  explicit CDlgErrorUserInfo(QWidget* parent = nullptr);

  // Before the modal run: the mode and the parallel group and account names.
  void SetMode(int mode);
  void SetUsers(const StringArray& groups, const StringArray& users);

 public slots:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* text_;
  QTreeWidget* list_;
};

// The save hub's question, as the main frame asks it: true for Yes.
bool AskBlockedUsers(QWidget* owner, int mode, const StringArray& users, const StringArray& groups);
