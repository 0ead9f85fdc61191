/*
 * Converts frames between the Frame struct and their bytes: a 4-byte length, a type byte, then a
 * layout that depends on the type, often ending in tagged fields. Integers are little-endian and
 * strings are UTF-16LE with a unit count. EncodeFrame builds the body with the Put helpers and
 * prefixes its length; DecodeFrame checks that length and hands the body to DecodeFrameBody, which
 * reads it through the bounds-checked Cursor. Encoder and decoder must change together, as each
 * layout is written out once in either. FieldReader then takes decoded fields out in order, by
 * kind.
 */
#include "platform/fpolicy/WireFormat.h"

#include <cstring>

#include "platform/text/Text.h"

namespace platform::fpolicy {

namespace {

void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void PutU16(std::string& out, uint16_t v) {
  PutU8(out, static_cast<uint8_t>(v));
  PutU8(out, static_cast<uint8_t>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) PutU8(out, static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) PutU8(out, static_cast<uint8_t>(v >> (8 * i)));
}

void PutFields(std::string& out, const FieldList& fields) {
  for (const Field& f : fields) {
    PutU8(out, static_cast<uint8_t>(f.kind));
    switch (f.kind) {
      case Field::Kind::kInt32:
        // Only the low 32 bits of number are sent; -1 becomes FF FF FF FF and ReadFields turns it
        // back into -1.
        PutU32(out, static_cast<uint32_t>(static_cast<int32_t>(f.number)));
        break;
      case Field::Kind::kInt64:
        PutU64(out, static_cast<uint64_t>(f.number));
        break;
      case Field::Kind::kString:
        // Null and empty stay distinct: null is the single flag byte 0, an empty string is flag 1
        // followed by a count of zero.
        if (!f.text) {
          PutU8(out, 0);
        } else {
          PutU8(out, 1);
          const std::u16string units = platform::text::Utf8ToUtf16(*f.text);
          // The count is in UTF-16 units, not bytes: "ab" is sent as 01, 02 00 00 00, 61 00 62 00
          // after its tag.
          PutU32(out, static_cast<uint32_t>(units.size()));
          out += platform::text::EncodeUtf16Le(units);
        }
        break;
    }
  }
}

// Bounds-checked reading of a body.
class Cursor {
 public:
  // Holds only a view, so the bytes must outlive the cursor and every view that Bytes returns.
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  // Cannot wrap, because each read checks the space first and pos_ never passes the end. A read
  // that fails moves nothing and leaves its output unset.
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  bool U8(uint8_t* v) {
    if (Remaining() < 1) return false;
    *v = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U16(uint16_t* v) {
    if (Remaining() < 2) return false;
    *v = static_cast<uint16_t>(Byte(0) | (Byte(1) << 8));
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (Remaining() < 4) return false;
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) r |= static_cast<uint32_t>(Byte(i)) << (8 * i);
    *v = r;
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t* v) {
    if (Remaining() < 8) return false;
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<uint64_t>(Byte(i)) << (8 * i);
    *v = r;
    pos_ += 8;
    return true;
  }
  bool Bytes(size_t n, std::string_view* v) {
    if (Remaining() < n) return false;
    *v = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  // Going through uint8_t avoids sign extension: where char is signed, 0xFF would otherwise widen
  // to 0xFFFFFFFF and spoil the OR in the callers.
  uint32_t Byte(size_t i) const { return static_cast<uint8_t>(bytes_[pos_ + i]); }
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Reads to the end of the body, since no field count is sent; fields must therefore be the last
// part of a frame. On failure the list may hold the fields read so far.
bool ReadFields(Cursor& c, FieldList* fields, std::string* error) {
  fields->clear();
  while (!c.AtEnd()) {
    if (fields->size() >= kMaxFields) {
      *error = "too many fields";
      return false;
    }
    uint8_t tag = 0;
    // Cannot fail, as the loop condition has just shown that a byte is left.
    c.U8(&tag);
    Field f;
    switch (tag) {
      case static_cast<uint8_t>(Field::Kind::kInt32): {
        uint32_t v = 0;
        if (!c.U32(&v)) {
          *error = "truncated int32 field";
          return false;
        }
        f = Field::Int32(static_cast<int32_t>(v));
        break;
      }
      case static_cast<uint8_t>(Field::Kind::kInt64): {
        uint64_t v = 0;
        if (!c.U64(&v)) {
          *error = "truncated int64 field";
          return false;
        }
        f = Field::Int64(static_cast<int64_t>(v));
        break;
      }
      case static_cast<uint8_t>(Field::Kind::kString): {
        uint8_t present = 0;
        if (!c.U8(&present) || present > 1) {
          *error = "bad string null flag";
          return false;
        }
        if (present == 0) {
          f = Field::String(std::nullopt);
          break;
        }
        uint32_t count = 0;
        // Dividing the space avoids doubling an unchecked count, which could overflow. With 7
        // bytes left at most 3 units fit, so a count of 4 is refused before anything is allocated
        // for it.
        if (!c.U32(&count) || count > c.Remaining() / 2) {
          *error = "string count does not fit the frame";
          return false;
        }
        std::string_view units;
        c.Bytes(static_cast<size_t>(count) * 2, &units);
        f = Field::String(platform::text::Utf16ToUtf8(platform::text::DecodeUtf16Le(units)));
        break;
      }
      default:
        *error = "unknown field tag " + std::to_string(tag);
        return false;
    }
    fields->push_back(std::move(f));
  }
  return true;
}

}  // namespace

// Failure sticks: after one wrong kind or a read past the end, every later read fails too. A
// caller can thus read all its fields in a row and test the outcome once.
const Field* FieldReader::Next(Field::Kind kind) {
  if (!ok_ || pos_ >= fields_.size() || fields_[pos_].kind != kind) {
    ok_ = false;
    return nullptr;
  }
  return &fields_[pos_++];
}

bool FieldReader::Int32(int32_t* value) {
  const Field* f = Next(Field::Kind::kInt32);
  if (f == nullptr) return false;
  *value = static_cast<int32_t>(f->number);
  return true;
}

bool FieldReader::Int64(int64_t* value) {
  const Field* f = Next(Field::Kind::kInt64);
  if (f == nullptr) return false;
  *value = f->number;
  return true;
}

// A null string is a successful read that yields nullopt; false means the field was absent or of
// another kind.
bool FieldReader::String(std::optional<std::string>* value) {
  const Field* f = Next(Field::Kind::kString);
  if (f == nullptr) return false;
  *value = f->text;
  return true;
}

Frame Frame::Hello(const InterfaceId& iface, std::optional<std::string> key) {
  Frame f;
  f.type = FrameType::kHello;
  f.iface = iface;
  // Without a key no field is sent at all, which is not the same as sending a null string.
  if (key) f.fields.push_back(Field::String(std::move(key)));
  return f;
}

Frame Frame::HelloAck(uint32_t status) {
  Frame f;
  f.type = FrameType::kHelloAck;
  f.status = status;
  return f;
}

Frame Frame::Call(uint32_t callId, uint16_t opnum, FieldList fields) {
  Frame f;
  f.type = FrameType::kCall;
  f.callId = callId;
  f.opnum = opnum;
  f.fields = std::move(fields);
  return f;
}

Frame Frame::Reply(uint32_t callId, FieldList fields) {
  Frame f;
  f.type = FrameType::kReply;
  f.callId = callId;
  f.fields = std::move(fields);
  return f;
}

Frame Frame::Fault(uint32_t callId, uint32_t code) {
  Frame f;
  // A fault is not a frame type of its own but a reply with the fault flag set, carrying a code in
  // place of fields.
  f.type = FrameType::kReply;
  f.callId = callId;
  f.fault = true;
  f.faultCode = code;
  return f;
}

// The caller's buffer is touched only after all checks have passed, so on failure it keeps its old
// content.
bool EncodeFrame(const Frame& frame, std::string* out, std::string* error) {
  std::string body;
  PutU8(body, static_cast<uint8_t>(frame.type));
  switch (frame.type) {
    case FrameType::kHello:
      body.append(reinterpret_cast<const char*>(frame.iface.uuid.data()), frame.iface.uuid.size());
      PutU16(body, frame.iface.major);
      PutU16(body, frame.iface.minor);
      PutFields(body, frame.fields);
      break;
    case FrameType::kHelloAck:
      PutU32(body, frame.status);
      break;
    case FrameType::kCall:
      PutU32(body, frame.callId);
      PutU16(body, frame.opnum);
      PutFields(body, frame.fields);
      break;
    case FrameType::kReply:
      PutU32(body, frame.callId);
      PutU8(body, frame.fault ? 1 : 0);
      if (frame.fault) {
        PutU32(body, frame.faultCode);
      } else {
        PutFields(body, frame.fields);
      }
      break;
    default:
      *error = "unknown frame type";
      return false;
  }
  // ReadFields enforces the same limit, so a frame that passes here is not refused by the peer for
  // its field count.
  if (frame.fields.size() > kMaxFields) {
    *error = "too many fields";
    return false;
  }
  if (body.size() > kMaxFrameBody) {
    *error = "frame of " + std::to_string(body.size()) + " bytes is too long";
    return false;
  }
  out->clear();
  // The length leaves out its own four bytes: a hello ack has a body of 1 + 4 = 5 bytes and starts
  // with 05 00 00 00, 9 bytes in all.
  PutU32(*out, static_cast<uint32_t>(body.size()));
  *out += body;
  return true;
}

// Decodes into a local frame that is moved out at the very end, so the caller's frame is unchanged
// when this returns false.
bool DecodeFrameBody(std::string_view body, Frame* frame, std::string* error) {
  Cursor c(body);
  Frame f;
  uint8_t type = 0;
  if (!c.U8(&type)) {
    *error = "empty frame";
    return false;
  }
  switch (type) {
    case static_cast<uint8_t>(FrameType::kHello): {
      f.type = FrameType::kHello;
      std::string_view uuid;
      if (!c.Bytes(16, &uuid) || !c.U16(&f.iface.major) || !c.U16(&f.iface.minor)) {
        *error = "truncated hello";
        return false;
      }
      std::memcpy(f.iface.uuid.data(), uuid.data(), 16);
      if (!ReadFields(c, &f.fields, error)) return false;
      // One string field or none is allowed; that string may still be null, so the receiver has to
      // test it.
      if (f.fields.size() > 1 || (f.fields.size() == 1 && f.fields[0].kind != Field::Kind::kString)) {
        *error = "hello carries more than a key";
        return false;
      }
      break;
    }
    case static_cast<uint8_t>(FrameType::kHelloAck):
      f.type = FrameType::kHelloAck;
      if (!c.U32(&f.status)) {
        *error = "truncated hello ack";
        return false;
      }
      break;
    case static_cast<uint8_t>(FrameType::kCall):
      f.type = FrameType::kCall;
      if (!c.U32(&f.callId) || !c.U16(&f.opnum)) {
        *error = "truncated call header";
        return false;
      }
      if (!ReadFields(c, &f.fields, error)) return false;
      break;
    case static_cast<uint8_t>(FrameType::kReply): {
      f.type = FrameType::kReply;
      uint8_t outcome = 0;
      if (!c.U32(&f.callId) || !c.U8(&outcome) || outcome > 1) {
        *error = "bad reply header";
        return false;
      }
      f.fault = outcome == 1;
      if (f.fault) {
        if (!c.U32(&f.faultCode)) {
          *error = "truncated fault";
          return false;
        }
      } else if (!ReadFields(c, &f.fields, error)) {
        return false;
      }
      break;
    }
    default:
      *error = "unknown frame type " + std::to_string(type);
      return false;
  }
  // Matters for hello acks and faults, which have a fixed size; where fields are read, ReadFields
  // has already run to the end.
  if (!c.AtEnd()) {
    *error = "bytes left over after the frame";
    return false;
  }
  *frame = std::move(f);
  return true;
}

// False has two meanings, told apart by error: empty means more bytes are needed, otherwise the
// frame is bad. On success, consumed tells the caller how much to drop before the next frame.
bool DecodeFrame(std::string_view bytes, Frame* frame, size_t* consumed, std::string* error) {
  *consumed = 0;
  error->clear();
  if (bytes.size() < 4) return false;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  // Tested before waiting for the body, so an oversized length is refused after four bytes instead
  // of being buffered for.
  if (length > kMaxFrameBody) {
    *error = "frame length " + std::to_string(length) + " is too long";
    return false;
  }
  if (bytes.size() - 4 < length) return false;
  if (!DecodeFrameBody(bytes.substr(4, length), frame, error)) return false;
  *consumed = 4 + static_cast<size_t>(length);
  return true;
}

}  // namespace platform::fpolicy
