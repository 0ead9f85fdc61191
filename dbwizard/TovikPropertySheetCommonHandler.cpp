/*
 * Runs the wizard: it creates the pages, holds the values they share and keeps slow database work
 * off the GUI thread. The task name decides which page follows, and each page change activates the
 * new page. A page that has to wait passes its work to RunBusy, which locks the buttons, runs the
 * work on a thread and brings the resulting function back to the GUI thread. Time-outs are kept
 * per file server, so the host name must be read before them.
 */
#include "dbwizard/TovikPropertySheetCommonHandler.h"

#include <QAbstractButton>
#include <QKeyEvent>


#include "gui/HelpPages.h"
#include "gui/MessageBoxHelper.h"
#include "dbwizard/TovikAuthenticationPage.h"
#include "dbwizard/TovikDBDetails.h"
#include "dbwizard/TovikDBSizeCreatePage.h"
#include "dbwizard/TovikDatabasepage.h"
#include "dbwizard/TovikPage2DatabaseSettingDeleteDatabaseServer.h"
#include "dbwizard/TovikPageModifyDbSize.h"
#include "dbwizard/TovikPageShrink.h"
#include "dbwizard/WizardInputChecks.h"
#include "dbwizard/WizardPageFlow.h"
#include "dbwizard_widgets/TovikDlgConnectionProp.h"
#include "platform/paths/Paths.h"

namespace {

constexpr int kHelpContext = 114;
constexpr const char* kMsgHelpMissing = "Required file not found. Please reinstall the software.";
constexpr const char* kHelpCaption = "VarnelAuditor for File Server";
constexpr const char* kMsgCancelWizard = "Are you sure to cancel the wizard?";
constexpr const char* kMsgTimeoutsNotSaved = "Unable to save changes as unable to open database settings file.";

}  // namespace

CTovikPropertySheetCommonHandler::CTovikPropertySheetCommonHandler(QWidget* parent) : QWizard(parent) {
  setWindowTitle(kWizardCaption);
  setWizardStyle(QWizard::ClassicStyle);
  setOptions(QWizard::HaveHelpButton | QWizard::NoBackButtonOnStartPage);
  // Right to left: Help, Cancel, Next or Finish, Back.
  setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                   QWizard::CancelButton, QWizard::HelpButton});

  // Page() casts whatever is registered here to WizardPageBase, so pages of another base class
  // must not be added.
  setPage(kPageTask, new CTovikDatabasepage(this));
  setPage(kPageConnection, new CTovikAuthenticationPage(this));
  setPage(kPageDeleteConnection, new CTovikPage2DatabaseSettingDeleteDatabaseServer(this));
  setPage(kPageCreateSizes, new CTovikDBSizeCreatePage(this));
  setPage(kPageModifySize, new CTovikPageModifyDbSize(this));
  setPage(kPageShrink, new CTovikPageShrink(this));
  setPage(kPageSummary, new CTovikDBDetails(this));
  setStartId(kPageTask);
  resize(560, 460);

  connect(this, &QWizard::currentIdChanged, this, &CTovikPropertySheetCommonHandler::OnPageChanged);
  // A lambda is needed because the signal carries no argument and a direct connection would not
  // apply OnHelp's default one.
  connect(this, &QWizard::helpRequested, this, [this] { OnHelp(); });
  // F1 in the wizard's own dialogs (connection properties, the pickers): the wizard's page.
  new CDialogHelpKey(this, [this](QWidget* dialog) { OnHelp(dialog); });

  // The file server first: its own section holds its time-outs.
  host_ = AuditDbInfoFile::ReadDbWizardHost();
  if (!ReadTimeouts(connectionTimeout_, queryTimeout_)) {
    // Cleared so that a failed read leads to the defaults below, whatever it left in the strings.
    connectionTimeout_.clear();
    queryTimeout_.clear();
  }
  // An empty connection time-out resets both values: "" with "60" becomes "30" and "30".
  if (connectionTimeout_.empty()) {
    connectionTimeout_ = "30";
    queryTimeout_ = "30";
  }
  ApplyTimeouts();
}

CTovikPropertySheetCommonHandler::~CTovikPropertySheetCommonHandler() {
  // Destroying a joinable std::thread terminates the program, and running work may still use
  // access_.
  if (worker_.joinable()) worker_.join();
}

std::string CTovikPropertySheetCommonHandler::SchemaScriptPath() const {
  // No separator is added, so the program folder has to end with one.
  return access_.GetProgramFolder() + "VarnelZyrQuery.sql";
}

void CTovikPropertySheetCommonHandler::ApplyTimeouts() {
  access_.SetTimeouts(WizardInputChecks::TimeoutSeconds(connectionTimeout_),
                      WizardInputChecks::TimeoutSeconds(queryTimeout_));
}

bool CTovikPropertySheetCommonHandler::ReadConnection(AuditDbConnection& out) {
  return AuditDbInfoFile(host_).ReadConnection(out);
}

bool CTovikPropertySheetCommonHandler::ReadTimeouts(std::string& connection, std::string& query) {
  return AuditDbInfoFile(host_).ReadTimeouts(connection, query);
}

bool CTovikPropertySheetCommonHandler::WriteTimeouts(const std::string& connection, const std::string& query) {
  return AuditDbInfoFile(host_).WriteTimeouts(connection, query);
}

// An id without a page, such as the -1 QWizard reports when no page is current, gives null, which
// callers must expect.
WizardPageBase* CTovikPropertySheetCommonHandler::Page(int id) const {
  return static_cast<WizardPageBase*>(page(id));
}

