// Sends through a real SMTP server (peers/smtp) on 127.0.0.1 and reads the
// stored messages back.
#include "mail/TovikSendEmail.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mail/tests/MimeReader.h"
#include "peers/smtp/testing/SmtpPeerProcess.h"
#include "platform/paths/TestSysRoot.h"
#include "platform/registry/Registry.h"

namespace {

using mailtest::ReadStoredMessage;
using mailtest::StoredMessage;
using smtppeer::testing::Certificate;
using smtppeer::testing::SmtpPeerProcess;

constexpr const char* kSender = "alerts@corp.example";
constexpr const char* kUser = "reporter";
// ExpectPasswordNowhere searches for this text, so it must not occur in any message or log line
// for another reason.
constexpr const char* kPassword = "Zq8-secret-Pw";

// Splits at LF and keeps a CR at the end of its line. Text that ends in LF gives a last empty
// line: "a\n" gives "a" and "". Empty text gives one empty line, so a count of 1 alone does not
// show that there is text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// A port nothing listens on: bound, then let go.
int UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname then reads
  // back which it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Gives each test a log sink, numbered store folders, a certificate made on demand and a way to
// start SMTP peers. Googletest builds a new fixture for each test, so folders, certificate and log
// start fresh. A test usually calls StartPeer, points a sender at it with Aim, sends, and reads
// the result with Stored.
class SendEmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is set on the class, not on one sender, so it receives the lines of each sender a
    // test creates.
    CTovikSendEmail::SetLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.push_back(line);
    });
  }
  // The sink holds a pointer to this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { CTovikSendEmail::SetLogSink(nullptr); }

  // The counter goes up with each call, so the paths are store1, store2 and so on and no two peers
  // of a test share a store.
  std::string NewFolder() {
    const std::string path = sysroot_.path() + "/store" + std::to_string(++folders_);
    std::filesystem::create_directories(path);
    return path;
  }

  // Made on first use and then kept, so that the peer presents the same certificate that
  // TrustPeerCertificate registers. If making it fails, certFile stays empty and the next call
  // tries again.
  const Certificate& Cert() {
    if (cert_.certFile.empty()) {
      const std::string folder = NewFolder();
      cert_ = smtppeer::testing::MakeCertificate(folder);
      EXPECT_FALSE(cert_.certFile.empty()) << "the openssl program could not make a certificate";
    }
    return cert_;
  }

  // Stores the path of the peer's certificate as the CA file in the registry. A test that expects
  // a verified TLS connection to succeed must call this before it sends.
  void TrustPeerCertificate() {
    ASSERT_TRUE(platform::registry::WriteString(platform::registry::kProductKey, CTovikSendEmail::kCaFileValue,
                                                Cert().certFile)
                    .ok());
  }

  // Starts a server with its own empty store, so Stored counts only what this peer received. With
  // withUser the peer gets the credentials a client has to use, and reject lists the recipients it
  // refuses.
  std::unique_ptr<SmtpPeerProcess> StartPeer(const std::string& tls = "none", bool withUser = false,
                                             std::vector<std::string> reject = {}) {
    SmtpPeerProcess::Options o;
    o.storeFolder = NewFolder();
    o.tls = tls;
    if (tls != "none") o.certificate = Cert();
    if (withUser) {
      o.user = kUser;
      o.password = kPassword;
    }
    o.reject = std::move(reject);
    auto peer = std::make_unique<SmtpPeerProcess>(o);
    // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
    // here and the peer is returned anyway.
    EXPECT_TRUE(peer->running()) << peer->error();
    return peer;
  }

  // Sets all that a plain message needs except the recipients, which each test chooses. Calls made
  // afterwards replace single settings. The body uses bare LF on purpose, as the tests expect CRLF
  // to arrive.
  static void Aim(CTovikSendEmail& mail, const SmtpPeerProcess& peer) {
    mail.SetServer("127.0.0.1");
    mail.SetPort(peer.port());
    mail.SetFrom(kSender);
    mail.SetSubject("Weekly report");
    mail.SetBody("Hello\nSecond line\n");
  }

  // Reads the store again on each call, so a result taken earlier does not show messages that came
  // later.
  static std::vector<StoredMessage> Stored(const SmtpPeerProcess& peer) {
    std::vector<StoredMessage> out;
    for (const std::string& path : peer.Messages()) out.push_back(ReadStoredMessage(path));
    return out;
  }

  // Returns a copy made under the lock, so the caller can walk through it while the sink may still
  // add lines.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
  }

  // Searches for the password as a part of longer text, so a password built by adding to kPassword
  // is found as well.
  void ExpectPasswordNowhere(const CTovikSendEmail& mail) {
    EXPECT_EQ(mail.GetErrorText().find(kPassword), std::string::npos);
    for (const std::string& line : Log()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }

  platform::paths::TestSysRoot sysroot_;
  Certificate cert_;
  int folders_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(SendEmailTest, EachRecipientGetsItsOwnMessage) {
  auto peer = StartPeer();
  CTovikSendEmail mail;
  Aim(mail, *peer);
  // The blanks, the tab and the trailing comma must all disappear and must not count as a fourth
  // recipient.
  mail.SetTo(" ann@corp.example ,bob@corp.example,\tcarl@corp.example,");

  ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
  EXPECT_EQ(mail.GetErrorText(), "");

  const auto messages = Stored(*peer);
  ASSERT_EQ(messages.size(), 3u);
  const char* expected[] = {"ann@corp.example", "bob@corp.example", "carl@corp.example"};
  std::set<std::string> ids;
  for (size_t i = 0; i < 3; ++i) {
    const StoredMessage& m = messages[i];
    SCOPED_TRACE(expected[i]);
    // The envelope address carries angle brackets, while the To header below has the bare address.
    // Exactly one entry shows that no recipient shares an envelope with another.
    EXPECT_EQ(m.rcptTo, std::vector<std::string>{"<" + std::string(expected[i]) + ">"});
    EXPECT_EQ(m.mailFrom, "<alerts@corp.example>");
    EXPECT_EQ(m.Header("To"), expected[i]);
    EXPECT_EQ(m.Header("From"), kSender);
    EXPECT_EQ(m.Header("Subject"), "Weekly report");
    EXPECT_FALSE(m.Header("Date").empty());
    EXPECT_EQ(m.Header("MIME-Version"), "1.0");
    // A set drops duplicates, so the size of 3 checked after the loop means that all the ids
    // differ.
    ids.insert(m.Header("Message-ID"));
    EXPECT_EQ(m.tls, "none");
    EXPECT_EQ(m.authUser, "-");
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(mailtest::Parameter(m.parts[0].Header("Content-Type"), "charset"), "UTF-8");
    EXPECT_EQ(m.parts[0].body, "Hello\r\nSecond line\r\n");
  }
  EXPECT_EQ(ids.size(), 3u) << "each message needs its own Message-ID";
  EXPECT_TRUE(Log().empty());
}

TEST_F(SendEmailTest, EveryTransportWithAndWithoutLogin) {
  // Has to come before the first TLS case, since the peers present this certificate and the sender
  // verifies it.
  TrustPeerCertificate();
  struct Case {
    const char* peerTls;
    int ssl;
    bool login;
    bool byRef = false;  // SendByRef: NTLM when offered, else the same basic login
  } cases[] = {
      {"none", 0, false},     {"none", 0, true},      {"starttls", 1, false},
      {"starttls", 1, true},  {"implicit", 1, false}, {"implicit", 1, true},
      {"none", 0, true, true}, {"starttls", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.peerTls) + (c.login ? " with login" : " without login") + (c.byRef ? " by ref" : ""));
    // The log lasts for the whole test, but the count of one warning below is meant for a single
    // case.
    log_.clear();
    auto peer = StartPeer(c.peerTls, c.login);
    CTovikSendEmail mail;
    Aim(mail, *peer);
    mail.SetTo("ann@corp.example");
    mail.SetSSL(c.ssl);
    // User and password are set even in the cases without login, so "-" as the stored user shows
    // that SetAuthenticate(0) keeps them from being used.
    mail.SetUserName(kUser);
    mail.SetPassword(kPassword);
    mail.SetAuthenticate(c.login ? 1 : 0);
    // Both TLS modes use SetSSL(1), and the port tells them apart: TLS starts at once only if the
    // port equals implicitTlsPort. The constant is therefore set to the port this peer listens on.
    if (std::string(c.peerTls) == "implicit") {
      CTovikSendEmail::Constants constants;
      constants.implicitTlsPort = peer->port();  // the peer's stand-in for 465
      mail.SetConstants(constants);
    }

    ASSERT_TRUE(c.byRef ? mail.SendByRef() : mail.Send()) << mail.GetErrorText();
    const auto messages = Stored(*peer);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].tls, c.peerTls);
    EXPECT_EQ(messages[0].authUser, c.login ? kUser : "-");
    EXPECT_EQ(messages[0].parts.at(0).body, "Hello\r\nSecond line\r\n");

    // A login without TLS is worth one warning, which names the user only.
    const auto log = Log();
    // The same login over TLS must leave the log empty, and so must a plain connection without
    // login.
    if (c.ssl == 0 && c.login) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find("Warning"), std::string::npos);
      EXPECT_NE(log[0].find(kUser), std::string::npos);
    } else {
      EXPECT_TRUE(log.empty());
    }
    ExpectPasswordNowhere(mail);
  }
}

