/*
 * Builds the frame shared by the wizard's pages and steers when a page may be left. Activate runs
 * a page's hooks, validatePage turns Next into OnWizardNext, and Advance leaves the page later,
 * once background work is done. The sheet's busy state blocks both validatePage and isComplete,
 * while advancing_ carries the permission from Advance to validatePage.
 */
#include "dbwizard/WizardPageBase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

#include "gui/MessageBoxHelper.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"

namespace {

// The page's controls sit in this area; the notices they send their parent
// (a list dropping down) go on to the page.
class ContentArea : public QWidget {
 public:
  explicit ContentArea(QWidget* page) : QWidget(page) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) {
      // Sent synchronously, so the sender gets the page's own answer and the event stays the
      // sender's property.
      return QCoreApplication::sendEvent(parentWidget(), e);
    }
    return QWidget::event(e);
  }
};

}  // namespace

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

WizardPageBase::WizardPageBase(CTovikPropertySheetCommonHandler* sheet, int dialogId, const QString& title,
                               const QString& instruction)
    : QWizardPage(sheet), sheet_(sheet) {
  setObjectName(QStringLiteral("id%1").arg(dialogId));
  auto* outer = new QVBoxLayout(this);
  title_ = new QLabel(title, this);
  title_->setObjectName("id1075");
  title_->setWordWrap(true);
  outer->addWidget(title_);
  if (!instruction.isEmpty()) {
    auto* line = new QLabel(instruction, this);
    line->setWordWrap(true);
    line->setContentsMargins(16, 0, 0, 0);
    outer->addWidget(line);
  }
  content_ = new ContentArea(this);
  body_ = new QVBoxLayout(content_);
  body_->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(content_, 1);
  busyBar_ = new QProgressBar(this);
  busyBar_->setObjectName("busyBar");
  // An equal minimum and maximum makes Qt show a moving bar without a percentage.
  busyBar_->setRange(0, 0);
  busyBar_->setTextVisible(false);
  busyBar_->setMaximumHeight(12);
  busyBar_->hide();
  outer->addWidget(busyBar_);
}

void WizardPageBase::MakeTitleBold() {
  QFont font = title_->font();
  font.setBold(true);
  title_->setFont(font);
}

void WizardPageBase::Activate() {
  if (!created_) {
    // Set before the call, so an Activate reached from within OnInitDialog does not run it a
    // second time.
    created_ = true;
    OnInitDialog();
  }
  OnSetActive();
}

bool WizardPageBase::validatePage() {
  // The permission is used up by reading it, so it covers one step only; the next press of Next
  // asks OnWizardNext again.
  if (std::exchange(advancing_, false)) return true;
  if (sheet_->IsBusy()) return false;
  return OnWizardNext();
}

// Qt asks again only after completeChanged, so a change of the busy state needs UpdateButtons to
// reach the buttons.
bool WizardPageBase::isComplete() const { return !sheet_->IsBusy(); }

void WizardPageBase::ShowBusy(bool busy) {
  // Disabling the controls moves the focus off them: it comes back to the
  // control the administrator was in (the database list that is being
  // filled), so typing goes on there.
  if (busy) {
    QWidget* focus = QApplication::focusWidget();
    // Focus outside the content area, such as on a wizard button, is not remembered.
    focusBeforeBusy_ = focus != nullptr && content_->isAncestorOf(focus) ? focus : nullptr;
  }
  busyBar_->setVisible(busy);
  content_->setEnabled(!busy);
  // The controls are enabled again by now, which setFocus needs. The QPointer reads as null if the
  // control was destroyed meanwhile.
  if (!busy && focusBeforeBusy_ != nullptr) {
    focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    focusBeforeBusy_ = nullptr;
  }
}

void WizardPageBase::Advance() {
  // Must be set before next(), which calls validatePage on this page; otherwise OnWizardNext would
  // start its work over again.
  advancing_ = true;
  if (sheet_->nextId() == -1) {
    sheet_->accept();
  } else {
    sheet_->next();
  }
  // Cleared here as well, in case validatePage did not use it up: a leftover flag would let a
  // later Next skip its checks.
  advancing_ = false;
}

void WizardPageBase::ShowInformation(const QString& text) {
  ShowMessageBox(this, text, kWizardCaption, MsgButtons::kOk, MsgIcon::kInformation);
}

void WizardPageBase::ShowError(const QString& text) {
  ShowMessageBox(this, text, kWizardCaption, MsgButtons::kOk, MsgIcon::kError);
}
