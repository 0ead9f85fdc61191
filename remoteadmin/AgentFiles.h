#pragma once
// The agent folder on an agent host as the console uses it: removing an
// agent's files, the filer folders and their upload flags "<folder>.net",
// the driver version file, copying a prepared folder to the host, and the
// check that an installed agent belongs to this console (the first text of
// its CommSett.txt names the console's computer).
//
// Every function works on the host's agent folder through IRemoteHost; file
// names are relative to it. A filer's folder is the filer's name with every
// "." removed (10.1.2.3 -> 10123, filer.corp -> filercorp).
#include <cstdint>
#include <string>

#include "platform/base/Result.h"
#include "remoteadmin/RemoteHost.h"

class CTovikADManagement;

// The version this console installs; DrvVer.ver holding another value marks
// an old agent.
inline constexpr int32_t kAgentDriverVersion = 8614;
inline constexpr const char* kAgentDriverVersionFileName = "DrvVer.ver";
inline constexpr const char* kAgentDriverStateFileName = "DrvStat.txt";
// Programs in the agent folder, named as deployed (without ".exe"): the
// Windows agent program that WinAgentService runs, and the null-session
// settings program of a filer agent system.
inline constexpr const char* kWindowsAgentProgramFile = "services";
inline constexpr const char* kNullSessionProgramFile = "GpoSettings";

std::string FilerFolderName(const std::string& filerName);

// Deletes the Windows agent's files from the agent folder (EventInfo.ini,
// the driver files, CommSett.txt, DrvStat.txt, the agent program "services",
// Sett.ndr); WinAgentService and the folder stay. Failures are ignored.
void DeleteWindowsAgentFiles(IRemoteHost& host);
// Removes the filer's folder, its flag file and the null-session settings
// program "GpoSettings" with its flag file. Failures are ignored.
void DeleteFilerAgentFiles(IRemoteHost& host, const std::string& filerName);
// Removes the folder `folderName` (used as given) and "<folderName>.net".
void DeleteFilerFolderAndFlag(IRemoteHost& host, const std::string& folderName);
// Removes the folder with everything in it; stops at the first failure.
// False for a missing folder and for "" (the agent folder itself is never
// removed this way).
bool DeleteFolderTree(IRemoteHost& host, const std::string& folder);

// Files of the agent folder whose name holds ".net" after its first
// character: one per filer the agent system serves.
int CountFilerFlagFiles(IRemoteHost& host);
// Whether the filer's flag file exists under its own folder name (which = 1)
// or, when not, under the folder name of its other form, its address for a
// name and its name for an address (which = 0, alternativeFolder set).
bool FindFilerFlagFile(IRemoteHost& host, CTovikADManagement& resolver, const std::string& filerName, int& which,
                       std::string& alternativeFolder);
// Deletes "<folder>/update.txt" when present, then writes 1 (on) or 0 into
// the flag file.
platform::Result SetFilerUploadFlag(IRemoteHost& host, const std::string& filerName, bool on);
// The flag file holds 1.
bool ReadFilerUploadFlag(IRemoteHost& host, const std::string& filerName);

// True when CommSett.txt of the agent folder (CheckCommSettOwner) or of
// `folder` (CheckFolderCommSettOwner) is missing, unreadable, or its first
// text names this computer (compared without case). Otherwise false with
// resultText = "Agent already configure with another server(<text>).".
bool CheckCommSettOwner(IRemoteHost& host, std::string& resultText);
bool CheckFolderCommSettOwner(IRemoteHost& host, const std::string& folder, std::string& resultText);

// DrvVer.ver of the agent folder = kAgentDriverVersion; failures ignored.
void WriteRemoteDriverVersion(IRemoteHost& host);
// DrvVer.ver's value as decimal text; "NotFound" when the file does not
// exist, empty when it exists but cannot be read as an int32.
std::string ReadRemoteDriverVersion(IRemoteHost& host);

// Copies a local folder's files and sub-folders into `targetFolder` of the
// agent folder ("" for the agent folder itself), creating the folders and
// replacing files; each new file keeps its permission bits less write for
// group and others and the set-ID bits (what an agent folder holds runs as
// root or is read by what does), and each folder is 0755. The result is the
// number of bytes copied: 0 when the source cannot be listed, holds nothing,
// or any file or folder could not be copied (callers treat 0 as "nothing
// copied").
uint64_t CopyFolderToAgentHost(IRemoteHost& host, const std::string& localFolder, const std::string& targetFolder);

// The console's agent-system template, <system root>/VarnelZyrNettApps/Agent,
// holds the folder QvrAgent as an agent host's system root must hold it:
// that folder's contents are the agent folder's (FilerAgentService,
// GpoSettings and their flag files). The engine's filer install and the
// filer page both copy it there.
std::string AgentSystemTemplateFolder();
// AgentSystemTemplateFolder()/QvrAgent, the part that is copied.
std::string AgentFolderTemplate();
// <system root>/VarnelZyrNettApps/AgentFile: the programs of a filer folder.
std::string FilerFolderTemplate();

// The local-settings program's flag file and its report value: the first
// run of GpoSettings on an agent system only reports.
inline constexpr const char* kNullSessionFlagFile = "LocalSettflag.sys";
inline constexpr int32_t kNullSessionReport = 1;

// What the console's installation puts into the two templates, from the
// folder of its programs: every program an install step starts on an agent
// host. The agent folder template gets FilerAgentService (the service
// AuditAgent's program) and GpoSettings (the local-settings service's) with
// its flag file at the report value; the filer folder template the agent as
// "services", FilerCoordinator, Uninstall and PolicyRemover. Copies, never links (a program finds its
// folder from its own path); a program already there is replaced. Fails,
// naming the program, when one is missing or cannot be copied.
platform::Result ShipAgentSystemTemplates(const std::string& programFolder);
