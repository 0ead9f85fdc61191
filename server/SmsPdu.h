#pragma once
// How CSms puts an SMS text on the air. A text of plain ASCII that fits one
// message goes in text mode, as before: the modem reads it in its default
// character set. Any other text goes in PDU mode as SMS-SUBMIT PDUs (3GPP TS
// 23.040): in the GSM 7-bit alphabet when that alphabet holds every
// character, else in UCS-2; a text longer than one message is split into
// concatenated parts that the phone joins again. Text mode cannot carry
// either: its character set is the modem's choice and it has no part header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

enum class Coding { kText, kGsm7, kUcs2 };

// Limits of one message, and of one part of a concatenated message (whose
// 6-octet header takes the rest).
constexpr size_t kGsm7Septets = 160;
constexpr size_t kGsm7PartSeptets = 153;
constexpr size_t kUcs2Units = 70;
constexpr size_t kUcs2PartUnits = 67;
constexpr size_t kMaxParts = 255;

// Septets the GSM 7-bit alphabet needs for c: 1, 2 for a character of its
// extension table ("{", "\", "€", ...), 0 when it has no such character.
int Gsm7Septets(char16_t c);

Coding ChooseCoding(std::u16string_view text);

struct SubmitPdu {
  std::string hex;  // what follows AT+CMGS: the PDU, "00" (the SIM's service centre) first
  int octets = 0;   // the length AT+CMGS names: the PDU without the service centre octet
};

// The PDUs of one message, in order (coding kGsm7 or kUcs2). reference ties
// the parts of a concatenated message together. Beyond kMaxParts the text is
// cut. Empty when the number cannot be written in a PDU: at most 20 of
// "0123456789*#", with an optional leading "+" (international).
std::vector<SubmitPdu> EncodeSubmit(std::string_view number, std::u16string_view text, Coding coding,
                                    uint8_t reference);

}  // namespace sms
