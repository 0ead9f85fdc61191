#pragma once
// "SQL Server Information": where one file server's audit events go. Lists
// the database servers and their databases, checks the chosen database,
// creates the audit schema or brings an old one up to date, and writes the
// file server's section of the audit connection file. exec() gives IDOK only
// once the section is written.
//
// The lists and the OK check run on a worker thread; questions and messages
// come on the GUI thread, and the dialog is disabled while the worker runs.
// Closing it (Cancel, Escape, the title bar's close, Alt+F4) is ignored until
// the worker ends; destroying it meanwhile declines the worker's question and
// waits for the worker, serving the GUI thread's events, so it never hangs.
#include <QComboBox>
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <thread>

class QLineEdit;
class QPushButton;
class QRadioButton;

// An editable combo box that reports the opening of its list.
class CDropDownCombo : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
 signals:
  void dropDown();
};

class CDatabaseModify : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kSelectDatabase = "<Select Database>";
  static constexpr const char* kQuestionCaption = "Change Database Configuration";

  explicit CDatabaseModify(QWidget* parent = nullptr);
  ~CDatabaseModify() override;

  void SetFileServer(const QString& name) { fileServer_ = name; }
  // Folder (with a trailing '/') the schema script is read from; tests point
  // it elsewhere.
  void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
  // True while a list fill or the OK check runs on the worker.
  bool Busy() const { return worker_.joinable() && busy_; }

  int exec() override;
  void reject() override;
  void OnInitDialog();
  void LoadStoredConnection();
  bool ValidateEntries();

  void OnBnClickedOk();
  void OnBnClickedWindowsAuthentication();
  void OnBnClickedSqlAuthentication();
  void OnCbnDropdownServer();
  void OnCbnDropdownDatabase();
  void OnBnClickedBrowse();

 signals:
  // The worker finished a list fill or the OK check.
  void workDone();

 private:
  struct Entries {
    bool sqlAuthentication = false;
    std::string server, user, password, database;
  };
  // Worker side of OK: true when the entries may be stored; error empty
  // after the user declined.
  bool PrepareAuditDatabase(const Entries& entries, std::string& error);
  // Asks on the GUI thread.
  bool AskYesNo(const QString& question);
  void RunOnWorker(std::function<void()> work, std::function<void()> done);
  void FinishOk(bool prepared, const QString& error, const Entries& entries);
  QString SelectedOrText(QComboBox* box) const;
  void Refill(QComboBox* box, const std::vector<std::string>& names, const QString& remembered);

  CDropDownCombo* server_;
  QLineEdit* login_;
  QLineEdit* password_;
  CDropDownCombo* database_;
  QRadioButton* sqlAuth_;
  QRadioButton* windowsAuth_;
  QPushButton* browse_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QString fileServer_;
  std::string programFolder_;
  std::thread worker_;
  bool busy_ = false;
  bool abandoned_ = false;  // set by the destructor: questions are declined unasked
  bool initialised_ = false;
};
