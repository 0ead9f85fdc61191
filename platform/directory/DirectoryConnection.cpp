/*
 * Opens an LDAP session over TLS, binds it and runs searches on it, turning library and server
 * failures into a Result with a Win32-style code. Open does the whole setup in a fixed order:
 * settings, URI, TLS options, StartTLS where needed, bind, then finding the base DN; the
 * connection reaches the caller only when all of it succeeded. Search, ReadEntry and ReadAllValues
 * end up in RunSearch, which sends the requests, follows pages and copies the answers into
 * DirectoryEntry objects. These share the LDAP handle, the timings and the anonymous flag, so Open
 * sets them before its own first search.
 */
#include "platform/directory/DirectoryConnection.h"

#include <ldap.h>

#include <mutex>
#include <string>

#include "platform/directory/DirectoryErrors.h"
#include "platform/directory/DirectoryNames.h"
#include "platform/text/Text.h"

namespace platform::directory {

using platform::Result;

// Owns the LDAP session, so an early return from Open closes it by destroying the half-built
// connection. It is defined here to keep the LDAP headers out of the class's header. `ld` stays
// null until ldap_initialize fills it.
struct DirectoryConnection::Handle {
  LDAP* ld = nullptr;
  ~Handle() {
    if (ld != nullptr) ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
};

namespace {

// Frees a search answer on whichever return path leaves the round; RunSearch has several after the
// message arrives.
struct MessageGuard {
  LDAPMessage* message = nullptr;
  ~MessageGuard() {
    if (message != nullptr) ldap_msgfree(message);
  }
};

// Splits into whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// Results with which a directory turns away a client that has not logged
// on (Active Directory answers operationsError, slapd's "require authc"
// unwillingToPerform, ACLs insufficientAccess).
bool IsAnonymousRefusal(int rc) {
  // Consulted only for anonymous connections; with an account the same codes are reported as
  // ordinary failures.
  return rc == LDAP_OPERATIONS_ERROR || rc == LDAP_STRONG_AUTH_REQUIRED || rc == LDAP_INAPPROPRIATE_AUTH ||
         rc == LDAP_INSUFFICIENT_ACCESS || rc == LDAP_UNWILLING_TO_PERFORM;
}

Result AnonymousRefused(const std::string& domain) {
  return Result::Fail(DirectoryErrorText(kErrLogonFailure) + " (the directory of " + domain +
                          " does not answer anonymous searches; an account is needed)",
                      kErrLogonFailure);
}

// The server URI to connect to and the base DN it names, from a registry
// Server value or a server the user typed (a bare host means ldaps).
Result ParseServer(const std::string& domain, const std::string& text, std::string& uri, std::string& baseDn,
                   bool& startTls) {
  const std::string given = text.find("://") == std::string::npos ? "ldaps://" + text : text;
  LDAPURLDesc* desc = nullptr;
  if (ldap_url_parse(given.c_str(), &desc) != LDAP_URL_SUCCESS || desc == nullptr) {
    return Result::Fail("The directory server of " + domain + " is not an LDAP URI: " + text, kErrInvalidParameter);
  }
  // The parts are copied into strings, with null taken as empty, because ldap_free_urldesc
  // releases the originals before they are used.
  const std::string scheme = desc->lud_scheme != nullptr ? desc->lud_scheme : "";
  const std::string host = desc->lud_host != nullptr ? desc->lud_host : "";
  const int port = desc->lud_port;
  baseDn = desc->lud_dn != nullptr ? desc->lud_dn : "";
  ldap_free_urldesc(desc);
  // The URL parser also accepts schemes such as ldapi, which the TLS handling in Open does not
  // cover, so anything but these two is refused.
  if (!platform::text::EqualsNoCaseAscii(scheme, "ldaps") && !platform::text::EqualsNoCaseAscii(scheme, "ldap")) {
    return Result::Fail("The directory server of " + domain + " must be an ldaps:// or ldap:// URI: " + text,
                        kErrInvalidParameter);
  }
  if (host.empty()) {
    return Result::Fail("The directory server of " + domain + " names no host: " + text, kErrInvalidParameter);
  }
  startTls = platform::text::EqualsNoCaseAscii(scheme, "ldap");
  uri = (startTls ? "ldap://" : "ldaps://") + (host.find(':') != std::string::npos ? "[" + host + "]" : host);
  if (port > 0) uri += ":" + std::to_string(port);
  return Result::Ok();
}

// Copies the entries out of the library's message, so they outlive it. `out` is appended to, which
// lets RunSearch gather several pages in one vector.
void CollectEntries(LDAP* ld, LDAPMessage* result, std::vector<DirectoryEntry>& out) {
  for (LDAPMessage* e = ldap_first_entry(ld, result); e != nullptr; e = ldap_next_entry(ld, e)) {
    DirectoryEntry entry;
    if (char* dn = ldap_get_dn(ld, e)) {
      entry.dn = dn;
      ldap_memfree(dn);
    }
    BerElement* ber = nullptr;
    for (char* name = ldap_first_attribute(ld, e, &ber); name != nullptr; name = ldap_next_attribute(ld, e, ber)) {
      std::vector<std::string> values;
      if (berval** vals = ldap_get_values_len(ld, e, name)) {
        // Values are copied by length, not as C strings, so binary values with zero bytes arrive
        // whole.
        for (berval** v = vals; *v != nullptr; ++v) values.emplace_back((*v)->bv_val, (*v)->bv_len);
        ldap_value_free_len(vals);
      }
      entry.attributes.emplace_back(name, std::move(values));
      ldap_memfree(name);
    }
    // The 0 frees only the cursor; its buffer belongs to the message, which is freed separately.
    if (ber != nullptr) ber_free(ber, 0);
    out.push_back(std::move(entry));
  }
}

}  // namespace

// The pointer leads into this entry and is valid only while `attributes` is unchanged. The whole
// name is compared, so "member;range=0-1499" is not found under "member".
const std::vector<std::string>* DirectoryEntry::Values(std::string_view name) const {
  for (const auto& [attribute, values] : attributes) {
    if (platform::text::EqualsNoCaseAscii(attribute, name)) return &values;
  }
  return nullptr;
}

std::string DirectoryEntry::First(std::string_view name) const {
  const std::vector<std::string>* values = Values(name);
  return values != nullptr && !values->empty() ? values->front() : std::string();
}

DirectoryConnection::DirectoryConnection() : handle_(std::make_unique<Handle>()) {}
// Defined here because destroying the unique_ptr needs the complete Handle type.
DirectoryConnection::~DirectoryConnection() = default;

// Builds "text (detail) [what, domain]", with the detail alone in front when the code has no text
// of its own. The diagnostic message is read from the session, so call this before another LDAP
// operation replaces it.
Result DirectoryConnection::Failure(int ldapResult, const std::string& what) {
  const int code = LdapResultToWin32(ldapResult);
  std::string text = DirectoryErrorText(code);
  std::string detail = ldap_err2string(ldapResult);
  char* diag = nullptr;
  if (handle_->ld != nullptr && ldap_get_option(handle_->ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag) == LDAP_OPT_SUCCESS &&
      diag != nullptr) {
    // GnuTLS failures leave only a placeholder here.
    if (*diag != '\0' && std::string_view(diag) != "(unknown error code)") detail += std::string(": ") + diag;
    ldap_memfree(diag);
  }
  if (code == kErrServerDown) detail += "; the server cannot be reached or its certificate is not trusted";
  if (text.empty()) {
    text = detail;
  } else {
    text += " (" + detail + ")";
  }
  return Result::Fail(text + " [" + what + ", " + domain_ + "]", code);
}

Result DirectoryConnection::Open(const DirectoryLogin& login, std::unique_ptr<DirectoryConnection>& out,
                                 const DirectoryTimings& timings) {
  // A caller that passes in an older connection loses it even if this Open fails.
  out.reset();
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    // Sets up the library's globals once, before threads race to it.
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
  });

