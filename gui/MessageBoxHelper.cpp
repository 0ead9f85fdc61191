/*
 * Shows a modal message box and translates its result, or answers without one while a
 * ScopedMessageBoxAnswers exists. ShowMessageBox settles the caption, then asks the innermost
 * scope through g_answers; only when there is none does it build a QMessageBox. Scopes nest as a
 * stack linked by previous_, so they must end in the reverse order of their creation.
 */
#include "gui/MessageBoxHelper.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {

// Innermost live scope, not owned; null means real boxes are shown. There is no locking, so scopes
// and boxes belong on one thread.
ScopedMessageBoxAnswers* g_answers = nullptr;

// Both sets with a Cancel button fall to the default.
MsgAnswer CloseAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kOk:
      return MsgAnswer::kOk;
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoDefaultNo:
      return MsgAnswer::kNo;
    default:
      return MsgAnswer::kCancel;
  }
}

}  // namespace

ScopedMessageBoxAnswers::ScopedMessageBoxAnswers(std::vector<MsgAnswer> answers)
    : answers_(answers.begin(), answers.end()), previous_(g_answers) {
  g_answers = this;
}

ScopedMessageBoxAnswers::~ScopedMessageBoxAnswers() { g_answers = previous_; }

// The call is recorded even when the queue is empty. A queued answer isn't checked against the
// buttons, so a kYes queued for an OK box is returned as it is.
MsgAnswer ScopedMessageBoxAnswers::Answer(const QString& text, const QString& caption, MsgButtons buttons,
                                          MsgIcon icon) {
  shown_.push_back({text, caption, buttons, icon});
  if (answers_.empty()) return CloseAnswer(buttons);
  const MsgAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

MsgAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& ownCaption, MsgButtons buttons,
                         MsgIcon icon) {
  // Settled before the scope is asked, so shown() holds the caption a user would have seen.
  const QString caption = ownCaption.isEmpty() ? QGuiApplication::applicationDisplayName() : ownCaption;
  if (g_answers != nullptr) return g_answers->Answer(text, caption, buttons, icon);

  QMessageBox::StandardButtons standard;
  switch (buttons) {
    case MsgButtons::kOk:
      standard = QMessageBox::Ok;
      break;
    case MsgButtons::kOkCancel:
      standard = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoDefaultNo:
      standard = QMessageBox::Yes | QMessageBox::No;
      break;
    case MsgButtons::kYesNoCancel:
      standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case MsgIcon::kNone:
      break;
    case MsgIcon::kInformation:
      qtIcon = QMessageBox::Information;
      break;
    case MsgIcon::kWarning:
      qtIcon = QMessageBox::Warning;
      break;
    case MsgIcon::kError:
      qtIcon = QMessageBox::Critical;
      break;
    case MsgIcon::kQuestion:
      qtIcon = QMessageBox::Question;
      break;
  }
  QMessageBox box(qtIcon, caption, text, standard, parent);
  // Plain kYesNo has the same buttons but leaves the default to Qt.
  if (buttons == MsgButtons::kYesNoDefaultNo) {
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MsgAnswer::kOk;
    case QMessageBox::Yes:
      return MsgAnswer::kYes;
    case QMessageBox::No:
      return MsgAnswer::kNo;
    case QMessageBox::Cancel:
      return MsgAnswer::kCancel;
    default:
      return CloseAnswer(buttons);
  }
}
