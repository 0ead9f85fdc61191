/*
 * Runs the dialog that edits the duplicate time gap and the pattern mode; the gap's text is the
 * value that counts and the up-down arrows mirror it. Typing, arrow clicks and leaving the edit go
 * through small handlers that keep text and arrows in step without calling each other in circles.
 * OK works in a fixed order: store the settings, write the gap to the audit databases, tell the
 * main frame, close. The database writer reports through a callback, and a local event loop holds
 * OK back until that report has arrived.
 */
#include "settingsconsole/shell/gui/DlgAdvanceSettings.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <memory>
#include <vector>

#include "gui/MessageBoxHelper.h"
#include "gui/UserMessage.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/shell/AdvancedSettings.h"
#include "settingsconsole/shell/SaveHub.h"
#include "settingsconsole/shell/TimeGapWriter.h"
#include "settingsconsole/shell/ViewCommandHub.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"

CTovikDlgAdvanceSettings::CTovikDlgAdvanceSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("CTovikDlgAdvanceSettings");
  setWindowTitle("Advanced Settings");
  setFixedSize(400, 130);

  auto* gapLabel = new QLabel("Define time gap to prevent duplicate entries:", this);
  gapLabel->setGeometry(12, 14, 272, 20);
  timeGap_ = new QLineEdit("10", this);
  timeGap_->setObjectName("id1419");
  timeGap_->setMaxLength(3);
  // Digits and an empty text pass, at most three characters; the range itself is checked on OK.
  timeGap_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), timeGap_));
  timeGap_->setGeometry(286, 12, 32, 22);
  timeGap_->installEventFilter(this);
  // The up-down control of the edit: only its arrows show.
  upDown_ = new QSpinBox(this);
  upDown_->setObjectName("id1420");
  upDown_->setRange(1, console::kTimeGapMax);
  upDown_->setValue(console::kTimeGapDefault);
  upDown_->setGeometry(318, 12, 18, 22);
  upDown_->setFocusPolicy(Qt::NoFocus);
  auto* seconds = new QLabel("Seconds", this);
  seconds->setGeometry(342, 14, 56, 20);

  patternMode_ = new QCheckBox("Delete and rename pattern mode:", this);
  patternMode_->setObjectName("id1421");
  patternMode_->setLayoutDirection(Qt::RightToLeft);
  patternMode_->setChecked(true);
  patternMode_->setGeometry(12, 48, 240, 22);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("id1422");
  ok_->setDefault(true);
  ok_->setGeometry(222, 92, 80, 26);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("IDCANCEL");
  cancel->setGeometry(310, 92, 80, 26);

  connect(timeGap_, &QLineEdit::textChanged, this, [this] { OnTimeGapChanged(); });
  connect(upDown_, &QSpinBox::valueChanged, this, [this](int value) {
    // An arrow click from 10 to 11 finds 10 in the edit and writes "11"; OnTimeGapChanged then
    // sets the arrows to the 11 they already hold, which ends the round.
    if (console::TimeGapNumber(timeGap_->text().toStdString()) != value) timeGap_->setText(QString::number(value));
  });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Values of another dialog type are ignored. An empty gap keeps the text already shown, "10" in a
// new dialog, and the mode counts as on for exactly 1.
void CTovikDlgAdvanceSettings::SetValues(const console::DialogValues& values) {
  const auto* settings = std::get_if<console::AdvancedSettingsDialogValues>(&values);
  if (settings == nullptr) return;
  if (!settings->duplicateEntry.empty()) timeGap_->setText(QString::fromStdString(settings->duplicateEntry));
  patternMode_->setChecked(settings->renameDelete == 1);
}

console::DialogValues CTovikDlgAdvanceSettings::GetValues() const {
  return console::AdvancedSettingsDialogValues{timeGap_->text().toStdString(), patternMode_->isChecked() ? 1 : 0};
}

bool CTovikDlgAdvanceSettings::eventFilter(QObject* watched, QEvent* event) {
  // The event still goes on to the base class and the edit. Pressing Enter can start OK without a
  // focus change, so OnOk cannot rely on this correction having run.
  if (watched == timeGap_ && event->type() == QEvent::FocusOut) OnTimeGapLeft();
  return QDialog::eventFilter(watched, event);
}

