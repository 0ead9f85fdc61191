/*
 * Saves widget screenshots into the folder that the build supplies as a string literal.
 */
#include "reportconsole/data/dialogs/tests/DialogsTestSupport.h"

#include "gui/testing/NextModal.h"

namespace dialogtest {

void Screenshot(QWidget* widget, const QString& name) {
  guitest::SaveScreenshot(widget, QStringLiteral(VARNEL_SCREENSHOT_DIR), name);
}

}  // namespace dialogtest
