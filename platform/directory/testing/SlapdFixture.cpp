/*
 * Runs a throwaway OpenLDAP server for tests. The constructor makes a temporary folder, has
 * openssl create certificates, loads two small directories (dc=corp,dc=test and dc=secure,dc=test)
 * with slapadd and then starts slapd on loopback addresses; a step that fails leaves its reason in
 * error_. The ports are chosen by Start, so the URIs, and ConfigureDomains which writes them to
 * the registry, are of use only after a successful start. Start, Stop, Pause and Resume share
 * pid_, which is positive only while a server is running. The destructor stops the server and then
 * deletes the folder.
 */
#include "platform/directory/testing/SlapdFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/directory/DirectorySettings.h"
#include "platform/paths/TestSysRoot.h"

extern char** environ;

namespace platform::directory::testing {

namespace {

constexpr const char* kAddress = "127.0.0.2";
constexpr const char* kThisMachineAddress = "127.0.0.1";

// The system folders are tried first because an ordinary user's PATH often lacks the sbin ones,
// where slapd and slapadd usually live.
std::string Program(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/"}) {
    const std::string path = std::string(folder) + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return name;  // PATH decides
}

// The program's path as the shell's PATH finds it (resolved before fork).
std::string OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  // An empty piece of PATH means the current folder, as in a shell.
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // execve does not search PATH, so a bare name is then looked up in the current folder; if it is
  // not there, the child exits with 127.
  return name;
}

// Starts a program with its output going to `logFile`; its pid or -1. The
// program gets SIGTERM when the test's thread ends, so a test that crashes or
// is killed leaves no server behind.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logFile) {
  // A copy, because execve wants writable char pointers and the program name is replaced by its
  // path. argv points into these strings, so `args` must not change once argv is filled. All of it
  // is built before the fork, which leaves the child only system calls to make.
  std::vector<std::string> args = arguments;
  args[0] = OnPath(args[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Appending lets several runs share one log, so an error text can show all their output. The
  // descriptor closes itself at exec; the copies made by dup2 on 1 and 2 do not inherit that flag
  // and stay open.
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return -1;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    // Input comes from /dev/null, so a program that asks a question gets end of file instead of
    // hanging the test.
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) ::_exit(127);
    if (null > 2) ::close(null);
    // The death signal covers only a parent that ends after this call. If it ended between fork
    // and prctl, getppid already differs from the pid noted before the fork, and the child gives
    // up.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  ::close(log);
  // Also -1 when the fork failed. A failed exec does not show here: the pid is valid and the child
  // ends with 127.
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled by the test process interrupts the wait without the child having ended, so
    // the wait is repeated.
    if (errno != EINTR) return -1;
  }
  // Death by a signal gives -1, so it cannot pass for exit code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end and gives its exit code. Callers compare with 0, which covers a failed
// fork, a failed exec and an error of the program alike.
int Run(const std::vector<std::string>& arguments, const std::string& logFile) {
  const pid_t pid = Spawn(arguments, logFile);
  return pid > 0 ? Wait(pid) : -1;
}

sockaddr_in Address(int port, const char* address = kAddress) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &sa.sin_addr);
  return sa;
}

// Binds to port 0, which makes the kernel pick a free port, and reads the choice back with
// getsockname. Closing the socket releases the port, so another process can take it before slapd
// binds. Gives 0 on failure.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in sa = Address(0);
  socklen_t length = sizeof sa;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) == 0) {
    port = ntohs(sa.sin_port);
  }
  ::close(fd);
  return port;
}

// True once the kernel completes a TCP connection. That shows that something listens there, not
// which program it is nor that TLS or LDAP works.
bool Accepts(int port, const char* address = kAddress) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in sa = Address(port, address);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  ::close(fd);
  return ok;
}

