#pragma once
// What the modem peer reads of an SMS-SUBMIT PDU (3GPP TS 23.040) entered in
// PDU mode: the destination, the coding, the text of the part (UTF-8) and,
// for a part of a concatenated message, where it belongs. Written apart from
// the server's encoder, as a phone network would read it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace modempeer {

struct SubmitPart {
  std::string number;       // "+" first for an international number
  std::string coding;       // "GSM7", "8BIT" or "UCS2"
  std::string text;         // UTF-8; a lone surrogate or dangling escape shows as U+FFFD
  int tpduOctets = 0;       // the PDU without its service centre part, as AT+CMGS counts it
  int reference = -1;       // concatenation: reference, part count, part number (1-based)
  int parts = 1;
  int sequence = 1;
};

// The PDU as hex digits. Nothing when it is not a well-formed SMS-SUBMIT or
// its user data break the limits of one message (160 septets, 140 octets).
std::optional<SubmitPart> DecodeSubmit(std::string_view hex);

}  // namespace modempeer
