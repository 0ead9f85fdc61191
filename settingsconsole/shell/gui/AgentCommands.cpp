/*
 * Connects named view commands and the agent update handlers to the console's agent actions,
 * dialogs and wizards. A command that needs a file server finds the grid for its view, copies one
 * row into plain strings and passes that copy on, so the actions never touch grid rows. Dialogs
 * come from the frame's registry, and a command quietly opens nothing when its factory is missing.
 * Refreshing all servers waits in a nested event loop, with refreshDialog_ as the guard against a
 * second run.
 */
#include "settingsconsole/shell/gui/AgentCommands.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "settingsconsole/foundation/ConsoleShared.h"
#include "settingsconsole/foundation/Grids.h"
#include "settingsconsole/shell/AgentRefreshWorker.h"
#include "settingsconsole/shell/ConsoleViews.h"
#include "settingsconsole/shell/gui/ConsoleMessageIcon.h"
#include "settingsconsole/shell/gui/MainFrame.h"
#include "settingsconsole/shell/gui/SettingHandlerView.h"

namespace {

// Gives exactly five texts whatever the grid's width: a three-column grid yields its three cells
// and two empty strings. The row must not be null.
StringArray RowTexts(const CTovikExpPlainGrid& grid, const CGridRow* row) {
  StringArray texts;
  for (int c = 0; c < 5; ++c) texts.push_back(c < grid.GetColumnCount() ? row->text(c).toStdString() : std::string());
  return texts;
}

}  // namespace

CAgentCommands::CAgentCommands(CMainFrame& frame) : QObject(&frame), frame_(frame) {}

CAgentCommands::~CAgentCommands() = default;

// Built anew for each command, so it picks up the prober as it is set at that moment.
console::CAgentActions CAgentCommands::Actions() { return console::CAgentActions(frame_.Store(), *this, prober); }

void CAgentCommands::RegisterOperations(console::CViewCommandHub& hub) {
  // Turns a row action into a hub operation. The row is looked up when the command runs, not at
  // registration, and the action receives null when there is none, so it must handle that case
  // itself. The operation holds this object's pointer, so the hub must not run it after this
  // object is destroyed.
  auto oneRow = [this](void (console::CAgentActions::*action)(const StringArray*)) {
    return [this, action](int viewId, int) {
      StringArray row;
      const bool found = RowToActOn(viewId, row);
      console::CAgentActions actions = Actions();
      (actions.*action)(found ? &row : nullptr);
    };
  };
  auto all = [this](void (console::CAgentActions::*action)()) {
    return [this, action](int, int) {
      console::CAgentActions actions = Actions();
      (actions.*action)();
    };
  };
  hub.SetOperation("InstallAgentOnSelected", oneRow(&console::CAgentActions::InstallAgentOnSelected));
  hub.SetOperation("UninstallAgentOnSelected", oneRow(&console::CAgentActions::UninstallAgentOnSelected));
  hub.SetOperation("StartAuditingOnSelected", oneRow(&console::CAgentActions::StartAuditingOnSelected));
  hub.SetOperation("StopAuditingOnSelected", oneRow(&console::CAgentActions::StopAuditingOnSelected));
  hub.SetOperation("InstallAgentOnAll", all(&console::CAgentActions::InstallAgentOnAll));
  hub.SetOperation("UninstallAgentOnAll", all(&console::CAgentActions::UninstallAgentOnAll));
  hub.SetOperation("StartAuditingOnAll", all(&console::CAgentActions::StartAuditingOnAll));
  hub.SetOperation("StopAuditingOnAll", all(&console::CAgentActions::StopAuditingOnAll));
  hub.SetOperation("ShowFileServerProperties", [this](int viewId, int) { ShowFileServerProperties(viewId); });
  hub.SetOperation("RefreshFileServerStatus", [this](int viewId, int) { RefreshFileServerStatus(viewId); });
  hub.SetOperation("RefreshAllFileServers", [this](int, int) { RefreshAllFileServers(); });
  hub.SetOperation("ShowAgentPortSettings", [this](int, int) { ShowAgentPortSettings(); });
  hub.SetOperation("ShowAgentProperties", [this](int, int) { ShowAgentProperties(); });
}