// The names a client may check this machine's certificate against: the
// OpenLDAP client checks a connection to "localhost" against the machine's
// own full name.
std::string ThisMachineNames() {
  std::string names = ",IP:" + std::string(kThisMachineAddress) + ",DNS:localhost";
  // The array is zeroed and the call gets one byte less, so the name ends in a zero byte even if
  // it is cut short.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return names;
  names += ",DNS:" + std::string(host);
  addrinfo hints{};
  // Asks the resolver for the full name: a host "build1" may come back as "build1.example.test",
  // and then both go into the certificate.
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    if (found->ai_canonname != nullptr && std::string(found->ai_canonname) != host) {
      names += ",DNS:" + std::string(found->ai_canonname);
    }
    ::freeaddrinfo(found);
  }
  return names;
}

// The further names of the server's certificate for its standard-port
// address: this machine's names, or the other computer's address.
std::string StandardAddressNames(const std::string& address) {
  // kAddress is in the certificate already, so it needs no second entry.
  if (address.empty() || address == kAddress) return std::string();
  if (address == kThisMachineAddress) return ThisMachineNames();
  return ",IP:" + address;
}

std::string RandomHex(size_t bytes) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string out;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes; ++i) {
    // Two digits per byte, high half first: 0xA7 gives "a7", so 12 bytes make 24 digits.
    const int c = random.get();
    out += kDigits[(c >> 4) & 0xF];
    out += kDigits[c & 0xF];
  }
  return out;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty text, so an error message built from a log still
// works without one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// slapd.conf continues a line on the next one that starts with blanks.
constexpr const char* kTestSchema = R"(
attributetype ( 1.2.840.113556.1.4.221 NAME 'sAMAccountName'
  EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.2.840.113556.1.4.656 NAME 'userPrincipalName'
  EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.2.840.113556.1.4.619 NAME 'dNSHostName'
  EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.2.840.113556.1.4.98 NAME 'primaryGroupID'
  EQUALITY integerMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.27 SINGLE-VALUE )
attributetype ( 1.2.840.113556.1.4.1412 NAME 'primaryGroupToken'
  EQUALITY integerMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.27 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.4203.666.11.990.1 NAME 'defaultNamingContext'
  EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )
objectclass ( 1.2.840.113556.1.5.9 NAME 'user' SUP organizationalPerson STRUCTURAL
  MAY ( sAMAccountName $ userPrincipalName $ mail $ primaryGroupID ) )
objectclass ( 1.2.840.113556.1.3.30 NAME 'computer' SUP user STRUCTURAL MAY dNSHostName )
objectclass ( 1.2.840.113556.1.5.8 NAME 'group' SUP top STRUCTURAL
  MUST cn MAY ( member $ sAMAccountName $ description $ primaryGroupToken ) )
objectclass ( 1.2.840.113556.1.5.15 NAME 'contact' SUP organizationalPerson STRUCTURAL )
)";

