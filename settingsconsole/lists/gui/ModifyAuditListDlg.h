#pragma once
// CModifyAuditListDlg (577): the three-way question the object-list wizard
// asks before it changes an object list other policies use. The modal run
// returns 1 "Create New Object List", 3 "Modify Existing", 2 "Cancel" (and
// the close box). Esc does nothing.
#include <QDialog>

class CModifyAuditListDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kCreateNew = 1;
  static constexpr int kCancel = 2;
  static constexpr int kModifyExisting = 3;

  explicit CModifyAuditListDlg(QWidget* parent = nullptr);

 public slots:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
