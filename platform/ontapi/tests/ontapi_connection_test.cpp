/*
 * Tests OntapiConnection against a real HTTPS server on the loopback address. Each test starts a
 * TestHttpsServer whose handler answers with a proper response, raw bytes or silence, then calls
 * Invoke from the test thread and checks the reply or the error text. The fixture makes a fresh
 * certificate per test and pins it in Options, so connections succeed unless a test changes the
 * pin. The cases cover request content, HTTP errors, body framing, broken answers, certificate
 * refusal and time-outs.
 */
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/TcpListener.h"
#include "platform/ontapi/CertificateTrust.h"
#include "platform/ontapi/HttpExchange.h"
#include "platform/ontapi/OntapiConnection.h"
#include "platform/ontapi/TlsChannel.h"
#include "platform/ontapi/testing/TestCertificate.h"

namespace {

using namespace platform::ontapi;
using platform::ontapi::testing::MakeTestCertificate;
using platform::ontapi::testing::TestCertificate;
using namespace std::chrono_literals;

// What the test server does with one request.
struct Action {
  // kRespond uses only response and kRaw only raw. kStall uses neither and holds the connection
  // open until the server is destroyed.
  enum Kind { kRespond, kRaw, kStall } kind = kRespond;
  HttpResponse response;
  std::string raw;  // written as is after the handshake, then closed
};

// An HTTPS endpoint on 127.0.0.1 that hands each request to a handler.
class TestHttpsServer {
 public:
  // The thread starts in the body, not in the initializer list, because mutex_ and last_ are
  // declared after thread_ and must exist before Run uses them.
  TestHttpsServer(const TestCertificate& cert, std::function<Action(const HttpRequest&)> handler)
      : handler_(std::move(handler)) {
    std::string error;
    context_ = TlsContext::ForServer(cert.certFile, cert.keyFile, error);
    EXPECT_TRUE(context_) << error;
    // Port 0 lets the system pick a free port, which port() then reports to the test.
    EXPECT_TRUE(listener_.Listen("127.0.0.1", 0, 8).ok());
    thread_ = std::thread([this] { Run(); });
  }
  // stopping_ has to be set before the join, since it ends both the accept loop and a stalled
  // request. The join comes before the members go away because the thread uses them until it
  // returns.
  ~TestHttpsServer() {
    listener_.Stop();
    stopping_ = true;
    thread_.join();
  }
  uint16_t port() const { return listener_.LocalPort(); }
  // Returns a copy made under the lock, as the server thread may store the next request at any
  // moment.
  HttpRequest LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  // Serves one connection at a time and one request on each. A failed handshake or unreadable
  // request just moves on to the next connection, which the certificate tests need: there the
  // client breaks off during or right after the handshake.
  void Run() {
    while (!stopping_) {
      auto socket = listener_.Accept(-1ms);
      if (!socket) continue;
      TlsChannel channel(std::move(*socket), 5000ms);
      if (!channel.Accept(*context_)) continue;
      HttpRequest request;
      std::string error;
      if (!ReadHttpRequest(channel, request, error)) continue;
      {
        // The request is stored before any answer is sent, so a test that has its reply can rely
        // on LastRequest. The lock ends with this block and is not held while the handler runs or
        // a request stalls.
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = request;
      }
      const Action action = handler_(request);
      if (action.kind == Action::kRespond) {
        WriteHttpResponse(channel, action.response, error);
      } else if (action.kind == Action::kRaw) {
        channel.WriteAll(action.raw);
      } else {
        while (!stopping_) std::this_thread::sleep_for(10ms);
      }
      // For a raw answer without a length, this close_notify tells the client that the body is
      // over.
      channel.Shutdown();
    }
  }

