#pragma once
// The AT command side of the modem peer: bytes from the serial line in,
// bytes to send back out. It knows what the server's SMS sender uses: AT,
// ATE0/ATE1, AT+CMGF (1: text mode; 0: PDU mode, as a modem starts), AT+CMGS
// with the text (text mode) or the hex PDU (PDU mode) ended by Ctrl-Z (Esc
// cancels). The parts of a concatenated message are joined into one message
// once all have come, as a phone shows them. Everything else is answered
// ERROR; a PDU that is malformed or whose length is not the one AT+CMGS named
// gets "+CMS ERROR: 304".
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace modempeer {

struct SessionOptions {
  std::set<std::string> rejected;  // numbers answered "+CMS ERROR: 500"
  bool refuseAll = false;          // a modem that is not ready: every command ERROR
};

struct ShortMessage {
  std::string number;
  std::string text;            // UTF-8 for PDU mode; as the line carried it in text mode
  std::string coding = "text"; // or the PDU's "GSM7", "8BIT", "UCS2"
  int parts = 1;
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
  std::string EndOfText();

  SessionOptions options_;
  bool echo_ = true;
  bool textMode_ = false;
  bool inText_ = false;
  int reference_ = 0;
  std::string line_;
  std::string number_;
  int pduLength_ = 0;
  // Parts of concatenated messages so far, by number, reference and count.
  std::map<std::tuple<std::string, int, int>, std::map<int, std::string>> pending_;
  std::string text_;
  std::vector<std::string> commands_;
  std::vector<ShortMessage> messages_;
};

}  // namespace modempeer
