#pragma once
// The order of the wizard's pages for each task.
#include <string>

// Page ids of the sheet, in sheet order.
enum WizardPageId : int {
  kPageTask = 0,
  kPageConnection = 1,
  kPageDeleteConnection = 2,
  kPageCreateSizes = 3,
  kPageModifySize = 4,
  kPageShrink = 5,
  kPageSummary = 6,
};

// The page Next leads to from `current` for the task; -1 on the summary.
int NextWizardPage(const std::string& task, int current);
// The page Back leads to from `current`; -1 on the first page.
int BackWizardPage(const std::string& task, int current);
