/*
 * Drives a GSM modem over a serial line. Connect opens and configures the port and brings the
 * modem to a known state; SendSMS then picks the mode for a message and passes it, whole or in
 * parts, to Submit. Commands are written by WriteAll and answered through ReadAnswer, each with
 * its own deadline. A non-negative fd_ marks a connected port, and textMode_ mirrors the mode last
 * confirmed by the modem. Nothing here locks, so calls on one object must not overlap.
 */
#include "server/Sms.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/text/Text.h"
#include "server/SmsPdu.h"

namespace {

// The speeds the serial driver takes.
speed_t SpeedConstant(int bits) {
  switch (bits) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 stands for "not a usable speed". InitSMSSettings tests for it, so speed_ only holds rates
    // from this list and Connect never sets B0, which would hang up the line.
    default: return B0;
  }
}

// "OK" and "ERROR" must be the whole line, but the +CMS and +CME forms are matched by prefix
// because a code follows them, as in "+CMS ERROR: 500". ok is written only when the result is
// true.
bool IsFinalLine(const std::string& line, bool& ok) {
  if (line == "OK") {
    ok = true;
    return true;
  }
  if (line == "ERROR" || line.rfind("+CMS ERROR", 0) == 0 || line.rfind("+CME ERROR", 0) == 0) {
    ok = false;
    return true;
  }
  return false;
}

}  // namespace

// Concatenated parts are joined by reference on the phone; starting from the
// clock keeps a restarted server from reusing the references just sent.
CSms::CSms() : reference_(uint8_t(std::time(nullptr))) {}

CSms::~CSms() { ClosePort(); }

std::string CSms::DevicePath(int portNumber) {
  return platform::paths::Join(platform::paths::SystemRoot(), "dev/COM" + std::to_string(portNumber));
}

void CSms::InitSMSSettings(int timeOut, int portSpeed, int portNumber, int baudRate) {
  timeOutSeconds_ = timeOut > 0 ? timeOut : 10;
  portNumber_ = portNumber > 0 ? portNumber : 1;
  // With baudRate 0 and portSpeed 19200 the speed becomes 19200; with 12345 for both it becomes
  // 9600. An open port keeps its old speed until the next Connect.
  if (SpeedConstant(baudRate) != B0) {
    speed_ = baudRate;
  } else if (SpeedConstant(portSpeed) != B0) {
    speed_ = portSpeed;
  } else {
    speed_ = 9600;
  }
}

void CSms::ClosePort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // The mode of whatever modem is opened next is unknown until Connect has set it.
  textMode_ = false;
}

// The port is non-blocking, so a write may take only part of the bytes; done tracks how far it
// got. The deadline is looked at only when the driver has no room.
bool CSms::WriteAll(const std::string& bytes) {
  size_t done = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeOutSeconds_);
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLOUT, 0};
      if (left.count() > 0 && ::poll(&p, 1, int(left.count())) > 0) continue;
      error_ = "The modem does not take data";
      return false;
    }
    error_ = std::string("Write to the modem failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

CSms::Answer CSms::ReadAnswer(bool wantPrompt, std::string& text) {
  text.clear();
  std::string line;
  // One deadline covers the whole answer, so a modem that sends a few bytes at a time cannot
  // stretch the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeOutSeconds_);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Answer::kTimeout;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Answer::kTimeout;
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Answer::kTimeout;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\r' || c == '\n') {
        // Modems frame answers with CR LF on both sides; empty lines are skipped, so "\r\nOK\r\n"
        // yields the single line "OK". An echoed command is collected like any other line and does
        // not end the read.
        if (!line.empty()) {
          text += line + "\n";
          bool ok = false;
          if (IsFinalLine(line, ok)) return ok ? Answer::kOk : Answer::kError;
        }
        line.clear();
        continue;
      }
      line += c;
      // The prompt is not followed by a line end, so it has to be recognised as the character
      // arrives, and only at the start of a line.
      if (wantPrompt && line == ">") return Answer::kPrompt;
    }
  }
}

// kError covers both a refusal and a failed write; in the second case WriteAll has left its reason
// in error_.
CSms::Answer CSms::Command(const std::string& command, std::string& text) {
  if (!WriteAll(command + "\r")) return Answer::kError;
  return ReadAnswer(false, text);
}