  std::function<Action(const HttpRequest&)> handler_;
  std::unique_ptr<TlsContext> context_;
  platform::net::TcpListener listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  HttpRequest last_;
};

// Wraps a reply in an HTTP 200 response. A reply with passed false would still travel as 200,
// since the ONTAPI status is inside the XML.
Action Ok(const OntapiReply& reply) {
  Action a;
  a.response.status = 200;
  a.response.reasonPhrase = "OK";
  a.response.headers = {{"Content-Type", "text/xml"}};
  a.response.body = BuildReplyXml(reply);
  return a;
}

OntapiReply VersionReply() {
  OntapiReply r;
  r.passed = true;
  r.values = {{"version", "NetApp Release 8.1 7-Mode: test"}};
  return r;
}

class OntapiConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folders of tests running in parallel apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("ontapi-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    cert_ = MakeTestCertificate(folder_.string());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with empty
    // certificate paths.
    ASSERT_TRUE(cert_.ok()) << "the openssl program could not make a certificate";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  OntapiConnectionOptions Options(uint16_t port) const {
    OntapiConnectionOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    o.user = "root";
    // The colon and the space are deliberate test data: Basic credentials join user and password
    // with a colon, and one inside the password must survive.
    o.password = "p:w d";
    // Pins the fixture's own certificate, which is self-signed and would fail the check against
    // the system's trust store.
    o.pinnedCertFile = cert_.certFile;
    o.connectTimeout = 5000ms;
    o.readTimeout = 5000ms;
    return o;
  }

  std::filesystem::path folder_;
  TestCertificate cert_;
};

// Checks both directions of one call: the reply as the client parsed it, then the request as the
// server received it.
TEST_F(OntapiConnectionTest, SendsAuthenticatedRequestAndReadsReply) {
  TestHttpsServer server(cert_, [](const HttpRequest&) { return Ok(VersionReply()); });
  OntapiConnection connection(Options(server.port()));
  const auto reply = connection.Invoke({"system-get-version", {{"a", "1"}, {"b", "2"}}});
  ASSERT_TRUE(reply) << connection.LastError();
  EXPECT_TRUE(reply->passed);
  EXPECT_EQ(reply->ChildValue("version"), "NetApp Release 8.1 7-Mode: test");

  const HttpRequest seen = server.LastRequest();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, kServletPath);
  EXPECT_EQ(seen.Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  const std::string auth = seen.Header("Authorization");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // is fatal because the substr(6) below cuts off exactly the six characters of "Basic ".
  ASSERT_EQ(auth.rfind("Basic ", 0), 0u) << auth;
  std::string credentials;
  ASSERT_TRUE(Base64Decode(auth.substr(6), credentials));
  EXPECT_EQ(credentials, "root:p:w d");
  OntapiRequest request;
  std::string error;
  ASSERT_TRUE(ParseRequestXml(seen.body, request, error)) << error;
  EXPECT_EQ(request.api, "system-get-version");
  // NamedValues is a vector of pairs, so this comparison also checks that the arguments keep their
  // order.
  EXPECT_EQ(request.args, (NamedValues{{"a", "1"}, {"b", "2"}}));
}

// An HTTP error still counts as an answer: Invoke returns a reply with passed false, unlike a
// connection failure, where it returns nothing. The reason is the status phrase, or "HTTP 500"
// when the phrase is empty; the HTML body plays no part.
TEST_F(OntapiConnectionTest, HttpErrorsAreFailedRepliesWithTheStatusText) {
  struct Case {
    int status;
    std::string phrase;
    std::string reason;
  } cases[] = {{401, "Unauthorized", "Unauthorized"}, {500, "", "HTTP 500"}, {404, "Not Found", "Not Found"}};
  for (const Case& c : cases) {
    // The handler captures the case by reference, which works because the server is destroyed at
    // the end of each round, before c changes.
    TestHttpsServer server(cert_, [&](const HttpRequest&) {
      Action a;
      a.response.status = c.status;
      a.response.reasonPhrase = c.phrase;
      a.response.body = "<html>no</html>";
      return a;
    });
    OntapiConnection connection(Options(server.port()));
    const auto reply = connection.Invoke({"system-get-info", {}});
    ASSERT_TRUE(reply) << c.status << ": " << connection.LastError();
    EXPECT_FALSE(reply->passed);
    EXPECT_EQ(reply->reason, c.reason);
  }
}

// Sends the same XML in the two framings that announce no total length, and expects the same
// version text from both.
TEST_F(OntapiConnectionTest, ReadsChunkedAndUntilCloseBodies) {
  const std::string xml = BuildReplyXml(VersionReply());
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Pieces of 7 bytes spread the document over many chunks, so tags are split between them. Each
  // chunk is its size in hex, an extension to be ignored, and the data: "7;ext=1", line end, seven
  // bytes, line end.
  for (size_t i = 0; i < xml.size(); i += 7) {
    const std::string piece = xml.substr(i, 7);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + ";ext=1\r\n" + piece + "\r\n";
  }
  // The zero-size chunk ends the body, and the trailer field after it must not end up in the XML.
  chunked += "0\r\nX-Trailer: y\r\n\r\n";
  // With neither a length nor chunks, the body runs until the connection closes.
  const std::string untilClose = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + xml;
  for (const std::string& raw : {chunked, untilClose}) {
    TestHttpsServer server(cert_, [&](const HttpRequest&) {
      Action a;
      a.kind = Action::kRaw;
      a.raw = raw;
      return a;
    });
    OntapiConnection connection(Options(server.port()));
    const auto reply = connection.Invoke({"system-get-version", {}});
    ASSERT_TRUE(reply) << connection.LastError();
    EXPECT_EQ(reply->ChildValue("version"), "NetApp Release 8.1 7-Mode: test");
  }
}

TEST_F(OntapiConnectionTest, NoReplyForBrokenAnswers) {
  const std::string xml = BuildReplyXml(VersionReply());
  // The first case is framed correctly, as "not xml here" is exactly 12 bytes, so only the XML
  // parser can refuse it. The other three fail earlier, while the HTTP message is being read.
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nnot xml here",
      "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + xml,  // closed before the announced length
      "garbage\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 5",                   // head never ends
  };
  for (const std::string& raw : cases) {
    TestHttpsServer server(cert_, [&](const HttpRequest&) {
      Action a;
      a.kind = Action::kRaw;
      a.raw = raw;
      return a;
    });
    OntapiConnection connection(Options(server.port()));
    // Invoke must return nothing here rather than a failed reply, and LastError must say why.
    EXPECT_FALSE(connection.Invoke({"system-get-version", {}})) << raw;
    EXPECT_FALSE(connection.LastError().empty()) << raw;
  }
}

