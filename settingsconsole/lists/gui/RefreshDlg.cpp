#include "settingsconsole/lists/gui/RefreshDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/TovikGIF.h"

CRefreshDlg::CRefreshDlg(const QString& message, bool stopAllowed, std::atomic<int>* stopFlag)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      message_(message),
      stopAllowed_(stopAllowed),
      stopFlag_(stopFlag) {
  setObjectName("CRefreshDlg");
  setAutoFillBackground(false);
  setMinimumSize(293, 60);  // 195 by 37 dialog units
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  picture_ = new CTovikGIF(this);
  picture_->setObjectName("id1414");
  text_ = new QLabel(message_, this);
  text_->setObjectName("id1415");
  row->addWidget(picture_);
  row->addWidget(text_, 1);
  layout->addLayout(row);
  stop_ = new QPushButton("Stop", this);
  stop_->setObjectName("id1416");
  stop_->setDefault(true);
  stop_->setAutoDefault(true);
  layout->addWidget(stop_, 0, Qt::AlignHCenter);
  connect(stop_, &QPushButton::clicked, this, &CRefreshDlg::OnStop);
  stop_->setEnabled(true);
  stop_->setVisible(stopAllowed_);
  // A picture that does not load leaves the window without one.
  if (picture_->LoadFromResource("GIF")) {
    picture_->Draw();
  } else {
    picture_->hide();
  }
  installEventFilter(this);
  stop_->installEventFilter(this);
}

CRefreshDlg::~CRefreshDlg() {
  // A creator that only closed the window relies on this.
  ReleaseOwner();
}

bool CRefreshDlg::CreateModeless(QWidget* parent) {
  owner_ = parent == nullptr ? nullptr : parent->window();
  if (owner_ != nullptr && owner_->isEnabled()) {
    owner_->setEnabled(false);
    ownerDisabled_ = true;
  }
  setParent(parent, windowFlags());
  // The disabled owner would take its child window with it.
  setEnabled(true);
  return true;
}

void CRefreshDlg::SetMessageText(const QString& text) {
  message_ = text;
  text_->setText(text);
}

void CRefreshDlg::ReleaseOwner() {
  if (waitCursor_) {
    QApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  if (!ownerDisabled_) return;
  ownerDisabled_ = false;
  if (owner_ != nullptr) owner_->setEnabled(true);
}

void CRefreshDlg::DestroyWindow() {
  ReleaseOwner();
  picture_->Stop();
  hide();
}

void CRefreshDlg::OnStop() {
  if (!stop_->isEnabled()) return;
  stop_->setEnabled(false);
  if (stopFlag_ != nullptr) stopFlag_->store(1);
  SetMessageText("Please wait while it stops.");
  if (!waitCursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
  }
  emit stopRequested();
}

bool CRefreshDlg::eventFilter(QObject* watched, QEvent* event) {
  // Without Stop no key acts on the window, Enter and Esc included.
  if (!stopAllowed_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CRefreshDlg::keyPressEvent(QKeyEvent* event) {
  // Esc never closes the window: only its creator does.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CRefreshDlg::closeEvent(QCloseEvent* event) {
  // The creator ends the window when its work is over, not the user.
  if (isVisible() && event->spontaneous()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CRefreshDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  QDialog::paintEvent(event);
}
