#pragma once
// The read-only text fields of the views and panes, named "id<control id>"
// so tests and the message map find them.
#include <QString>

class QLineEdit;
class QWidget;

// Without a frame unless `framed`.
QLineEdit* ReadOnlyField(QWidget* parent, int id, const QString& text = {}, bool framed = false);
