#pragma once
// The settings console's tasks panes: the named pane of the rule and file
// server views, and the "Send Alert Through" pane of the rule alert pages,
// whose three groups hold the e-mail, network and SMS account windows.
#include <QPointer>

#include <functional>

#include "gui/TasksPane.h"

// A named tasks pane; it draws and behaves as the kit's pane does.
class CTaskPaneCustomized : public CTasksPane {
  Q_OBJECT

 public:
  explicit CTaskPaneCustomized(const QString& name = QString(), QWidget* parent = nullptr) : CTasksPane(parent) {
    if (!name.isEmpty()) SetCaption(name);
  }
};

// The account windows come from the alert settings; until those are set,
// the pane shows plain statics. A factory gets the pane as parent and may
// answer null, which fails the pane's creation.
struct AlertAccountWindowFactories {
  std::function<QWidget*(QWidget* pane)> email;    // CTovikStaticEmailAc
  std::function<QWidget*(QWidget* pane)> network;  // CTovikStaticNetworkAc
  std::function<QWidget*(QWidget* pane)> sms;      // CTovikStaticSmsAc
};
AlertAccountWindowFactories& AlertAccountWindows();

class CTovikTaskPanel : public CTasksPane {
  Q_OBJECT

 public:
  static constexpr int kGroupHeight = 130;
  static constexpr int kAccountWindowId = 0xFFFF;

  explicit CTovikTaskPanel(QWidget* parent = nullptr);

  // Creates the pane's groups and account windows and makes the console's
  // 2003 look the application's look; false when a window cannot be made.
  bool Create();

  QWidget* EmailAccountWindow() const { return email_; }
  QWidget* NetworkAccountWindow() const { return network_; }
  QWidget* SmsAccountWindow() const { return sms_; }

 protected:
  // The pane holds windows, not tasks: a click issues nothing.
  void OnClickTask(int group, int task, int commandId, std::intptr_t data) override;

 private:
  QPointer<QWidget> email_;
  QPointer<QWidget> network_;
  QPointer<QWidget> sms_;
};
