#pragma once
// Test helpers for GUI code that blocks in exec(): the next modal dialog or
// popup menu is handed to a callback from the event loop, which fills or
// answers it, so the code under test runs unchanged.
#include <QString>

#include <functional>

class QApplication;
class QMenu;
class QWidget;

namespace guitest {

// The one QApplication of a test program (offscreen unless QT_QPA_PLATFORM says otherwise).
QApplication& App();

// Calls `fill` with the next visible modal widget. Gives up silently after limitMs.
void OnNextModal(std::function<void(QWidget*)> fill, int limitMs = 20000);

// Calls `choose` with the next popup menu once it is shown.
void OnNextMenu(std::function<void(QMenu*)> choose, int limitMs = 20000);

// Activates the item whose text (without '&') is `text`, as Enter would, so
// QMenu::exec returns that action. False when no enabled item has the text.
bool ChooseMenuItem(QMenu* menu, const QString& text);

// Runs the event loop until `condition` holds; false at the limit.
bool WaitUntil(const std::function<bool()>& condition, int limitMs = 20000);

// Saves widget->grab() as <folder>/<name>.png, creating the folder.
void SaveScreenshot(QWidget* widget, const QString& folder, const QString& name);

}  // namespace guitest
