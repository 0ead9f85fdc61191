#pragma once
// The monitoring-time grid of the policy editor and the audit-list wizard:
// rows grouped by their first column (hidden), and on every group header
// except "Monitoring Time" a pair of radio buttons, Include and Exclude, with
// which the user decides how the lists of that group apply.
#include <QMetaType>
#include <QString>

#include <optional>

#include "settingsconsole/foundation/Grids.h"

// The Include/Exclude choice of one group header row.
struct GroupChoice {
  QString firstText = QStringLiteral("Include");
  bool firstChecked = true;
  bool firstEnabled = true;
  QString secondText = QStringLiteral("Exclude");
  bool secondChecked = false;
  bool secondEnabled = true;
};
Q_DECLARE_METATYPE(GroupChoice)

class CCustomGridCtrl : public CTovikExpPlainGrid {
  Q_OBJECT

 public:
  // The group that carries no choice (compared ignoring case).
  static inline const QString kMonitoringTimeGroup = QStringLiteral("Monitoring Time");
  // The buttons and their labels, in pixels from the row's left edge.
  static constexpr int kFirstButtonLeft = 180;
  static constexpr int kSecondButtonLeft = 250;
  static constexpr int kButtonWidth = 14;
  static constexpr int kLabelWidth = 98;
  // A click from a button's left edge this far on chooses it.
  static constexpr int kClickWidth = 49;

  explicit CCustomGridCtrl(QWidget* parent = nullptr);

  // The theme, read-only single selection, no grid lines, headers that sort
  // but do not move, the two columns from the first two headers and widths,
  // rows grouped by the hidden column 0, the font. False (nothing changed)
  // with fewer than two of either.
  bool InitColumns(const QStringList& headers, const QList<int>& widths);

  // The choice of a group header row; none for other rows and the
  // "Monitoring Time" group. Every such group has one from its creation.
  std::optional<GroupChoice> GetGroupChoice(const QTreeWidgetItem* row) const;
  std::optional<GroupChoice> GetGroupChoice(const QString& group) const;
  // Replaces the choice of a group that has one, as the owner does when it
  // loads the saved statuses or locks a button; false without such a group.
  bool SetGroupChoice(const QString& group, const GroupChoice& choice);

 protected:
  void OnSelChanged(bool) override {}
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void GiveChoices(const QModelIndex& parent, int first, int last);
  // The painted band of a row: from the first visible column to the last.
  QRect RowBand(const QTreeWidgetItem* row) const;
};