TEST_F(OntapiConnectionTest, CertificateSubjectShownEscaped) {
  // A subject that would add a line of its own with a fake fingerprint and
  // turn the text around it with bidirectional controls.
  const std::string fake = "SHA-256 fingerprint: 00:11:22";
  // U+2028 and U+2029 separate lines and paragraphs, U+202E, U+2066 and U+2069 control text
  // direction, and U+200F is a right-to-left mark.
  const std::string subject = "/CN=127.0.0.1/O=Corp\u2028" + fake + "\u2029\u202Eevil\u2066x\u2069\u200F";
  TestCertificate crafted{(folder_ / "crafted-cert.pem").string(), (folder_ / "crafted-key.pem").string()};
  // Called directly because MakeTestCertificate has a fixed subject; -utf8 makes openssl read this
  // one as UTF-8.
  ASSERT_EQ(platform::ontapi::testing::RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", crafted.keyFile, "-out",
                                 crafted.certFile, "-days", "1", "-utf8", "-subj", subject}),
            0);
  TestHttpsServer server(crafted, [](const HttpRequest&) { return Ok(VersionReply()); });
  OntapiConnectionOptions unpinned = Options(server.port());
  // Without a pin the chain check refuses the self-signed certificate, and that is how the
  // connection comes to hold its description.
  unpinned.pinnedCertFile.clear();
  OntapiConnection connection(unpinned);
  EXPECT_FALSE(connection.Invoke({"system-get-info", {}}));
  ASSERT_TRUE(connection.RefusedCertificate().has_value());
  CertificatePrompt prompt{"127.0.0.1", *connection.RefusedCertificate(), ""};
  const std::string untrusted = UntrustedCertificateText(prompt);
  prompt.storedFingerprint = "AA:BB";
  const std::string changed = ChangedCertificateText(prompt, "FilerCert.pem");
  for (const std::string& text : {untrusted, changed}) {
    for (const char* raw : {"\u2028", "\u2029", "\u202E", "\u2066", "\u2069", "\u200F"}) {
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
    // The fake fingerprint stays inside the subject's own line.
    const size_t line = text.find("Subject");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_NE(text.find("Corp\\u2028" + fake + "\\u2029\\u202eevil\\u2066x\\u2069\\u200f", line),
              std::string::npos)
        << text;
    // In the first text the subject is the last line, so no line break may follow it. In the
    // second, the first break after it must be the blank line before "The connection"; an earlier
    // one would mean the subject had spilled over.
    EXPECT_EQ(text.find('\n', line), text == untrusted ? std::string::npos : text.find("\n\nThe connection", line));
  }
  // The label "SHA-256 fingerprint: " is 21 characters long. The fake one uses the same label, so
  // this also proves that the real fingerprint comes first in the text.
  EXPECT_EQ(untrusted.find(connection.RefusedCertificate()->fingerprint), untrusted.find("SHA-256 fingerprint: ") + 21);
}

