#pragma once
// CTovikDlgEventViewer: the modal "Event Viewer" of one audit event: eleven
// read-only fields and the "Security Changes" list (CListCtrl_Groups).
// Previous and Next ask the owner of the records to show a neighbour.
#include <QDialog>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

// The list with groups: in group view its top items are the group headers.
class CListCtrl_Groups : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CListCtrl_Groups(QWidget* parent = nullptr);
  void EnableGroupView(bool enable);
  bool IsGroupViewEnabled() const { return groupView_; }
  void InsertGroupHeader(int index, int groupId, const QString& header);
  // Appends a row (to the group groupId in group view).
  QTreeWidgetItem* AddRow(const QStringList& texts, int groupId = -1);
  int GetItemGroupId(const QTreeWidgetItem* item) const;
  // Rows without group headers, in order.
  QList<QTreeWidgetItem*> Rows() const;

 private:
  bool groupView_ = false;
};

class CTovikDlgEventViewer : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPreviousId = 1072;
  static constexpr int kNextId = 1025;

  explicit CTovikDlgEventViewer(QWidget* parent = nullptr);

  // Before the dialog opens: the eleven fields, the record's position and
  // the count of records, and its security text.
  void SetEventRows(const std::vector<std::string>& fields, int position, int count,
                    const std::string& securityText);
  void ShowEventRow(const std::string& securityText, const std::vector<std::string>& fields);
  void AddSecurityRow(const std::string& entry);
  // After a step: which of Previous and Next can move further; at an end
  // the other button becomes the default and takes the focus.
  void SetStepStates(bool previous, bool next);

  // Who steps through the records; unset, Previous and Next send 1038 to
  // the application's main window with the button id and this dialog.
  using StepHandler = std::function<void(int buttonId, CTovikDlgEventViewer* dialog)>;
  void SetStepHandler(StepHandler handler) { stepHandler_ = std::move(handler); }

  QPushButton* PreviousButton() const { return previous_; }
  QPushButton* NextButton() const { return next_; }
  CListCtrl_Groups* SecurityList() const { return list_; }
  QString FieldText(int field) const;
  const std::string& WhatChanged() const { return whatChanged_; }

  void OnPrevious();
  void OnNext();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void InitButtons();
  void SendConfirm(int buttonId);

  std::vector<std::string> eventFields_;
  std::string securityText_;
  int position_ = 1;
  int count_ = 2;
  std::string whatChanged_;
  bool initialised_ = false;
  StepHandler stepHandler_;

  std::map<int, QLineEdit*> boxes_;  // by field
  CListCtrl_Groups* list_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* close_ = nullptr;
};