// Sends text and a file that the transport could easily damage, and checks both that they come
// back unchanged and that the wire format stays within SMTP limits.
TEST_F(SendEmailTest, AttachmentAndEightBitTextArriveIntact) {
  auto peer = StartPeer();
  std::string bytes;
  // Each round adds all 256 byte values and 7 bytes of line ends and dots, which makes 40 * 263 =
  // 10520 bytes.
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) bytes += char(b);
    bytes += "\r\n.\r\n.\n";  // would end an SMTP message if sent unescaped
  }
  const std::string path = NewFolder() + "/Weekly Report.csv";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before Send reads it.
  std::ofstream(path, std::ios::binary) << bytes;

  // Far above the 998 characters SMTP allows in a line, so the body has to be encoded in a way
  // that can break lines.
  const std::string longLine(3000, 'x');
  const std::string body = "Grüße aus der Überwachung\n" + longLine + "ä\n.\nend";
  CTovikSendEmail mail;
  Aim(mail, *peer);
  mail.SetTo("ann@corp.example,bob@corp.example");
  mail.SetSubject("Überwachung: 5 Dateien gelöscht\r\nBcc: eve@corp.example");
  mail.SetBody(body);
  mail.SetAttachment(path);

  ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
  const auto messages = Stored(*peer);
  ASSERT_EQ(messages.size(), 2u);
  for (const StoredMessage& m : messages) {
    SCOPED_TRACE(m.Header("To"));
    // The reader has already unfolded the header, so only the encoded words are left to undo. CR
    // and LF became one blank each, hence the two before "Bcc".
    EXPECT_EQ(mailtest::DecodeEncodedWords(m.Header("Subject")),
              "Überwachung: 5 Dateien gelöscht  Bcc: eve@corp.example");
    EXPECT_EQ(m.top.headers.count("bcc"), 0u) << "a subject line break must not add a header";
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].body, "Grüße aus der Überwachung\r\n" + longLine + "ä\r\n.\r\nend");
    // The file must match byte for byte, including its bare LFs, whereas line ends in the body
    // above are turned into CRLF.
    EXPECT_EQ(m.parts[1].body, bytes);
    EXPECT_EQ(mailtest::Parameter(m.parts[1].Header("Content-Disposition"), "filename"), "Weekly Report.csv");
    EXPECT_EQ(m.parts[1].Header("Content-Disposition").rfind("attachment", 0), 0u);
    for (const std::string& line : Lines(m.raw)) {
      EXPECT_LE(line.size(), 999u) << "line too long for SMTP";  // 998 plus the CR
      // ASSERT ends the test at the first such byte; EXPECT could report thousands of them.
      for (char ch : line) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "8-bit byte on the wire";
    }
  }
}

