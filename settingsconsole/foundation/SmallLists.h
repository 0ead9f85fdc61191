#pragma once
// Two list controls that change one behaviour each: a list box whose
// horizontal scroll extent always fits its widest line, and a report list
// that shows rows but ignores mouse presses.
#include <QListWidget>

#include "gui/ListCtrl.h"

class CHScrollListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kError = -1;  // LB_ERR

  explicit CHScrollListBox(QWidget* parent = nullptr);

  // Tab stops: tabs in a line are expanded when it is drawn and measured.
  void SetUseTabStops(bool on);

  int AddString(const QString& text);
  // Inserts before `index`; -1 appends.
  int InsertString(int index, const QString& text);
  // Answers the number of lines left, or kError.
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return count(); }
  QString GetText(int index) const;

  int GetHorizontalExtent() const { return extent_; }
  // The width a line takes: its text plus 3 pixels (2 with tab stops).
  int TextWidth(const QString& text) const;

 private:
  void SetHorizontalExtent(int extent);
  void RecomputeExtent();
  int TabStopPixels() const;

  int extent_ = 0;
  bool tabStops_ = false;
};

class CListCtrlStatic : public CListCtrl {
  Q_OBJECT

 public:
  // Focus comes by the keyboard only.
  explicit CListCtrlStatic(QWidget* parent = nullptr) : CListCtrl(parent) { setFocusPolicy(Qt::TabFocus); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
