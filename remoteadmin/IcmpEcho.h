#pragma once
// CIcmpEcho: whether a host answers one echo request (platform/net Ping):
// an ICMP echo without data and a 1000 ms time-out, or, where this process may
// not send ICMP, a TCP connect to the host's SSH port (its RemoteHosts entry's
// SshPort, else 22) or to the port its role names within the same time. A dotted address is used as given,
// with or without a reverse name; a name is resolved first.
//
// Each thread uses its own object; there is nothing to load, so an object is
// always ready.
class CIcmpEcho {
 public:
  CIcmpEcho() = default;
  ~CIcmpEcho() = default;
  CIcmpEcho(const CIcmpEcho&) = delete;
  CIcmpEcho& operator=(const CIcmpEcho&) = delete;

  bool IsReady() const { return ready_; }
  // host: a narrow, zero-terminated name or dotted IPv4 address. False when
  // it is empty, does not resolve or does not answer.
  bool Ping(const char* host);
  // The same with the TCP fallback on the port the host is reached on for
  // its role (a filer's ONTAPI port, where no SSH is served).
  bool Ping(const char* host, unsigned short fallbackPort);

 private:
  bool ready_ = true;
};
