#pragma once
// A drop-down list whose items carry a check box. Its text is the checked
// items' texts joined by the list separator (the archive dialog's weekdays
// and months); SetCheckedText checks the items a text names.
#include <QComboBox>
#include <QStringList>

class CCheckComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CCheckComboBox(QWidget* parent = nullptr);

  void AddCheckItem(const QString& text);
  bool IsChecked(int index) const;
  void SetCheck(int index, bool checked);
  // Indexes of the checked items, in list order.
  QList<int> CheckedIndexes() const;
  // The checked items' texts joined by the list separator.
  QString CheckedText() const;
  // Checks exactly the items named in the text (separator "," or ";",
  // blanks ignored, names compared without case).
  void SetCheckedText(const QString& text);
  static QString Separator();

  void hidePopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool keepOpen_ = false;
};
