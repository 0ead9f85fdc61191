#pragma once
// The filer's ONTAPI endpoint: HTTPS on a port of its own, basic
// authentication with one account, requests answered by an OntapiPolicyStore.
// Connections are served one after the other on one thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "peers/filer_ontapi/OntapiPolicyStore.h"
#include "platform/base/Result.h"
#include "platform/net/TcpListener.h"
#include "platform/ontapi/TlsChannel.h"

namespace filerpeer {

struct FilerOntapiPeerOptions {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  std::string certFile;
  std::string keyFile;
  std::string user = "root";
  std::string password;
};

class FilerOntapiPeer {
 public:
  FilerOntapiPeer(FilerOntapiPeerOptions options, std::shared_ptr<OntapiPolicyStore> store);
  ~FilerOntapiPeer();  // Stop()
  FilerOntapiPeer(const FilerOntapiPeer&) = delete;
  FilerOntapiPeer& operator=(const FilerOntapiPeer&) = delete;

  platform::Result Start();
  void Stop();
  uint16_t port() const { return listener_.LocalPort(); }
  OntapiPolicyStore& store() { return *store_; }

  // Changes the password the peer accepts (a filer whose password changed).
  void SetPassword(const std::string& password);

 private:
  void Run();
  void Serve(platform::net::TcpSocket socket);

  FilerOntapiPeerOptions options_;
  std::shared_ptr<OntapiPolicyStore> store_;
  std::unique_ptr<platform::ontapi::TlsContext> context_;
  platform::net::TcpListener listener_;
  std::atomic<bool> stopping_{false};
  std::mutex passwordMutex_;
  std::thread thread_;
};

}  // namespace filerpeer
