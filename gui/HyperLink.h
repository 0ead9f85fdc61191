#pragma once
// A static text that opens a web page or file when clicked (or sends a
// command to a window instead), in link, visited and hover colours, with the
// address as its tool tip.
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>

class CHyperLink : public QLabel {
  Q_OBJECT

 public:
  // WM_USER+120: a click with a command id set sends it (wParam = the id, lParam 0).
  static constexpr int kCommandMessage = 120;
  enum Underline { kHover = -1, kNever = 0, kAlways = 1 };

  explicit CHyperLink(const QString& text = QString(), QWidget* parent = nullptr);

  void SetURL(const QString& url);
  QString GetURL() const { return url_; }
  void SetUnderline(int mode);
  void SetAutoSize(bool on) { adjustToFit_ = on; }
  void SetCommand(QObject* target, int id);
  bool IsVisited() const { return visited_; }
  bool IsHovered() const { return hovered_; }
  QColor CurrentColour() const;

  // Opens the address; above 32 on success, else the failure code: 2 missing file, 3 missing
  // folder, 5 unreadable, 31 nothing to open it with.
  static int OpenUrl(const QString& url);
  // The text shown for a failure code.
  static QString ErrorText(int code);

  void AdjustWindowToText();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyLook();

  QString url_;
  QColor link_{0, 0, 238};
  QColor visitedColour_{85, 26, 139};
  QColor hover_{255, 0, 0};
  bool hovered_ = false;
  bool visited_ = false;
  bool applying_ = false;
  int underline_ = kHover;
  bool adjustToFit_ = true;
  QPointer<QObject> commandTarget_;
  int commandId_ = 0;
};
