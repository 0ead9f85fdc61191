#pragma once
// What every page of the database wizard shares: the bold title line
// (id1075), the instruction line, a busy bar shown while the page's work
// runs off the GUI thread, and Next that may finish later: a page whose Next
// starts background work answers "stay" and calls Advance once the work
// succeeded.
#include <QPointer>
#include <QWizardPage>

class CTovikPropertySheetCommonHandler;
class QLabel;
class QProgressBar;
class QVBoxLayout;

inline constexpr const char* kWizardCaption = "Database Configuration Wizard";
// The caption of the boxes the framework itself showed (schema script and
// upgrade failures).
inline constexpr const char* kProgramCaption = "DbConfigWizard";

class WizardPageBase : public QWizardPage {
  Q_OBJECT

 public:
  // dialogId names the page (objectName "id" + dialogId).
  WizardPageBase(CTovikPropertySheetCommonHandler* sheet, int dialogId, const QString& title,
                 const QString& instruction);

  // Runs OnInitDialog the first time, then OnSetActive: called by the sheet
  // whenever the page becomes the current one.
  void Activate();
  bool IsCreated() const { return created_; }
  // Back to the start state after a task change.
  virtual void ResetPage() {}

  bool validatePage() override;
  bool isComplete() const override;

  // Shows or hides the busy bar of this page.
  void ShowBusy(bool busy);
  // Re-evaluates the Next and Finish buttons.
  void UpdateButtons() { emit completeChanged(); }

 protected:
  // Opening: once, before the first activation.
  virtual void OnInitDialog() {}
  // Activation: each time the page becomes the current one.
  virtual void OnSetActive() {}
  // Next (or Finish on the last page). True goes on at once; false stays,
  // unless background work started by it calls Advance later.
  virtual bool OnWizardNext() { return true; }

  // Goes on to the next page (or finishes) without asking OnWizardNext.
  void Advance();

  CTovikPropertySheetCommonHandler* Sheet() const { return sheet_; }
  QVBoxLayout* Body() const { return body_; }
  QLabel* TitleLabel() const { return title_; }
  void MakeTitleBold();

  // Boxes with the wizard's caption.
  void ShowInformation(const QString& text);
  void ShowError(const QString& text);

 private:
  CTovikPropertySheetCommonHandler* sheet_;
  QLabel* title_;
  QWidget* content_;
  QVBoxLayout* body_;
  QProgressBar* busyBar_;
  QPointer<QWidget> focusBeforeBusy_;
  bool created_ = false;
  bool advancing_ = false;
};

// UTF-8 std::string and QString at the widgets' edge.
QString Q(const std::string& text);
std::string S(const QString& text);
