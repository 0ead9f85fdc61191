#include "remoteadmin/TovikADManagement.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// The resolver's own text for a getaddrinfo/getnameinfo code, with the name
// that failed.
std::string ResolverError(int code, const std::string& text) {
  return std::string(gai_strerror(code)) + ": " + text;
}

}  // namespace

std::string CTovikADManagement::ResolveHostName(const std::string& nameOrAddress) {
  in_addr address{};
  if (inet_pton(AF_INET, nameOrAddress.c_str(), &address) == 1) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    char host[NI_MAXHOST] = {};
    const int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                               NI_NAMEREQD);
    if (rc != 0) {
      SetLastErrorText(ResolverError(rc, nameOrAddress));
      return {};
    }
    std::string name = host;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
  }

  if (nameOrAddress.empty()) {
    SetLastErrorText(ResolverError(EAI_NONAME, nameOrAddress));
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(nameOrAddress.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    SetLastErrorText(ResolverError(rc != 0 ? rc : EAI_NONAME, nameOrAddress));
    if (found != nullptr) freeaddrinfo(found);
    return {};
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

std::string CTovikADManagement::GetLastErrorText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

void CTovikADManagement::SetLastErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError = text;
}
