#include "peers/modem/ModemSession.h"

#include <cctype>

namespace modempeer {

namespace {

constexpr const char* kOk = "\r\nOK\r\n";
constexpr const char* kError = "\r\nERROR\r\n";

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ModemSession::Feed(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (inText_) {
      if (c == '\x1A') {
        inText_ = false;
        if (options_.rejected.count(number_) != 0) {
          out += "\r\n+CMS ERROR: 500\r\n";
        } else {
          messages_.push_back({number_, text_});
          out += "\r\n+CMGS: " + std::to_string(++reference_) + "\r\n" + kOk;
        }
        text_.clear();
      } else if (c == '\x1B') {
        inText_ = false;
        text_.clear();
        out += kOk;
      } else {
        text_ += c;
        if (echo_) out += c;
      }
      continue;
    }
    if (echo_) out += c;
    if (c == '\n') continue;
    if (c != '\r') {
      line_ += c;
      continue;
    }
    const std::string line = line_;
    line_.clear();
    if (line.empty()) continue;
    commands_.push_back(line);
    out += Command(line);
  }
  return out;
}

std::string ModemSession::Command(const std::string& line) {
  if (options_.refuseAll) return kError;
  const std::string upper = Upper(line);
  if (upper == "AT") return kOk;
  if (upper == "ATE0" || upper == "ATE1") {
    echo_ = upper == "ATE1";
    return kOk;
  }
  if (upper == "AT+CMGF=1" || upper == "AT+CMGF=0") {
    textMode_ = upper == "AT+CMGF=1";
    return kOk;
  }
  if (upper.rfind("AT+CMGS=", 0) == 0) {
    if (!textMode_) return kError;
    std::string number = line.substr(8);
    if (number.size() >= 2 && number.front() == '"' && number.back() == '"') {
      number = number.substr(1, number.size() - 2);
    }
    if (number.empty()) return kError;
    number_ = number;
    text_.clear();
    inText_ = true;
    return "\r\n> ";
  }
  return kError;
}

std::vector<std::string> ModemSession::TakeCommands() {
  std::vector<std::string> out;
  out.swap(commands_);
  return out;
}

std::vector<ShortMessage> ModemSession::TakeMessages() {
  std::vector<ShortMessage> out;
  out.swap(messages_);
  return out;
}

}  // namespace modempeer
