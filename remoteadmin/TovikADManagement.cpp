/*
 * Turns host names into IPv4 addresses and back through the system resolver, and words its
 * failures as the numbered texts of the Windows socket layer. ResolveHostName picks the direction
 * by the shape of the text and hands over to one of the two lookups. A lookup that fails maps the
 * resolver's code to a socket number, stores the matching text and returns an empty string, so a
 * caller sees the empty result first and then asks for the text. That stored text is the only
 * state the calls share, and a mutex guards it.
 */
#include "remoteadmin/TovikADManagement.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/text/Text.h"

namespace {

// The socket layer's numbers for the resolver's failures.
int SocketErrorOfResolver(int eaiCode) {
  // The numbers returned here are ones SocketErrorText has a text for; 0 falls to its default,
  // "Unable to resolve server."
  switch (eaiCode) {
    case EAI_NONAME: return 11001;  // host not found
#ifdef EAI_NODATA
    // Not every C library defines this constant, so it is compiled in only where it exists.
    case EAI_NODATA: return 11004;  // no address of that kind
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_AGAIN: return 11002;  // the name server failed or did not answer
    case EAI_FAIL: return 11003;   // a non-recoverable error
    case EAI_FAMILY: return 10047;
    // The reason is in errno here, so the mapping must run before another call can change it.
    case EAI_SYSTEM:
      if (errno == EACCES || errno == EPERM) return 10013;
      if (errno == ECONNREFUSED) return 10061;
      return 0;
    default: return 0;
  }
}

}  // namespace

bool CTovikADManagement::IsIpAddressText(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const size_t start = at;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Growth stops once the value reaches 1000, so a long run of digits cannot wrap round to a
      // small number: "4294967297" stays at 4294 and is refused, where 32 bits would have wrapped
      // to 1.
      if (value < 1000) value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    // The first test refuses an empty field, as in "1..2.3".
    if (at == start || value >= 256) return false;
  }
  return true;
}

std::string CTovikADManagement::SocketErrorText(int socketError) {
  const char* text = nullptr;
  switch (socketError) {
    case 997: text = "Err:%d. Overlapped operations will complete later. "; break;
    case 10004: text = "Err:%d. A blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall."; break;
    case 10013: text = "Err:%d. Permission denied."; break;
    case 10014:
      text = "Err:%d. The addr parameter is not a valid part of the user address space, or the len parameter is too "
             "small.";
      break;
    case 10036:
      text = "Err:%d. A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing "
             "a callback function.";
      break;
    case 10037: text = "Err:%d. Operation already in progress."; break;
    case 10047: text = "Err:%d. The type specified is not supported by the Windows Sockets implementation."; break;
    case 10048: text = "Err:%d. Address already in use."; break;
    case 10050: text = "Err:%d. The network subsystem has failed."; break;
    case 10061: text = "Err:%d. Connection refused. "; break;
    case 10093: text = "Err:%d. Successful WSAStartup not yet performed."; break;
    case 11001: text = "Err:%d. Authoritative answer file server not found."; break;
    case 11002: text = "Err:%d. Nonauthoritative file server not found, or server failed."; break;
    case 11003: text = "Err:%d. A nonrecoverable error occurred."; break;
    case 11004: text = "Err:%d. Valid name, no data record of requested type."; break;
    default: return "Unable to resolve server.";
  }
  std::string out(text);
  // Relies on every text above holding "%d"; without it find gives npos and replace throws.
  const size_t at = out.find("%d");
  out.replace(at, 2, std::to_string(socketError));
  return out;
}

std::string CTovikADManagement::ToNarrowText(const std::string& text) { return platform::text::NarrowLowByte(text); }

std::string CTovikADManagement::ResolveHostName(const std::string& nameOrAddress) {
  // Both lookups narrow the text themselves.
  if (!IsIpAddressText(ToNarrowText(nameOrAddress))) return HostNameToAddress(nameOrAddress);
  std::string name = AddressToHostName(nameOrAddress);
  // "fs01.corp.example" becomes "fs01"; the empty name of a failed lookup passes through
  // unchanged.
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string CTovikADManagement::AddressToHostName(const std::string& address) {
  in_addr parsed{};
  // The dotted-address parser, as the resolver's own takes it.
  if (inet_aton(ToNarrowText(address).c_str(), &parsed) == 0) {
    SetErrorText(SocketErrorText(11001));
    return {};
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = parsed;
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name a failure; without the flag the call would hand
  // back the dotted address as if it were the name.
  const int rc =
      getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
  if (rc != 0) {
    SetErrorText(SocketErrorText(SocketErrorOfResolver(rc)));
    return {};
  }
  return host;
}

std::string CTovikADManagement::HostNameToAddress(const std::string& name) {
  const std::string trimmed = ToNarrowText(platform::text::TrimWhite(name));
  if (trimmed.empty()) {
    SetErrorText(SocketErrorText(11001));
    return {};
  }
  addrinfo hints{};
  // Only IPv4 results are asked for, which the cast to sockaddr_in below depends on.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(trimmed.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    // The error is worked out before the list is freed, while errno still belongs to the lookup. A
    // success without a result counts as an unknown name.
    SetErrorText(SocketErrorText(SocketErrorOfResolver(rc != 0 ? rc : EAI_NONAME)));
    if (found != nullptr) freeaddrinfo(found);
    return {};
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The address lies inside the resolver's list, so it is written out as text before the list is
  // freed.
  inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

std::string CTovikADManagement::GetLastErrorText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

void CTovikADManagement::SetErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError = text;
}