std::string CSms::Connect() {
  ClosePort();
  const std::string path = DevicePath(portNumber_);
  // O_NOCTTY keeps the modem line from becoming the controlling terminal, O_NONBLOCK keeps the
  // open from waiting for a carrier and leaves waiting to poll, and O_CLOEXEC keeps the port out
  // of programs the server starts.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "Could not open COM" + std::to_string(portNumber_) + " (" + path + "): " + std::strerror(errno);
    return error_;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    // The text is built before ClosePort, since close may change errno.
    error_ = "COM" + std::to_string(portNumber_) + " is not a serial port: " + std::strerror(errno);
    ClosePort();
    return error_;
  }
  ::cfmakeraw(&tio);
  // CLOCAL ignores the modem status lines and CREAD enables the receiver. With VMIN and VTIME at 0
  // a read returns at once with what is there.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, SpeedConstant(speed_));
  ::cfsetospeed(&tio, SpeedConstant(speed_));
  ::tcsetattr(fd_, TCSANOW, &tio);
  ::tcflush(fd_, TCIOFLUSH);

  std::string text;
  // The order matters: AT shows that a modem answers, ATE0 turns off the echo so that later
  // answers hold the modem's own lines, and the last command sets the mode that textMode_ records
  // below.
  for (const std::string command : {"AT", "ATE0", "AT+CMGF=1"}) {
    error_.clear();
    const Answer answer = Command(command, text);
    if (answer == Answer::kOk) continue;
    if (answer == Answer::kTimeout) error_ = "The modem did not answer " + command;
    // An error text already present comes from WriteAll and is more exact, so it is kept.
    if (error_.empty()) error_ = "The modem refused " + command;
    ClosePort();
    return error_;
  }
  error_.clear();
  textMode_ = true;
  return "connected";
}

bool CSms::SetTextMode(bool text) {
  if (textMode_ == text) return true;
  const std::string command = text ? "AT+CMGF=1" : "AT+CMGF=0";
  std::string answer;
  const Answer result = Command(command, answer);
  if (result != Answer::kOk) {
    if (result == Answer::kTimeout) error_ = "The modem did not answer " + command;
    if (result == Answer::kError) error_ = "The modem refused " + command;
    return false;
  }
  // Changed only after the modem's OK, so a failed switch is tried again by the next message.
  textMode_ = text;
  return true;
}

// In text mode argument is the quoted number and body the text; in PDU mode they are the octet
// count and the hex digits. The matching mode must be set beforehand.
bool CSms::Submit(const std::string& to, const std::string& argument, const std::string& body) {
  std::string answer;
  if (!WriteAll("AT+CMGS=" + argument + "\r")) return false;
  const Answer prompt = ReadAnswer(true, answer);
  if (prompt != Answer::kPrompt) {
    WriteAll("\x1B");  // leaves the message entry, if the modem is in it
    // Set after the Esc, because that write may itself put a text into error_.
    error_ = prompt == Answer::kTimeout ? "The modem did not ask for the text" : "The modem refused " + to;
    return false;
  }
  // Ctrl-Z ends the entry and makes the modem send.
  if (!WriteAll(body + "\x1A")) return false;
  const Answer result = ReadAnswer(false, answer);
  if (result == Answer::kOk) return true;
  error_ = result == Answer::kTimeout ? "The modem did not confirm the message to " + to
                                      : "The modem refused the message to " + to + ": " + answer;
  while (!error_.empty() && error_.back() == '\n') error_.pop_back();
  return false;
}

bool CSms::SendSMS(const char* number, const char* text) {
  if (fd_ < 0) {
    error_ = "The modem is not connected";
    return false;
  }
  const std::string to = number != nullptr ? number : "";
  // Keeps quotes and line ends out of the AT command. PDU mode is stricter: EncodeAddress takes at
  // most 20 digits and a "+" only in front.
  if (to.empty() || to.size() > 49 || to.find_first_not_of("0123456789+*#") != std::string::npos) {
    error_ = "Not a telephone number: " + to;
    return false;
  }
  std::string body = text != nullptr ? text : "";
  for (char& c : body) {
    if (c == '\x1A' || c == '\x1B') c = ' ';
  }
  const std::u16string units = platform::text::Utf8ToUtf16(body);
  const sms::Coding coding = sms::ChooseCoding(units);
  // body can go out as it is, because this coding is chosen for ASCII alone, where UTF-8 bytes and
  // characters agree.
  if (coding == sms::Coding::kText) return SetTextMode(true) && Submit(to, "\"" + to + "\"", body);

  // One new reference for each message, shared by its parts; it wraps from 255 to 0.
  const std::vector<sms::SubmitPdu> parts = sms::EncodeSubmit(to, units, coding, ++reference_);
  if (parts.empty()) {
    error_ = "Not a telephone number: " + to;
    return false;
  }
  if (!SetTextMode(false)) return false;
  for (const sms::SubmitPdu& part : parts) {
    // Stops at the first part that fails; parts before it have already been sent.
    if (!Submit(to, std::to_string(part.octets), part.hex)) return false;
  }
  return true;
}

bool CSms::DisConnect() {
  ClosePort();
  return true;
}