std::string Lower(std::string text) {
  // tolower is defined only for unsigned char values and EOF, hence the inner cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One LDIF record. The blank line at the end separates it from the next, so records can simply be
// joined.
std::string Entry(const std::string& dn, const std::vector<std::string>& lines) {
  std::string out = "dn: " + dn + "\n";
  for (const std::string& line : lines) out += line + "\n";
  return out + "\n";
}

std::string User(const std::string& cn, const std::string& parent, const std::string& account,
                 const std::string& password, const std::string& upn = "",
                 const std::vector<std::string>& extra = {}) {
  // The person class requires sn as well as cn, so the cn serves for both.
  std::vector<std::string> lines{"objectClass: top", "objectClass: person", "objectClass: organizationalPerson",
                                 "objectClass: user", "cn: " + cn, "sn: " + cn, "sAMAccountName: " + account,
                                 "userPassword: " + password};
  // An empty upn leaves the attribute out, which gives tests accounts that have only a
  // sAMAccountName.
  if (!upn.empty()) lines.push_back("userPrincipalName: " + upn);
  lines.insert(lines.end(), extra.begin(), extra.end());
  return Entry("cn=" + cn + "," + parent, lines);
}

std::string Computer(const std::string& cn, const std::string& parent, const std::string& dnsDomain,
                     const std::vector<std::string>& extra = {}) {
  // "FS01" in corp.test gets the account name "FS01$" and the host name "fs01.corp.test".
  std::vector<std::string> lines{"objectClass: top", "objectClass: person", "objectClass: organizationalPerson",
                                 "objectClass: user", "objectClass: computer", "cn: " + cn, "sn: " + cn,
                                 "sAMAccountName: " + cn + "$", "dNSHostName: " + Lower(cn) + "." + dnsDomain};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return Entry("cn=" + cn + "," + parent, lines);
}

// Members are full DNs. The test schema makes member optional, so an empty list still gives a
// valid group.
std::string Group(const std::string& cn, const std::string& parent, const std::vector<std::string>& members,
                  const std::vector<std::string>& extra = {}) {
  std::vector<std::string> lines{"objectClass: top", "objectClass: group", "cn: " + cn, "sAMAccountName: " + cn};
  for (const std::string& m : members) lines.push_back("member: " + m);
  lines.insert(lines.end(), extra.begin(), extra.end());
  return Entry("cn=" + cn + "," + parent, lines);
}

std::string Ou(const std::string& ou, const std::string& parent) {
  return Entry("ou=" + ou + "," + parent, {"objectClass: organizationalUnit", "ou: " + ou});
}

}  // namespace

SlapdFixture::SlapdFixture() : SlapdFixture(std::string(), std::string()) {}

// Passes false on, which ends as an empty standard address: no listener on the standard LDAPS
// port.
SlapdFixture::SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries)
    : SlapdFixture(std::move(extraCorpEntries), std::move(extraSecureEntries), false) {}

SlapdFixture::SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries, bool onThisMachine)
    : SlapdFixture(std::move(extraCorpEntries), std::move(extraSecureEntries),
                   StandardLdapsAt{onThisMachine ? kThisMachineAddress : ""}) {}

// The other constructors end here. It does its work in the body and reports through error_, so a
// test has to check for success before using the server.
SlapdFixture::SlapdFixture(std::string extraCorpEntries, std::string extraSecureEntries, StandardLdapsAt standard)
    : extraCorp_(std::move(extraCorpEntries)),
      extraSecure_(std::move(extraSecureEntries)),
      standardAddress_(std::move(standard.address)) {
  std::string tmpl = platform::paths::TestTempTemplate("vldap");
  // mkdtemp writes the real name over the template in place. folder_ is set only after success, so
  // the destructor does not try to remove a folder that was not made.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  folder_ = tmpl;
  // Fresh for each fixture and shared by the built-in user accounts of both directories.
  password_ = RandomHex(12);
  if (!WriteFiles()) return;
  // The free port may be taken between the probe and slapd's bind: retry.
  for (int attempt = 0; attempt < 5 && !ok(); ++attempt) Start();
}

