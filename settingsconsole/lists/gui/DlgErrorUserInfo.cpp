/*
 * Asks a modal yes or no question about a list of users. AskBlockedUsers builds the dialog on the
 * stack, fills it through SetMode and SetUsers, runs it and compares the exec result with 1. The
 * buttons end the run with their own codes, and reject ends it with the code of No, so the close
 * box counts as No.
 */
#include "settingsconsole/lists/gui/DlgErrorUserInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgErrorUserInfo::CDlgErrorUserInfo(QWidget* parent) : QDialog(parent) {
  setObjectName("CDlgErrorUserInfo");
  setWindowTitle("User Information");
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setObjectName("id1441");
  text_->setWordWrap(true);
  layout->addWidget(text_);
  list_ = new QTreeWidget(this);
  list_->setObjectName("id1423");
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"User Group Name", "User Name"});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 250);
  list_->setMinimumSize(420, 160);
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* yes = new QPushButton("Yes", this);
  yes->setObjectName("id1");
  yes->setDefault(true);
  auto* no = new QPushButton("No", this);
  no->setObjectName("id2");
  connect(yes, &QPushButton::clicked, this, [this] { done(1); });
  connect(no, &QPushButton::clicked, this, [this] { done(2); });
  buttons->addWidget(yes);
  buttons->addWidget(no);
  layout->addLayout(buttons);
  // Gives the label a text before a caller picks a mode; any value other than kModifiedGroup
  // selects this same text.
  SetMode(kNewGroup);
}

void CDlgErrorUserInfo::SetMode(int mode) {
  // Both texts as the product has always shown them.
  text_->setText(mode == kModifiedGroup
                     ? "Cannot modify following user(s) to new group as they are running under rule managemnt. Do you "
                       "wish to continue with rest of the users?"
                     : "Cannot replace following user(s) to new group as they are running under rule managemnt. Do "
                       "you wish to continue with rest of the users?");
}

void CDlgErrorUserInfo::SetUsers(const StringArray& groups, const StringArray& users) {
  list_->clear();
  // The users decide the row count: three users with two groups give three rows, the last with a
  // blank group.
  for (std::size_t i = 0; i < users.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, i < groups.size() ? QString::fromStdString(groups[i]) : QString());
    item->setText(1, QString::fromStdString(users[i]));
  }
}

void CDlgErrorUserInfo::reject() { done(2); }

// QDialog would answer Escape with reject, which here means No; accepting the event keeps the
// question open.
void CDlgErrorUserInfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Takes users before groups, while SetUsers takes groups first.
bool AskBlockedUsers(QWidget* owner, int mode, const StringArray& users, const StringArray& groups) {
  CDlgErrorUserInfo dialog(owner);
  dialog.SetMode(mode);
  dialog.SetUsers(groups, users);
  return dialog.exec() == 1;
}
