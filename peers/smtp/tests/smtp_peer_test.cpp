// The peer's own dialogue, spoken over a raw socket: what the mail tests rely
// on when they read stored messages back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/TestSysRoot.h"

namespace {

using smtppeer::testing::ReadWholeFile;
using smtppeer::testing::SmtpPeerProcess;

// A temporary folder, deleted with its contents at the end of the test. Declare it before the
// peer: destruction runs in reverse, so the peer stops before its store disappears.
class Folder {
 public:
  Folder() {
    std::string tmpl = platform::paths::TestTempTemplate("smtppeer");
    // mkdtemp writes the chosen name into tmpl itself, hence the modifiable buffer.
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A plain-text SMTP client without TLS. Replies have to be read one for one, as an unread reply
// would be taken for the answer to the next command.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

  // The whole reply (all lines of a multi-line one), CRLFs kept.
  std::string Reply() {
    std::string reply;
    for (;;) {
      const size_t lf = buffer_.find('\n');
      if (lf == std::string::npos) {
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // On a closed connection the caller gets whatever arrived, possibly nothing, and the
        // comparison in the test fails rather than hangs.
        if (n <= 0) return reply + buffer_;
        buffer_.append(chunk, size_t(n));
        continue;
      }
      const std::string line = buffer_.substr(0, lf + 1);
      buffer_.erase(0, lf + 1);
      reply += line;
      // "250-AUTH" continues and "250 HELP" ends the reply; the fourth character decides. A line
      // too short to have one ends it as well.
      if (line.size() < 4 || line[3] != '-') return reply;
    }
  }
  // Adds the final CRLF, so a message body passed here ends in a bare "." and gets its line end
  // from this.
  std::string Say(const std::string& text) {
    const std::string wire = text + "\r\n";
    ::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL);
    return Reply();
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

TEST(SmtpPeerTest, StoresEachMessageWithItsEnvelopeAndUndoesDotStuffing) {
  Folder store;
  SmtpPeerProcess::Options o;
  o.storeFolder = store.path();
  // Mixed case on purpose: the recipient below is written in lower case and must be rejected all
  // the same.
  o.reject = {"Bob@Corp.Example"};
  SmtpPeerProcess peer(o);
  ASSERT_TRUE(peer.running()) << peer.error();

  Client c(peer.port());
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.Reply().substr(0, 4), "220 ");
  const std::string ehlo = c.Say("EHLO client.test");
  EXPECT_EQ(ehlo.find("STARTTLS"), std::string::npos);
  EXPECT_EQ(ehlo.find("AUTH"), std::string::npos);
  // No MAIL has been sent yet, so there is no transaction to add a recipient to.
  EXPECT_EQ(c.Say("RCPT TO:<ann@corp.example>").substr(0, 3), "503");
  EXPECT_EQ(c.Say("MAIL FROM:<alerts@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("RCPT TO:<ann@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("RCPT TO:<bob@corp.example>"),
            "550 5.1.1 <bob@corp.example>: Recipient address rejected: User unknown\r\n");
  EXPECT_EQ(c.Say("RCPT TO:<carl@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("DATA").substr(0, 3), "354");
  // The doubled dot is the stuffed form of ".leading dot", which is what the stored file must
  // contain.
  EXPECT_EQ(c.Say("Subject: one\r\n\r\n..leading dot\r\n.").substr(0, 3), "250");
  // A second transaction on the same connection is a second file.
  EXPECT_EQ(c.Say("MAIL FROM:<>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("RCPT TO:<dan@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("DATA").substr(0, 3), "354");
  EXPECT_EQ(c.Say("Subject: two\r\n\r\nbody\r\n.").substr(0, 3), "250");
  EXPECT_EQ(c.Say("QUIT").substr(0, 3), "221");

  // Sorted by name, and the zero-padded numbers make that the order of storing, so files[0] is the
  // first message.
  const auto files = peer.Messages();
  ASSERT_EQ(files.size(), 2u);
  // Compares the whole file, which also shows that the rejected bob left no trace in the envelope
  // and that carl, sent after him, was kept.
  EXPECT_EQ(ReadWholeFile(files[0]),
            "X-Peer-Mail-From: <alerts@corp.example>\r\n"
            "X-Peer-Rcpt-To: <ann@corp.example>\r\n"
            "X-Peer-Rcpt-To: <carl@corp.example>\r\n"
            "X-Peer-Auth: -\r\n"
            "X-Peer-Tls: none\r\n"
            "Subject: one\r\n\r\n.leading dot\r\n");
  EXPECT_NE(ReadWholeFile(files[1]).find("X-Peer-Rcpt-To: <dan@corp.example>\r\n"), std::string::npos);
}

TEST(SmtpPeerTest, LoginIsCheckedAndRequired) {
  Folder store;
  SmtpPeerProcess::Options o;
  o.storeFolder = store.path();
  o.user = "reporter";
  o.password = "pw";
  SmtpPeerProcess peer(o);
  ASSERT_TRUE(peer.running()) << peer.error();

  Client c(peer.port());
  // Takes the greeting off the connection, so that the next Reply belongs to EHLO.
  c.Reply();
  EXPECT_NE(c.Say("EHLO client.test").find("250-AUTH PLAIN LOGIN"), std::string::npos);
  EXPECT_EQ(c.Say("MAIL FROM:<a@corp.example>").substr(0, 3), "530");
  // PLAIN with the initial response: "\0reporter\0bad", then LOGIN in steps.
  EXPECT_EQ(c.Say("AUTH PLAIN AHJlcG9ydGVyAGJhZA==").substr(0, 3), "535");
  // A failed login leaves the connection open and further attempts possible, which the rest of
  // this dialogue relies on.
  EXPECT_EQ(c.Say("AUTH CRAM-MD5").substr(0, 3), "504");
  EXPECT_EQ(c.Say("AUTH LOGIN"), "334 VXNlcm5hbWU6\r\n");
  // The base64 of "reporter"; the next line sends that of "pw".
  EXPECT_EQ(c.Say("cmVwb3J0ZXI="), "334 UGFzc3dvcmQ6\r\n");
  EXPECT_EQ(c.Say("cHc=").substr(0, 3), "235");
  EXPECT_EQ(c.Say("MAIL FROM:<a@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("RCPT TO:<b@corp.example>").substr(0, 3), "250");
  EXPECT_EQ(c.Say("DATA").substr(0, 3), "354");
  EXPECT_EQ(c.Say("x\r\n.").substr(0, 3), "250");
  // Exactly one file: the MAIL refused with 530 stored nothing.
  ASSERT_EQ(peer.Messages().size(), 1u);
  EXPECT_NE(ReadWholeFile(peer.Messages()[0]).find("X-Peer-Auth: reporter\r\n"), std::string::npos);

  // A login belongs to its connection, so this second client starts without one although the first
  // is still connected.
  Client plain(peer.port());
  plain.Reply();
  plain.Say("EHLO client.test");
  // Without an initial response the server sends an empty challenge, and the space after 334
  // remains.
  EXPECT_EQ(plain.Say("AUTH PLAIN"), "334 \r\n");
  EXPECT_EQ(plain.Say("AHJlcG9ydGVyAHB3").substr(0, 3), "235");  // "\0reporter\0pw"
}

TEST(SmtpPeerTest, StartTlsModeOffersLoginOnlyUnderTls) {
  Folder store;
  SmtpPeerProcess::Options o;
  o.storeFolder = store.path();
  o.tls = "starttls";
  // The certificate shares the store folder with the messages. Messages() is not disturbed by it,
  // as it picks names starting with "msg-".
  o.certificate = smtppeer::testing::MakeCertificate(store.path());
  // Stops here if no certificate could be made, since the peer refuses to start in this mode
  // without one.
  ASSERT_FALSE(o.certificate.certFile.empty());
  o.user = "reporter";
  o.password = "pw";
  SmtpPeerProcess peer(o);
  ASSERT_TRUE(peer.running()) << peer.error();

  Client c(peer.port());
  c.Reply();
  const std::string ehlo = c.Say("EHLO client.test");
  EXPECT_NE(ehlo.find("250-STARTTLS"), std::string::npos);
  EXPECT_EQ(ehlo.find("AUTH"), std::string::npos);
  // The credentials are the right ones; the 503 comes from the connection still being in clear
  // text.
  EXPECT_EQ(c.Say("AUTH PLAIN AHJlcG9ydGVyAHB3").substr(0, 3), "503");
}

}  // namespace