void CAgentCommands::ShowAgentProperties() {
  StringArray row;
  // The order matters: row[0] may be read only once the lookup has succeeded and the row is known
  // not to be empty. An empty first cell counts as no selection.
  if (!RowToActOn(console::kViewAgentConfiguration, row) || row.empty() || row[0].empty()) {
    ShowMessage("Please select file server from the list.", "", console::MessageIcon::Information);
    return;
  }
  const QString filer = QString::fromStdString(row[0]);
  QString agentSystem, user, password;
  frame_.GetAgentHostInfo(filer, agentSystem, user, password);
  const console::DialogFactory* factory = frame_.Dialogs().Find(console::dialog::kAgentHostInfo);
  // Both the pointer and the factory it points to can be empty, so each is tested before the call.
  if (factory == nullptr || !*factory) return;
  std::unique_ptr<console::ISettingsDialog> dialog = (*factory)();
  if (!dialog) return;
  // Dialog 600 takes the filer as server and its agent system as domain.
  console::HostPropertyDialogValues values;
  values.server = row[0];
  values.domain = agentSystem.toStdString();
  values.user = user.toStdString();
  values.password = password.toStdString();
  dialog->SetModifyFlag(0);
  dialog->SetValues(values);
  dialog->RunModal();
}

void CAgentCommands::ShowMessage(const std::string& text, const std::string& caption, console::MessageIcon icon) {
  // An empty caption falls back to the console title.
  ShowMessageBox(&frame_, QString::fromStdString(text), caption.empty() ? kConsoleTitle : QString::fromStdString(caption),
                 MsgButtons::kOk, ToMsgIcon(icon));
}

void CAgentCommands::RunAgentWizard(const console::AgentWizardRequest& request) {
  if (agentWizard) agentWizard(request);
  // Sent even when no wizard is set, and only after a set wizard's call has returned.
  SendUserMessage(frame_.HandlerView(), 115, 0, 0);
}

// Any view id other than the agent configuration view gets the overview grid. The result can be
// null, also when the configuration grid is of another type, so callers must test it.
CTovikExpPlainGrid* CAgentCommands::GridFor(int viewId) const {
  if (viewId == console::kViewAgentConfiguration) {
    return dynamic_cast<CTovikExpPlainGrid*>(frame_.GridOfView(console::kViewAgentConfiguration));
  }
  return frame_.OverviewAgentGrid();
}

// The configuration view uses the current selection, while other views take the first row that is
// not a group: with a group at 0 and a server at 1, row 1 is chosen. A selected group row counts
// as nothing to act on, and `row` is left untouched whenever the result is false.
bool CAgentCommands::RowToActOn(int viewId, StringArray& row) const {
  CTovikExpPlainGrid* grid = GridFor(viewId);
  if (grid == nullptr) return false;
  const CGridRow* chosen = nullptr;
  if (viewId == console::kViewAgentConfiguration) {
    chosen = grid->GetCurSel();
  } else {
    // The file-server pane shows its one file server.
    for (int i = 0; i < grid->GetRowCount() && chosen == nullptr; ++i) {
      const CGridRow* candidate = grid->GetRow(i);
      if (candidate != nullptr && !candidate->IsGroup()) chosen = candidate;
    }
  }
  if (chosen == nullptr || chosen->IsGroup()) return false;
  row = RowTexts(*grid, chosen);
  return true;
}

