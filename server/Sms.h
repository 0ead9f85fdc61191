#pragma once
// CSms: a GSM modem on a serial port, driven with AT commands in text mode
// (AT+CMGF=1, AT+CMGS). Port number n is the device <system root>/dev/COM<n>,
// a link the administrator points at the modem's device (/dev/ttyUSB0, ...).
//
// One object serves one sender at a time; the server shares one object among
// its alert workers under its modem lock. Settings last until changed:
// without InitSMSSettings the modem is COM1 at 9600 bit/s with 10 s for each
// answer.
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
  // One message. The number may hold only digits, "+", "*" and "#" (it is
  // sent inside the AT command); characters that would end or cancel the
  // message early (Ctrl-Z, Esc) are sent as blanks. False, with the reason in
  // GetLastErrorText, when the modem refused it or did not answer.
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
  void ClosePort();

  int fd_ = -1;
  int timeOutSeconds_ = 10;
  int portNumber_ = 1;
  int speed_ = 9600;
  std::string error_;
};