void CTovikDlgAdvanceSettings::OnTimeGapChanged() {
  if (const std::optional<std::string> replaced = console::TimeGapAfterChange(timeGap_->text().toStdString())) {
    // Without the block, replacing the text would call this method again from within itself.
    const QSignalBlocker block(timeGap_);
    timeGap_->setText(QString::fromStdString(*replaced));
    timeGap_->selectAll();
    timeGap_->setCursorPosition(static_cast<int>(timeGap_->text().size()));
  }
  const int number = console::TimeGapNumber(timeGap_->text().toStdString());
  // A number outside the range leaves the arrows at their last value; setValue would clamp it to
  // one the edit does not show.
  if (number >= 1 && number <= console::kTimeGapMax) {
    const QSignalBlocker block(upDown_);
    upDown_->setValue(number);
  }
}

void CTovikDlgAdvanceSettings::OnTimeGapLeft() {
  const std::string text = timeGap_->text().toStdString();
  const std::string rewritten = console::TimeGapAfterLeaving(text);
  if (rewritten != text) timeGap_->setText(QString::fromStdString(rewritten));
}

// A failed range check or store leaves the dialog open before a database is touched. Once the
// settings are stored, database failures are shown but stop neither the save message nor the
// closing.
void CTovikDlgAdvanceSettings::OnOk() {
  int seconds = 0;
  std::string error;
  switch (console::StoreAdvancedSettings(timeGap_->text().toStdString(), patternMode_->isChecked(), seconds, error)) {
    case console::AdvancedSettingsOk::OutOfRange:
      ShowMessageBox(this, console::kTimeGapRangeText, console::kAdvanceSettingsCaption, MsgButtons::kOk,
                     MsgIcon::kInformation);
      return;
    case console::AdvancedSettingsOk::NotStored:
      ShowMessageBox(this, QString::fromStdString(error), console::kAdvanceSettingsCaption, MsgButtons::kOk,
                     MsgIcon::kError);
      return;
    case console::AdvancedSettingsOk::Stored:
      break;
  }
  ApplyTimeGap(seconds);
  if (IConsoleFrame* frame = ConsoleFrame()) {
    // The call takes the message number counted from WM_USER, which is 1024. The cast to
    // ISettingsDialog comes first because that base can lie at another address than the dialog,
    // and the receiver sees a bare integer.
    SendUserMessage(frame->Window(), console::msg::kSaveSettings - 1024, console::okid::kAdvancedSettings,
                    reinterpret_cast<std::intptr_t>(static_cast<console::ISettingsDialog*>(this)));
  }
  accept();
}

void CTovikDlgAdvanceSettings::ApplyTimeGap(int seconds) {
  IConsoleFrame* frame = ConsoleFrame();
  if (frame == nullptr) return;
  std::vector<console::TimeGapTarget> targets;
  std::string error;
  if (!console::ReadTimeGapTargets(frame->Store(), targets, error)) {
    ShowMessageBox(this, QString::fromStdString(error), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  if (targets.empty()) return;

  CWaitCursor wait;
  // The nested loop keeps handling events, so an enabled dialog would accept a second OK while the
  // first write is running.
  setEnabled(false);
  QEventLoop loop;
  std::vector<console::TimeGapFailure> failures;
  console::CTimeGapWriter writer;
  writer.Start(std::move(targets), seconds, [&loop, &failures](std::vector<console::TimeGapFailure> found) {
    // Queued delivery runs the assignment and quit() on the loop's own thread, whichever thread
    // the callback is called on. A writer that finishes early is covered too: the call waits in
    // the queue until exec() runs, where a direct quit() would be lost.
    QMetaObject::invokeMethod(
        &loop,
        [&loop, &failures, found = std::move(found)]() mutable {
          failures = std::move(found);
          loop.quit();
        },
        Qt::QueuedConnection);
  });
  loop.exec();
  setEnabled(true);
  for (const console::TimeGapFailure& failure : failures) {
    ShowMessageBox(this, QString::fromStdString(failure.errorText), kConsoleTitle, MsgButtons::kOk, MsgIcon::kError);
  }
}

void RegisterAdvancedSettings(console::DialogRegistry& dialogs, console::CViewCommandHub& hub, QWidget* owner) {
  dialogs.Register(console::dialog::kAdvancedSettings,
                   [owner] { return std::make_unique<CTovikDlgAdvanceSettings>(owner); });
  hub.SetOperation("AdvancedSettings", [&dialogs](int, int) { console::RunAdvancedSettings(dialogs); });
}
