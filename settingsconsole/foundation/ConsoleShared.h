#pragma once
// Program-wide pieces of the settings console: the file server the user works
// on, the shared dialog font, and the wait cursor.
#include <QFont>
#include <QString>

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
