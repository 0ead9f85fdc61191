#pragma once
// FilerCoordinator: carries out the one FPolicy policy operation that the
// filer's "AuditAgentInfo.ini" asks for ("{POLICYOPERATION} ": I install,
// U uninstall, S start, P stop) and, after an install or an uninstall, writes
// the outcome back into that file for the filer agent.
#include <cstdint>
#include <cstdio>
#include <string>

#include "agenthost/FilerCoordinator/CoordinatorConstants.h"

// The filer's own certificate, trusted instead of the system's authorities
// when this file lies beside "AuditAgentInfo.ini".
inline constexpr const char* kFilerCertFile = "FilerCert.pem";

// Where the ONTAPI port is set (HKLM, DWORD "Port"); 443 when unset.
inline constexpr const char* kOntapiSettingsKey = "SOFTWARE\\Varnel\\Meltrix\\Ontapi";
inline constexpr const char* kOntapiPortValue = "Port";
uint16_t OntapiPortSetting();
// The port a filer's info file names ("{ONTAPIPORT} ", written by the console
// that reached the filer there), else OntapiPortSetting().
uint16_t OntapiPortOf(const std::string& infoFilePort);
// OntapiPortOf the key in the first section of the filer folder's
// "AuditAgentInfo.ini", for programs of the folder that read nothing else
// there; a file that cannot be read names no port.
uint16_t OntapiPortOfFolder(const std::string& folder);

// The release number in a filer's version text: what follows
// "NetApp Release " up to the next blank; empty without either.
std::string ReleaseFromVersionText(const std::string& versionText);

// The whole program run for the filer folder `folder`: 0 after any
// operation, 1 when the INI file cannot be read or has no section.
int RunFilerCoordinator(const std::string& folder, const FilerCoordinatorConstants& constants,
                        std::FILE* console);
