#pragma once
// CProSheetAgentInstall: the one wizard of every agent operation on file
// servers (install, uninstall, start and stop auditing, add file server).
// The caller builds it for one operation code, lets it add its page set,
// runs it modally and reads its members afterwards; the pages share data
// only through these members.
#include <QPointer>
#include <QStringList>
#include <QWizardPage>

#include <functional>
#include <string>
#include <vector>

#include "settingsconsole/agents/AgentWizardPlan.h"
#include "settingsconsole/foundation/BannerDialog.h"

class CSettingDBManagement;
class CProSheetAgentInstall;
class CTovikAgentInstallHostList;
class CTovikPageAgentInstallLogin;
class CDatabasePage;

// A page of the sheet. OnSetActive runs on every activation (forward and
// back); OnQueryCancel decides whether Cancel closes the wizard.
class CAgentWizardPage : public QWizardPage {
  Q_OBJECT

 public:
  explicit CAgentWizardPage(CProSheetAgentInstall& sheet);
  virtual void OnSetActive() {}
  virtual bool OnQueryCancel();
  // Called once the wizard has moved back from this page.
  virtual void OnWizardBack() {}
  CProSheetAgentInstall& Sheet() { return sheet_; }

 protected:
  CProSheetAgentInstall& sheet_;
};

// What the status page leaves for a repeat run (120, 121): the servers that
// failed, their domains and the user names used.
struct FailedServerLists {
  std::vector<std::string> hosts, domains, users;
};

class CProSheetAgentInstall : public CBannerProperySheet {
  Q_OBJECT

 public:
  // PSM_SETWIZBUTTONS flags.
  static constexpr int kWizBack = 0x1;
  static constexpr int kWizNext = 0x2;
  static constexpr int kWizFinish = 0x4;
  static constexpr int kWizDisabledFinish = 0x8;
  static constexpr int kWizCancel = 0x10;
  // WM_USER+106 to the main window: open help topic wParam.
  static constexpr int kHelpMessage = 106;

  // Makes the page of a kind that another part of the console provides
  // (status, add pages, filer agent page); without one the sheet holds an
  // empty placeholder page in that slot.
  using PageFactory = std::function<CAgentWizardPage*(CProSheetAgentInstall&)>;
  static void SetPageFactory(AgentWizardPage kind, PageFactory factory);
  static bool HasPageFactory(AgentWizardPage kind);

  explicit CProSheetAgentInstall(const QString& caption, CSettingDBManagement* store = nullptr,
                                 QObject* mainWindow = nullptr);
  ~CProSheetAgentInstall() override;

  void AddOperationPages();
  void AddFileServerPages();
  // Window text, header icon and lines; for 115-118 Next and Cancel only.
  void OnInitDialog();
  // PSM_SETWIZBUTTONS: applied once the current event has been handled, so
  // it wins over the wizard's own button update after a page change.
  void SetWizButtons(int flags);
  int WizButtons() const { return wizButtons_; }
  // What Back from the status page leaves for the repeat run: an install or
  // uninstall run becomes 121 or 120 (the credentials page's copy too) and
  // the host lists become the failed servers, except in an add-file-server
  // run where none failed. Start and stop change nothing.
  void PrepareRetry(const FailedServerLists& failed);
  // Help command and F1: WM_USER+106 with the operation's topic.
  void OnHelp();

  CSettingDBManagement* Store() const { return store_; }
  // The console window the pages report to (WM_USER+106, +107).
  QObject* MainWindow() const { return mainWindow_.data(); }
  CAgentWizardPage* Page(AgentWizardPage kind) const;
  // The pages in wizard order.
  const std::vector<AgentWizardPage>& PageOrder() const { return order_; }

  void SetDbServer(const std::string& v) { m_strDbServer = v; }
  void SetDbUser(const std::string& v) { m_strDbUser = v; }
  void SetDbPassword(const std::string& v) { m_strDbPassword = v; }
  void SetDbName(const std::string& v) { m_strDbName = v; }
  std::string GetDbServer() const { return m_strDbServer; }
  std::string GetDbUser() const { return m_strDbUser; }
  std::string GetDbPassword() const { return m_strDbPassword; }
  std::string GetDbName() const { return m_strDbName; }

  std::vector<std::string> m_arrSelectedRow;
  QString m_strTitle;
  int m_bDbWindowsAuth = 0;
  int m_bFinished = 0;
  int m_nHostType = kHostTypeNotGiven;
  int m_nConnectionType = 0;
  int m_nOperation = -1;
  std::vector<std::string> m_arrHosts;
  std::vector<std::string> m_arrDomains;
  int m_nAddFileServer = -1;
  std::string m_strAgentServer, m_strAgentPassword, m_strAgentUser;
  std::string m_strDbServer;
  unsigned char m_bDbSqlAuth = 0;
  std::string m_strDbUser, m_strDbPassword, m_strDbName;
  FailedServerLists m_failedServers;

  CTovikAgentInstallHostList* m_pageHostList = nullptr;
  CTovikPageAgentInstallLogin* m_pageLogin = nullptr;
  CDatabasePage* m_pageDatabase = nullptr;
  CAgentWizardPage* m_pageStatus = nullptr;
  CAgentWizardPage* m_pageAddFileServer = nullptr;
  CAgentWizardPage* m_pageAddWinFileServer = nullptr;
  CAgentWizardPage* m_pageNetAgent = nullptr;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddPage(AgentWizardPage kind);
  CAgentWizardPage* MakePage(AgentWizardPage kind);
  void OnPageChanged(int id);
  void ApplyWizButtons();

  CSettingDBManagement* store_;
  QPointer<QObject> mainWindow_;
  std::vector<AgentWizardPage> order_;
  int lastId_ = -1;
  int wizButtons_ = -1;
  bool initialised_ = false;
};
