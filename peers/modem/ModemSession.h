#pragma once
// The AT command side of the modem peer: bytes from the serial line in,
// bytes to send back out. It knows what the server's SMS sender uses: AT,
// ATE0/ATE1, AT+CMGF (text mode), AT+CMGS with the text ended by Ctrl-Z (Esc
// cancels). Everything else is answered ERROR.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace modempeer {

struct SessionOptions {
  std::set<std::string> rejected;  // numbers answered "+CMS ERROR: 500"
  bool refuseAll = false;          // a modem that is not ready: every command ERROR
};

struct ShortMessage {
  std::string number;
  std::string text;
};

class ModemSession {
 public:
  explicit ModemSession(SessionOptions options) : options_(std::move(options)) {}

  // Feeds bytes from the line; returns what the modem answers.
  std::string Feed(std::string_view bytes);

  // What arrived since the last call.
  std::vector<std::string> TakeCommands();
  std::vector<ShortMessage> TakeMessages();

 private:
  std::string Command(const std::string& line);

  SessionOptions options_;
  bool echo_ = true;
  bool textMode_ = false;
  bool inText_ = false;
  int reference_ = 0;
  std::string line_;
  std::string number_;
  std::string text_;
  std::vector<std::string> commands_;
  std::vector<ShortMessage> messages_;
};

}  // namespace modempeer
