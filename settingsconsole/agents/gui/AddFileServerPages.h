#pragma once
// The first page of the "Add File Server" wizard: CAddFileServerPage for a
// NetApp filer (dialog 605), CAddWinFileServerPage for a Windows file server
// (dialog 609). Next checks the server and the account and hands one server
// to the rest of the wizard; the pages store nothing themselves.
#include <string>
#include <vector>

#include "settingsconsole/agents/AddFileServerChecks.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What both twins share: the four lists of the accepted server and Next.
class CAddFileServerPageBase : public CAgentWizardPage {
  Q_OBJECT

 public:
  CAddFileServerPageBase(CProSheetAgentInstall& sheet, bool filer);

  void OnSetActive() override;
  bool OnQueryCancel() override;
  bool validatePage() override;  // OnWizardNext

  // Button 1357's menu: the directory picker's choice (the computer's name,
  // and its domain in upper case on the Windows page), or the first server
  // of the add-manually, IP-range, scan-and-add or import-file dialog.
  void OnPickFromDirectory();
  void ApplyPickedComputer(const std::string& name, const std::string& domain);
  // The file-server dialogs' mode for this page: 1 (filer) or 0 (Windows).
  int ServerKind() const;
  // The first server a file-server dialog returned, as the page's server.
  void ApplyFirstServer(const std::vector<std::string>& names, const std::vector<std::string>& domains);

  void GetServerLists(std::vector<std::string>& servers, std::vector<std::string>& domains,
                      std::vector<std::string>& users, std::vector<std::string>& passwords) const;

  // Tests stand in for the hosts; default: the real network.
  static void SetNetworkForTests(const addserver::Network* net);

  QLineEdit* ServerEdit() const { return server_; }
  QLineEdit* DomainEdit() const { return domain_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }

 protected:
  bool IsFilerPage() const { return filer_; }

  std::vector<std::string> m_arrFsNames, m_arrFsDomains, m_arrFsUsers, m_arrFsPasswords;
  bool filer_;
  QLineEdit* server_;
  QLineEdit* domain_;
  QLineEdit* user_;
  QLineEdit* password_;
  QPushButton* pick_;
  QLabel* note_;
  QRadioButton* currentUser_ = nullptr;
  QRadioButton* followingUser_ = nullptr;
};

class CAddFileServerPage : public CAddFileServerPageBase {
  Q_OBJECT

 public:
  explicit CAddFileServerPage(CProSheetAgentInstall& sheet);
};

class CAddWinFileServerPage : public CAddFileServerPageBase {
  Q_OBJECT

 public:
  explicit CAddWinFileServerPage(CProSheetAgentInstall& sheet);
  void OnCurrentUser();
  void OnFollowingUser();
  QRadioButton* CurrentUserRadio() const { return currentUser_; }
  QRadioButton* FollowingUserRadio() const { return followingUser_; }
};
