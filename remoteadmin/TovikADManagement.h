#pragma once
// CTovikADManagement: the settings console's host-name and directory class.
// This is its name-resolution part, used by the settings store; the remote
// administration subsystem adds the directory operations to the same class.
// Construction makes no connection.
#include <mutex>
#include <string>

class CTovikADManagement {
 public:
  CTovikADManagement() = default;
  virtual ~CTovikADManagement() = default;
  CTovikADManagement(const CTovikADManagement&) = delete;
  CTovikADManagement& operator=(const CTovikADManagement&) = delete;

  // For a dotted IPv4 address, the host name the system resolver gives for
  // it, cut before its first "."; for any other text, the first IPv4 address
  // of the name as dotted text. Empty, with the last error text set, when the
  // text cannot be resolved.
  std::string ResolveHostName(const std::string& nameOrAddress);

  // The last resolver or directory error; empty when none was recorded.
  std::string GetLastErrorText() const;

 protected:
  void SetLastErrorText(const std::string& text);

 private:
  mutable std::mutex m_mutex;  // one object serves several threads
  std::string m_lastError;
};
