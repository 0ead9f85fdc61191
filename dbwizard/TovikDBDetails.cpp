/*
 * Shows what is about to happen and starts it on Finish. OnSetActive refills the boxes from the
 * sheet; OnWizardNext hands the task to RunTask, which runs a DatabaseTaskRunner inside RunBusy
 * and passes the outcome to OnTaskEnded. A delete takes a detour first: CheckDelete runs as a job
 * of its own, and OnDeleteChecked then refuses, asks or goes on to RunTask. Finish itself never
 * moves the page; OnTaskEnded does so after a success.
 */
#include "dbwizard/TovikDBDetails.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/MessageBoxHelper.h"
#include "auditdb/TovikODBCRecordSet.h"
#include "dbwizard/ConsoleNotice.h"
#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/DatabaseTaskRunner.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"
#include "dbwizard/WizardPageFlow.h"
#include "dbwizard_widgets/RichEditCtrlFS.h"

namespace {

struct TaskTitles {
  const char* task;
  const char* title;
  const char* subtitle;
};

// OnSetActive matches these rows by task name; a task without a row would keep the title and
// subtitle already on the page.
constexpr TaskTitles kTitles[] = {
    {kTaskCreate, "Completing new database creation task", "Create and initialize following new database:"},
    {kTaskModify, "Modify Database", "Change database with the following database:"},
    {kTaskShrink, "Shrink Database", "Shrink the following database:"},
    {kTaskTruncate, "Truncate Database",
     "This checks to see if there are dirty pages in memory that need to be flushed and then truncate the "
     "following database:"},
    {kTaskDelete, "Delete Database", "Remove the following database:"},
};

QString OrDefault(const std::string& text) { return text.empty() ? QString("Default") : Q(text); }

}  // namespace

// Title and subtitle start empty because they depend on the task, which OnSetActive reads from the
// sheet.
CTovikDBDetails::CTovikDBDetails(CTovikPropertySheetCommonHandler* sheet) : WizardPageBase(sheet, 132, "", "") {
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName("id1029");
  subtitle_->setWordWrap(true);
  subtitle_->setContentsMargins(16, 0, 0, 0);
  Body()->addWidget(subtitle_);

  auto* overview = new QGroupBox("Overview", this);
  auto* grid = new QGridLayout(overview);
  grid->addWidget(new QLabel("Server:", overview), 0, 0);
  server_ = new QLineEdit(overview);
  server_->setObjectName("id1016");
  server_->setReadOnly(true);
  grid->addWidget(server_, 0, 1);
  grid->addWidget(new QLabel("Database:", overview), 1, 0);
  database_ = new QLineEdit(overview);
  database_->setObjectName("id1061");
  database_->setReadOnly(true);
  grid->addWidget(database_, 1, 1);
  grid->addWidget(new QLabel("Details:", overview), 2, 0, Qt::AlignTop);
  details_ = new CRichEditCtrlFS(overview);
  details_->setObjectName("id1074");
  details_->setReadOnly(true);
  grid->addWidget(details_, 2, 1);
  Body()->addWidget(overview, 1);

  auto* closing = new QLabel("To close the wizard, click finish", this);
  closing->setObjectName("id1076");
  Body()->addWidget(closing);
}

void CTovikDBDetails::OnInitDialog() { MakeTitleBold(); }

// Expects bold to be off and leaves it off; without the second toggle the next value would come
// out bold and the next label regular.
void CTovikDBDetails::Label(const QString& text) {
  details_->ToggleBold();
  details_->InsertText(text);
  details_->ToggleBold();
}

void CTovikDBDetails::Value(const QString& text) { details_->InsertText(text); }

