/*
 * Gives the database dialogs their banner, their placement in dialog units, background work and
 * messages from that work. RunBusy runs the work on its own thread while a nested event loop
 * serves the GUI thread. GuiPrompter depends on that loop: a message from the worker is queued to
 * the GUI thread, and the worker waits until the user has answered. The free functions at the end
 * write and parse dates with the same locale formats, so a change of format affects both
 * directions.
 */
#include "reportconsole/data/dialogs/ReportDialogBase.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QThread>
#include <thread>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/ConsoleShared.h"

namespace {

MsgIcon ToMsgIcon(DialogPrompter::Icon icon) {
  switch (icon) {
    case DialogPrompter::Icon::kInformation:
      return MsgIcon::kInformation;
    case DialogPrompter::Icon::kError:
      return MsgIcon::kError;
    case DialogPrompter::Icon::kQuestion:
      return MsgIcon::kQuestion;
    case DialogPrompter::Icon::kNone:
    default:
      return MsgIcon::kNone;
  }
}

// Runs f on the owner's (GUI) thread and waits for it.
template <typename F>
void OnGuiThread(QWidget* owner, F&& f) {
  // A blocking queued call to one's own thread would deadlock, so on the GUI thread f runs
  // directly. From a worker, f may refer to the caller's locals because the call returns only
  // after f has run.
  if (QThread::currentThread() == owner->thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::BlockingQueuedConnection);
  }
}

// "dd.MM.yy" becomes "dd.MM.yyyy". A format that already has four digits is left alone, since the
// replacement would double it to "yyyyyyyy". With two digits, 2024 would be written as 24 and read
// back as 1924.
QString FourDigitYears(QString format) {
  if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return format;
}

QString DateFormat() { return FourDigitYears(QLocale::system().dateFormat(QLocale::ShortFormat)); }
QString DateTimeFormat() { return FourDigitYears(QLocale::system().dateTimeFormat(QLocale::ShortFormat)); }

}  // namespace

void CReportBannerDialog::GuiPrompter::Show(const std::string& text, const std::string& caption, Icon icon) {
  OnGuiThread(owner_, [&] {
    ShowMessageBox(owner_, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kOk,
                   ToMsgIcon(icon));
  });
}

bool CReportBannerDialog::GuiPrompter::AskYesNo(const std::string& text, const std::string& caption, Icon icon) {
  bool yes = false;
  OnGuiThread(owner_, [&] {
    yes = ShowMessageBox(owner_, QString::fromStdString(text), QString::fromStdString(caption), MsgButtons::kYesNo,
                         ToMsgIcon(icon)) == MsgAnswer::kYes;
  });
  return yes;
}

CReportBannerDialog::CReportBannerDialog(QWidget* parent, int dialogId, const QString& caption, int widthUnits,
                                         int heightUnits)
    : QDialog(parent), units_(DialogFont()), prompter_(this) {
  setObjectName(QStringLiteral("id%1").arg(dialogId));
  setWindowTitle(caption);
  setFont(DialogFont());
  // Computed again from the font the dialog really has after setFont, because all later placement
  // is scaled by it.
  units_ = DialogUnits(font());
  // The dialog is at least 300 pixels wide, half the banner, however small its units come out; the
  // strip's 55 pixels are added to the body's height.
  setFixedSize(std::max(units_.X(widthUnits), kBannerWidth / 2), kBannerHeight + units_.Y(heightUnits));
}

void CReportBannerDialog::Place(QWidget* control, int x, int y, int width, int height) const {
  QRect rect = units_.Rect(x, y, width, height);
  // Dialog-unit row 0 lies directly under the strip, at pixel 55.
  rect.translate(0, kBannerHeight);
  control->setGeometry(rect);
}

// QDialog's own reject would end with result 0; callers of these dialogs get 2.
void CReportBannerDialog::reject() { done(2); }

void CReportBannerDialog::SetBanner(const QIcon& icon, const QString& text) {
  bannerIcon_ = icon;
  bannerText_ = text;
  update();
}

void CReportBannerDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  const QRect band(0, 0, std::min(width(), kBannerWidth), kBannerHeight);
  const QPalette& pal = palette();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pal.color(QPalette::Mid));
  painter.setBrush(pal.color(QPalette::Base));
  painter.drawRoundedRect(band.adjusted(2, 2, -3, -3), 6, 6);
  // In a 300 pixel wide dialog the icon sits at x 12, y 11 and ends at x 43. The text then starts
  // at x 55 and is 233 wide, which leaves 12 pixels at the right.
  const QRect iconRect(12, (kBannerHeight - 32) / 2, 32, 32);
  QIcon icon = bannerIcon_.isNull() ? style()->standardIcon(QStyle::SP_DriveNetIcon) : bannerIcon_;
  icon.paint(&painter, iconRect);
  painter.setPen(pal.color(QPalette::Text));
  const QRect textRect(iconRect.right() + 12, 4, band.width() - iconRect.right() - 24, kBannerHeight - 8);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, bannerText_);
}

void CReportBannerDialog::showEvent(QShowEvent* event) {
  // The substitute font runs wider than the one the layouts were drawn
  // for: texts of boxes, radios and labels keep their whole width.
  if (!widened_) {
    // Done at the first show because derived constructors add the controls after this class's
    // constructor has run. Controls are only ever widened, and only direct children are looked at.
    widened_ = true;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (qobject_cast<QCheckBox*>(child) != nullptr || qobject_cast<QRadioButton*>(child) != nullptr ||
          qobject_cast<QLabel*>(child) != nullptr) {
        child->resize(std::max(child->width(), child->sizeHint().width()), child->height());
      }
    }
  }
  QDialog::showEvent(event);
}

void CReportBannerDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // Escape does not close the dialog
    return;
  }
  QDialog::keyPressEvent(event);
}

void CReportBannerDialog::RunBusy(const std::function<void()>& work) {
  // Set before the nested loop starts, so that handlers reached through it can see from Busy()
  // that work is running.
  busy_ = true;
  setEnabled(false);
  CWaitCursor wait;
  QEventLoop loop;
  std::thread worker([&] {
    // The work must not let an exception out: on a std::thread that would end the program.
    work();
    // The quit is queued to the loop's own thread. If the work ends before exec begins, the
    // request waits in the queue and still ends the loop.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // After the join the results the work wrote are visible to the caller, and nothing refers to
  // loop or work any longer.
  worker.join();
  setEnabled(true);
  busy_ = false;
}

QString ScheduleDateText(const QDate& date) { return QLocale::system().toString(date, DateFormat()); }

QString ScheduleDateTimeText(const QDateTime& moment) {
  return QLocale::system().toString(moment, DateTimeFormat());
}

// Text that does not match the format gives an invalid QDate, so callers need to check isValid.
QDate ParseScheduleDate(const QString& text) { return QLocale::system().toDate(text, DateFormat()); }

QDateTime ParseScheduleDateTime(const QString& text) {
  return QLocale::system().toDateTime(text, DateTimeFormat());
}
