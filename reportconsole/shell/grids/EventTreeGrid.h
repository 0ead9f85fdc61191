#pragma once
// The report console's two-level check-box list of events ("File Events",
// "Folder Events" and their events): column 0 holds the check box as its
// image (1 unchecked, 2 checked), column 1 the name with the event's icon.
// Not the settings console's tree of the same name: no partial state, and
// a parent is unchecked only when none of its events stays checked.
#include <QStringList>
#include <QTreeWidget>

namespace reportconsole {

class CTovikTreeGrid : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int kUnchecked = 1;
  static constexpr int kChecked = 2;

  explicit CTovikTreeGrid(QWidget* parent = nullptr);

  // Column 0 untitled and 10 wide, column 1 titled headings[0] with the
  // first width (at least the minimum section size); further headings unused.
  bool InitColumns(const QStringList& headings, const QList<int>& widths);
  QTreeWidgetItem* AddTopRow(const QStringList& texts);
  QTreeWidgetItem* AddSubRow(QTreeWidgetItem* parent, const QStringList& texts);
  // Empty for a column the row does not have.
  bool GetCellText(int column, const QTreeWidgetItem* row, QString& text) const;

  static int CheckImage(const QTreeWidgetItem* row);
  static int EventImage(const QTreeWidgetItem* row);
  // Toggles a row as a click on its box or Space does.
  void ToggleRow(QTreeWidgetItem* row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QTreeWidgetItem* MakeRow(const QStringList& texts) const;
  static void SetCheckImage(QTreeWidgetItem* row, int image);
  int columns_ = 2;
};

}  // namespace reportconsole

// Icon index of an event name (case-blind); 0 for any other name.
int GetEventImageIndex(const QString& name);
