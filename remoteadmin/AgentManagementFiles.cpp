// CAgentManagement: the agent folder of its host and the filer agent info
// file, through the shared operations of AgentFiles and
// FilerAgentInfoWriter.
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "remoteadmin/AgentFiles.h"
#include "remoteadmin/AgentManagement.h"
#include "remoteadmin/FilerAgentInfoWriter.h"
#include "remoteadmin/TovikADManagement.h"

// Binds the shared agent file operations to this object: the member methods hand over the host
// connection, the filer name, the timings or the result text and pass back what the operation
// returns. The leading :: is needed, because inside the class an unqualified name would find the
// member itself. The filer's folder name comes from m_filerName alone, so a changed filer name
// leads the next call to another folder and flag file.
std::string CAgentManagement::FilerFolder() const { return FilerFolderName(m_filerName); }

std::string CAgentManagement::InFilerFolder(const std::string& name) const { return FilerFolder() + "/" + name; }

void CAgentManagement::DeleteWindowsAgentFiles() { ::DeleteWindowsAgentFiles(Host()); }

void CAgentManagement::DeleteFilerAgentFiles() { ::DeleteFilerAgentFiles(Host(), m_filerName); }

void CAgentManagement::DeleteFilerFolderAndFlag(const std::string& folderName) {
  ::DeleteFilerFolderAndFlag(Host(), folderName);
}

bool CAgentManagement::DeleteFolderTree(const std::string& folder) { return ::DeleteFolderTree(Host(), folder); }

int CAgentManagement::CountFilerFlagFiles() { return ::CountFilerFlagFiles(Host()); }

bool CAgentManagement::FindFilerFlagFile(int& which, std::string& alternativeFolder) {
  // For other target kinds both output arguments stay untouched, so read them only after a true.
  // InstallFilerAgent takes which == 1 as an install under this filer's own name, and another
  // value as one in alternativeFolder.
  if (m_targetKind != 1) return false;
  CTovikADManagement directory;
  return ::FindFilerFlagFile(Host(), directory, m_filerName, which, alternativeFolder);
}

void CAgentManagement::SetFilerUploadFlag(bool on) { ::SetFilerUploadFlag(Host(), m_filerName, on); }

bool CAgentManagement::ReadFilerUploadFlag() { return ::ReadFilerUploadFlag(Host(), m_filerName); }

bool CAgentManagement::CheckCommSettOwner() { return ::CheckCommSettOwner(Host(), m_resultText); }

bool CAgentManagement::CheckFolderCommSettOwner(const std::string& folder) {
  return ::CheckFolderCommSettOwner(Host(), folder, m_resultText);
}

FilerAgentInfoTarget CAgentManagement::InfoTarget() const {
  FilerAgentInfoTarget target;
  target.host = m_host;
  target.pingAddress = m_pingAddress;
  target.domain = m_domain;
  target.user = m_user;
  target.password = m_password;
  target.filerName = m_filerName;
  target.async = m_async != 0;
  // The port setting is read anew for each target, so a changed setting counts from the next write
  // on.
  target.ontapiPort = OntapiPortSetting();
  return target;
}

bool CAgentManagement::WriteAgentInfoForOperation(int operation) {
  std::string error;
  const bool written = ::WriteAgentInfoForOperation(InfoTarget(), operation, timings_.filerInfo, &error);
  // A failure without a text keeps the earlier m_resultText, and the caller then learns of it by
  // the false alone.
  if (!written && !error.empty()) m_resultText = error;
  return written;
}

void CAgentManagement::WriteAgentInfoIni(const std::string& policyOperation) {
  const platform::Result written = ::WriteAgentInfoIni(InfoTarget(), policyOperation);
  // Nothing is returned, so a failed write shows only in m_resultText, and only when the error
  // carries a text.
  if (!written && !written.error().empty()) m_resultText = written.error();
}

void CAgentManagement::RequestFilerPolicyRemoval(const std::string& user, const std::string& password) {
  ::RequestFilerPolicyRemoval(Host(), m_filerName, user, password);
}

bool CAgentManagement::ReadFilerPolicyResult() {
  return ::ReadFilerPolicyResult(Host(), m_filerName, timings_.filerInfo);
}

std::string CAgentManagement::NewGuidText() { return ::NewGuidText(); }
