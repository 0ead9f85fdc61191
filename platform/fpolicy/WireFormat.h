#pragma once
// The framing of the FPolicy layer. Every message is one frame:
//
//   uint32 LE body length (at most kMaxFrameBody), then the body:
//   uint8 type, then by type
//     1 hello      16-byte interface UUID, uint16 major, uint16 minor, fields
//                  (none, or one string: the key the callee asked for)
//     2 hello ack  uint32 status (0: accepted; otherwise the connection closes)
//     3 call       uint32 call id, uint16 opnum, fields (the parameters)
//     4 reply      uint32 call id, uint8 outcome: 0 returned + fields (the
//                  return value, then the out parameters), 1 fault + uint32 code
//
// Fields are typed: uint8 tag 1 int32 (4 bytes LE), 2 int64 (8 bytes LE),
// 3 counted UTF-16 (uint8 flag 0 null / 1 present; when present uint32
// count of UTF-16 units, then the units LE). Every count is checked against
// the frame; anything that does not fit, an unknown type or tag, and bytes
// left over refuse the whole frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fpolicy/InterfaceId.h"

namespace platform::fpolicy {

inline constexpr uint32_t kMaxFrameBody = 1u << 20;
inline constexpr size_t kMaxFields = 256;

struct Field {
  enum class Kind : uint8_t { kInt32 = 1, kInt64 = 2, kString = 3 };
  Kind kind = Kind::kInt32;
  int64_t number = 0;               // int32 and int64
  std::optional<std::string> text;  // string: UTF-8 in memory, UTF-16 on the wire

  static Field Int32(int32_t v) { return Field{Kind::kInt32, v, std::nullopt}; }
  static Field Int64(int64_t v) { return Field{Kind::kInt64, v, std::nullopt}; }
  static Field String(std::optional<std::string> s) { return Field{Kind::kString, 0, std::move(s)}; }

  friend bool operator==(const Field&, const Field&) = default;
};
using FieldList = std::vector<Field>;

// Reads a field list in order, each read expecting one type. A read of the
// wrong type or past the end fails, and so do all reads after it.
class FieldReader {
 public:
  explicit FieldReader(const FieldList& fields) : fields_(fields) {}
  bool Int32(int32_t* value);
  bool Int64(int64_t* value);
  bool String(std::optional<std::string>* value);
  // True when every read succeeded and every field was read.
  bool Done() const { return ok_ && pos_ == fields_.size(); }
  bool ok() const { return ok_; }

 private:
  const Field* Next(Field::Kind kind);
  const FieldList& fields_;
  size_t pos_ = 0;
  bool ok_ = true;
};

enum class FrameType : uint8_t { kHello = 1, kHelloAck = 2, kCall = 3, kReply = 4 };

struct Frame {
  FrameType type = FrameType::kCall;
  InterfaceId iface;       // hello
  uint32_t status = 0;     // hello ack
  uint32_t callId = 0;     // call, reply
  uint16_t opnum = 0;      // call
  bool fault = false;      // reply
  uint32_t faultCode = 0;  // reply with fault
  FieldList fields;        // hello (key), call, returned reply

  static Frame Hello(const InterfaceId& iface, std::optional<std::string> key);
  static Frame HelloAck(uint32_t status);
  static Frame Call(uint32_t callId, uint16_t opnum, FieldList fields);
  static Frame Reply(uint32_t callId, FieldList fields);
  static Frame Fault(uint32_t callId, uint32_t code);
};

// The whole frame: length prefix and body. False (with *error) when the frame
// cannot be written, e.g. its body would pass kMaxFrameBody.
bool EncodeFrame(const Frame& frame, std::string* out, std::string* error);

// Decodes one body (without its length prefix).
bool DecodeFrameBody(std::string_view body, Frame* frame, std::string* error);

// Decodes the frame at the start of bytes: false when it is incomplete or
// malformed (*error says which: an incomplete frame leaves *consumed 0 and
// *error empty). On success *consumed is the prefix plus the body.
bool DecodeFrame(std::string_view bytes, Frame* frame, size_t* consumed, std::string* error);

}  // namespace platform::fpolicy