// Python's email package, an independent MIME reader: the attachment names
// it finds in a raw message, one per line.
std::string AttachmentNamesByPython(const std::string& raw, const std::string& folder) {
  const std::string message = folder + "/message.eml";
  // Written in binary, so that Python sees the same line ends the peer stored.
  std::ofstream(message, std::ios::binary) << raw;
  const std::string script = folder + "/names.py";
  // Prints two lines for each attachment: the filename of Content-Disposition, then the name of
  // Content-Type. A test with one attachment therefore expects its name twice.
  std::ofstream(script) << "import email, email.policy, sys\n"
                           "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                           "for p in m.iter_attachments():\n"
                           "    sys.stdout.buffer.write(p.get_filename().encode('utf-8') + b'\\n')\n"
                           "    sys.stdout.buffer.write(p.get_param('name', header='content-type').encode('utf-8') + b'\\n')\n";
  const std::string out = folder + "/names.txt";
  // The quotes keep the shell from splitting the paths, so folder must not contain a single quote.
  // The text returned on failure has no line end and cannot equal an expected result, so a missing
  // Python fails the test.
  if (std::system(("python3 '" + script + "' '" + message + "' > '" + out + "'").c_str()) != 0) return "(python failed)";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends one file for each name and has both name headers read back by Python, so the encoding is
// judged by a reader that shares no code with the sender.
TEST_F(SendEmailTest, AttachmentNamesOfAnyScriptTravelEncodedInSevenBitHeaders) {
  auto peer = StartPeer();
  const std::string folder = NewFolder();
  const std::string longName = std::string(40, 'x') + " " + "Отчёт о файлах за неделю, отдел финансов.csv";
  // The cases are a name outside ASCII, quotes that would end a quoted parameter too early, and a
  // long name that mixes ASCII with Cyrillic.
  for (const std::string& name : {std::string("Отчёт о файлах.csv"), std::string("Weekly \"Report\".pdf"), longName}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << "a\tb\r\n";
    CTovikSendEmail mail;
    Aim(mail, *peer);
    mail.SetTo("ann@corp.example");
    mail.SetSubject("Report");
    mail.SetBody("attached");
    mail.SetAttachment(path);
    ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
    const auto messages = Stored(*peer);
    ASSERT_FALSE(messages.empty());
    // One peer serves all the rounds and its store keeps growing, so the last message is the one
    // from this round.
    const StoredMessage& m = messages.back();
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[1].body, "a\tb\r\n");
    for (const std::string& line : Lines(m.raw)) {
      EXPECT_LE(line.size(), 999u);
      for (char ch : line) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "8-bit byte on the wire";
    }
    EXPECT_EQ(AttachmentNamesByPython(m.raw, folder), name + "\n" + name + "\n");
  }
}