void CAgentCommands::ShowFileServerProperties(int viewId) {
  StringArray row;
  const bool found = RowToActOn(viewId, row);
  console::HostPropertyDialogValues values;
  // The action fills `values` for the dialog; a false return ends the command before a dialog is
  // created.
  if (!Actions().FileServerProperties(found ? &row : nullptr, values)) return;
  const console::DialogFactory* factory = frame_.Dialogs().Find(console::dialog::kHostProperties);
  if (factory == nullptr || !*factory) return;
  std::unique_ptr<console::ISettingsDialog> dialog = (*factory)();
  if (!dialog) return;
  dialog->SetModifyFlag(0);
  dialog->SetValues(values);
  dialog->RunModal();  // its OK goes to the save hub
}

void CAgentCommands::ShowAgentPortSettings() {
  const console::DialogFactory* factory = frame_.Dialogs().Find(console::kAgentPortDialog);
  if (factory != nullptr && *factory) {
    if (std::unique_ptr<console::ISettingsDialog> dialog = (*factory)()) dialog->RunModal();
  }
  // Runs whether or not a dialog was opened.
  frame_.RefreshView(frame_.State().CurrentViewId());
}

void CAgentCommands::RefreshFileServerStatus(int viewId) {
  StringArray row;
  const bool found = RowToActOn(viewId, row);
  console::FileServerRowUpdate update;
  {
    CWaitCursor wait;
    console::CAgentActions actions = Actions();
    // On false, neither the grid nor the agent status flag is touched.
    if (!actions.RefreshFileServerStatus(found ? &row : nullptr, update)) return;
  }
  if (CTovikExpPlainGrid* grid = GridFor(viewId)) {
    CWaitCursor wait;
    std::vector<StringArray> rows;
    for (int i = 0; i < grid->GetRowCount(); ++i) {
      const CGridRow* gridRow = grid->GetRow(i);
      // Group and missing rows become empty entries instead of being skipped, so an index in
      // `rows` is also the grid's row index. With a group at 0 and servers at 1 and 2, a rewrite
      // for index 2 reaches grid row 2.
      rows.push_back(gridRow == nullptr || gridRow->IsGroup() ? StringArray{} : RowTexts(*grid, gridRow));
    }
    const QList<int> images(update.images.begin(), update.images.end());
    for (const auto& [index, texts] : console::FileServerRowRewrites(rows, update.texts, update.host, update.probeOk)) {
      QStringList cells;
      for (const std::string& text : texts) cells << QString::fromStdString(text);
      grid->UpdateRow(static_cast<int>(index), cells, images);
    }
  }
  frame_.FlagAgentStatus();
}

void CAgentCommands::RefreshAllFileServers() {
  // The nested loop below keeps delivering events, so this command can arrive again while a
  // refresh is running.
  if (refreshDialog_ != nullptr) return;
  // Lives on the stack while the dialog's callbacks refer to it, so the dialog is deleted on both
  // ways out before the worker goes.
  CAgentRefreshWorker worker(frame_.Store(), prober);
  // A supplied factory replaces the built-in dialog and gets a callback that stops the worker; if
  // it returns null, the built-in dialog is used after all.
  QDialog* dialog = refreshDialogFactory ? refreshDialogFactory(&frame_, [&worker] { worker.Stop(); }) : nullptr;
  if (dialog == nullptr) {
    dialog = new QDialog(&frame_);
    dialog->setObjectName("CRefreshDlg");
    dialog->setWindowTitle(kConsoleTitle);
    dialog->setMinimumWidth(240);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel("Refreshing...", dialog);
    text->setObjectName("id1093");
    layout->addWidget(text);
    auto* stop = new QPushButton("Stop", dialog);
    stop->setObjectName("IDCANCEL");
    layout->addWidget(stop);
    connect(stop, &QPushButton::clicked, &worker, [&worker, stop] {
      // The click only asks the worker to stop. The dialog stays until the worker reports
      // finished, and the disabled button prevents a second request.
      stop->setEnabled(false);
      worker.Stop();
    });
  }
  refreshDialog_ = dialog;

  QEventLoop loop;
  connect(&worker, &CAgentRefreshWorker::finished, &loop, &QEventLoop::quit);
  // Closing the dialog stops as its button does.
  connect(dialog, &QDialog::rejected, &worker, &CAgentRefreshWorker::Stop);
  dialog->show();
  // If the worker does not start, the loop must not be entered, as no finished signal could be
  // counted on to end it.
  if (!worker.Start()) {
    delete dialog;
    return;
  }
  emit refreshStarted();
  // Blocks this method until the worker finishes, while the window goes on handling events such as
  // a click on Stop.
  loop.exec();
  delete dialog;
  frame_.FlagAgentStatus();
  CWaitCursor wait;
  RefreshAgentGrid();
}

