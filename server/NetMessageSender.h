#pragma once
// Network messages of the alerts: a text shown to a user, or to everybody
// logged on at a host.
//
// INetMessageSender is what the alert delivery calls. CNetMessageSender is
// the Linux sender: it writes the message to the terminals of this host, as
// the write(1) program does: every terminal of the user (SendToAccount) or
// every terminal with a login session (SendToSessions), skipping none
// because another failed. Control characters of the text are shown as ^X, so
// a path or user name from an agent cannot drive the terminal. Terminals
// whose owner refused messages (mesg n) are not written to.
#include <chrono>
#include <string>
#include <vector>

class INetMessageSender {
 public:
  virtual ~INetMessageSender() = default;
  // computer is not used (callers pass an empty text).
  virtual bool SendToAccount(const std::string& computer, const std::string& account, const std::string& message) = 0;
  virtual bool SendToSessions(const std::string& host, const std::string& message) = 0;
  // The failures of the last send, one line each.
  virtual std::string GetLastErrorText() const = 0;
};

class CNetMessageSender : public INetMessageSender {
 public:
  // Where logins are listed and terminals live; tests point them at their own.
  struct Places {
    std::string utmpPath = "/var/run/utmp";
    std::string devFolder = "/dev";
    // A terminal that takes no output for this long (stopped with ^S) is
    // given up.
    std::chrono::milliseconds writeTimeout{5000};
  };

  CNetMessageSender();
  explicit CNetMessageSender(Places places);

  // The user part of account ("DOMAIN\user" gives "user"). False when the
  // user has no terminal here or any terminal could not be written to; the
  // other terminals are written all the same.
  bool SendToAccount(const std::string& computer, const std::string& account, const std::string& message) override;
  // host must be this machine. Every login terminal gets the message under
  // the title "Zyr Alert Message"; none logged on is success.
  bool SendToSessions(const std::string& host, const std::string& message) override;
  // The same under another title.
  bool SendToSessions(const std::string& host, const std::string& message, const std::string& title);

  // The console's test message, with which an administrator checks that a
  // computer or user receives network messages.
  static constexpr const char* kTestMessage = "Test message from VarnelAuditor for File Server.";
  static constexpr const char* kTestCaption = "VarnelAuditor for File Server Alert Message";
  // The test message to every login terminal of computer (this machine
  // only); sender is not used.
  bool SendToComputer(const std::string& sender, const std::string& computer);
  // The test message to every terminal of the user; sender is not used.
  bool SendToUser(const std::string& user, const std::string& sender);

  void SetLastErrorText(const std::string& text) { error_ = text; }
  std::string GetLastErrorText() const override { return error_; }
  // "Error: <code> <system text>" for an errno value.
  static std::string FormatError(int code);

  // The text as a terminal gets it: "\r\n" line ends, control characters
  // written as ^X.
  static std::string TerminalText(const std::string& message);

 private:
  struct Terminal {
    std::string user;
    std::string line;  // relative to the device folder, e.g. "pts/3"
  };
  std::vector<Terminal> LoggedOn() const;
  // Empty on success, else the failure.
  std::string WriteTerminal(const Terminal& terminal, const std::string& bytes) const;
  std::string Banner(const std::string& title) const;
  bool WriteAll(const std::vector<Terminal>& terminals, const std::string& title, const std::string& message);

  Places places_;
  std::string error_;
};
