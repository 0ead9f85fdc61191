#pragma once
// Prints a grid's shown columns, header first, one row a line, through the
// print dialog; false when the dialog was cancelled.
class QWidget;
class CTovikGridBase;

bool PrintGridWithDialog(QWidget* owner, CTovikGridBase* grid);
