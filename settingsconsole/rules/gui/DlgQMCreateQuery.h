#pragma once
// The alert query builder (dialog 344) and its two helpers: the condition
// dialog (345) and "Add From Existing" (346). The builder edits the lines
// through settingsconsole/rules/QueryLines.h; its OK checks name, subject,
// brackets and length, then hands itself to the main frame (WM_USER+20 with
// 1291), whose answer closes it (nonzero) or keeps it open.
#include <QDialog>
#include <QString>

#include "settingsconsole/foundation/BannerDialog.h"
#include "settingsconsole/rules/QueryLines.h"
#include "settingsconsole/shell/ConsoleRegistry.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class CHScrollListBox;

// One condition: field, operator and value.
class CTovikDlgQMCQAddQuery : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1329;
  explicit CTovikDlgQMCQAddQuery(QWidget* parent = nullptr);

  // Pre-fill for a modify; a non-empty value switches the caption.
  void SetCondition(const QString& field, const QString& op, const QString& value);
  QString Field() const { return resultField_; }
  QString Operator() const { return resultOp_; }
  QString Value() const { return resultValue_; }

  void OnOk();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnFieldChanged();

  QListWidget* fields_;
  QComboBox* operators_;
  QLineEdit* value_;
  QComboBox* events_;
  QPushButton* ok_;
  QString preField_, preOp_, preValue_;
  QString resultField_, resultOp_, resultValue_;
};

// The stored queries; OK gives the chosen one's text.
class CTovikDlgQMCQAddExisting : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1331;
  explicit CTovikDlgQMCQAddExisting(QWidget* parent = nullptr);
  QString Result() const { return result_; }
  void OnOk();

 private:
  QTreeWidget* list_;
  QString result_;
};

class CTovikDlgQMCreateQuery : public CBannerDialog, public console::ISettingsDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1291;
  explicit CTovikDlgQMCreateQuery(QWidget* parent = nullptr);

  void SetQuery(const QString& name, const QString& subject, const QString& description, const QString& text);
  // Trimmed edits and the lines joined by a line feed.
  bool GetQuery(QString& description, QString& subject, QString& name, QString& text) const;
  rules::Lines Lines() const;

  // The buttons.
  void OnCreate();
  void OnModify();
  void OnRemove();
  void OnRemoveAll();
  void OnAddExisting();
  void OnBracket(int commandId);
  void OnShift(bool up);
  void OnOk();

  // ISettingsDialog
  void SetValues(const console::DialogValues& values) override;
  console::DialogValues GetValues() const override;
  void SetModifyFlag(int flag) override { modifyFlag_ = flag; }
  int ModifyFlag() const override { return modifyFlag_; }
  int RunModal() override { return exec() == QDialog::Accepted ? console::kIdOk : console::kIdCancel; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyPrefill();
  void OnNameChanged(const QString& text);
  void OnJoinChanged();
  void OnSelectionChanged();
  void SetLines(const rules::Lines& lines, int select);
  QString Caption() const;

  QLineEdit* name_;
  QLineEdit* subject_;
  QLineEdit* description_;
  QComboBox* join_;
  CHScrollListBox* lines_;
  QPushButton* shiftUp_;
  QPushButton* shiftDown_;
  QPushButton* ok_;
  QString preName_, preSubject_, preDescription_, preText_;
  int modifyFlag_ = 0;
  bool cleaning_ = false;
};
