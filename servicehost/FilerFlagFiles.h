#pragma once
// The filer agent host's view of the agent root: the flag files
// (AgentUploadFlagFile, "<folder>.net") and what each one names.
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kFilerAgentProgram = "services";          // the agent's copy in each filer folder
inline constexpr const char* kFilerCoordinatorProgram = "FilerCoordinator";
inline constexpr const char* kDoneMarker = "TestUninstall.txt";

struct FlagFileTarget {
  std::string flagPath;         // <root>/filer1.net
  std::string folderPath;       // <root>/filer1
  std::string folderName;       // filer1: also the name of the agent's stop pipe
  std::string agentPath;        // <root>/filer1/services
  std::string coordinatorPath;  // <root>/filer1/FilerCoordinator
  std::string markerPath;       // <root>/filer1/TestUninstall.txt
};

// Names of the entries of `agentRoot` that are flag files: not folders, with
// ".net" somewhere after the first character; in the order the folder lists
// them. An empty or missing root gives none.
std::vector<std::string> ListFlagFiles(const std::string& agentRoot);

// The folder a flag file names: its name with every ".net" removed, in the
// agent root. nullopt when that would not be a folder of the root ("..net"
// gives ".", "...net" gives "..").
std::optional<FlagFileTarget> TargetOfFlagFile(const std::string& agentRoot, const std::string& flagName);
