/*
 * Builds the alert pane from three groups, each holding one account window made by a registered
 * factory or, without one, a plain label. Create reads the shared factories as it runs, so they
 * must be set beforehand. The first window that cannot be made or added ends the build and leaves
 * the earlier groups in place.
 */
#include "settingsconsole/foundation/TaskPanes.h"

#include <QLabel>

#include "gui/Looks.h"

namespace {

QWidget* MakeAccountWindow(const std::function<QWidget*(QWidget*)>& factory, QWidget* pane, bool notify) {
  QWidget* window = nullptr;
  if (factory) {
    window = factory(pane);
  } else {
    auto* label = new QLabel(pane);
    label->setAlignment(Qt::AlignCenter);
    // A notifying static answers clicks; a plain one lets them through.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
    window = label;
  }
  // Only a factory can lead here with null, as a failed new throws.
  if (window == nullptr) return nullptr;
  if (window->parentWidget() != pane) window->setParent(pane);
  // All three windows get the same name, "id65535", so they are told apart by the pane's accessors
  // and not by a name lookup.
  window->setObjectName(QStringLiteral("id%1").arg(CTovikTaskPanel::kAccountWindowId));
  window->setGeometry(0, 0, 200, 200);
  window->show();
  return window;
}

}  // namespace

// The object is built on the first call and shared by all later ones, so a change made through the
// reference affects the next Create.
AlertAccountWindowFactories& AlertAccountWindows() {
  static AlertAccountWindowFactories factories;
  return factories;
}

CTovikTaskPanel::CTovikTaskPanel(QWidget* parent) : CTasksPane(parent) {}

bool CTovikTaskPanel::Create() {
  ApplyLook(new CMyVisualManager2003);
  SetCaption(QStringLiteral("Send Alert Through"));
  EnableGroupCollapse(true);

  const AlertAccountWindowFactories& factories = AlertAccountWindows();
  const int emailGroup = AddGroup(QStringLiteral("Email Account"), false, true);
  email_ = MakeAccountWindow(factories.email, this, true);
  if (email_ == nullptr || !AddWindow(emailGroup, email_, kGroupHeight)) return false;

  const int networkGroup = AddGroup(QStringLiteral("Network Account"), false, true);
  network_ = MakeAccountWindow(factories.network, this, false);
  if (network_ == nullptr || !AddWindow(networkGroup, network_, kGroupHeight)) return false;
  // Network and SMS start collapsed; the e-mail group gets no such call.
  CollapseGroup(networkGroup);

  const int smsGroup = AddGroup(QStringLiteral("SMS Account"), false, true);
  sms_ = MakeAccountWindow(factories.sms, this, false);
  if (sms_ == nullptr || !AddWindow(smsGroup, sms_, kGroupHeight)) return false;
  CollapseGroup(smsGroup);

  SetGroupVertOffset(8);
  SetGroupCaptionHeight(13);
  RecalcLayout();
  return true;
}

void CTovikTaskPanel::OnClickTask(int, int, int, std::intptr_t) {}
