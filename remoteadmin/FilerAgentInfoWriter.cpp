/*
 * Keeps a filer's account, scrambled password and policy request in an ini file that exists twice:
 * the console's own copy, opened directly, and the agent's copy, reached through IRemoteHost. The
 * install path fills the console copy and then pauses; removal and settings changes edit a section
 * that the agent copy already has. The writers scramble the password first, so one that cannot be
 * stored ends the call before a file is touched. Edits made inside a UseAgentIni callback report
 * through a captured outcome, next to the result of the call itself.
 */
#include "remoteadmin/FilerAgentInfoWriter.h"

#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "agent/FilerSettings.h"
#include "agenthost/FilerCoordinator/FilerCoordinator.h"
#include "agenthost/common/FilerAgentInfoKeys.h"
#include "common/IniFile.h"
#include "common/PasswordScramble.h"
#include "platform/paths/Paths.h"
#include "platform/text/FileIo.h"
#include "remoteadmin/AgentFiles.h"

namespace {

// Holds a scrambled password.
constexpr unsigned kInfoFileMode = 0600;

// A pause hook replaces the sleep completely and is called for a zero wait too.
void Pause(const FilerAgentInfoTimings& timings, std::chrono::milliseconds wait) {
  if (timings.pause) {
    timings.pause(wait);
  } else if (wait.count() > 0) {
    std::this_thread::sleep_for(wait);
  }
}

// {RESUST} of the first section; empty when the copy cannot be opened.
std::string ReadResultKey(IRemoteHost& host, const std::string& file) {
  std::string value;
  // The call's result is not looked at: an ini without sections and one that could not be opened
  // both leave the value empty.
  host.UseAgentIni(file, /*readOnly=*/true, kInfoFileMode, [&](CIniFile& ini) {
    std::vector<CIniFile::CIniSection*> sections;
    ini.GetSectionList(sections);
    if (!sections.empty()) value = sections.front()->GetKeyValue(kInfoKeyResult);
  });
  return value;
}

// The agent's filer folder gets the certificate the console trusts for the
// filer, and loses one the console no longer keeps.
platform::Result SendFilerCertificate(IRemoteHost& agentHost, const std::string& filer) {
  const std::string folder = FilerFolderName(filer);
  const std::string kept = platform::paths::Join(
      platform::paths::Join(platform::paths::NetAppsFolder(), folder), kFilerCertFile);
  const std::string target = folder + "/" + kFilerCertFile;
  const std::optional<std::string> pem = platform::text::ReadWholeFile(kept);
  // Without a certificate on the console the agent must not keep an older one. The existence check
  // below spares a delete of nothing, so a filer with no certificate on either side gives Ok.
  if (pem) return agentHost.WriteAgentFile(target, *pem);
  if (agentHost.AgentPathExists(target)) return agentHost.DeleteAgentFile(target);
  return platform::Result::Ok();
}

}  // namespace

std::string NewGuidText() {
  std::random_device device;
  std::array<unsigned char, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // One 32-bit word fills four bytes, lowest byte first: 0x11223344 is stored as 44 33 22 11.
    const unsigned int word = device();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  // The masks keep the random low bits and fix the high ones: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF in byte 8. The third group of the text therefore starts with 4 and the fourth
  // with 8, 9, A or B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The text takes 32 digits, 4 dashes and 2 braces, 38 characters, and the terminator makes 39.
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string NewPolicyName() {
  std::string guid = NewGuidText();
  // The opening brace turns into the separator and the closing one is dropped, so "{12AB...}" ends
  // as "_12AB..." and the whole name has 50 characters.
  guid.front() = '_';
  guid.pop_back();
  return "VarnelAuditor" + guid;
}

std::string ConsoleFilerAgentInfoPath(const std::string& filerName) {
  return platform::paths::Join(platform::paths::Join(platform::paths::NetAppsFolder(), FilerFolderName(filerName)),
                               kFilerAgentInfoFileName);
}

std::string AgentFilerAgentInfoFile(const std::string& filerName) {
  return FilerFolderName(filerName) + "/" + kFilerAgentInfoFileName;
}

platform::Result WriteAgentInfoIni(const FilerAgentInfoTarget& target, const std::string& policyOperation) {
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(target.password, scrambled, error)) return platform::Result::Fail(error);
  // Checked before the ini is opened, since a path built without a folder name would lie in no
  // filer's folder.
  if (FilerFolderName(target.filerName).empty()) return platform::Result::Fail("The filer has no name.");

  // Opening for writing creates the file, but only inside the filer's folder
  // that the file-server wizard made.
  CIniFile ini(ConsoleFilerAgentInfoPath(target.filerName), /*readOnly=*/false, kInfoFileMode);
  if (!ini.IsOpen()) return platform::Result::Fail(ini.GetErrorText());
  // The section is named by host but the folder by filerName. The functions that edit the agent
  // copy use one name for both, so they find this section only when that name fits both.
  CIniFile::CIniSection* section = ini.GetOrAddSection(target.host);
  section->SetKeyValue(kInfoKeyServerName, target.pingAddress);
  section->SetKeyValue(kInfoKeyServerIp, target.host);
  section->SetKeyValue(kInfoKeyServerDomain, target.domain);
  section->SetKeyValue(kInfoKeyUserName, target.user);
  section->SetKeyValue(kInfoKeyPassword, scrambled);
  // A repeated install write gets a fresh name here, so it does not take over the name of the
  // policy before it.
  section->SetKeyValue(kInfoKeyPolicyName, NewPolicyName());
  section->SetKeyValue(kInfoKeyPolicyOperation, policyOperation);
  section->SetKeyValue(kInfoKeyOperations, kFilerOperations);
  section->SetKeyValue(kInfoKeyAsync, target.async ? "TRUE" : "FALSE");
  // With port 0 a port stored by an earlier write stays in the section.
  if (target.ontapiPort != 0) section->SetKeyValue(kInfoKeyOntapiPort, std::to_string(target.ontapiPort));
  return ini.Save();
}

