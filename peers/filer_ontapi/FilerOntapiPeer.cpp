/*
 * Answers ONTAPI calls over HTTPS on a thread of its own, carrying each one from the socket
 * through TLS and HTTP to the policy store and back. Start prepares TLS, the listener and the
 * thread; Run accepts connections, and Serve handles one request on each before letting it go.
 * Path, method, credentials and XML form are checked here, while the effect of a call is decided
 * in the store. The password may change while requests are served, so it is read and written under
 * a mutex.
 */
#include "peers/filer_ontapi/FilerOntapiPeer.h"

#include <chrono>

#include "platform/ontapi/HttpExchange.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/OntapiXml.h"

namespace filerpeer {
namespace {

using namespace std::chrono_literals;
using platform::ontapi::HttpRequest;
using platform::ontapi::HttpResponse;

// Handed to each connection's TlsChannel. One thread serves all the connections, so while one
// client is waited for, the next is not accepted.
constexpr auto kWaitForClient = 5000ms;

HttpResponse Status(int status, std::string phrase) {
  HttpResponse r;
  r.status = status;
  r.reasonPhrase = std::move(phrase);
  r.headers = {{"Content-Type", "text/html"}};
  r.body = "<html><body>" + std::to_string(status) + " " + r.reasonPhrase + "</body></html>";
  return r;
}

}  // namespace

FilerOntapiPeer::FilerOntapiPeer(FilerOntapiPeerOptions options, std::shared_ptr<OntapiPolicyStore> store)
    : options_(std::move(options)), store_(std::move(store)) {
  // Serve and store() dereference the pointer unchecked, so a null argument is replaced by an
  // empty store.
  if (!store_) store_ = std::make_shared<OntapiPolicyStore>();
}

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// here even if the owner never called Stop.
FilerOntapiPeer::~FilerOntapiPeer() { Stop(); }

platform::Result FilerOntapiPeer::Start() {
  std::string error;
  if (!platform::ontapi::OntapiStartup(error)) return platform::Result::Fail(error);
  context_ = platform::ontapi::TlsContext::ForServer(options_.certFile, options_.keyFile, error);
  if (!context_) return platform::Result::Fail(error);
  platform::Result listening = listener_.Listen(options_.bindAddress, options_.port, 16);
  if (!listening) return listening;
  // Started last, because Run uses the listener and Serve dereferences context_ without a check.
  // Every failure above returns with no thread running.
  thread_ = std::thread([this] { Run(); });
  return platform::Result::Ok();
}

void FilerOntapiPeer::Stop() {
  // Set before the listener is stopped, so that Run sees it when its wait in Accept ends. Nothing
  // resets it, so an object is good for one run.
  stopping_ = true;
  listener_.Stop();
  // The join waits for a request in progress, and the listener is closed only once Run no longer
  // uses it. After the join the thread is not joinable, so a second Stop, such as the
  // destructor's, skips this.
  if (thread_.joinable()) thread_.join();
  listener_.Close();
}

void FilerOntapiPeer::SetPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(passwordMutex_);
  options_.password = password;
}

void FilerOntapiPeer::Run() {
  while (!stopping_) {
    std::optional<platform::net::TcpSocket> socket = listener_.Accept(platform::net::kWaitForever);
    if (!socket) {
      // An empty result ends the loop only if the listener was stopped; after any other failed
      // accept the loop goes on.
      if (listener_.Stopped()) break;
      continue;
    }
    Serve(std::move(*socket));
  }
}

void FilerOntapiPeer::Serve(platform::net::TcpSocket socket) {
  platform::ontapi::TlsChannel channel(std::move(socket), kWaitForClient);
  if (!channel.Accept(*context_)) return;
  HttpRequest request;
  std::string error;
  if (!platform::ontapi::ReadHttpRequest(channel, request, error)) return;

  HttpResponse response;
  std::string expected;
  {
    // The lock covers only the building of the expected header, not the network traffic. It is
    // built anew for each request, so a changed password counts from the next one. User "root"
    // with password "x" gives "Basic cm9vdDp4".
    std::lock_guard<std::mutex> lock(passwordMutex_);
    expected = "Basic " + platform::ontapi::Base64Encode(options_.user + ":" + options_.password);
  }
  // The first check that fails decides the status: a wrong path gets 404 even without credentials,
  // and the body is parsed only after the credentials match.
  if (request.target != platform::ontapi::kServletPath) {
    response = Status(404, "Not Found");
  } else if (request.method != "POST") {
    response = Status(405, "Method Not Allowed");
  } else if (request.Header("Authorization") != expected) {
    response = Status(401, "Unauthorized");
    response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Administrator\"");
  } else {
    platform::ontapi::OntapiRequest call;
    if (!platform::ontapi::ParseRequestXml(request.body, call, error)) {
      response = Status(400, "Bad Request");
    } else {
      const OntapiOutcome outcome = store_->Handle(call);
      if (outcome.kind == OntapiOutcome::kDrop) return;  // closed without a word
      response.status = 200;
      response.reasonPhrase = "OK";
      response.headers = {{"Content-Type", "text/xml"}};
      if (outcome.kind == OntapiOutcome::kGarbage) {
        // Cut off inside an attribute, so the client gets a good HTTP status with a body that no
        // XML parser accepts.
        response.body = "<?xml version='1.0'?><netapp version='1.1'><results status=";
      } else if (outcome.kind == OntapiOutcome::kDocument) {
        response.body = outcome.document;
      } else {
        response.body = platform::ontapi::BuildReplyXml(outcome.reply);
      }
    }
  }
  platform::ontapi::WriteHttpResponse(channel, response, error);
  channel.Shutdown();
}

}  // namespace filerpeer
