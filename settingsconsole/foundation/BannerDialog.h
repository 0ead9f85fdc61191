#pragma once
// Bases of the console's add/edit dialogs and wizards: a banner strip along a
// dialog's top edge (gradient, icon, one or two lines of text) and a painted
// page header for wizards. Derived classes only say which icon and texts.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWizard>

class QPainter;

// The strip. Detached it only keeps its settings; AttachToParent puts it on
// the dialog's top edge, growing the dialog and moving its controls down.
class CBannerWnd : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChildId = 0xFFF0;
  static constexpr int kTop = 2;

  CBannerWnd();

  // False for a null parent. Grows the parent by the height and moves its
  // direct children down by as much.
  bool AttachToParent(QWidget* parent);
  bool IsAttached() const { return attachedTo_ != nullptr; }

  // On an attached strip the dialog and its children follow the change.
  void SetBannerHeight(int height);
  int BannerHeight() const { return height_; }

  // A null icon is accepted; an icon without any picture returns false but is still kept.
  bool SetIcon(const QIcon& icon);
  void SetText(const QString& text);
  QString Text() const { return text_; }

  int position() const { return position_; }
  int iconPlacement() const { return iconPlacement_; }
  QSize iconSize() const { return iconSize_; }
  int iconMargin() const { return iconMargin_; }
  int textTopMargin() const { return textTopMargin_; }
  QFont textFont() const { return textFont_; }
  QColor colour1() const { return colour1_; }
  QColor colour2() const { return colour2_; }
  bool verticalGradient() const { return vertical_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void DrawBackground(QPainter& painter, QRect rect);
  virtual void DrawContent(QPainter& painter, QRect rect);
  virtual void DrawEdgeLine(QPainter& painter, QRect rect);
  virtual void DrawIcon(QPainter& painter, QRect rect);

 private:
  friend class CBannerDialog;
  void MoveChildren(QWidget* parent, int dy);

  QWidget* attachedTo_ = nullptr;
  int height_ = 50;
  int position_ = 0;
  int iconPlacement_ = 2;
  QString text_ = QStringLiteral(" ");
  QIcon icon_;
  QSize iconSize_{0, 0};
  int iconMargin_ = 5;
  int textTopMargin_ = 10;
  QFont textFont_;
  QColor colour1_{255, 255, 255};
  QColor colour2_{128, 128, 192};
  QColor edgeColour_{0, 0, 0};
  QColor textColour_{0, 0, 0};
  bool vertical_ = false;
};

class CBannerDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CBannerDialog(QWidget* parent = nullptr);

  // Attaches the strip to the dialog's top and gives it the console's look.
  // Does nothing when either is null.
  void InitBanner(CBannerWnd* banner, QDialog* dialog);
  void SetBannerText(const QString& text);

  // A size given for the reference font (8.25 points, 11 pixels at 96 dpi) in pixels of this dialog's font.
  int ScaleToDialogFont(int pixels) const;

  CBannerWnd& banner() { return banner_; }
  bool verticalGradient() const { return vertical_; }

 protected:
  CBannerWnd banner_;
  QDialog* ownerDialog_ = nullptr;
  bool vertical_ = true;
};

// The base of the console's wizards: a header above the pages with an icon
// and the current page's description.
class CBannerProperySheet : public QWizard {
  Q_OBJECT

 public:
  static constexpr int kDefaultHeaderHeight = 55;

  explicit CBannerProperySheet(const QString& caption, QWidget* parent = nullptr);

  // Turns the painted header on, `height` pixels above the pages.
  void EnablePageHeader(int height = kDefaultHeaderHeight);
  int PageHeaderHeight() const { return headerHeight_; }

  void SetHeaderIcon(const QIcon& icon);
  const QIcon& HeaderIcon() const { return headerIcon_; }
  void AddPageDescription(const QString& text);
  const QStringList& PageDescriptions() const { return descriptions_; }

  // Position of the current page among the pages, -1 before the first is shown.
  int CurrentPageIndex() const;

 protected:
  virtual void OnDrawPageHeader(QPainter& painter, int page, QRect header);
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  QSize sizeHint() const override;

 private:
  QWidget* PagesArea() const;
  // Grows the sheet, and its minimum, to what its pages and buttons need below the header.
  void FitToPages();

  class Header;
  Header* header_ = nullptr;
  int headerHeight_ = 0;
  QIcon headerIcon_;
  QStringList descriptions_;
};

// A decorative header band drawn as a button: it ignores the mouse and the
// keyboard, so it never looks pressed or hot and never clicks.
class CBGGPExButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CBGGPExButton(QWidget* parent = nullptr);
  explicit CBGGPExButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
};
