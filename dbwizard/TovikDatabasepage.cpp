/*
 * Lets the user pick the database task and keeps the sheet's task name in step with the choice. A
 * click finds the button's row in a constant table by object name, shows the row's description,
 * stores its task on the sheet and has the sheet reset the later pages. The first task is chosen
 * when the page is initialised, and Next stores the checked task again.
 */
#include "dbwizard/TovikDatabasepage.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dbwizard/DatabaseSettings.h"
#include "dbwizard/TovikPropertySheetCommonHandler.h"

namespace {

struct TaskButton {
  int id;
  const char* text;
  const char* task;
  const char* description;
};

// Row order must match the targets array in the constructor, which pairs them by index; a row
// added here without a pointer there would make the loop write past the end of that array.
constexpr TaskButton kTaskButtons[] = {
    {1009, "Create Database", kTaskCreate, "Creates a new database for VarnelAuditor for File Server."},
    {1010, "Modify Database", kTaskModify,
     "Allows to switch database also facilitate to increase the data and log file size of an existing "
     "database."},
    {1011, "Delete Database", kTaskDelete, "Removes(drop) a database created by VarnelAuditor for File Server."},
    {1044, "Shrink Database", kTaskShrink,
     "Allows to decrease the data and log file size of an existing database."},
    {1045, "Check Point and Truncate Log", kTaskTruncate,
     "Perform a checkpoint operation on the specified database and checks to see if there are dirty pages in "
     "memory that need to be flushed to the hard drive. The log file will be marked accordingly and then a "
     "truncate operation will be performed."},
};

// The number is read from the object name: "id1044" without its first two characters gives 1044,
// the Shrink row. A name that matches no row falls back to the first one.
const TaskButton& InfoOf(const QRadioButton* button) {
  const int id = button->objectName().mid(2).toInt();
  for (const TaskButton& b : kTaskButtons) {
    if (b.id == id) return b;
  }
  return kTaskButtons[0];
}

}  // namespace

CTovikDatabasepage::CTovikDatabasepage(CTovikPropertySheetCommonHandler* sheet)
    : WizardPageBase(sheet, 131, "Welcome to the Database Wizard",
                     "Select desired database task and click \"Next\".") {
  QRadioButton** targets[] = {&create_, &modify_, &delete_, &shrink_, &truncate_};
  auto* tasks = new QVBoxLayout();
  for (size_t i = 0; i < std::size(kTaskButtons); ++i) {
    auto* button = new QRadioButton(kTaskButtons[i].text, this);
    button->setObjectName(QStringLiteral("id%1").arg(kTaskButtons[i].id));
    // A click on the button already chosen arrives here too, so it also resets the later pages.
    connect(button, &QRadioButton::clicked, this, [this, button] { OnTaskButton(button); });
    tasks->addWidget(button);
    *targets[i] = button;
  }
  Body()->addLayout(tasks);

  auto* group = new QGroupBox("Description", this);
  auto* groupLayout = new QVBoxLayout(group);
  description_ = new QLabel(group);
  description_->setObjectName("id1052");
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  description_->setMinimumHeight(64);
  groupLayout->addWidget(description_);
  Body()->addWidget(group, 1);

  auto* note = new QLabel(
      "<b>NOTE: </b>If you do not have SQL Server installed then click this link to download SQL Express "
      "edition",
      this);
  note->setWordWrap(true);
  Body()->addWidget(note);
  link_ = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(kDatabaseServerDownloadUrl), this);
  link_->setObjectName("id1458");
  link_->setOpenExternalLinks(true);
  link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  Body()->addWidget(link_);
}

void CTovikDatabasepage::OnInitDialog() {
  create_->setChecked(true);
  // setChecked() does not emit clicked, so the handler is called directly to fill in the
  // description and the task name.
  OnTaskButton(create_);
  MakeTitleBold();
}

void CTovikDatabasepage::OnTaskButton(QRadioButton* button) {
  const TaskButton& info = InfoOf(button);
  description_->setText(info.description);
  Sheet()->SetTaskName(info.task);
  Sheet()->ResetPages();
}

std::string CTovikDatabasepage::SelectedTask() const {
  for (QRadioButton* b : {create_, modify_, delete_, shrink_, truncate_}) {
    if (b->isChecked()) return InfoOf(b).task;
  }
  return kTaskCreate;
}

// Later pages keep their entries here; only a click on a task button resets them.
bool CTovikDatabasepage::OnWizardNext() {
  Sheet()->SetTaskName(SelectedTask());
  return true;
}
