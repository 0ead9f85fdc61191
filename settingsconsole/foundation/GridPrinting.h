#pragma once
// The grids' printing: the shown columns in header order as cells, as wide
// as in the grid (narrowed together when the page is narrower), the column
// header on top of every page, the rows in the order the grid shows them
// (group rows across the whole width), a cell's text wrapped inside it.
class QPrinter;
class QWidget;
class CTovikGridBase;

// Prints onto `printer`, which the caller has set up (a PDF file, a printer
// the print dialog chose); false when no column is shown or the printer
// cannot be opened.
bool PrintGridTo(const CTovikGridBase& grid, QPrinter& printer);

// The print dialog, then PrintGridTo; false without a grid or when the
// dialog was cancelled.
bool PrintGridWithDialog(QWidget* owner, const CTovikGridBase* grid);
