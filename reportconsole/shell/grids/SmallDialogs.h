#pragma once
// The report console's small windows: the progress window with Stop and an
// animation (CTovikDlgAnimate), the "Please wait while loading report..."
// window (CTovikDlgRefreshReport) and the desktop alert's contents
// (CTovikDlgPopup), plus the hooks that put them into the main frame.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "reportconsole/shell/gui/MainFrame.h"

class QLabel;
class QMovie;
class QPushButton;

// Our animations (the former AVI 356 and GIF 337).
inline constexpr const char* kProgressAnimation = ":/reportgrids/356.gif";
inline constexpr const char* kLoadingAnimation = ":/reportgrids/337.gif";
inline constexpr const char* kLoadingReportText = "Please wait while loading report...";
inline constexpr const char* kAlertCaption = "VarnelAuditor for File Server";

// The console's constants of the desktop alert; tests shorten the period.
struct ReportAlertConstants {
  int closeAfterMs = 10000;
  int transparency = 200;  // of 255
};
extern ReportAlertConstants g_reportAlertConstants;

class CTovikDlgAnimate : public QDialog, public FrameProgressWindow {
  Q_OBJECT
 public:
  explicit CTovikDlgAnimate(QWidget* parent = nullptr);
  ~CTovikDlgAnimate() override;

  // The owner's flag, set to 1 by Stop (once).
  int* m_pStopFlag = nullptr;

  void SetText(const QString& text) override;
  void Show(std::function<void()> onStop) override;
  void Close() override;
  void OnStop();

  QPushButton* StopButton() const { return stop_; }
  QLabel* MessageStatic() const { return message_; }
  QMovie* Movie() const { return movie_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* animation_ = nullptr;
  QMovie* movie_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* stop_ = nullptr;
  std::function<void()> onStop_;
};

class CTovikDlgRefreshReport : public QDialog {
  Q_OBJECT
 public:
  explicit CTovikDlgRefreshReport(const QString& unused = QString());
  ~CTovikDlgRefreshReport() override;

  // Shows the window over frame's window, disabling it when it was enabled.
  bool ShowModeless(QWidget* frame);
  // Closes the window and re-enables the owner it disabled.
  void DestroyWindow();

  bool OwnerDisabled() const { return m_bOwnerDisabled; }
  QPushButton* StopButton() const { return stop_; }
  QMovie* Movie() const { return movie_; }

 signals:
  // Stop (1086): the report views cancel the running query.
  void stopRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* m_pOwner = nullptr;
  bool m_bOwnerDisabled = false;
  QLabel* image_ = nullptr;
  QMovie* movie_ = nullptr;
  QPushButton* stop_ = nullptr;
};

// The alert's contents in a frameless window that closes itself; a new
// message replaces both texts and starts the period again.
class CTovikDlgPopup : public QWidget {
  Q_OBJECT
 public:
  explicit CTovikDlgPopup(QWidget* parent = nullptr);
  void SetMessageText(const QString& text);
  void SetTitleText(const QString& text);
  QString MessageText() const;
  QString TitleText() const;
  // Shows the alert (again) and restarts its closing time.
  void Popup();

 private:
  QLabel* message_ = nullptr;
  QLabel* title_ = nullptr;
  QTimer closeTimer_;
};

// Puts the progress window and the alert into the frame's hooks; the alert
// lives with the frame.
void InstallReportSmallWindows(CMainFrame& frame);
