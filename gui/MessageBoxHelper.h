#pragma once
// The one way the GUI programs show a message box, so tests can answer it
// without a person: while a ScopedMessageBoxAnswers lives, no box is shown;
// each call is recorded and answered from its queue.
#include <QString>

#include <deque>
#include <vector>

class QWidget;

// kYesNoDefaultNo: Yes and No with No as the default button (Enter and
// closing the box answer No), for questions whose Yes loses data.
enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kYesNoDefaultNo };
enum class MsgIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MsgAnswer { kOk, kCancel, kYes, kNo };

// Modal box owned by parent (may be null); an empty caption shows the
// application's display name. The answer is the button pressed;
// closing the box counts as Cancel, or No when there is no Cancel button.
MsgAnswer ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                         MsgIcon icon);

class ScopedMessageBoxAnswers {
 public:
  struct Shown {
    QString text;
    QString caption;
    MsgButtons buttons;
    MsgIcon icon;
  };

  // Answers in order; once they run out, a box gets the answer its close
  // button would give.
  explicit ScopedMessageBoxAnswers(std::vector<MsgAnswer> answers = {});
  ~ScopedMessageBoxAnswers();
  ScopedMessageBoxAnswers(const ScopedMessageBoxAnswers&) = delete;
  ScopedMessageBoxAnswers& operator=(const ScopedMessageBoxAnswers&) = delete;

  const std::vector<Shown>& shown() const { return shown_; }

 private:
  friend MsgAnswer ShowMessageBox(QWidget*, const QString&, const QString&, MsgButtons, MsgIcon);
  MsgAnswer Answer(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon);

  std::deque<MsgAnswer> answers_;
  std::vector<Shown> shown_;
  ScopedMessageBoxAnswers* previous_;
};
