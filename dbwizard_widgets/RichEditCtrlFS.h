#pragma once
// The summary's text: inserted piece by piece, bold switched between pieces.
#include <QTextEdit>

class CRichEditCtrlFS : public QTextEdit {
  Q_OBJECT

 public:
  explicit CRichEditCtrlFS(QWidget* parent = nullptr);

  // Replaces the selection, or inserts at the caret, in the format the next
  // inserted text takes.
  void InsertText(const QString& text);
  // Bold on the selection: flipped when the selection is all bold or all
  // plain, else made bold. Without a selection, for the text inserted next.
  void ToggleBold();
};
