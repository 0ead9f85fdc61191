#pragma once
// "Select Path": a folder on the machine that runs the database server,
// picked from a tree of its disks (mount points) and folders, read on
// demand off the GUI thread; new folders are made inside the selected one.
// OK gives the folder's absolute path. A host that wants an account first
// gets the login dialog, then a logon.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbwizard_widgets/FolderSource.h"
#include "dbwizard_widgets/TovikDlgLogin.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

struct SelectPathResource {
  int dialogId = 144;
  int serverEditId = 1057;
  int treeId = 1053;
  int newFolderEditId = 1060;
  int addButtonId = 1059;
  QString messageCaption = QStringLiteral("Database Configuration Wizard");
  QString addOnMachineCaption = QStringLiteral("Select Path");
  LoginDialogResource login;
};

class CTovikDlgSelectPath : public QDialog {
  Q_OBJECT

 public:
  // Item levels: the machine, a disk, a folder (4 and deeper).
  static constexpr int kLevelMachine = 2;
  static constexpr int kLevelDisk = 3;
  static constexpr int kLevelFolder = 4;

  explicit CTovikDlgSelectPath(QWidget* parent = nullptr, const SelectPathResource& resource = {});
  // Waits for a read still running (see done()).
  ~CTovikDlgSelectPath() override;

  void SetServerName(const QString& machine) { server_ = machine; }
  // Where disks and folders come from; by default MakeFolderSource(server).
  void SetFolderSource(std::shared_ptr<IFolderSource> source) { source_ = std::move(source); }
  void GetSelectedPath(QString& path) const { path = selected_; }
  const QString& SelectedPath() const { return selected_; }

  bool Busy() const { return busy_; }
  static int Level(const QTreeWidgetItem* item);
  static QString ItemPath(const QTreeWidgetItem* item);

  void reject() override;
  // Closing waits for a read still running: the dialog owns its reading
  // thread, and no read outlives it. The GUI thread's events (a question the
  // read puts to the person) are served meanwhile.
  void done(int result) override;

 signals:
  // A read or a folder creation has been applied to the tree.
  void readFinished();

 protected:
  virtual void OnOK();
  void showEvent(QShowEvent* event) override;
  QTreeWidget* tree() const { return tree_; }

 private:
  void OnInitDialog();
  void OnItemExpanded(QTreeWidgetItem* item);
  void OnItemCollapsed(QTreeWidgetItem* item);
  void FillChildItems(QTreeWidgetItem* item, std::function<void()> then = nullptr);
  void FillDisks(QTreeWidgetItem* machine, const std::string& user, const std::string& password, bool logon,
                 std::function<void()> then);
  void OnAddNewFolder();
  void SetFolderIcon(QTreeWidgetItem* item, bool open);
  void ShowError(const QString& text);

  // Runs `work` on its own thread with the source, then `done` on the GUI
  // thread while the dialog still exists; the dialog's controls wait.
  template <typename R>
  void RunRead(std::function<R(IFolderSource&)> work, std::function<void(R)> done);
  void JoinReader();
  void SetBusy(bool busy);

  SelectPathResource resource_;
  QString server_;
  QString selected_;
  std::shared_ptr<IFolderSource> source_;
  QLineEdit* serverEdit_;
  QTreeWidget* tree_;
  QLineEdit* newFolder_;
  QPushButton* add_;
  QPushButton* ok_;
  bool busy_ = false;
  bool initialised_ = false;
  // The one reading thread (reads run one at a time), whether it has ended,
  // and the token its results check: reset when the dialog closes, so a
  // result arriving later is dropped.
  std::thread reader_;
  std::shared_ptr<std::atomic<bool>> readerEnded_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
