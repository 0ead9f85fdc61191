#pragma once
// Program-wide pieces of the settings console: the file server the user works
// on, the shared dialog font, and the wait cursor.
#include <QFont>
#include <QString>

#include <functional>

class QWidget;
class CTovikNonExpIconicBtnGrid;

// Name of the file server the user works on; empty at start. Readable from any thread.
QString CurrentFileServer();
void SetCurrentFileServer(const QString& name);

// The console's dialog font: 9-point "Tahoma" (DejaVu Sans where Tahoma is not installed).
QFont DialogFont();

// Shows the wait cursor for its lifetime; nests.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// What later parts of the console fill in for the foundation's controls to call.
struct ConsoleHooks {
  // Shows or hides the views' agent-update notice (main frame).
  std::function<void(bool show, bool serviceNotice)> showAgentUpdateNotice;
  // Runs the service credentials dialog modally over `parent`.
  std::function<void(QWidget* parent)> runServiceConfigDialog;
  // Whether the alert of the rule in the rule grid's current row may be switched on (main frame).
  std::function<bool(CTovikNonExpIconicBtnGrid* grid)> isRuleAlertConfigured;
};
ConsoleHooks& Hooks();
