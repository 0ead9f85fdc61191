#pragma once
// "SQL Server List": the modal dialog behind every Browse button for a
// database server. While it is open it serves the endpoint "SQL Server List"
// and its search (CSqlServerSearch) starts the lister, whose names go to the
// top of the list as they arrive; without the lister, or when it sends
// nothing, the configured servers are listed, in capitals (a socket folder
// keeps its case), the current server selected.
//
// exec(): IDOK (1) with a server chosen; 5 after Cancel, Close or Escape,
// which end the dialog at once and kill a running lister.
#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>
#include <memory>

#include "dbwizard_widgets/SqlServerSearch.h"

class QListWidget;
class QProgressBar;
class QPushButton;
namespace platform::ipc {
class QtEndpoint;
}

struct ServersListResource {
  int dialogId = 137;
  int listId = 1022;
  int animationId = 1070;
  int cancelCloseId = 1072;
  QString noSelectionText = QStringLiteral("Please select a server.");
  QString noSelectionCaption = QStringLiteral("Database Configuration Wizard");
};

class CTovikServersList : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClosedResult = 5;

  explicit CTovikServersList(QWidget* parent = nullptr, const ServersListResource& resource = {},
                             const ServerSearchConstants& constants = {});
  ~CTovikServersList() override;

  void SetCurrentServer(const QString& server) { current_ = server; }
  QString GetSelectedServer() const { return selected_; }

  bool SearchRunning() const;
  // The lister's process id while it runs, else 0 (tests).
  pid_t ListerPid() const;

  // Escape and the hidden Cancel: as the Cancel/Close button.
  void reject() override;

 signals:
  void searchFinished();

 protected:
  // Without a selection: a box, and the dialog stays. Else the selected
  // item's text is the server and the dialog ends with IDOK.
  virtual void OnOK();
  void showEvent(QShowEvent* event) override;
  void SetSelectedServer(const QString& server) { selected_ = server; }
  QListWidget* list() const { return list_; }

 private:
  void OnInitDialog();
  void OnCancelClose();
  int64_t OnCopyData(const std::string& data);
  void AddBrowsedName(const QString& name);
  void OnSearchEnded();
  void KeepSelectionMark();
  void Finish(int result);

  ServersListResource resource_;
  ServerSearchConstants constants_;
  QString current_;
  QString selected_;
  QListWidget* list_;
  QProgressBar* animation_;
  QPushButton* ok_;
  QPushButton* cancelClose_;
  std::unique_ptr<platform::ipc::QtEndpoint> endpoint_;
  std::unique_ptr<CSqlServerSearch> search_;
  QPersistentModelIndex mark_;
  bool initialised_ = false;
  bool closed_ = false;
};
