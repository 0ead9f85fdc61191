#pragma once
// A drop-down list whose rows carry check boxes. A row's item data is its
// check (0 unchecked, anything else checked); the closed field shows the
// checked rows' texts joined by the user's list separator, and that joined
// text is the control's window text. The list stays open while rows are
// checked with the mouse or the space bar; each such toggle is told with
// selChange(), programmatic checks tell nothing.
#include <QComboBox>
#include <QStringList>

class CCheckComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CCheckComboBox(QWidget* parent = nullptr);

  // Appends a row, unchecked; answers its index.
  int AddString(const QString& text);
  // Sets a row's item data; -1 (and nothing changes) for a row that does not exist.
  int SetCheck(int index, int check);
  // A row's item data; -1 for a row that does not exist.
  int GetCheck(int index) const;
  void CheckAll();
  // Checks the rows named in a list saved from the window text: every name
  // but the last by prefix, the last exactly, case-insensitively as the list
  // box searches. Names are separated by "," or ";" (either list separator).
  void SetCheckedText(const QString& list);

  // The window text: the checked rows' texts joined by the separator.
  QString GetWindowText() const;

  // The user's list separator: Linux has none, so it follows the decimal
  // point of the C library's locale: "," where it is ".", else ";".
  static QString LocaleListSeparator();
  // `separator` trimmed at its end plus one blank between the checked texts
  // (";" when it is empty).
  static QString JoinChecked(const QStringList& texts, const QList<bool>& checked, const QString& separator);

  // The height of a row: the font's height and leading plus 2.
  int ItemHeight() const;

 signals:
  // A row was toggled in the open list (the list's selection-change notice).
  void selChange();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Toggle(int row);
  void Invalidate();

  mutable QString joined_;
  mutable bool textValid_ = false;
};
