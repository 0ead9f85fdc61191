#pragma once
// "Enter Email Address" (dialog 370): one address for a schedule's mailing
// list. OK trims the text and accepts it only when IsValidEmailAddress
// does; the accepted address is m_strAddress.
#include <QString>

#include "reportconsole/data/dialogs/ReportDialogBase.h"

class QLineEdit;
class QPushButton;

inline constexpr const char* kEnterEmailAddressCaption = "Enter Email Address";
inline constexpr const char* kMsgEnterValidEmailAddress = "Please enter valid email address.";

class CDlgEmailAddress : public CReportBannerDialog {
  Q_OBJECT

 public:
  explicit CDlgEmailAddress(QWidget* parent = nullptr);

  QString m_strAddress;

 private:
  void OnOK();

  QLineEdit* address_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
