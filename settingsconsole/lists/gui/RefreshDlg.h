#pragma once
// CRefreshDlg (449): the modeless progress window shown while a long
// operation runs on a worker: an animated picture, one line of text and,
// when the creator allows it, a Stop button. While it exists its owner
// window is disabled; the owner is enabled again exactly once, by
// DestroyWindow or at the latest by the destructor.
#include <QDialog>
#include <QPointer>

#include <atomic>

class QLabel;
class QPushButton;
class CTovikGIF;

class CRefreshDlg : public QDialog {
  Q_OBJECT

 public:
  // stopFlag: the creator's stop request, set to 1 by Stop; the worker reads
  // it from its own thread. May be null when the creator listens to
  // stopRequested instead.
  CRefreshDlg(const QString& message, bool stopAllowed, std::atomic<int>* stopFlag = nullptr);
  ~CRefreshDlg() override;

  // Disables the parent's window (when enabled) and makes this window its
  // child; the creator shows it.
  bool CreateModeless(QWidget* parent);
  void SetMessageText(const QString& text);
  QString MessageText() const { return message_; }
  // Enables an owner this dialog disabled and closes the window.
  void DestroyWindow();
  bool OwnerDisabled() const { return ownerDisabled_; }

 signals:
  // Stop was clicked (once: the button is disabled after it).
  void stopRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnStop();
  void ReleaseOwner();

  QString message_;
  bool stopAllowed_;
  std::atomic<int>* stopFlag_;
  CTovikGIF* picture_;
  QLabel* text_;
  QPushButton* stop_;
  QPointer<QWidget> owner_;
  bool ownerDisabled_ = false;
  bool waitCursor_ = false;
};
