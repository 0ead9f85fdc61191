/*
 * Takes the shrink method and percentage for the shrink task. The percentage box is enabled for
 * the methods other than Default. Activation reloads the percentage from the sheet but keeps a
 * method already chosen, and Next checks the percentage before storing both values. Under another
 * task, activation only empties the box.
 */
#include "dbwizard/TovikPageShrink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "auditdb/TovikODBCRecordSet.h"
#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardInputChecks.h"

namespace {
constexpr int kPercentageDigits = 2;
}

CTovikPageShrink::CTovikPageShrink(CTovikPropertySheetCommonHandler* sheet)
    : WizardPageBase(sheet, 143, "Enter Shrink Settings",
                     "Select the file percentage and shrink method, then click \"Next\" to continue.") {
  auto* methods = new QGroupBox("Shrink Method", this);
  auto* methodsLayout = new QVBoxLayout(methods);
  auto addMethod = [&](int id, const char* text) {
    // Sharing the group box as parent is what makes the four buttons exclude one another.
    auto* button = new QRadioButton(text, methods);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    // clicked is emitted for the user's clicks but not by setChecked(), so code that checks a
    // button must also bring the percentage box into line.
    connect(button, &QRadioButton::clicked, this, &CTovikPageShrink::OnMethod);
    methodsLayout->addWidget(button);
    return button;
  };
  default_ = addMethod(1047, "Default");
  emptyFile_ = addMethod(1048, "Empty File");
  noTruncate_ = addMethod(1049, "No Truncate");
  onlyTruncate_ = addMethod(1050, "Truncate Only");
  Body()->addWidget(methods);

  auto* percent = new QGroupBox("Shrink Percentage", this);
  auto* percentLayout = new QHBoxLayout(percent);
  percentLayout->addWidget(new QLabel("Percentage :", percent));
  percentage_ = new QLineEdit(percent);
  percentage_->setObjectName("id1046");
  percentage_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), percentage_));
  percentage_->setMaximumWidth(60);
  percentLayout->addWidget(percentage_);
  percentLayout->addWidget(new QLabel("%", percent));
  percentLayout->addStretch(1);
  Body()->addWidget(percent);

  auto* note = new QLabel(kShrinkNote, this);
  note->setObjectName("shrinkNote");
  note->setWordWrap(true);
  Body()->addWidget(note);
  Body()->addStretch(1);
}

void CTovikPageShrink::OnInitDialog() { MakeTitleBold(); }

void CTovikPageShrink::OnMethod() { percentage_->setEnabled(!default_->isChecked()); }

void CTovikPageShrink::ShowSettings() {
  // The limit is set before the text, so a longer stored value is cut when shown: "100" would
  // appear as "10".
  percentage_->setMaxLength(kPercentageDigits);
  percentage_->setText(Q(Sheet()->GetSettings().shrinkPercentage));
  // No button is checked when the page is built, so the first activation picks Default; later ones
  // leave the user's choice alone.
  if (!emptyFile_->isChecked() && !noTruncate_->isChecked() && !onlyTruncate_->isChecked()) {
    default_->setChecked(true);
  }
  OnMethod();
}

void CTovikPageShrink::ResetPage() {
  // The sheet's copy must change too, since ShowSettings refills the box from it on the next
  // activation.
  Sheet()->SetShrinkPercentage("10");
  percentage_->setText("10");
  default_->setChecked(true);
  percentage_->setEnabled(false);
}

void CTovikPageShrink::OnSetActive() {
  if (Sheet()->GetTaskName() != kTaskShrink) {
    // Only the box is emptied; the percentage held by the sheet stays.
    percentage_->clear();
    return;
  }
  ShowSettings();
}

bool CTovikPageShrink::OnWizardNext() {
  const std::string percentage = S(percentage_->text());
  const std::string message = WizardInputChecks::CheckShrinkPage(default_->isChecked(), percentage);
  if (!message.empty()) {
    ShowInformation(Q(message));
    return false;
  }
  Sheet()->SetShrinkPercentage(percentage);
  // At most one of the tests below can match because the buttons are exclusive, so Default remains
  // when none does.
  const char* method = kShrinkDefault;
  if (emptyFile_->isChecked()) method = kShrinkEmptyFile;
  if (noTruncate_->isChecked()) method = kShrinkNoTruncate;
  if (onlyTruncate_->isChecked()) method = kShrinkOnlyTruncate;
  Sheet()->SetShrinkMethod(method);
  return true;
}
