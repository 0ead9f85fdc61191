/*
 * Maps a task and a page to its neighbour in the wizard, with no state of its own. Each Back
 * answer undoes the Next step of the same task, so a change to one switch needs its counterpart in
 * the other.
 */
#include "dbwizard/WizardPageFlow.h"

#include "dbwizard/DatabaseSettings.h"

int NextWizardPage(const std::string& task, int current) {
  switch (current) {
    case kPageTask:
      return task == kTaskDelete ? kPageDeleteConnection : kPageConnection;
    case kPageConnection:
      if (task == kTaskCreate) return kPageCreateSizes;
      if (task == kTaskModify) return kPageModifySize;
      if (task == kTaskShrink) return kPageShrink;
      // A task without a page of its own, such as kTaskTruncate, goes straight to the summary;
      // BackWizardPage mirrors this with its last return for kPageSummary.
      return kPageSummary;
    case kPageDeleteConnection:
    case kPageCreateSizes:
    case kPageModifySize:
    case kPageShrink:
      return kPageSummary;
    default:
      return -1;
  }
}

int BackWizardPage(const std::string& task, int current) {
  switch (current) {
    case kPageConnection:
    case kPageDeleteConnection:
      return kPageTask;
    case kPageCreateSizes:
    case kPageModifySize:
    case kPageShrink:
      return kPageConnection;
    case kPageSummary:
      if (task == kTaskCreate) return kPageCreateSizes;
      if (task == kTaskModify) return kPageModifySize;
      if (task == kTaskShrink) return kPageShrink;
      if (task == kTaskDelete) return kPageDeleteConnection;
      return kPageConnection;
    default:
      return -1;
  }
}