// A name that a reader would take for an encoded word is itself encoded, in
// both headers, so it reads back as the very name sent, not as "Hi".
TEST_F(SendEmailTest, AttachmentNamesThatLookLikeAnEncodedWordReadBackAsSent) {
  auto peer = StartPeer();
  const std::string folder = NewFolder();
  // The look-alike is the start of the name, stands in its middle, or follows a letter that needs
  // encoding anyway.
  for (const std::string& name : {std::string("=?UTF-8?B?SGk=?=.pdf"), std::string("a =?ISO-8859-1?Q?x?= b.csv"),
                                  std::string("Überblick =?UTF-8?B?SGk=?=.txt")}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << "x";
    CTovikSendEmail mail;
    Aim(mail, *peer);
    mail.SetTo("ann@corp.example");
    mail.SetSubject("Report");
    mail.SetBody("attached");
    mail.SetAttachment(path);
    ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
    const auto messages = Stored(*peer);
    ASSERT_FALSE(messages.empty());
    const StoredMessage& m = messages.back();
    ASSERT_EQ(m.parts.size(), 2u);
    // Never the bare name in a header, where a reader would decode it.
    EXPECT_EQ(m.parts[1].Header("Content-Disposition").find(name), std::string::npos);
    // The parameter is cut out first and decoded afterwards, because the encoded words are inside
    // its quoted value. The filename parameter is left to Python below.
    EXPECT_EQ(mailtest::DecodeEncodedWords(mailtest::Parameter(m.parts[1].Header("Content-Type"), "name")), name);
    EXPECT_EQ(AttachmentNamesByPython(m.raw, folder), name + "\n" + name + "\n");
  }
}

