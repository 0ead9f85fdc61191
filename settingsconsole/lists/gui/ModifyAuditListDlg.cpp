/*
 * Asks whether to create a new object list, change the existing one or cancel, and ends the modal
 * run through done() with a distinct result for each answer.
 */
#include "settingsconsole/lists/gui/ModifyAuditListDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CModifyAuditListDlg::CModifyAuditListDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CModifyAuditListDlg");
  setWindowTitle("Modify Object List");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName("id511");
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QLabel(
      "Modifying selected Object List will affect other policies it is being used in. you can create new Object "
      "List with these changes.",
      this);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  top->addWidget(text, 1);
  layout->addLayout(top);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  struct Button {
    int id;
    const char* text;
  };
  for (const Button& b : {Button{kCreateNew, "Create New Object List"}, Button{1476, "Modify Existing"},
                          Button{kCancel, "Cancel"}}) {
    auto* button = new QPushButton(b.text, this);
    button->setObjectName(QString("id%1").arg(b.id));
    // Button ids double as results except 1476, which becomes 3. Callers should read the result: 1
    // equals QDialog::Accepted, but 2 and 3 emit neither accepted() nor rejected().
    const int result = b.id == 1476 ? kModifyExisting : b.id;
    // Enter picks this button unless another one has the focus.
    button->setDefault(b.id == kCreateNew);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
}

// The close box ends up here; QDialog's own version would return 0 instead of 2.
void CModifyAuditListDlg::reject() { done(kCancel); }

void CModifyAuditListDlg::keyPressEvent(QKeyEvent* event) {
  // Stopped before QDialog sees it, since its handler would call reject().
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
