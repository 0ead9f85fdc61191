#pragma once
// A static text drawn on its parent's background; a new text repaints the
// parent under it so no old text shows through.
#include <QLabel>

class CTransparentStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CTransparentStatic(const QString& text = QString(), QWidget* parent = nullptr) : QLabel(text, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  void SetText(const QString& text) {
    setText(text);
    if (parentWidget() != nullptr) parentWidget()->update(geometry());
  }
};
