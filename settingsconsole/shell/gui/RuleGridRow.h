#pragma once
// Appends one rule row (cells and button pictures from the core's rule row
// builders) to a rule grid.
#include "settingsconsole/shell/GridRows.h"

class CTovikNonExpIconicBtnGrid;

void AddRuleGridRow(CTovikNonExpIconicBtnGrid& grid, const console::GridRow& row);
