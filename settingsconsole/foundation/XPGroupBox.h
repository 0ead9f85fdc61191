#pragma once
// A group box the console paints itself: a rounded frame broken behind its
// caption ("frame" style), or a rounded box with a caption band over a body
// of its own colour ("window" style). The caption is always the box's
// current title. Setters answer the box so calls chain.
#include <QColor>
#include <QFont>
#include <QGroupBox>

class CXPGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  enum BoxStyle { kFrame = 0, kWindow = 1 };
  enum Alignment { kLeft = 0, kCentre = 1, kRight = 2 };

  explicit CXPGroupBox(const QString& title = QString(), QWidget* parent = nullptr);

  CXPGroupBox& SetBorderColor(const QColor& colour);
  CXPGroupBox& SetCaptionTextColor(const QColor& colour);
  CXPGroupBox& SetBackgroundColors(const QColor& caption, const QColor& body);
  CXPGroupBox& SetBackgroundColor(const QColor& colour);
  CXPGroupBox& SetBoxStyle(int style);
  // Keeps the text padded with one blank each side and makes it the title.
  CXPGroupBox& SetText(const QString& text);
  CXPGroupBox& SetFontBold(bool bold);
  // At most 31 characters of the face name count.
  CXPGroupBox& SetFontName(const QString& face);
  CXPGroupBox& SetFontUnderline(bool underline);
  CXPGroupBox& SetFontItalic(bool italic);
  CXPGroupBox& SetFontSize(int points);
  CXPGroupBox& SetFont(const QFont& font);
  CXPGroupBox& SetAlignment(int alignment);

  QColor BorderColor() const { return border_; }
  QColor CaptionBackground() const { return captionBackground_; }
  QColor BodyBackground() const { return bodyBackground_; }
  QColor CaptionTextColor() const { return captionText_; }
  int BoxStyleValue() const { return boxStyle_; }
  int AlignmentValue() const { return alignment_; }
  QFont CaptionFont() const { return font_; }
  // Where the caption goes for the current title, font, style and alignment.
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  CXPGroupBox& Redraw();

  QString caption_;
  QColor border_;
  QColor captionBackground_;
  QColor bodyBackground_;
  QColor captionText_{0, 0, 0};
  int boxStyle_ = kFrame;
  int alignment_ = kLeft;
  QFont font_;
  bool ownFont_ = false;
};