  DomainSettings settings;
  Result r = ReadDomainSettings(login.domain, settings);
  if (!r) return r;

  std::unique_ptr<DirectoryConnection> c(new DirectoryConnection());
  c->timings_ = timings;
  c->domain_ = settings.domain;
  c->anonymous_ = login.user.empty();
  // A name without a password is an unauthenticated bind, which servers
  // accept as anonymous: it must not pass for a logon.
  if (!c->anonymous_ && login.password.empty()) {
    return Result::Fail(DirectoryErrorText(kErrLogonFailure) + " (empty password)", kErrLogonFailure);
  }

  std::string uri;
  std::string uriBase;
  bool startTls = false;
  // A server given with the login wins over the entry's; the entry must exist either way, since
  // its other settings are still used.
  r = ParseServer(settings.domain, login.server.empty() ? settings.server : login.server, uri, uriBase, startTls);
  if (!r) return r;

  // This only prepares the session. The network is first touched by StartTLS or the bind, so the
  // options below are set in time.
  int rc = ldap_initialize(&c->handle_->ld, uri.c_str());
  if (rc != LDAP_SUCCESS) return c->Failure(rc, "connect to " + uri);
  LDAP* ld = c->handle_->ld;
  const int version = LDAP_VERSION3;
  // StartTLS and the paging control exist only in version 3 of the protocol.
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  // Referrals would be followed with the same (possibly anonymous) identity
  // to servers the configuration never named.
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  const timeval connectTimeout = ToTimeval(timings.connect);
  const timeval operationTimeout = ToTimeval(timings.operation);
  ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &connectTimeout);
  ldap_set_option(ld, LDAP_OPT_TIMEOUT, &operationTimeout);
  const int demand = LDAP_OPT_X_TLS_DEMAND;
  rc = ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
  if (rc == LDAP_OPT_SUCCESS && !settings.caFile.empty()) {
    rc = ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, settings.caFile.c_str());
  }
  const int isServer = 0;
  // Builds a client-side TLS context from the options above, so it has to come after them; set
  // later, they would not be in this context.
  if (rc == LDAP_OPT_SUCCESS) rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &isServer);
  // The option call's own error value equals the number for "server down", so a local error is
  // reported instead of an unreachable server.
  if (rc != LDAP_OPT_SUCCESS) return c->Failure(LDAP_LOCAL_ERROR, "TLS settings (CaFile " + settings.caFile + ")");

  // The upgrade comes before the bind so that the password is never sent in clear. A refused
  // upgrade ends Open; there is no fallback.
  if (startTls) {
    rc = ldap_start_tls_s(ld, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) return c->Failure(rc == LDAP_CONNECT_ERROR ? LDAP_SERVER_DOWN : rc, "StartTLS");
  }

  const std::string bindName =
      c->anonymous_ ? std::string() : ExpandBindName(settings.bindName, settings.domain, login.user);
  berval credentials{};
  credentials.bv_val = const_cast<char*>(login.password.data());
  // Length 0 for an anonymous login keeps a password given without a user from being sent.
  credentials.bv_len = c->anonymous_ ? 0 : login.password.size();
  rc = ldap_sasl_bind_s(ld, c->anonymous_ ? nullptr : bindName.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                        nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    // A TLS failure (unknown authority, wrong name) surfaces as "server down".
    return c->Failure(rc == LDAP_CONNECT_ERROR ? LDAP_SERVER_DOWN : rc,
                      c->anonymous_ ? std::string("anonymous bind") : "bind as " + bindName);
  }

  // A DN in the URI wins and saves a round trip. Otherwise the root entry, read at the empty DN,
  // is asked: defaultNamingContext first, then the first of namingContexts.
  c->baseDn_ = uriBase;
  if (c->baseDn_.empty()) {
    DirectoryEntry root;
    r = c->ReadEntry("", {"defaultNamingContext", "namingContexts"}, root);
    if (!r) return r;
    c->baseDn_ = root.First("defaultNamingContext");
    if (c->baseDn_.empty()) c->baseDn_ = root.First("namingContexts");
    if (c->baseDn_.empty()) {
      return Result::Fail(DirectoryErrorText(8240) + " (the server of " + settings.domain + " names no naming context)",
                          8240);
    }
  }
  if (c->anonymous_) {
    // The base is known to exist, so an anonymous client that cannot see it
    // is being turned away.
    std::vector<DirectoryEntry> found;
    // "1.1" asks for no attributes, so this only probes whether the base can be read. Code 8240 is
    // turned into the logon failure that makes the caller ask for an account; other failures pass
    // unchanged.
    r = c->RunSearch(c->baseDn_, SearchScope::kBase, "(objectClass=*)", {"1.1"}, /*paged=*/false, found);
    if (!r) return r.code() == 8240 ? AnonymousRefused(settings.domain) : r;
  }
  out = std::move(c);
  return Result::Ok();
}

