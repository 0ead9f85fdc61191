#pragma once
// An edit that shows a grey prompt ("<Enter SQL Server>") while it holds
// nothing. The prompt is never content: text() and GetWindowText() read
// empty while it shows. The first key or click switches it off; it does not
// come back by itself when the edit is emptied again: the owner calls
// ShowPromptText.
#include <QColor>
#include <QLineEdit>

class CXEditPrompt : public QLineEdit {
  Q_OBJECT

 public:
  explicit CXEditPrompt(QWidget* parent = nullptr);

  // An empty prompt switches the prompt off for good (until a non-empty one
  // is set and shown).
  void SetPromptText(const QString& text);
  void SetPromptColor(const QColor& color);
  // Empties the edit and shows the prompt.
  void ShowPromptText();
  // While the prompt shows, an empty text and the prompt's own text keep
  // it; any other text switches it off and becomes the content.
  void SetWindowText(const QString& text);
  QString GetWindowText() const { return text(); }

  bool IsPromptShown() const { return promptShown_; }
  const QString& PromptText() const { return prompt_; }
  const QColor& PromptColor() const { return promptColor_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void SetPromptShown(bool shown);

  bool promptShown_ = true;
  QString prompt_ = QStringLiteral("<Enter text here>");
  QColor promptColor_{150, 150, 150};
};
