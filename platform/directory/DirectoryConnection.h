#pragma once
// One bound connection to a domain's directory server, always over TLS with
// the server's certificate verified (ldaps://, or ldap:// with StartTLS that
// must succeed), searches paged to the end.
//
// The console has no directory identity of its own, so the first bind is
// anonymous; a directory that refuses searches to an anonymous client (as
// Active Directory does) fails the anonymous Open with 1326, like a failed
// bind, and the caller asks for an account. Failures carry the Win32 number
// of DirectoryErrors.h in Result::code().
//
// A connection is used by one thread at a time.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Result.h"
#include "platform/directory/DirectorySettings.h"

namespace platform::directory {

struct DirectoryLogin {
  std::string domain;    // names the registry entry (Server, BindName, CaFile)
  std::string server;    // empty: the entry's Server; a host name or an LDAP URI otherwise
  std::string user;      // empty: anonymous; "name" or "DOMAIN\name"
  std::string password;  // never logged or shown
};

struct DirectoryTimings {
  std::chrono::milliseconds connect{10000};    // TCP connect
  std::chrono::milliseconds operation{60000};  // each request's answer
  int pageSize = 500;                          // entries per page of a search
};

struct DirectoryEntry {
  std::string dn;
  // Attribute names as the server spells them, values as bytes, in the
  // server's order.
  std::vector<std::pair<std::string, std::vector<std::string>>> attributes;

  // The values of the attribute (case-blind name); nullptr when absent.
  const std::vector<std::string>* Values(std::string_view name) const;
  // Its first value; empty when absent.
  std::string First(std::string_view name) const;
};

enum class SearchScope { kBase, kOneLevel, kSubtree };

class DirectoryConnection {
 public:
  ~DirectoryConnection();
  DirectoryConnection(const DirectoryConnection&) = delete;
  DirectoryConnection& operator=(const DirectoryConnection&) = delete;

  // Connects and binds. Fails with 1355 for a domain without an entry.
  static platform::Result Open(const DirectoryLogin& login, std::unique_ptr<DirectoryConnection>& out,
                               const DirectoryTimings& timings = {});

  const std::string& Domain() const { return domain_; }
  // The base DN of the URI, else of the server's root entry.
  const std::string& BaseDn() const { return baseDn_; }
  bool IsAnonymous() const { return anonymous_; }

  // Every entry that matches, page after page; `out` is appended to and
  // keeps what arrived before a failure. Empty `attributes`: all user
  // attributes.
  platform::Result Search(const std::string& base, SearchScope scope, const std::string& filter,
                          const std::vector<std::string>& attributes, std::vector<DirectoryEntry>& out);
  // The one entry at `dn`.
  platform::Result ReadEntry(const std::string& dn, const std::vector<std::string>& attributes, DirectoryEntry& out);
  // Every value of a multi-valued attribute of `dn`, following the value
  // ranges a server hands out for large attributes (a group's members).
  platform::Result ReadAllValues(const std::string& dn, const std::string& attribute, std::vector<std::string>& out);

 private:
  struct Handle;
  DirectoryConnection();
  platform::Result Failure(int ldapResult, const std::string& what);
  platform::Result RunSearch(const std::string& base, SearchScope scope, const std::string& filter,
                              const std::vector<std::string>& attributes, bool paged,
                              std::vector<DirectoryEntry>& out);

  std::unique_ptr<Handle> handle_;
  DirectoryTimings timings_;
  std::string domain_;
  std::string baseDn_;
  bool anonymous_ = true;
};

}  // namespace platform::directory