TEST_F(SendEmailTest, RejectedRecipientDoesNotStopTheOthersAndRetryReachesOnlyHim) {
  // This peer refuses Bob only; the peer for the retry refuses nobody, so he can be reached there.
  auto first = StartPeer("none", false, {"bob@corp.example"});
  CTovikSendEmail mail;
  Aim(mail, *first);
  mail.SetTo("ann@corp.example, bob@corp.example, carl@corp.example");

  // One refused recipient makes the result false, although the other two messages were delivered.
  EXPECT_FALSE(mail.Send());
  auto messages = Stored(*first);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Header("To"), "ann@corp.example");
  EXPECT_EQ(messages[1].Header("To"), "carl@corp.example");
  const std::string error = mail.GetErrorText();
  // One line for one failure. It quotes the server's reply and leaves out those who got their
  // message.
  ASSERT_EQ(Lines(error).size(), 1u) << error;
  EXPECT_NE(error.find("bob@corp.example"), std::string::npos) << error;
  EXPECT_NE(error.find("550 5.1.1 <bob@corp.example>: Recipient address rejected"), std::string::npos) << error;
  EXPECT_EQ(error.find("ann@"), std::string::npos) << error;
  EXPECT_EQ(error.find("carl@"), std::string::npos) << error;

  // The retry on another server only goes to the one still missing.
  auto second = StartPeer();
  // Changing the port does not make it a new message, so the sender still knows that Ann and Carl
  // are done. SendByRef uses the same record as Send.
  mail.SetPort(second->port());
  ASSERT_TRUE(mail.SendByRef()) << mail.GetErrorText();
  EXPECT_EQ(mail.GetErrorText(), "");
  messages = Stored(*second);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rcptTo, std::vector<std::string>{"<bob@corp.example>"});
  // The first store is read again to show that the retry did not go there.
  EXPECT_EQ(Stored(*first).size(), 2u);
}

TEST_F(SendEmailTest, ANewMessageForgetsWhoGotTheOldOne) {
  auto first = StartPeer("none", false, {"bob@corp.example"});
  CTovikSendEmail mail;
  Aim(mail, *first);
  mail.SetTo("ann@corp.example, bob@corp.example, carl@corp.example");
  EXPECT_FALSE(mail.Send());

  auto second = StartPeer();
  mail.SetPort(second->port());
  // The new subject is what clears the record of who was served. With only the port changed, as in
  // the test before, just Bob would be tried; here all three get the mail.
  mail.SetSubject("Another report");
  ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
  EXPECT_EQ(Stored(*second).size(), 3u);
}

// SendToEach goes on past the refused recipient like Send and returns false, and it also writes
// the failure to the log.
TEST_F(SendEmailTest, SendToEachGoesOnAfterAFailureAndLogsIt) {
  auto peer = StartPeer("none", false, {"bob@corp.example"});
  CTovikSendEmail mail;
  Aim(mail, *peer);
  // A ready list is trimmed as well: the blanks around Ann and Carl are gone from the To headers
  // checked below.
  mail.SetRecipients({" ann@corp.example", "bob@corp.example", "carl@corp.example "});
  std::vector<std::string> list;
  mail.GetRecipients(list);
  EXPECT_EQ(list.size(), 3u);

  EXPECT_FALSE(mail.SendToEach());
  const auto messages = Stored(*peer);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Header("To"), "ann@corp.example");
  EXPECT_EQ(messages[1].Header("To"), "carl@corp.example");
  const auto log = Log();
  // Only the failure is logged, so the two deliveries leave no line.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Msg Err: ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("bob@corp.example"), std::string::npos);
  EXPECT_NE(log[0].find("550"), std::string::npos);
}

// Unlike Send, this puts all recipients into one envelope and one To header. It also leaves out
// the attachment that was set, which the single part below shows.
TEST_F(SendEmailTest, SendOneMessageAddressesEveryoneInOneMessage) {
  auto peer = StartPeer();
  std::string path = NewFolder() + "/ignored.txt";
  std::ofstream(path) << "not attached";
  CTovikSendEmail mail;
  Aim(mail, *peer);
  mail.SetTo("ann@corp.example, bob@corp.example");
  mail.SetAttachment(path);
  mail.SetBody("Test Mail From VarnelAuditor for File Server!");

  ASSERT_TRUE(mail.SendOneMessage()) << mail.GetErrorText();
  const auto messages = Stored(*peer);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rcptTo, (std::vector<std::string>{"<ann@corp.example>", "<bob@corp.example>"}));
  EXPECT_EQ(messages[0].Header("To"), "ann@corp.example, bob@corp.example");
  ASSERT_EQ(messages[0].parts.size(), 1u);
  // The body has no line end and none is added on the way.
  EXPECT_EQ(messages[0].parts[0].body, "Test Mail From VarnelAuditor for File Server!");
}