// The server goes first, because it keeps its databases open inside the folder. The error_code
// overload reports a failed removal through `ec` instead of throwing from a destructor.
SlapdFixture::~SlapdFixture() {
  Stop();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string SlapdFixture::LdapsUri() const {
  return "ldaps://" + std::string(kAddress) + ":" + std::to_string(ldapsPort_);
}
// This listener starts in plain LDAP; TLS begins once the client asks for StartTLS.
std::string SlapdFixture::StartTlsUri() const {
  return "ldap://" + std::string(kAddress) + ":" + std::to_string(startTlsPort_);
}

// Prepares what slapd needs, in order of dependence: certificates, database folders, configuration
// and data files, and last the load with slapadd, which reads the others. Must succeed before
// Start.
bool SlapdFixture::WriteFiles() {
  const std::string log = folder_ + "/setup.log";
  const std::string& f = folder_;
  caFile_ = f + "/ca.pem";
  otherCaFile_ = f + "/other-ca.pem";
  // -nodes leaves the keys without a passphrase; slapd and openssl could not ask for one, since
  // their input is /dev/null.
  const std::vector<std::string> newKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  // Makes a self-signed authority as <stem>.pem and <stem>-key.pem. The one called other-ca signs
  // nothing here, so a client that trusts only otherCaFile_ finds no chain to the server's
  // certificate.
  const auto makeCa = [&](const std::string& stem, const std::string& name) {
    std::vector<std::string> args{"openssl", "req", "-x509"};
    args.insert(args.end(), newKey.begin(), newKey.end());
    args.insert(args.end(), {"-keyout", f + "/" + stem + "-key.pem", "-out", f + "/" + stem + ".pem", "-days", "1",
                             "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"});
    return Run(args, log) == 0;
  };
  std::vector<std::string> request{"openssl", "req"};
  request.insert(request.end(), newKey.begin(), newKey.end());
  request.insert(request.end(), {"-keyout", f + "/server-key.pem", "-out", f + "/server.csr", "-subj",
                                 "/CN=" + std::string(kAddress)});
  // The order matters: signing reads the authority's key, the request and the extension file, so
  // these come first, and the chain stops at the first failure. The addresses go into
  // subjectAltName, where clients look for the IP they connected to.
  const bool certificates =
      makeCa("ca", "Directory Test CA") && makeCa("other-ca", "Unrelated Test CA") && Run(request, log) == 0 &&
      WriteFile(f + "/server.ext", "subjectAltName=IP:" + std::string(kAddress) +
                                       StandardAddressNames(standardAddress_) +
                                       "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") &&
      Run({"openssl", "x509", "-req", "-in", f + "/server.csr", "-CA", caFile_, "-CAkey", f + "/ca-key.pem",
           "-CAcreateserial", "-out", f + "/server.pem", "-days", "1", "-extfile", f + "/server.ext"},
          log) == 0;
  if (!certificates) {
    error_ = "openssl could not make the test certificates: " + ReadFile(log);
    return false;
  }

  // The mdb backend does not create its folder; slapadd would fail without it.
  std::filesystem::create_directory(f + "/corp");
  std::filesystem::create_directory(f + "/secure");
  const std::string corp = "dc=corp,dc=test";
  const std::string secure = "dc=secure,dc=test";
  const std::string users = "ou=Users," + corp;
  const std::string groups = "ou=Groups," + corp;
  const std::string computers = "ou=Computers," + corp;
  const std::string& pw = password_;

  // Parents come before their children, as slapadd needs them. The groups cover different ways to
  // belong: Carol is in Sales only through Interns, and FS01 is in Field only because its
  // primaryGroupID 1201 equals the group's primaryGroupToken. Dave has a uid but no
  // sAMAccountName, and Empty has no members.
  std::string corpData = Entry(corp, {"objectClass: domain", "dc: corp"}) + Ou("Users", corp) + Ou("Groups", corp) +
                         Ou("Computers", corp) + Ou("Many", corp) +
                         User("Alice Archer", users, "alice", pw, "alice@corp.test") +
                         User("Bob Baker", users, "bob", pw) + User("Carol Cole", users, "carol", pw) +
                         Entry("cn=Dave Dole," + users, {"objectClass: top", "objectClass: person",
                                                         "objectClass: organizationalPerson",
                                                         "objectClass: inetOrgPerson", "cn: Dave Dole", "sn: Dole",
                                                         "uid: dave", "userPassword: " + pw}) +
                         Computer("FS01", computers, "corp.test", {"primaryGroupID: 1201"}) +
                         Computer("FS02", computers, "corp.test") +
                         Group("Interns", groups, {"cn=Carol Cole," + users}) +
                         Group("Sales", groups,
                               {"cn=Alice Archer," + users, "cn=Bob Baker," + users, "cn=Interns," + groups,
                                "cn=FS01," + computers, "cn=Dave Dole," + users}) +
                         Group("Empty", groups, {}) +
                         Group("Field", groups,
                               {"cn=Alice Archer," + users, "cn=Bob Baker," + users, "cn=FS02," + computers,
                                "cn=Interns," + groups},
                               {"primaryGroupToken: 1201"});
  // Gives user01 to user12 in an OU of their own, for searches with many results. Only user12 has
  // primary group 1201, so it belongs to Field without being listed as a member.
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%02d", i);
    corpData += User(name, "ou=Many," + corp, name, pw, "",
                     i == 12 ? std::vector<std::string>{"primaryGroupID: 1201"} : std::vector<std::string>{});
  }
  const std::string secureData = Entry(secure, {"objectClass: domain", "dc: secure"}) + Ou("Users", secure) +
                                 Ou("Groups", secure) + Ou("Computers", secure) +
                                 User("erin", "ou=Users," + secure, "erin", pw) +
                                 Group("Ops", "ou=Groups," + secure, {"cn=erin,ou=Users," + secure}) +
                                 Computer("SRV1", "ou=Computers," + secure, "secure.test");

  // The schema files and the back_mdb module are expected in these fixed folders; with another
  // layout slapadd fails and its output ends up in error_.
  const std::string schema = "/etc/ldap/schema/";
  // What stands before the first "database" line is global; what follows one belongs to that
  // database. test.schema is included last because its classes build on organizationalPerson from
  // core.schema. The soft and hard size limits are equal, so a client cannot ask for more in one
  // search, while prtotal lets a paged search go past them in total. Anonymous "auth" on
  // userPassword is what makes simple binds possible, although nobody can read the passwords.
  const std::string config =
      "include " + schema + "core.schema\n" + "include " + schema + "cosine.schema\n" + "include " + schema +
      "inetorgperson.schema\n" + "include " + f + "/test.schema\n" +
      "modulepath /usr/lib/ldap\nmoduleload back_mdb\n" + "pidfile " + f + "/slapd.pid\n" +
      "TLSCACertificateFile " + caFile_ + "\n" + "TLSCertificateFile " + f + "/server.pem\n" +
      "TLSCertificateKeyFile " + f + "/server-key.pem\n" + "rootDSE " + f + "/rootdse.ldif\n" +
      "sizelimit size.soft=" + std::to_string(SizeLimit()) + " size.hard=" + std::to_string(SizeLimit()) +
      " size.prtotal=unlimited\n" +
      // CORP: everyone reads, passwords only serve binds.
      "database mdb\nmaxsize 16777216\nsuffix \"" + corp + "\"\ndirectory " + f + "/corp\n" +
      "access to attrs=userPassword by anonymous auth by * none\naccess to * by * read\n" +
      // SECURE: nothing without a logon.
      "database mdb\nmaxsize 16777216\nsuffix \"" + secure + "\"\ndirectory " + f + "/secure\n" +
      "require authc\naccess to attrs=userPassword by anonymous auth by * none\n" +
      "access to * by users read by anonymous auth\n";

  // The extra entries follow the built-in ones, so they can be placed under the OUs made above.
  if (!WriteFile(f + "/test.schema", kTestSchema) ||
      !WriteFile(f + "/rootdse.ldif", "dn:\ndefaultNamingContext: " + corp + "\n") ||
      !WriteFile(f + "/slapd.conf", config) || !WriteFile(f + "/corp.ldif", corpData + extraCorp_) ||
      !WriteFile(f + "/secure.ldif", secureData + extraSecure_)) {
    error_ = "cannot write the slapd files in " + f;
    return false;
  }
  const std::string slapadd = Program("slapadd");
  // One run per database: -b picks it by its suffix. -q skips some consistency checks for speed,
  // which suits a new database that is thrown away on failure.
  if (Run({slapadd, "-q", "-f", f + "/slapd.conf", "-b", corp, "-l", f + "/corp.ldif"}, log) != 0 ||
      Run({slapadd, "-q", "-f", f + "/slapd.conf", "-b", secure, "-l", f + "/secure.ldif"}, log) != 0) {
    error_ = "slapadd failed: " + ReadFile(log);
    return false;
  }
  return true;
}

