/*
 * Defines the shared paging state, starting at row 0, uncounted.
 */
#include "reportconsole/data/ReportPaging.h"

int32_t g_bFetchAllRows = 0;
int32_t g_nPageRowOffset = 0;
int32_t g_nPageCount = 0;