// With a single message for everyone, one refusal cancels the whole mail, so Ann gets nothing even
// though the server accepts her address.
TEST_F(SendEmailTest, SendOneMessageWithARejectedAddressSendsNothing) {
  auto peer = StartPeer("none", false, {"bob@corp.example"});
  CTovikSendEmail mail;
  Aim(mail, *peer);
  mail.SetTo("ann@corp.example, bob@corp.example");
  EXPECT_FALSE(mail.SendOneMessage());
  EXPECT_TRUE(Stored(*peer).empty());
  EXPECT_NE(mail.GetErrorText().find("550 5.1.1 <bob@corp.example>"), std::string::npos) << mail.GetErrorText();
}

TEST_F(SendEmailTest, BadAddressesFailAloneAndNeverReachTheServer) {
  auto peer = StartPeer();
  CTovikSendEmail mail;
  Aim(mail, *peer);
  // The commas make five entries: Ann, an empty one, Bob with a line break and an SMTP command,
  // Carl in angle brackets, and Dan. Only Ann and Dan are valid.
  mail.SetTo("ann@corp.example,,bob@corp.example\r\nRCPT TO:<eve@corp.example>, <carl@corp.example>,dan@corp.example");

  EXPECT_FALSE(mail.Send());
  const auto messages = Stored(*peer);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rcptTo, std::vector<std::string>{"<ann@corp.example>"});
  EXPECT_EQ(messages[1].rcptTo, std::vector<std::string>{"<dan@corp.example>"});
  // Eve's address stands behind the line break, so finding it in a stored message would mean that
  // a command or header had been slipped in.
  for (const StoredMessage& m : messages) EXPECT_EQ(m.raw.find("eve@"), std::string::npos);

  const std::string error = mail.GetErrorText();
  // Three bad entries give three lines. A raw line break from Bob's entry would raise the count.
  EXPECT_EQ(Lines(error).size(), 3u) << error;
  EXPECT_NE(error.find("(empty address)"), std::string::npos) << error;
  // The line break is shown as the visible characters \r\n, which keeps the entry readable on one
  // line.
  EXPECT_NE(error.find("bob@corp.example\\r\\nRCPT"), std::string::npos) << error;
  EXPECT_NE(error.find("<carl@corp.example>"), std::string::npos) << error;
  EXPECT_EQ(error.find('\r'), std::string::npos);
}