// Makes one attempt, with new ports each time so that a retry does not meet the same conflict.
// Returns true only when all listeners accept connections.
bool SlapdFixture::Start() {
  ldapsPort_ = FreePort();
  startTlsPort_ = FreePort();
  // The first probe has released its port before the second runs, so both can get the same number.
  if (ldapsPort_ == 0 || startTlsPort_ == 0 || ldapsPort_ == startTlsPort_) {
    error_ = "no free port on 127.0.0.2";
    return false;
  }
  const char* standard = standardAddress_.c_str();
  if (!standardAddress_.empty() && Accepts(kStandardLdapsPort, standard)) {
    // Another server would answer in place of this one.
    error_ = "port " + std::to_string(kStandardLdapsPort) + " of " + standardAddress_ + " is taken";
    return false;
  }
  const std::string log = folder_ + "/slapd.log";
  std::string listeners = LdapsUri() + "/ " + StartTlsUri() + "/";
  if (!standardAddress_.empty()) {
    listeners += " ldaps://" + standardAddress_ + ":" + std::to_string(kStandardLdapsPort) + "/";
  }
  // Giving -d, even with level 0, keeps slapd in the foreground. Otherwise it would detach, and
  // this pid would belong to a process that has already ended.
  const pid_t pid = Spawn({Program("slapd"), "-d", "0", "-f", folder_ + "/slapd.conf", "-h", listeners}, log);
  if (pid <= 0) {
    error_ = "cannot start slapd";
    return false;
  }
  // The steady clock is not moved by changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Notices at once a server that gave up, for instance because a port was taken, instead of
    // waiting out the 30 seconds. The call also reaps the child, so no kill is needed.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      error_ = "slapd ended at start: " + ReadFile(log);
      return false;
    }
    if (Accepts(ldapsPort_) && Accepts(startTlsPort_) &&
        (standardAddress_.empty() || Accepts(kStandardLdapsPort, standard))) {
      // Set only now, so a failed attempt leaves nothing for Stop to signal.
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  // Collects the killed child so that it does not remain as a zombie.
  Wait(pid);
  error_ = "slapd did not listen within 30 s: " + ReadFile(log);
  return false;
}

