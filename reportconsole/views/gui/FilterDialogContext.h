#pragma once
// What the filter dialogs borrow of the main frame for one opening: the
// filter holder they store into, the dispatcher that carries their OK to
// the frame (RPM_DIALOG_CONFIRM), the settings database their lists come
// from and the report on show.
class CDbSQLite;
class CTovikFilterMain;
class ReportPaneDispatcher;

struct FilterDialogContext {
  CTovikFilterMain* holder = nullptr;        // may be null: nothing is stored
  ReportPaneDispatcher* dispatcher = nullptr;  // may be null: nobody is told
  CDbSQLite* settingsDb = nullptr;           // may be null: no listed values
  int reportType = 0;
};
