/*
 * Shows the size of the current database and takes an optional new total in MB. The check box
 * governs the size box, which is cleared and enabled or disabled on each toggle, and typed text is
 * normalised as it changes. Next has the input checked before the size and the increase flag go to
 * the sheet. The current size comes from the sheet on activation, so it must be stored there
 * before this page opens.
 */
#include "dbwizard/TovikPageModifyDbSize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"

namespace {
// Seven digits allow at most 9999999, which fits an int.
constexpr int kNewSizeDigits = 7;
}

CTovikPageModifyDbSize::CTovikPageModifyDbSize(CTovikPropertySheetCommonHandler* sheet)
    : WizardPageBase(sheet, 142, "Modify Database Size", "Enter database settings, then click \"Next\" to continue.") {
  auto* total = new QGroupBox("Total Database Size", this);
  auto* totalLayout = new QGridLayout(total);
  totalLayout->addWidget(new QLabel("Current Database Size(include all DATA and LOG files):", total), 0, 0);
  currentSize_ = new QLineEdit(total);
  currentSize_->setObjectName("id1040");
  currentSize_->setReadOnly(true);
  currentSize_->setMaximumWidth(110);
  totalLayout->addWidget(currentSize_, 0, 1);
  totalLayout->addWidget(new QLabel("MB", total), 0, 2);
  totalLayout->setColumnStretch(3, 1);
  Body()->addWidget(total);

  auto* group = new QGroupBox(this);
  group->setObjectName("id1043");
  auto* groupLayout = new QGridLayout(group);
  increase_ = new QCheckBox("      Increase Database Size", group);
  increase_->setObjectName("id1042");
  groupLayout->addWidget(increase_, 0, 0, 1, 4);
  groupLayout->addWidget(new QLabel("Enter New Database Size:", group), 1, 0);
  newSize_ = new QLineEdit(group);
  newSize_->setObjectName("id1041");
  newSize_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), newSize_));
  newSize_->setMaximumWidth(110);
  groupLayout->addWidget(newSize_, 1, 1);
  groupLayout->addWidget(new QLabel("MB", group), 1, 2);
  groupLayout->setColumnStretch(3, 1);
  Body()->addWidget(group);
  Body()->addStretch(1);

  connect(increase_, &QCheckBox::toggled, this, &CTovikPageModifyDbSize::OnIncrease);
  connect(newSize_, &QLineEdit::textChanged, this, &CTovikPageModifyDbSize::OnNewSizeChanged);
}

void CTovikPageModifyDbSize::OnInitDialog() {
  increase_->setChecked(false);
  // The box starts unticked, so the line above changes nothing and emits no toggled signal; the
  // size box has to be disabled here.
  newSize_->setEnabled(false);
  newSize_->setMaxLength(kNewSizeDigits);
  MakeTitleBold();
}

// Unticking a ticked box already runs OnIncrease, but an unticked one emits nothing, so the size
// box is cleared and disabled explicitly for both cases.
void CTovikPageModifyDbSize::ResetPage() {
  increase_->setChecked(false);
  newSize_->clear();
  newSize_->setEnabled(false);
}

void CTovikPageModifyDbSize::OnSetActive() {
  if (Sheet()->GetTaskName() == kTaskModify) {
    currentSize_->setText(QString::number(Sheet()->GetCurrentDatabaseSize()));
  }
}

void CTovikPageModifyDbSize::OnIncrease(bool on) {
  newSize_->setEnabled(on);
  // Cleared in both directions, so unticking leaves no old number behind for Next to store.
  newSize_->clear();
}

void CTovikPageModifyDbSize::OnNewSizeChanged(const QString& text) {
  const QString shown = Q(WizardInputChecks::NormalizeNewSize(S(text)));
  // setText() emits textChanged again and re-enters this handler. The comparison ends that,
  // provided that normalising an already normalised text leaves it unchanged.
  if (shown != text) newSize_->setText(shown);
}

bool CTovikPageModifyDbSize::OnWizardNext() {
  const bool increase = increase_->isChecked();
  std::string size = S(newSize_->text());
  const std::string message = WizardInputChecks::CheckModifyPage(increase, size);
  if (!message.empty()) {
    ShowInformation(Q(message));
    return false;
  }
  // Puts the text the sheet is about to receive back into the box, so both agree if the user
  // returns to this page.
  if (increase) newSize_->setText(Q(size));
  Sheet()->SetSize(size);
  Sheet()->SetIncrease(increase ? 1 : 0);
  return true;
}