// Each case spoils one setting of a working sender or uses a peer it cannot work with. The failure
// concerns all recipients alike, so it is reported once and not three times.
TEST_F(SendEmailTest, FailuresBeforeAnyRecipientGiveOneClearTextAndSendNothing) {
  struct Case {
    const char* name;
    std::string peerTls = "none";
    bool peerUser = false;
    int ssl = 0;
    // Runs after Aim and SetSSL, so what it sets replaces their values.
    std::function<void(CTovikSendEmail&)> spoil;
    std::string expected;
    bool namesRecipients = true;  // a failure at the server, not in the settings
  };
  // Neither the folder nor the file exists. The lambda below refers to this string, which has to
  // outlive the loop over the cases.
  const std::string missing = sysroot_.path() + "/no such folder/report.csv";
  std::vector<Case> cases = {
      {"unreachable server", "none", false, 0,
       [](CTovikSendEmail& m) { m.SetPort(UnusedPort()); }, "could not connect to the SMTP server 127.0.0.1 port"},
      {"refused login", "none", true, 0,
       [](CTovikSendEmail& m) {
         m.SetAuthenticate(1);
         m.SetUserName(kUser);
         // The wrong password contains the right one, so ExpectPasswordNowhere would notice it in
         // the error text or the log.
         m.SetPassword(std::string(kPassword) + "-wrong");
       },
       "refused the login of user \"reporter\": 535 5.7.8"},
      {"login needed but off", "none", true, 0, [](CTovikSendEmail&) {},
       "refused the sender address \"alerts@corp.example\": 530"},
      {"TLS required, no STARTTLS", "none", false, 1, [](CTovikSendEmail&) {}, "does not offer STARTTLS"},
      {"untrusted certificate", "starttls", false, 1, [](CTovikSendEmail&) {}, "certificate of the SMTP server"},
      {"missing attachment", "none", false, 0, [&](CTovikSendEmail& m) { m.SetAttachment(missing); },
       "the attachment file \"" + missing + "\" does not exist", false},
      {"attachment is a folder", "none", false, 0, [&](CTovikSendEmail& m) { m.SetAttachment(sysroot_.path()); },
       "is a folder, not a file", false},
      {"server name with URL syntax", "none", false, 0, [](CTovikSendEmail& m) { m.SetServer("mail.example/x?y"); },
       "the SMTP server name \"mail.example/x?y\" is not valid", false},
      {"no server", "none", false, 0, [](CTovikSendEmail& m) { m.SetServer(""); }, "no SMTP server is set", false},
      {"no sender", "none", false, 0, [](CTovikSendEmail& m) { m.SetFrom(""); }, "no sender address is set", false},
      {"sender with a line break", "none", false, 0,
       [](CTovikSendEmail& m) { m.SetFrom("alerts@corp.example\r\nRSET"); }, "the sender address is not valid", false},
      {"port out of range", "none", false, 0, [](CTovikSendEmail& m) { m.SetPort(70000); },
       "the SMTP port 70000 is not valid", false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the password search looks at the lines of this case only.
    log_.clear();
    // A new peer for each case, so the empty store checked below belongs to this failure alone.
    auto peer = StartPeer(c.peerTls, c.peerUser);
    CTovikSendEmail mail;
    Aim(mail, *peer);
    mail.SetTo("ann@corp.example,bob@corp.example,carl@corp.example");
    mail.SetSSL(c.ssl);
    c.spoil(mail);

    EXPECT_FALSE(mail.Send());
    const std::string error = mail.GetErrorText();
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Three recipients, but a single line, because they share one cause.
    ASSERT_EQ(Lines(error).size(), 1u) << error;
    // A failure at the server names everybody who got no mail. Errors in the settings are found
    // without regard to recipients, so for them the names are not checked.
    if (c.namesRecipients) {
      EXPECT_NE(error.find("ann@corp.example, bob@corp.example, carl@corp.example"), std::string::npos) << error;
    }
    EXPECT_TRUE(Stored(*peer).empty());
    ExpectPasswordNowhere(mail);
  }
}

// The same STARTTLS peer fails as an untrusted certificate in the test before. Here
// TrustPeerCertificate is not called either, so only the registry value 0 can let the mail
// through.
TEST_F(SendEmailTest, CertificateCheckCanBeSwitchedOffInTheRegistry) {
  ASSERT_TRUE(platform::registry::WriteDword(platform::registry::kProductKey,
                                             CTovikSendEmail::kVerifyCertificateValue, 0)
                  .ok());
  auto peer = StartPeer("starttls");
  CTovikSendEmail mail;
  Aim(mail, *peer);
  mail.SetTo("ann@corp.example");
  mail.SetSSL(1);
  ASSERT_TRUE(mail.Send()) << mail.GetErrorText();
  // ASSERT, because the next line takes the first element, which must exist.
  ASSERT_EQ(Stored(*peer).size(), 1u);
  EXPECT_EQ(Stored(*peer)[0].tls, "starttls");
}

TEST_F(SendEmailTest, EmptyRecipientsSendNothing) {
  CTovikSendEmail mail;  // no server either: nothing is tried
  mail.SetTo("");
  // With nobody to write to there is nothing that can fail, so all three calls succeed and leave
  // no error, even with no server set.
  EXPECT_TRUE(mail.Send());
  EXPECT_TRUE(mail.SendByRef());
  EXPECT_TRUE(mail.SendToEach());
  EXPECT_EQ(mail.GetErrorText(), "");
  // The test mail needs somebody to go to.
  EXPECT_FALSE(mail.SendOneMessage());
  EXPECT_NE(mail.GetErrorText().find("no recipient"), std::string::npos);
}

}  // namespace