void CTovikDBDetails::FillSummary() {
  // The summary is refilled on each activation, and InsertText would otherwise add the new one to
  // the old.
  details_->selectAll();
  details_->clear();
  const ST_DATABASE_SETTINGS& s = Sheet()->GetSettings();
  const std::string& task = Sheet()->GetTaskName();
  if (task == kTaskDelete) {
    Label("About to delete database.");
    Value("\n");
  } else if (task == kTaskTruncate) {
    Label("About to truncate database.");
    Value("\n");
  } else if (task == kTaskShrink) {
    Label("About to shrink database where,\nShrink Method: ");
    Value(Q(s.shrinkMethod));
    Label("\nShrink Percentage: ");
    // With the default method, in any letter case, the percentage reads Default even though the
    // setting starts as 10; with another method that 10 reads 10%.
    Value(QString::fromStdString(s.shrinkMethod).compare(kShrinkDefault, Qt::CaseInsensitive) == 0
              ? QString("Default")
              : Q(s.shrinkPercentage) + "%");
  } else if (task == kTaskModify) {
    Label("About to modify database where,");
    Label("\nCurrent Database Size: ");
    // What the modify page's current-size box shows.
    Value(QString::number(Sheet()->GetCurrentDatabaseSize()) + " MB");
    // Without a new size the line is left out and the summary shows the current size alone.
    if (!s.size.empty()) {
      Label("\nNew Database Size: ");
      Value(Q(s.size) + " MB");
    }
  } else if (task == kTaskCreate) {
    Label("About to create database where,");
    Label("\nInitial Database Size: ");
    Value(Q(s.size) + " MB");
    Label("\nInitial Log File Size: ");
    Value(Q(s.logSize) + " MB");
    Label("\nData File Path: ");
    Value(OrDefault(s.dataLocation));
    Label("\nLog File Path: ");
    Value(OrDefault(s.logLocation));
  }
}

void CTovikDBDetails::OnSetActive() {
  const ST_DATABASE_SETTINGS& s = Sheet()->GetSettings();
  server_->setText(Q(s.server));
  database_->setText(Q(s.database));
  FillSummary();
  for (const TaskTitles& t : kTitles) {
    if (Sheet()->GetTaskName() == t.task) {
      TitleLabel()->setText(t.title);
      subtitle_->setText(t.subtitle);
    }
  }
}

bool CTovikDBDetails::OnWizardNext() {
  CTovikPropertySheetCommonHandler* sheet = Sheet();
  const std::string task = sheet->GetTaskName();
  // A copy, so that the job carries its own values and not a reference into the sheet.
  const ST_DATABASE_SETTINGS settings = sheet->GetSettings();
  if (task == kTaskDelete) {
    const std::string host = sheet->GetHostName();
    CTovikSettingsIntermediate* access = &sheet->GetAccess();
    // A file server's audit database goes only after a Yes; one in use not at all.
    sheet->RunBusy([this, settings, host, access]() -> std::function<void()> {
      // The runner lives only as long as the job, so the returned function takes a copy of check.
      DatabaseTaskRunner runner(*access, host, NotifySettingsConsole);
      const DeleteCheck check = runner.CheckDelete(settings);
      return [this, check] { OnDeleteChecked(check); };
    });
    return false;
  }
  RunTask(task, settings);
  return false;
}

void CTovikDBDetails::OnDeleteChecked(const DeleteCheck& check) {
  if (!check.ok) {
    ShowError(Q(check.error));
    return;
  }
  // An empty question goes straight on to the drop. Otherwise an answer other than Yes ends here,
  // before anything has been changed.
  if (!check.question.empty() &&
      ShowMessageBox(this, Q(check.question), kWizardCaption, MsgButtons::kYesNoDefaultNo, MsgIcon::kWarning) !=
          MsgAnswer::kYes) {
    return;
  }
  // Sessions may have appeared while the question was open; Run counts them again before it drops
  // the database.
  RunTask(kTaskDelete, Sheet()->GetSettings());
}

void CTovikDBDetails::RunTask(const std::string& task, const ST_DATABASE_SETTINGS& settings) {
  CTovikPropertySheetCommonHandler* sheet = Sheet();
  const std::string host = sheet->GetHostName();
  CTovikSettingsIntermediate* access = &sheet->GetAccess();
  sheet->RunBusy([this, task, settings, host, access]() -> std::function<void()> {
    DatabaseTaskRunner runner(*access, host, NotifySettingsConsole);
    TaskOutcome outcome = runner.Run(task, settings);
    return [this, outcome] { OnTaskEnded(outcome); };
  });
}

void CTovikDBDetails::OnTaskEnded(const TaskOutcome& outcome) {
  // Notices come first and do not hold back the success message: they tell of a connection file
  // that could not be written after the database work was done.
  for (const std::string& notice : outcome.notices) ShowError(Q(notice));
  if (!outcome.success) {
    ShowError(Q(outcome.error));
    // There is no Advance after a failure, so the summary stays and Finish can be pressed again.
    return;
  }
  ShowInformation(kMsgOperationCompleted);
  Advance();
}
