/*
 * Turns a byte stream into modem answers with a small state machine that is either collecting a
 * command line or collecting a message body. Feed splits the stream, Command acts on a finished
 * line and may switch to the body state, and EndOfText judges the finished body. Commands and
 * messages pile up until the Take methods fetch them.
 */
#include "peers/modem/ModemSession.h"

#include <cctype>
#include <optional>

#include "peers/modem/SubmitPdu.h"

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
  // The state lives in members, so a command or message may be split over several calls at any
  // byte.
  for (char c : bytes) {
    if (inText_) {
      if (c == '\x1A') {
        inText_ = false;
        out += EndOfText();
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
    // Echo comes before the command runs, so ATE0 itself is still echoed.
    if (echo_) out += c;
    // Only CR ends a line; dropping LF makes CR LF count once.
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
  if (upper.rfind("AT+CMGS=", 0) == 0 && !textMode_) {
    // The prefix "AT+CMGS=" has 8 characters. Allowing at most three digits keeps std::stoi from
    // throwing.
    const std::string length = line.substr(8);
    if (length.empty() || length.size() > 3 || length.find_first_not_of("0123456789") != std::string::npos) {
      return kError;
    }
    pduLength_ = std::stoi(length);
    number_.clear();
    text_.clear();
    inText_ = true;
    return "\r\n> ";
  }
  if (upper.rfind("AT+CMGS=", 0) == 0) {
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

std::string ModemSession::EndOfText() {
  auto confirmed = [this] { return "\r\n+CMGS: " + std::to_string(++reference_) + "\r\n" + kOk; };
  if (textMode_) {
    if (options_.rejected.count(number_) != 0) return "\r\n+CMS ERROR: 500\r\n";
    messages_.push_back({number_, text_});
    return confirmed();
  }
  const std::optional<SubmitPart> part = DecodeSubmit(text_);
  if (!part || part->tpduOctets != pduLength_) return "\r\n+CMS ERROR: 304\r\n";
  if (options_.rejected.count(part->number) != 0) return "\r\n+CMS ERROR: 500\r\n";
  if (part->parts == 1) {
    messages_.push_back({part->number, part->text, part->coding, 1});
    return confirmed();
  }
  // Parts may come in any order, and a repeated one replaces its earlier copy. DecodeSubmit admits
  // only sequences from 1 to parts, so a full count means none is missing, and the map joins them
  // in sequence order.
  const auto key = std::make_tuple(part->number, part->reference, part->parts);
  std::map<int, std::string>& parts = pending_[key];
  parts[part->sequence] = part->text;
  if (int(parts.size()) == part->parts) {
    std::string whole;
    for (const auto& [sequence, text] : parts) whole += text;
    messages_.push_back({part->number, whole, part->coding, part->parts});
    pending_.erase(key);
  }
  // Each accepted part gets its own reference, even while others are outstanding.
  return confirmed();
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