void CAgentCommands::RefreshAgentGrid() { frame_.RefreshView(console::kViewAgentConfiguration); }

// Collects what is selected, lets DecideAgentUpdate choose the step and carries that step out. The
// result is 1 whichever step is taken.
std::intptr_t CAgentCommands::OnUpdateAgent(std::intptr_t, std::intptr_t lParam) {
  CTovikGridBase* agentGrid = frame_.GridOfView(console::kViewAgentConfiguration);
  CTovikExpPlainGrid* overview = frame_.OverviewAgentGrid();
  const bool agentSelection = agentGrid != nullptr && agentGrid->GetCurSel() != nullptr;
  // The overview counts as usable without a selection, as long as it has a row.
  const bool overviewRows = overview != nullptr && (overview->GetCurSel() != nullptr || overview->GetRowCount() > 0);
  switch (console::DecideAgentUpdate(frame_.Store(), static_cast<long>(lParam), agentSelection, overviewRows)) {
    case console::AgentUpdateStep::Nothing:
      break;
    case console::AgentUpdateStep::NoAgentMessage:
      ShowMessage(console::kAgentNotInstalledAnywhere, "Update Agent", console::MessageIcon::Information);
      frame_.ShowAgentUpdateNotice(false, false);
      break;
    case console::AgentUpdateStep::RunWizard:
      // updateWizardFor takes precedence over updateWizard, and with neither set the step does
      // nothing. It is called even if no row was found, with `row` empty, for example when lParam
      // is neither 1 nor 2.
      if (updateWizardFor) {
        StringArray row;
        CTovikExpPlainGrid* grid = nullptr;
        const CGridRow* chosen = nullptr;
        if (lParam == 1) {
          grid = dynamic_cast<CTovikExpPlainGrid*>(agentGrid);
          if (grid != nullptr) chosen = grid->GetCurSel();
        } else if (lParam == 2 && overview != nullptr) {
          grid = overview;
          chosen = grid->GetCurSel();
          // The search runs only when nothing is selected. A selected group row stops it from
          // running and then fails the group test below, so the wizard gets an empty row.
          for (int i = 0; i < grid->GetRowCount() && chosen == nullptr; ++i) {
            const CGridRow* candidate = grid->GetRow(i);
            if (candidate != nullptr && !candidate->IsGroup()) chosen = candidate;
          }
        }
        if (grid != nullptr && chosen != nullptr && !chosen->IsGroup()) row = RowTexts(*grid, chosen);
        updateWizardFor(static_cast<long>(lParam), row);
      } else if (updateWizard) {
        updateWizard();
      }
      break;
  }
  return 1;
}

std::intptr_t CAgentCommands::OnAgentUpdateDone(std::intptr_t wParam, std::intptr_t) {
  // A zero wParam leaves both the notice and the view as they are.
  if (wParam == 0) return 1;
  frame_.ShowAgentUpdateNotice(false, false);
  // Selects the view again only if it is already current, so someone working in another view is
  // not moved away from it.
  if (frame_.State().CurrentViewId() == console::kViewAgentConfiguration) {
    frame_.OnSelectView(console::kViewAgentConfiguration);
  }
  return 1;
}
