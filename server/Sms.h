#pragma once
// CSms: a GSM modem on a serial port, driven with AT commands. A short ASCII
// text goes in text mode (AT+CMGF=1, AT+CMGS); any other text in PDU mode
// (AT+CMGF=0), in the GSM 7-bit alphabet or UCS-2 and in parts when long
// (server/SmsPdu.h). Port number n is the device <system root>/dev/COM<n>, a
// link the administrator points at the modem's device (/dev/ttyUSB0, ...).
//
// One object serves one sender at a time; the server shares one object among
// its alert workers under its modem lock. Settings last until changed:
// without InitSMSSettings the modem is COM1 at 9600 bit/s with 10 s for each
// answer.
#include <cstdint>
#include <string>

class CSms {
 public:
  CSms();
  ~CSms();  // closes the port
  CSms(const CSms&) = delete;
  CSms& operator=(const CSms&) = delete;

  // timeOut: seconds to wait for each answer of the modem (0: 10).
  // portSpeed and baudRate: line speeds in bit/s; the baud rate is used when
  // it is a speed the serial driver knows, else the port speed, else 9600.
  // portNumber: the n of COM<n> (0: 1).
  void InitSMSSettings(int timeOut, int portSpeed, int portNumber, int baudRate);

  // Opens the port and sets the modem to text mode. "connected" when the
  // modem is ready; otherwise what went wrong (the port stays closed).
  std::string Connect();
  // One message; text is UTF-8, in any script. The number may hold only
  // digits, "+", "*" and "#" (it is sent inside the AT command); Ctrl-Z and
  // Esc, which would end or cancel a text-mode message early, are sent as
  // blanks. False, with the reason in GetLastErrorText, when the modem
  // refused it (or one of its parts) or did not answer.
  bool SendSMS(const char* number, const char* text);
  bool DisConnect();

  std::string GetLastErrorText() const { return error_; }
  static std::string DevicePath(int portNumber);

 private:
  enum class Answer { kOk, kError, kPrompt, kTimeout };
  bool WriteAll(const std::string& bytes);
  // Reads until a final answer (or, with wantPrompt, the "> " prompt).
  Answer ReadAnswer(bool wantPrompt, std::string& text);
  Answer Command(const std::string& command, std::string& text);
  // AT+CMGF, sent only when the modem is in the other mode.
  bool SetTextMode(bool text);
  // AT+CMGS with its argument, then the body once the modem asks for it.
  bool Submit(const std::string& to, const std::string& argument, const std::string& body);
  void ClosePort();

  int fd_ = -1;
  int timeOutSeconds_ = 10;
  int portNumber_ = 1;
  int speed_ = 9600;
  bool textMode_ = false;
  uint8_t reference_;  // of the last PDU-mode message; ties its parts together
  std::string error_;
};
