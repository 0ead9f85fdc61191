/*
 * Turns nine texts into one counted UTF-16 LE record and back. Writer appends straight to a byte
 * buffer and fills in the count last, while Text builds the same units without the count. On the
 * way back, Reader steps over the counts and hands out raw bytes, and CutFields splits the decoded
 * units. PutText and AppendEscaped must apply the same escapes, and FieldText must undo them.
 */
#include "common/UploadRecord.h"

#include "platform/text/Text.h"

namespace upload_record {

namespace {

void PutUnit(std::string& out, char16_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

// Appends a field 1 to 8 as UTF-16 LE with its escapes (see the header), or
// field 9 as it is. Returns the units written. ASCII (most names) goes
// without a conversion.
size_t PutText(std::string& out, std::string_view utf8, bool escape, bool repeatField) {
  if (escape && repeatField && utf8 == kRepeatMark) {
    PutUnit(out, u'"');
    PutUnit(out, kLiteralMark);
    return 2;
  }
  bool ascii = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // U+FF5C is not ASCII, so only "|" needs replacing here, and each byte becomes exactly one unit.
  if (ascii) {
    for (char c : utf8) {
      if (escape && c == '|') {
        PutUnit(out, kEscapedSeparator);
      } else {
        out += c;
        out += '\0';
      }
    }
    return utf8.size();
  }
  const std::u16string units = platform::text::Utf8ToUtf16(utf8);
  // Only a genuine U+FF5C grows the text, by its mark; "|" is swapped one for one.
  size_t written = units.size();
  for (char16_t u : units) {
    if (!escape) {
      PutUnit(out, u);
    } else if (u == kSeparator) {
      PutUnit(out, kEscapedSeparator);
    } else if (u == kEscapedSeparator) {
      PutUnit(out, kEscapedSeparator);
      PutUnit(out, kLiteralMark);
      ++written;
    } else {
      PutUnit(out, u);
    }
  }
  return written;
}

// Field 1 to 8 units with their escapes, as the writer puts them.
void AppendEscaped(std::u16string& text, std::string_view utf8, bool repeatField) {
  if (repeatField && utf8 == kRepeatMark) {
    text += u'"';
    text += kLiteralMark;
    return;
  }
  for (char16_t u : platform::text::Utf8ToUtf16(utf8)) {
    if (u == kSeparator) {
      text += kEscapedSeparator;
    } else {
      text += u;
      if (u == kEscapedSeparator) text += kLiteralMark;
    }
  }
}

// Undoes AppendEscaped. `repeat` tells a bare repeat mark.
std::string FieldText(std::u16string_view units, bool& repeat) {
  // Tested on the raw units, because a bare mark and an escaped quote both come back as the same
  // one-character text.
  repeat = units == u"\"";
  if (units.size() == 2 && units[0] == u'"' && units[1] == kLiteralMark) return std::string(kRepeatMark);
  std::u16string text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] != kEscapedSeparator) {
      text += units[i];
    } else if (i + 1 < units.size() && units[i + 1] == kLiteralMark) {
      text += kEscapedSeparator;
      ++i;
    } else {
      text += kSeparator;
    }
  }
  return platform::text::Utf16ToUtf8(text);
}

// Reads four bytes, low byte first: 02 01 00 00 gives 258. The caller makes sure that they exist.
uint32_t CountAt(std::string_view bytes, size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<size_t>(i)]);
  return v;
}

}  // namespace

// Reserves the count. Its place is kept as an offset because out may already hold records and may
// move as it grows.
Writer::Writer(std::string& out) : out_(out), start_(out.size()) { out_.append(4, '\0'); }

Writer& Writer::Field(std::string_view utf8) {
  units_ += PutText(out_, utf8, true, RepeatField(field_++));
  PutUnit(out_, kSeparator);
  ++units_;
  return *this;
}

size_t Writer::End(std::string_view security) {
  units_ += PutText(out_, security, false, false);
  for (char16_t u : kEnd) PutUnit(out_, u);
  units_ += kEnd.size();
  // The count covers separators and the closing "##" but not itself: nine empty texts give 8 + 2 =
  // 10 units in 24 bytes.
  for (int i = 0; i < 4; ++i) out_[start_ + static_cast<size_t>(i)] = static_cast<char>((units_ >> (8 * i)) & 0xFF);
  return units_;
}

std::string Encode(const std::string_view (&fields)[kFieldCount]) {
  std::string out;
  Writer writer(out);
  for (size_t i = 0; i + 1 < kFieldCount; ++i) writer.Field(fields[i]);
  writer.End(fields[kFieldCount - 1]);
  return out;
}

std::u16string Text(const std::string_view (&fields)[kFieldCount - 1], std::u16string_view security) {
  std::u16string text;
  for (size_t i = 0; i + 1 < kFieldCount; ++i) {
    AppendEscaped(text, fields[i], RepeatField(i));
    text += kSeparator;
  }
  text += security;
  text += kEnd;
  return text;
}

unsigned CutFields(std::u16string_view text, std::string (&fields)[kFieldCount]) {
  unsigned repeats = 0;
  size_t pos = 0;
  for (size_t i = 0; i + 1 < kFieldCount; ++i) {
    const size_t bar = text.find(kSeparator, pos);
    // Leaves pos and the field's string untouched, so callers pass empty strings and the unread
    // rest ends up in field 9.
    if (bar == std::u16string_view::npos) continue;
    bool repeat = false;
    fields[i] = FieldText(text.substr(pos, bar - pos), repeat);
    if (repeat && RepeatField(i)) repeats |= 1u << i;
    pos = bar + 1;
  }
  // The count bounds the record, so field 9 runs to its closing "##"
  // whatever "#" it holds; without one, to the first "##" or the end.
  const size_t end = text.size() - pos >= kEnd.size() && text.ends_with(kEnd) ? text.size() - kEnd.size()
                                                                        : text.find(kEnd, pos);
  fields[kFieldCount - 1] = platform::text::Utf16ToUtf8(
      text.substr(pos, end == std::u16string_view::npos ? std::u16string_view::npos : end - pos));
  return repeats;
}

Reader::Step Reader::Next(std::string_view& units, size_t& count) {
  if (pos_ == bytes_.size()) return Step::kEnd;
  if (bytes_.size() - pos_ < 4) return Step::kCutShort;
  const int32_t n = static_cast<int32_t>(CountAt(bytes_, pos_));
  // Halving the bytes left avoids doubling an untrusted n; 9 bytes after the count allow at most 4
  // units. On failure pos_ stays, so Offset still marks the end of the last whole record.
  if (n < 0 || static_cast<size_t>(n) > (bytes_.size() - pos_ - 4) / 2) return Step::kCutShort;
  count = static_cast<size_t>(n);
  units = bytes_.substr(pos_ + 4, count * 2);
  pos_ += 4 + units.size();
  return Step::kRecord;
}

bool EndsWithEnd(std::string_view units) {
  // The explicit length 4 is needed, since the literal would otherwise end at its first zero byte.
  return units.size() >= 4 && units.substr(units.size() - 4) == std::string_view("#\0#\0", 4);
}

}  // namespace upload_record
