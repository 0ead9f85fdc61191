/*
 * Keeps the folder name derived at start and the latest filer settings, and hands both out as
 * copies. The mutex covers only the filer fields; the folder strings are read without it, so
 * InitInstance must finish before other threads call in.
 */
#include "agent/TovikZyrAgentApp.h"

#include "agent/AgentSettingsFiles.h"

std::string AgentFolderNameOf(const std::string& programFolder) {
  // Trailing slashes go first, or "/x/fas01/" would give an empty name instead of "fas01".
  std::string folder = programFolder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool CTovikZyrAgentApp::InitInstance(const std::string& programFolder) {
  programFolder_ = programFolder;
  agentFolderName_ = AgentFolderNameOf(programFolder);
  return !agentFolderName_.empty();
}

std::string CTovikZyrAgentApp::AgentFolder() const { return AgentFolderPath(agentFolderName_); }

void CTovikZyrAgentApp::SetFilerSettings(const FilerSettings& settings, const FilerTexts& texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  filerSettings_ = settings;
  filerTexts_ = texts;
}

FilerSettings CTovikZyrAgentApp::GetFilerSettings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filerSettings_;
}

FilerTexts CTovikZyrAgentApp::GetFilerTexts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filerTexts_;
}

AgentExchangeContext CTovikZyrAgentApp::ExchangeContext(const AgentTimings& timings) const {
  AgentExchangeContext context;
  context.agentFolder = AgentFolder();
  {
    // One lock for both texts keeps address and name from the same SetFilerSettings call.
    std::lock_guard<std::mutex> lock(mutex_);
    context.filerAddress = filerTexts_.address;
    context.filerName = filerTexts_.name;
  }
  context.timings = timings;
  return context;
}
