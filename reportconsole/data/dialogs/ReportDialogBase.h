#pragma once
// What the report console's database dialogs share: the banner strip along
// the top (icon and text), Escape that does not close, a body below the
// strip on which controls sit at dialog-unit positions, long work on a
// worker thread while the dialog waits disabled with the wait cursor, and
// the prompter that shows the logic's messages on the GUI thread. Controls
// are the dialog's own children (their notices reach it), placed in dialog
// units below the strip.
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>

#include "gui/DialogUnits.h"
#include "reportconsole/data/dialogs/DialogPrompter.h"

class QLabel;

class CReportBannerDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kBannerWidth = 600;
  static constexpr int kBannerHeight = 55;

  CReportBannerDialog(QWidget* parent, int dialogId, const QString& caption, int widthUnits, int heightUnits);

  void SetBanner(const QIcon& icon, const QString& text);
  const QString& BannerText() const { return bannerText_; }

  // Runs work on a worker thread; meanwhile the dialog is disabled, shows
  // the wait cursor and keeps painting. Returns when the work is done.
  void RunBusy(const std::function<void()>& work);
  bool Busy() const { return busy_; }

  // Shows the logic's messages over this dialog.
  DialogPrompter& Prompter() { return prompter_; }

 protected:
  // Places a control at a dialog-unit rectangle below the strip.
  void Place(QWidget* control, int x, int y, int width, int height) const;
  const DialogUnits& units() const { return units_; }
  // Cancel and the close button end the dialog with IDCANCEL (2).
  void reject() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class GuiPrompter : public DialogPrompter {
   public:
    explicit GuiPrompter(QWidget* owner) : owner_(owner) {}
    void Show(const std::string& text, const std::string& caption, Icon icon) override;
    bool AskYesNo(const std::string& text, const std::string& caption, Icon icon) override;

   private:
    QWidget* owner_;
  };

  DialogUnits units_;
  QIcon bannerIcon_;
  QString bannerText_;
  GuiPrompter prompter_;
  bool busy_ = false;
  bool widened_ = false;
};

// Dates and times as the schedule files keep them: the locale's short form
// with four-digit years, so that they read back unchanged.
QString ScheduleDateText(const QDate& date);
QString ScheduleDateTimeText(const QDateTime& moment);
QDate ParseScheduleDate(const QString& text);
QDateTime ParseScheduleDateTime(const QString& text);
