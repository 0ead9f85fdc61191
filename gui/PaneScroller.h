#pragma once
// A main window's pane inside a frameless scroll area: the pane gets the
// area's whole size while it is larger than the pane's minimum size hint and
// scrolls when the window is smaller than the pane's controls need.
class QScrollArea;
class QWidget;

QScrollArea* MakePaneScroller(QWidget* pane);
