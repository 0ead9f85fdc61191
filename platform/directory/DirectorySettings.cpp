/*
 * Reads and writes the per-domain registry entries and turns an account into the name it binds
 * with. ReadDomainSettings checks the name, loads the values and takes the domain's spelling from
 * ConfiguredDomains; ExpandBindName works on a pattern such as the bindName it delivers, without
 * touching the registry. Nothing is cached here, so a changed entry is picked up by the next read.
 */
#include "platform/directory/DirectorySettings.h"

#include <algorithm>

#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/DirectoryNames.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace platform::directory {

namespace {

std::string DomainKey(const std::string& domain) { return std::string(kDirectoryKey) + "\\" + domain; }

// A domain name is one key piece: no separators, nothing empty.
bool IsDomainName(const std::string& domain) {
  return !domain.empty() && domain.find('\\') == std::string::npos && domain.find('/') == std::string::npos;
}

}  // namespace

platform::Result ReadDomainSettings(const std::string& domain, DomainSettings& out) {
  const std::string trimmed = platform::text::TrimWhite(domain);
  // Filled locally, so `out` is unchanged when the read fails.
  DomainSettings settings;
  if (!IsDomainName(trimmed) || !platform::registry::ReadString(DomainKey(trimmed), kServerValue, settings.server) ||
      platform::text::TrimWhite(settings.server).empty()) {
    return platform::Result::Fail(DirectoryErrorText(kErrNoSuchDomain) + " (" + trimmed + ")", kErrNoSuchDomain);
  }
  settings.server = platform::text::TrimWhite(settings.server);
  settings.domain = trimmed;
  // Takes over the registry's spelling: when "corp" is asked for and the key is "CORP",
  // settings.domain becomes "CORP".
  for (const std::string& name : ConfiguredDomains()) {
    if (platform::text::EqualsNoCaseAscii(name, trimmed)) settings.domain = name;
  }
  std::string bindName;
  // A missing or empty BindName leaves the default pattern in place.
  if (platform::registry::ReadString(DomainKey(trimmed), kBindNameValue, bindName) && !bindName.empty()) {
    settings.bindName = bindName;
  }
  platform::registry::ReadString(DomainKey(trimmed), kCaFileValue, settings.caFile);
  out = std::move(settings);
  return platform::Result::Ok();
}

platform::Result WriteDomainSettings(const DomainSettings& settings) {
  if (!IsDomainName(settings.domain)) {
    return platform::Result::Fail("Not a domain name: " + settings.domain, kErrInvalidParameter);
  }
  const std::string key = DomainKey(settings.domain);
  platform::Result r = platform::registry::WriteString(key, kServerValue, settings.server);
  // Each write runs only if the one before succeeded; a failure part-way leaves the earlier values
  // written.
  if (r) r = platform::registry::WriteString(key, kBindNameValue, settings.bindName);
  if (r) r = platform::registry::WriteString(key, kCaFileValue, settings.caFile);
  return r;
}

std::vector<std::string> ConfiguredDomains() {
  std::vector<std::string> domains;
  for (const std::string& name : platform::registry::ListSubkeys(kDirectoryKey)) {
    std::string server;
    // The same test as in ReadDomainSettings, so a key with a blank Server is not listed.
    if (platform::registry::ReadString(DomainKey(name), kServerValue, server) &&
        !platform::text::TrimWhite(server).empty()) {
      domains.push_back(name);
    }
  }
  return domains;
}

std::string ExpandBindName(const std::string& pattern, const std::string& domain, const std::string& user) {
  std::string account = user;
  std::string accountDomain = domain;
  // The first backslash splits: "SALES\bob" gives domain "SALES" and account "bob", whatever
  // `domain` says.
  const size_t backslash = user.find('\\');
  if (backslash != std::string::npos) {
    accountDomain = user.substr(0, backslash);
    account = user.substr(backslash + 1);
  }
  const bool dnPattern = pattern.find('=') != std::string::npos;
  const auto value = [&](const std::string& text) { return dnPattern ? EscapeDnValue(text) : text; };
  std::string out;
  // One pass over the pattern, so a percent sign inside a substituted value is not expanded again.
  // "%d\%u" with CORP and alice gives "CORP\alice"; an unknown pair such as "%x" and a final "%"
  // are copied as they stand.
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char c = pattern[i + 1];
      if (c == 'u' || c == 'U') {
        out += value(account);
        ++i;
        continue;
      }
      if (c == 'd' || c == 'D') {
        out += value(accountDomain);
        ++i;
        continue;
      }
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace platform::directory
