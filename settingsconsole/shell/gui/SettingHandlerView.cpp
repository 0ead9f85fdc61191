/*
 * Builds the settings pages from a registry of factories and routes numbered messages to them.
 * Factories have to be registered before the pane is constructed, because the constructor reads
 * the registry once and keeps the resulting views in a map by id. OnShowView and the message
 * handler both find their target through View, which also looks inside container pages.
 */
#include "settingsconsole/shell/gui/SettingHandlerView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "gui/UserMessage.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/AddSwitchView.h"
#include "settingsconsole/shell/gui/ConsoleFrame.h"
#include "settingsconsole/shell/gui/DatabaseSettingsView.h"
#include "settingsconsole/shell/gui/ViewFileServer.h"

console::IdRegistry<ViewFactory>& ViewRegistry() {
  // Created on the first call, so code that registers a view during static initialization finds a
  // working registry whatever the order of the source files.
  static console::IdRegistry<ViewFactory> registry;
  return registry;
}

void RegisterShellViews() {
  // Later parts may have registered their own view under these ids first.
  if (!ViewRegistry().Contains(console::kViewSettings)) ViewRegistry().Register(console::kViewSettings, [](QWidget* parent) {
    auto* view = new CTovikSetViewIDView(console::kViewSettings, parent);
    view->setObjectName("CTovikSettingsWelcomeView");
    return view;
  });
  if (!ViewRegistry().Contains(console::kViewConfigureDatabase)) ViewRegistry().Register(console::kViewConfigureDatabase,
                          [](QWidget* parent) { return new CTovikDatabaseSettingsView(parent); });
  if (!ViewRegistry().Contains(console::kViewFileServer)) ViewRegistry().Register(console::kViewFileServer, [](QWidget* parent) { return new CViewFileServer(parent); });
}

CTovikSettingHandlerView::CTovikSettingHandlerView(QWidget* parent) : QWidget(parent) {
  setObjectName("CTovikSettingHandlerView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("id263");
  layout->addWidget(pages_);
  // The planned ids set the order in which pages are added. An id with no factory, or whose
  // factory returns null, gets neither a page nor a map entry, so View returns null for it.
  for (int id : console::PlanViewTabs(ViewRegistry().Ids()).viewIds) {
    const ViewFactory* factory = ViewRegistry().Find(id);
    CTovikSetViewIDView* view = factory == nullptr ? nullptr : (*factory)(pages_);
    if (view == nullptr) continue;
    pages_->addWidget(view);
    views_[id] = view;
  }
}

CTovikSetViewIDView* CTovikSettingHandlerView::View(int viewId) const {
  auto it = views_.find(viewId);
  // A page of its own wins; containers are searched only when the id is not in the map.
  if (it != views_.end()) return it->second;
  // The tabs of views 18 and 19 (51-56) live inside their container.
  for (const auto& [id, view] : views_) {
    const auto* container = qobject_cast<const CTovikAddSwitchView*>(view);
    if (container == nullptr) continue;
    for (QWidget* child : container->ChildViews()) {
      auto* tab = qobject_cast<CTovikSetViewIDView*>(child);
      if (tab != nullptr && tab->ViewId() == viewId) return tab;
    }
  }
  return nullptr;
}

// Ids out of range are ignored and leave the shown id unchanged. An id in range is remembered even
// when no view exists for it, in which case the old page stays visible. The page is switched
// before message 21 is sent, so the view is already the current one when it handles it.
void CTovikSettingHandlerView::OnShowView(int viewId) {
  if (viewId < 0 || viewId >= console::kViewCount) return;
  CTovikSetViewIDView* view = View(viewId);
  shownViewId_ = viewId;
  if (view == nullptr) return;
  pages_->setCurrentWidget(view);
  SendUserMessage(view, 21, 0, 0);
  if (viewId == console::kViewRecipients) SendUserMessage(view, 112, 0, 0);
}

// Messages handled here are answered with 1, except 105 and 108, whose result comes from the
// database view. Ordinary Qt events and unlisted messages go to the base class.
bool CTovikSettingHandlerView::event(QEvent* event) {
  CUserMessageEvent* message = AsUserMessage(event);
  if (message == nullptr) return QWidget::event(event);
  switch (message->message()) {
    case 12:
      OnShowView(static_cast<int>(message->wParam()));
      break;
    case 105:
    case 108:
      message->setResult(SendUserMessage(View(console::kViewConfigureDatabase), message->message(), 0, 0));
      return true;
    case 1430:
      // View 0 has nothing to show for a service state.
      SendUserMessage(View(console::kViewSettings), 1430, message->wParam(), 0);
      break;
    // Accepted and answered with 1, but not passed to a view.
    case 114:
      break;
    case 115:
    case 117:
      // Both numbers reach the file server view as 117, which makes it reload its servers as well
      // as its panes.
      SendUserMessage(View(console::kViewFileServer), 117, 0, 0);
      break;
    case 118:
      SendUserMessage(View(console::kViewRuleManagement), 118, message->wParam(), message->lParam());
      break;
    default:
      return QWidget::event(event);
  }
  message->setResult(1);
  return true;
}
