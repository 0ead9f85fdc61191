#pragma once
// The panes of the File Server view: the selection pane along the top
// (choose, add, modify, remove a file server, a filer's agent properties and
// its last connection error) and the agent and database management panes.
// They hold nothing of their own: every field is read again on refresh.
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class CGeneralTaskPane;
class CTovikExpPlainGrid;

// A child pane with the panes' background and labels.
class CFileServerPaneBase : public QWidget {
  Q_OBJECT

 public:
  explicit CFileServerPaneBase(QWidget* parent);

 protected:
  // A label and its read-only edit in one row (dialog units).
  QLineEdit* AddField(const QString& label, int editId, const QString& text, int y, int labelWidth = 75,
                      int editWidth = 100);
};

class CDlgDatabaseManagement : public CFileServerPaneBase {
  Q_OBJECT

 public:
  explicit CDlgDatabaseManagement(QWidget* parent = nullptr);
  void Refresh();
  CGeneralTaskPane* TasksPane() const { return tasks_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* server_;
  QLineEdit* database_;
  QLineEdit* authentication_;
  QLineEdit* timeGap_;
  QLineEdit* patternMode_;
  CGeneralTaskPane* tasks_;
};

class CDlgFileServerManagement : public CFileServerPaneBase {
  Q_OBJECT

 public:
  explicit CDlgFileServerManagement(QWidget* parent = nullptr);
  void Refresh();
  CTovikExpPlainGrid* StatusGrid() const { return grid_; }
  CGeneralTaskPane* TasksPane() const { return tasks_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* server_;
  QLineEdit* domain_;
  QLineEdit* agentStatus_;
  QLineEdit* auditStatus_;
  QLineEdit* lastUpdate_;
  CGeneralTaskPane* tasks_;
  CTovikExpPlainGrid* grid_;
};

class CDlgFileServerSelection : public CFileServerPaneBase {
  Q_OBJECT

 public:
  explicit CDlgFileServerSelection(QWidget* parent = nullptr);

  // Fills the list from HostsList; keeps the file server chosen last when it
  // is still there (same name, letter case ignored), else takes the first.
  void LoadFileServers();
  QString GetCurrentFileServer() const { return current_; }
  QComboBox* ServerCombo() const { return combo_; }
  QLabel* StatusLine() const { return statusLine_; }

  void OnSelChange();
  void OnAddFileServer(int kind);
  void OnModifyFileServer();
  void OnRemoveFileServer();
  void OnAgentProperties();

 signals:
  // WM_USER+116 to the File Server view: refresh the management panes.
  void refreshPanes(int selectedIndex);

 private:
  void RemoveFileServer();
  void ShowStatusLine();

  QComboBox* combo_;
  QToolButton* add_;
  QMenu* addMenu_;
  QPushButton* agentProperties_;
  QLabel* statusLine_;
  QString current_;
};