bool WriteAgentInfoForOperation(const FilerAgentInfoTarget& target, int operation,
                                const FilerAgentInfoTimings& timings, std::string* error) {
  // False means either that the operation is no install or that the write failed. The error text
  // is set for the second case alone, so a caller who must tell them apart passes in an empty
  // string.
  if (!IsInstallOperation(operation)) return false;
  const platform::Result written = WriteAgentInfoIni(target, "i");
  if (!written) {
    if (error) *error = written.error();
    return false;
  }
  Pause(timings, timings.afterInstallWrite);
  return true;
}

platform::Result RequestFilerPolicyRemoval(IRemoteHost& agentHost, const std::string& filerName,
                                           const std::string& user, const std::string& password) {
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) return platform::Result::Fail(error);
  const std::string folder = FilerFolderName(filerName);
  if (folder.empty()) return platform::Result::Fail("The filer has no name.");

  // The account and "u" go in before the flag: the flag makes the service
  // host run the coordinator, which must not find the old "i" then.
  platform::Result outcome = platform::Result::Fail(std::string());
  // The outcome starts as a failure without text and is replaced by Save or by an open error. A
  // missing copy or section therefore still ends as a failure, after the flag has been written.
  const std::string file = AgentFilerAgentInfoFile(filerName);
  // A missing copy is not created: an empty file would only mislead the
  // agent that reads it.
  if (agentHost.AgentPathExists(file)) {
    const platform::Result opened =
        agentHost.UseAgentIni(file, /*readOnly=*/false, kInfoFileMode, [&](CIniFile& ini) {
          CIniFile::CIniSection* section = ini.FindSection(filerName);
          if (section == nullptr) return;
          section->SetKeyValue(kInfoKeyUserName, user);
          section->SetKeyValue(kInfoKeyPassword, scrambled);
          section->SetKeyValue(kInfoKeyPolicyOperation, "u");
          outcome = ini.Save();
        });
    // When the copy cannot be opened, its error says more than the empty starting text.
    if (!opened) outcome = opened;
  }
  // The removal is asked for even without a copy or section to change: the
  // service host then stops the agent and marks the folder, so the uninstall
  // can go on.
  const platform::Result flagged = agentHost.WriteAgentInt32(folder + ".net", 10);
  // A failed flag outranks the outcome of the edit, because without the flag the service host is
  // not asked for the removal at all.
  if (!flagged) return flagged;
  return outcome;
}

bool ReadFilerPolicyResult(IRemoteHost& agentHost, const std::string& filerName, const FilerAgentInfoTimings& timings) {
  const std::string file = AgentFilerAgentInfoFile(filerName);
  if (!agentHost.AgentPathExists(file)) return false;
  std::string value = ReadResultKey(agentHost, file);
  // The wait is spent on an empty value alone. A missing copy returns before it, and a value other
  // than "1" counts as a failure at once.
  if (value.empty()) {
    Pause(timings, timings.resultReread);
    value = ReadResultKey(agentHost, file);
  }
  return value == "1";
}

platform::Result WriteRemoteFilerAgentInfo(IRemoteHost& agentHost, const std::string& filer, const std::string& async,
                                           const std::string& user, const std::string& password,
                                           uint16_t ontapiPort) {
  std::string scrambled, error;
  if (!ScrambleStoredPasswordChecked(password, scrambled, error)) return platform::Result::Fail(error);
  const std::string file = AgentFilerAgentInfoFile(filer);
  // The test of the folder name must come first: with an empty one, file would start with "/", and
  // the short circuit keeps that path from being asked for on the agent.
  if (FilerFolderName(filer).empty() || !agentHost.AgentPathExists(file)) {
    return platform::Result::Fail(std::string());
  }
  platform::Result outcome = platform::Result::Fail(std::string());
  const platform::Result opened = agentHost.UseAgentIni(file, /*readOnly=*/false, kInfoFileMode, [&](CIniFile& ini) {
    CIniFile::CIniSection* section = ini.FindSection(filer);
    if (section == nullptr) return;
    // Stored as it is given, unlike the install write, which makes the text from a bool; the
    // caller must pass "TRUE" or "FALSE".
    section->SetKeyValue(kInfoKeyAsync, async);
    section->SetKeyValue(kInfoKeyUserName, user);
    section->SetKeyValue(kInfoKeyPassword, scrambled);
    if (ontapiPort != 0) section->SetKeyValue(kInfoKeyOntapiPort, std::to_string(ontapiPort));
    outcome = ini.Save();
  });
  // The certificate goes out after the account is saved. An error from that last step therefore
  // means that the ini on the agent has already changed.
  if (!opened) return opened;
  if (!outcome) return outcome;
  return SendFilerCertificate(agentHost, filer);
}
