#pragma once
// Base of the schedule, list-entry, picker and file-server entry dialogs:
// Escape never closes them (Cancel and the close box do), and their controls
// are named "id<resource id>" so that tests and the frame find them.
#include <QDialog>
#include <QKeyEvent>
#include <QString>

#include "gui/MessageBoxHelper.h"

// Which keys the dialog swallows.
enum class DialogKeys { kNoEscape, kNoEscapeNoEnter, kNormal };

class CEntryDialogBase : public QDialog {
  Q_OBJECT

 public:
  explicit CEntryDialogBase(QWidget* parent = nullptr, DialogKeys keys = DialogKeys::kNoEscape)
      : QDialog(parent), keys_(keys) {}

  template <class W>
  static W* Named(W* widget, int id) {
    widget->setObjectName(QString("id%1").arg(id));
    return widget;
  }

  void Info(const QString& text, const QString& caption) {
    ShowMessageBox(this, text, caption, MsgButtons::kOk, MsgIcon::kInformation);
  }
  bool AskYesNo(const QString& text, const QString& caption) {
    return ShowMessageBox(this, text, caption, MsgButtons::kYesNo, MsgIcon::kQuestion) == MsgAnswer::kYes;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool escape = event->key() == Qt::Key_Escape;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((escape && keys_ != DialogKeys::kNormal) || (enter && keys_ == DialogKeys::kNoEscapeNoEnter)) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  DialogKeys keys_;
};