Result DirectoryConnection::Search(const std::string& base, SearchScope scope, const std::string& filter,
                                   const std::vector<std::string>& attributes, std::vector<DirectoryEntry>& out) {
  return RunSearch(base, scope, filter, attributes, /*paged=*/true, out);
}

Result DirectoryConnection::ReadEntry(const std::string& dn, const std::vector<std::string>& attributes,
                                      DirectoryEntry& out) {
  std::vector<DirectoryEntry> found;
  Result r = RunSearch(dn, SearchScope::kBase, "(objectClass=*)", attributes, /*paged=*/false, found);
  if (!r) return r;
  // A search can succeed and still return nothing, for example when the filter does not match;
  // that is reported as a missing object, so success means `out` was filled.
  if (found.empty()) return Failure(LDAP_NO_SUCH_OBJECT, "read " + dn);
  out = std::move(found.front());
  return Result::Ok();
}

// Asks for the plain attribute first and goes on only if the server answers with a partial range.
// For "member;range=0-1499" the next request is "member;range=1500-*". Values are appended to
// `out` and stay there if a later round fails; an absent attribute adds nothing and is still a
// success.
Result DirectoryConnection::ReadAllValues(const std::string& dn, const std::string& attribute,
                                          std::vector<std::string>& out) {
  std::string request = attribute;
  // Each round must move the range on; a server that repeats itself is not
  // followed forever.
  long nextLow = 0;
  while (true) {
    DirectoryEntry entry;
    Result r = ReadEntry(dn, {request}, entry);
    if (!r) return r;
    bool more = false;
    for (const auto& [name, values] : entry.attributes) {
      std::string base;
      long low = 0;
      long high = 0;
      if (platform::text::EqualsNoCaseAscii(name, attribute)) {
        // A server may send the plain name, with or without values, beside the ranged one, so both
        // are looked at in the same answer.
        out.insert(out.end(), values.begin(), values.end());
      } else if (ParseRangedName(name, base, low, high) && platform::text::EqualsNoCaseAscii(base, attribute) &&
                 low == nextLow) {
        out.insert(out.end(), values.begin(), values.end());
        // A negative `high` marks the last range, so no further round is asked for.
        if (high >= 0) {
          nextLow = high + 1;
          more = true;
        }
      }
    }
    if (!more) return Result::Ok();
    request = attribute + ";range=" + std::to_string(nextLow) + "-*";
  }
}

