#include "dbwizard_widgets/XEditPrompt.h"

#include <QPalette>

CXEditPrompt::CXEditPrompt(QWidget* parent) : QLineEdit(parent) {
  SetPromptColor(promptColor_);
  SetPromptShown(true);
  // Content set by other means (paste from a menu, setText) ends the prompt.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (promptShown_ && !text.isEmpty()) SetPromptShown(false);
  });
}

void CXEditPrompt::SetPromptShown(bool shown) {
  promptShown_ = shown;
  // The prompt is the placeholder, so it is drawn in its colour and never
  // read back as text.
  setPlaceholderText(shown ? prompt_ : QString());
}

void CXEditPrompt::SetPromptText(const QString& text) {
  prompt_ = text;
  if (prompt_.isEmpty()) {
    SetPromptShown(false);
  } else if (promptShown_) {
    setPlaceholderText(prompt_);
  }
}

void CXEditPrompt::SetPromptColor(const QColor& color) {
  promptColor_ = color;
  QPalette p = palette();
  p.setColor(QPalette::PlaceholderText, color);
  setPalette(p);
}

void CXEditPrompt::ShowPromptText() {
  clear();
  SetPromptShown(!prompt_.isEmpty());
  update();
}

void CXEditPrompt::SetWindowText(const QString& text) {
  if (promptShown_ && (text.isEmpty() || text == prompt_)) return;
  if (promptShown_) SetPromptShown(false);
  setText(text);
}

void CXEditPrompt::keyPressEvent(QKeyEvent* event) {
  if (promptShown_) SetPromptShown(false);
  QLineEdit::keyPressEvent(event);
}

void CXEditPrompt::mousePressEvent(QMouseEvent* event) {
  if (promptShown_) SetPromptShown(false);
  QLineEdit::mousePressEvent(event);
}