TEST_F(OntapiConnectionTest, CertificateMustVerifyOrMatchThePin) {
  TestHttpsServer server(cert_, [](const HttpRequest&) { return Ok(VersionReply()); });

  // No pin: a self-signed certificate is not trusted.
  OntapiConnectionOptions unpinned = Options(server.port());
  unpinned.pinnedCertFile.clear();
  OntapiConnection plain(unpinned);
  EXPECT_FALSE(plain.Invoke({"system-get-info", {}}));
  // Leaving out the first letter lets the search match "Verif" as well as "verif".
  EXPECT_NE(plain.LastError().find("erif"), std::string::npos) << plain.LastError();
  // The refused certificate is the server's, as a person compares it.
  const std::vector<PeerCertificate> served = ReadCertificates(cert_.certFile);
  ASSERT_EQ(served.size(), 1u);
  // 32 digest bytes at three characters each, less the colon the last one does not have: 95.
  EXPECT_EQ(served[0].fingerprint.size(), 32u * 3 - 1) << served[0].fingerprint;
  ASSERT_TRUE(plain.RefusedCertificate().has_value());
  EXPECT_EQ(plain.RefusedCertificate()->fingerprint, served[0].fingerprint);
  {
    // Writes the PEM text to a file and reads it back, which shows that a refused certificate can
    // be saved and used as a pin file.
    const std::string copy = (folder_ / "refused.pem").string();
    std::FILE* out = std::fopen(copy.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(plain.RefusedCertificate()->pem.c_str(), out);
    std::fclose(out);
    const std::vector<PeerCertificate> again = ReadCertificates(copy);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].fingerprint, served[0].fingerprint);
  }
  EXPECT_NE(plain.RefusedCertificate()->subject.find("CN"), std::string::npos) << plain.RefusedCertificate()->subject;
  EXPECT_NE(plain.LastError().find(served[0].fingerprint), std::string::npos) << plain.LastError();
  // Kept as the pin, the same certificate is accepted.
  OntapiConnection kept(Options(server.port()));
  EXPECT_TRUE(kept.Invoke({"system-get-info", {}})) << kept.LastError();
  EXPECT_FALSE(kept.RefusedCertificate().has_value());

  // A pin of another certificate.
  const TestCertificate other = MakeTestCertificate(folder_.string(), "other");
  ASSERT_TRUE(other.ok());
  OntapiConnectionOptions wrongPin = Options(server.port());
  wrongPin.pinnedCertFile = other.certFile;
  OntapiConnection wrong(wrongPin);
  EXPECT_FALSE(wrong.Invoke({"system-get-info", {}}));
  EXPECT_NE(wrong.LastError().find("pinned"), std::string::npos) << wrong.LastError();
  ASSERT_TRUE(wrong.RefusedCertificate().has_value());
  EXPECT_EQ(wrong.RefusedCertificate()->fingerprint, served[0].fingerprint);
  // Confirms that the two certificates really differ; otherwise the wrong-pin case would prove
  // nothing.
  EXPECT_NE(ReadCertificates(other.certFile).at(0).fingerprint, served[0].fingerprint);

  // A pin file that holds no certificate, or is missing.
  const std::string empty = (folder_ / "empty.pem").string();
  std::FILE* f = std::fopen(empty.c_str(), "w");
  std::fclose(f);
  // A pin file that cannot be used must fail the call. Falling back to the system's trust store
  // would hide a wrong path.
  for (const std::string& pin : {empty, (folder_ / "missing.pem").string()}) {
    OntapiConnectionOptions bad = Options(server.port());
    bad.pinnedCertFile = pin;
    OntapiConnection connection(bad);
    EXPECT_FALSE(connection.Invoke({"system-get-info", {}})) << pin;
  }
}

TEST_F(OntapiConnectionTest, NoReplyWhenTheFilerCannotBeReachedOrStalls) {
  uint16_t closedPort;
  {
    // The listener finds a free port and gives it up at the end of the block, so nothing is
    // listening when the connection tries it.
    platform::net::TcpListener probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0, 1).ok());
    closedPort = probe.LocalPort();
  }
  OntapiConnection refused(Options(closedPort));
  EXPECT_FALSE(refused.Invoke({"system-get-info", {}}));
  EXPECT_NE(refused.LastError().find("Cannot connect"), std::string::npos) << refused.LastError();

  // This server accepts the connection and reads the request but never answers, so only the
  // client's read time-out can end the call. The server's destructor then releases the stalled
  // thread.
  TestHttpsServer server(cert_, [](const HttpRequest&) {
    Action a;
    a.kind = Action::kStall;
    return a;
  });
  OntapiConnectionOptions options = Options(server.port());
  // Shortened from the fixture's 5000 ms so that the test does not wait long for the expected
  // failure.
  options.readTimeout = 300ms;
  OntapiConnection stalled(options);
  EXPECT_FALSE(stalled.Invoke({"system-get-info", {}}));
  EXPECT_FALSE(stalled.LastError().empty());
}

}  // namespace