// QWizard also asks for this when it updates its buttons, so it must stay free of side effects.
int CTovikPropertySheetCommonHandler::nextId() const { return NextWizardPage(task_, currentId()); }

void CTovikPropertySheetCommonHandler::OnPageChanged(int id) {
  if (WizardPageBase* p = Page(id)) p->Activate();
}

void CTovikPropertySheetCommonHandler::ResetPages() {
  for (int id : pageIds()) {
    WizardPageBase* p = Page(id);
    // The task page is left out because its own click handler calls this and the new choice must
    // survive. Pages not created yet have nothing to put back.
    if (id != kPageTask && p->IsCreated()) p->ResetPage();
  }
}

void CTovikPropertySheetCommonHandler::SetBusy(bool busy) {
  busy_ = busy;
  if (WizardPageBase* p = Page(currentId())) {
    p->ShowBusy(busy);
    // Next and Finish follow the page's completeness, Back its history.
    p->UpdateButtons();
  }
  // Must follow UpdateButtons(), which could enable these buttons again. They are only ever
  // disabled here; when work ends, the page's update above restores them.
  for (WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton}) {
    if (busy) button(which)->setEnabled(false);
  }
  button(QWizard::CancelButton)->setEnabled(!busy);
  button(QWizard::HelpButton)->setEnabled(!busy);
  emit busyChanged(busy);
}

void CTovikPropertySheetCommonHandler::RunBusy(std::function<std::function<void()>()> work) {
  // A second request during running work is dropped, not queued.
  if (busy_) return;
  SetBusy(true);
  // The previous thread stays joinable after its result was delivered, and assigning over a
  // joinable std::thread terminates the program. Its work is over by now, so the wait is short.
  if (worker_.joinable()) worker_.join();
  // The sheet joins the worker before it goes; a result still queued then
  // is dropped with it.
  worker_ = std::thread([this, work = std::move(work)] {
    std::function<void()> then = work();
    QMetaObject::invokeMethod(
        this,
        [this, then = std::move(then)] {
          // Busy ends first, because the result function may move to another page or call RunBusy
          // again, which would be ignored while busy_ is set.
          SetBusy(false);
          if (then) then();
        },
        Qt::QueuedConnection);
  });
}

bool CTovikPropertySheetCommonHandler::AskYesNoFromWorker(const std::string& question) {
  bool yes = false;
  // The call returns only after the lambda has run, which is why it can capture locals by
  // reference. On the GUI thread it would wait for itself forever, so only worker code may call
  // this.
  QMetaObject::invokeMethod(
      this,
      [this, &question, &yes] {
        yes = ShowMessageBox(currentPage(), Q(question), kWizardCaption, MsgButtons::kYesNo,
                             MsgIcon::kQuestion) == MsgAnswer::kYes;
      },
      Qt::BlockingQueuedConnection);
  return yes;
}

// Cancel, Escape and the window's close button all end up here. During background work the request
// is ignored without a question.
void CTovikPropertySheetCommonHandler::reject() {
  if (busy_) return;
  if (ShowMessageBox(currentPage(), kMsgCancelWizard, kWizardCaption, MsgButtons::kYesNo,
                     MsgIcon::kQuestion) != MsgAnswer::kYes) {
    return;
  }
  QWizard::reject();
}

void CTovikPropertySheetCommonHandler::keyPressEvent(QKeyEvent* event) {
  // Swallows every key that reaches the sheet while work runs, so Enter and Escape cannot get past
  // the disabled buttons.
  if (busy_) {
    event->accept();
    return;
  }
  // Escape closes the wizard (after the cancel question) only from the
  // summary page.
  if (event->key() == Qt::Key_Escape && currentId() != kPageSummary) {
    event->accept();
    return;
  }
  // The modify page ignores Enter.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentId() == kPageModifySize) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_F1) {
    event->accept();
    OnHelp();
    return;
  }
  QWizard::keyPressEvent(event);
}

void CTovikPropertySheetCommonHandler::OnHelp(QWidget* over) {
  if (over == nullptr) over = currentPage();
  // The context number names the page, here "114.html", looked for from the program's own folder.
  const std::string page = FindHelpPage(platform::paths::ExecutableFolder(), std::to_string(kHelpContext) + ".html");
  if (page.empty()) {
    ShowMessageBox(over, kMsgHelpMissing, kHelpCaption, MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  ShowHelpPage(over, Q(page), kHelpCaption);
}

void CTovikPropertySheetCommonHandler::OnChangeConnectionProperties() {
  CTovikDlgConnectionProp dialog(this);
  std::string connection, query;
  // If the read fails, the dialog opens with its own initial values.
  if (ReadTimeouts(connection, query)) dialog.SetTimeouts(Q(connection), Q(query));
  if (dialog.exec() != QDialog::Accepted) return;
  QString newConnection, newQuery;
  dialog.GetTimeouts(newConnection, newQuery);
  // The file keeps what was typed; only the time-outs in force read an
  // empty text as 30 seconds.
  if (!WriteTimeouts(S(newConnection), S(newQuery))) {
    ShowMessageBox(currentPage(), kMsgTimeoutsNotSaved, kWizardCaption, MsgButtons::kOk, MsgIcon::kError);
    return;
  }
  // Reached only once the file has been written, so a failed write leaves the time-outs in force
  // as they were.
  connectionTimeout_ = S(newConnection);
  queryTimeout_ = S(newQuery);
  ApplyTimeouts();
}
