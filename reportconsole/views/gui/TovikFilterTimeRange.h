#pragma once
// "Select Time Span": the report's time filter, the last 24 hours, 7 days or
// 30 days before the moment of OK, or a fixed period between two dates and
// times. OK stores the span into the frame's holder, keeps its display text
// and tells the frame with RPM_DIALOG_CONFIRM (1012) before it closes; a
// refused OK leaves the dialog open with the input. Escape does not close
// it. Controls carry their ids as object names ("id1005", "id1012").
#include <QDate>
#include <QTime>
#include <string>

#include "reportconsole/data/TovikFilterMain.h"
#include "reportconsole/data/dialogs/ReportDialogBase.h"
#include "reportconsole/views/gui/FilterDialogContext.h"

class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

class CTovikFilterTimeRange : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CTovikFilterTimeRange(const FilterDialogContext& context, QWidget* parent = nullptr);

  void SetTimeSpan(const ST_TIME_SPAN& span);
  // The text of the confirmed span, valid after OK.
  const std::string& SpanText() const { return spanText_; }

  // "The last <hours> hours".
  static std::string FormatLastHoursText(const std::string& hours);
  // "Monday, Jan 5, 2015 " and the time in this machine's locale.
  static std::string FormatDateTimeText(const QDate& date, const QTime& time);

 private:
  void ShowTimeSpan();
  void OnLastHours();
  void OnFixedPeriod();
  void OnOK();
  void Confirm(const ST_TIME_SPAN& span);

  FilterDialogContext context_;
  ST_TIME_SPAN loaded_;
  std::string spanText_;
  QRadioButton* lastHours_;
  QComboBox* hoursList_;
  QLineEdit* hoursEdit_;
  QRadioButton* fixed_;
  QCalendarWidget* fromDate_;
  QTimeEdit* fromTime_;
  QCalendarWidget* toDate_;
  QTimeEdit* toTime_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

inline constexpr int kTimeSpanOkId = 1012;
inline constexpr const char* kEditTimeSpanCaption = "Edit Time Span";
