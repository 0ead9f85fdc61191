/*
 * Lets dialog logic run without message windows: RecordingPrompter notes each prompt in order and
 * answers questions from a queue given at construction. Tests act first and compare the record
 * afterwards; those that open real widgets use the lookup and screenshot helpers.
 */
#pragma once
// Shared pieces of the report dialog tests: the prompter that records and
// answers, screenshots under <build>/screenshots/report, and finding
// controls by their ids.
#include <QString>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

#include "reportconsole/data/dialogs/DialogPrompter.h"

namespace dialogtest {

struct Prompt {
  std::string text;
  std::string caption;
  DialogPrompter::Icon icon;
  bool question;
};

class RecordingPrompter : public DialogPrompter {
 public:
  explicit RecordingPrompter(std::deque<bool> answers = {}) : answers_(std::move(answers)) {}
  void Show(const std::string& text, const std::string& caption, Icon icon) override {
    shown.push_back({text, caption, icon, false});
  }
  bool AskYesNo(const std::string& text, const std::string& caption, Icon icon) override {
    shown.push_back({text, caption, icon, true});
    // With no answers left, a question counts as No, so an unplanned one takes the declining path.
    if (answers_.empty()) return false;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Prompt& p : shown) texts.push_back(p.text);
    return texts;
  }
  std::vector<Prompt> shown;

 private:
  std::deque<bool> answers_;
};

void Screenshot(QWidget* widget, const QString& name);

template <typename T>
T* Control(QWidget* dialog, int id) {
  // Returns null unless a child has both the name, such as id1095, and the type T.
  return dialog->findChild<T*>(QStringLiteral("id%1").arg(id));
}

}  // namespace dialogtest
