#pragma once
// The agent process's lasting facts: which filer folder it serves (the last
// component of the program's own folder), where its files lie, and the
// filer texts that every exchange with the central server carries.
//
// The program folder holds the agent program (a copy or hard link; a
// symbolic link would resolve to the build's folder), "AuditAgentInfo.ini",
// "update.txt" and the agent log. The agent folder, <agent root>/<name>,
// holds "Sett.ndr", "CommSett.txt", "ConSett.txt" and the spool; the upload
// flag is <agent root>/<name>.net. The two coincide when the program lies in
// its filer folder, but each is built on its own.
#include <mutex>
#include <string>

#include "agent/AgentTimings.h"
#include "agent/FilerSettings.h"
#include "agent/TovikSocketComm.h"

// The last component of a folder path ("/x/QvrAgent/fas01" -> "fas01");
// empty for "/" or an empty path.
std::string AgentFolderNameOf(const std::string& programFolder);

class CTovikZyrAgentApp {
 public:
  // False when the program folder has no last component to name the agent.
  bool InitInstance(const std::string& programFolder);

  const std::string& AgentFolderName() const { return agentFolderName_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  // <agent root>/<agent folder name>.
  std::string AgentFolder() const;

  // Any thread: the FPolicy side reads the settings, the senders use them.
  void SetFilerSettings(const FilerSettings& settings, const FilerTexts& texts);
  FilerSettings GetFilerSettings() const;
  FilerTexts GetFilerTexts() const;

  // What one exchange needs: the agent folder and the filer's address and
  // name for the header.
  AgentExchangeContext ExchangeContext(const AgentTimings& timings) const;

 private:
  std::string programFolder_;
  std::string agentFolderName_;
  mutable std::mutex mutex_;  // guards the filer fields
  FilerSettings filerSettings_;
  FilerTexts filerTexts_;
};