// A stopped server keeps its listening sockets, and the kernel still completes connections on
// them. Clients can therefore connect but get no answer, which is how a test can provoke a
// timeout.
bool SlapdFixture::Pause() { return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }

bool SlapdFixture::Resume() { return pid_ > 0 && ::kill(pid_, SIGCONT) == 0; }

// Asks slapd to end, allows it 20 seconds to close its databases and then kills it. Does nothing
// without a running server, so calling it before the destructor does is harmless.
void SlapdFixture::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);  // a paused server would not see the SIGTERM
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the number may be given to another process, so it is forgotten at once; a
      // later Stop or Pause must not signal it.
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  Wait(pid_);
  pid_ = -1;
}

// CORP gets a URI without a base DN, so its base has to come from the defaultNamingContext in the
// root DSE; SECURE names its own. Both patterns put the account into cn, so "Alice Archer" gives
// an existing DN and "alice" does not. SECURE is written only if CORP succeeded.
bool SlapdFixture::ConfigureDomains() const {
  DomainSettings corp;
  corp.domain = "CORP";
  corp.server = LdapsUri();
  corp.bindName = "cn=%u,ou=Users,dc=corp,dc=test";
  corp.caFile = caFile_;
  DomainSettings secure;
  secure.domain = "SECURE";
  secure.server = LdapsUri() + "/dc=secure,dc=test";
  secure.bindName = "cn=%u,ou=Users,dc=secure,dc=test";
  secure.caFile = caFile_;
  return WriteDomainSettings(corp).ok() && WriteDomainSettings(secure).ok();
}

}  // namespace platform::directory::testing