// One round per page, or a single round when `paged` is false. With 1200 matches and pages of 500,
// the rounds bring 500, 500 and 200 entries, and the empty cookie after the third ends the loop.
Result DirectoryConnection::RunSearch(const std::string& base, SearchScope scope, const std::string& filter,
                                      const std::vector<std::string>& attributes, bool paged,
                                      std::vector<DirectoryEntry>& out) {
  LDAP* ld = handle_->ld;
  std::vector<char*> attrs;
  // The library wants a null-terminated array of mutable pointers; they point into `attributes`,
  // which outlives the calls.
  for (const std::string& a : attributes) attrs.push_back(const_cast<char*>(a.c_str()));
  attrs.push_back(nullptr);
  const int ldapScope =
      scope == SearchScope::kBase ? LDAP_SCOPE_BASE : scope == SearchScope::kOneLevel ? LDAP_SCOPE_ONELEVEL
                                                                                       : LDAP_SCOPE_SUBTREE;
  const std::string what = "search " + (base.empty() ? std::string("root") : base) + " " + filter;
  std::string cookie;
  bool first = true;
  while (true) {
    LDAPControl* page = nullptr;
    if (paged) {
      berval cookieValue{};
      cookieValue.bv_val = cookie.data();
      cookieValue.bv_len = cookie.size();
      // The 0 makes the control non-critical: a server without paging may ignore it and answer in
      // one piece. The first round has no cookie yet; later rounds hand back the one the server
      // gave.
      const int rc = ldap_create_page_control(ld, timings_.pageSize, first ? nullptr : &cookieValue, 0, &page);
      if (rc != LDAP_SUCCESS) return Failure(rc, what);
    }
    LDAPControl* serverControls[] = {page, nullptr};
    timeval timeout = ToTimeval(timings_.operation);
    MessageGuard result;
    int rc = ldap_search_ext_s(ld, base.c_str(), ldapScope, filter.c_str(), attributes.empty() ? nullptr : attrs.data(),
                               0, page != nullptr ? serverControls : nullptr, nullptr, &timeout, LDAP_NO_LIMIT,
                               &result.message);
    // Freed before any result is checked, so the returns below cannot leak it.
    if (page != nullptr) ldap_control_free(page);
    // Only a missing message ends the round here. A server that reports an error still sends one,
    // and its entries are collected before the error is returned.
    if (result.message == nullptr) return Failure(rc, what);
    CollectEntries(ld, result.message, out);

    int resultCode = LDAP_SUCCESS;
    LDAPControl** responseControls = nullptr;
    // `rc` tells whether the answer could be parsed, `resultCode` what the server decided; both
    // must be success. The final 0 leaves the message to its guard.
    rc = ldap_parse_result(ld, result.message, &resultCode, nullptr, nullptr, nullptr, &responseControls, 0);
    if (rc != LDAP_SUCCESS) return Failure(rc, what);
    // Cleared each round, so an answer without a paging control ends the loop instead of reusing
    // the old cookie.
    cookie.clear();
    if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, responseControls, nullptr)) {
      ber_int_t estimate = 0;
      berval next{};
      if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) == LDAP_SUCCESS && next.bv_val != nullptr) {
        cookie.assign(next.bv_val, next.bv_len);
        ber_memfree(next.bv_val);
      }
    }
    if (responseControls != nullptr) ldap_controls_free(responseControls);
    if (resultCode != LDAP_SUCCESS) {
      if (anonymous_ && IsAnonymousRefusal(resultCode)) return AnonymousRefused(domain_);
      return Failure(resultCode, what);
    }
    if (!paged || cookie.empty()) return Result::Ok();
    first = false;
  }
}

}  // namespace platform::directory
