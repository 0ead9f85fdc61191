/*
 * Asks for one email address and closes with Accepted only when it passes the check. OK trims the
 * typed text and tests it; a refused text brings a message and leaves the dialog open for
 * correction.
 */
#include "reportconsole/export/gui/DlgEmailAddress.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "gui/MessageBoxHelper.h"
#include "reportconsole/export/EmailAddressCheck.h"

CDlgEmailAddress::CDlgEmailAddress(QWidget* parent)
    : CReportBannerDialog(parent, 370, QString::fromUtf8(kEnterEmailAddressCaption), 220, 50) {
  SetBanner(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("Enter Email Address"));
  auto* label = new QLabel(QStringLiteral("Email address:"), this);
  Place(label, 7, 6, 60, 10);
  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("id1055"));
  Place(address_, 68, 4, 145, 13);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("IDOK"));
  ok_->setDefault(true);
  Place(ok_, 108, 28, 50, 14);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("IDCANCEL"));
  Place(cancel_, 163, 28, 50, 14);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CDlgEmailAddress::OnOK() {
  const QString text = address_->text().trimmed();
  // Override cursors stack, so this one is restored before the message box can appear, or the box
  // would show the wait cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool valid = !text.isEmpty() && IsValidEmailAddress(text.toStdString());
  QApplication::restoreOverrideCursor();
  if (!valid) {
    ShowMessageBox(this, QString::fromUtf8(kMsgEnterValidEmailAddress), QString::fromUtf8(kEnterEmailAddressCaption),
                   MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  // Stored before accept, because the caller reads it once exec returns.
  m_strAddress = text;
  accept();
}
