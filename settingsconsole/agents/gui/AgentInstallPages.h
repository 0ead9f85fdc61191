#pragma once
// The agent wizard's server choice page (servers ticked in a tree grid) and
// its credentials page (server, domain, user name and masked password per
// row), which hands the status page the four lists it works on.
#include <string>
#include <vector>

#include "settingsconsole/agents/AgentServerChoice.h"
#include "settingsconsole/agents/gui/AgentInstallSheet.h"

class CTovikTreeGrid;
class QLabel;
class QPushButton;
class QTableWidget;

class CTovikAgentInstallHostList : public CAgentWizardPage {
  Q_OBJECT

 public:
  explicit CTovikAgentInstallHostList(CProSheetAgentInstall& sheet);

  void initializePage() override;
  void OnSetActive() override;
  bool validatePage() override;
  bool OnQueryCancel() override;

  CTovikTreeGrid* Grid() const { return grid_; }
  const ServerList& Hosts() const { return hosts_; }
  const ServerList& Domains() const { return domains_; }
  const QString& Caption() const { return caption_; }

 private:
  CTovikTreeGrid* grid_;
  ServerList hosts_, domains_;
  QString caption_;
  bool filled_ = false;
};

class CTovikPageAgentInstallLogin : public CAgentWizardPage {
  Q_OBJECT

 public:
  static constexpr int kGridId = 328;

  explicit CTovikPageAgentInstallLogin(CProSheetAgentInstall& sheet);

  void initializePage() override;
  void OnSetActive() override;
  bool validatePage() override;
  bool OnQueryCancel() override;

  // Back from the status page makes the page a repeat run (120 or 121).
  void SetOperation(int operation) { m_nOperation = operation; }
  int Operation() const { return m_nOperation; }

  QTableWidget* Grid() const { return grid_; }
  QLabel* Note() const { return note_; }
  QLabel* Title() const { return title_; }
  // Filled on Next; read by the status page.
  const CredentialLists& Lists() const { return lists_; }

 private:
  void SetupGrid();
  void FillServerGrid();

  QLabel* title_;
  QTableWidget* grid_;
  QLabel* note_;
  QPushButton* add_;
  QPushButton* remove_;
  CredentialLists lists_;
  int m_nOperation = 111;
  bool initialised_ = false;
};
