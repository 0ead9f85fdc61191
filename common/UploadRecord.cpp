#include "common/UploadRecord.h"

#include "platform/text/Text.h"

namespace upload_record {

namespace {

void PutUnit(std::string& out, char16_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

// Appends a text as UTF-16 LE; `escape` writes "|" as U+FF5C. Returns the
// units written. ASCII (most names) goes without a conversion.
size_t PutText(std::string& out, std::string_view utf8, bool escape) {
  bool ascii = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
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
  for (char16_t u : units) PutUnit(out, escape && u == kSeparator ? kEscapedSeparator : u);
  return units.size();
}

std::string FieldText(std::u16string_view units) {
  std::u16string text(units);
  for (char16_t& u : text) {
    if (u == kEscapedSeparator) u = kSeparator;
  }
  return platform::text::Utf16ToUtf8(text);
}

uint32_t CountAt(std::string_view bytes, size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<size_t>(i)]);
  return v;
}

}  // namespace

Writer::Writer(std::string& out) : out_(out), start_(out.size()) { out_.append(4, '\0'); }

Writer& Writer::Field(std::string_view utf8) {
  units_ += PutText(out_, utf8, true);
  PutUnit(out_, kSeparator);
  ++units_;
  return *this;
}

size_t Writer::End(std::string_view security) {
  units_ += PutText(out_, security, false);
  for (char16_t u : kEnd) PutUnit(out_, u);
  units_ += kEnd.size();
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
  for (std::string_view field : fields) {
    for (char16_t u : platform::text::Utf8ToUtf16(field)) text += u == kSeparator ? kEscapedSeparator : u;
    text += kSeparator;
  }
  text += security;
  text += kEnd;
  return text;
}

void CutFields(std::u16string_view text, std::string (&fields)[kFieldCount]) {
  size_t pos = 0;
  for (size_t i = 0; i + 1 < kFieldCount; ++i) {
    const size_t bar = text.find(kSeparator, pos);
    if (bar == std::u16string_view::npos) continue;
    fields[i] = FieldText(text.substr(pos, bar - pos));
    pos = bar + 1;
  }
  const size_t end = text.find(kEnd, pos);
  fields[kFieldCount - 1] = platform::text::Utf16ToUtf8(
      text.substr(pos, end == std::u16string_view::npos ? std::u16string_view::npos : end - pos));
}

Reader::Step Reader::Next(std::string_view& units, size_t& count) {
  if (pos_ == bytes_.size()) return Step::kEnd;
  if (bytes_.size() - pos_ < 4) return Step::kCutShort;
  const int32_t n = static_cast<int32_t>(CountAt(bytes_, pos_));
  if (n < 0 || static_cast<size_t>(n) > (bytes_.size() - pos_ - 4) / 2) return Step::kCutShort;
  count = static_cast<size_t>(n);
  units = bytes_.substr(pos_ + 4, count * 2);
  pos_ += 4 + units.size();
  return Step::kRecord;
}

bool EndsWithEnd(std::string_view units) {
  return units.size() >= 4 && units.substr(units.size() - 4) == std::string_view("#\0#\0", 4);
}

}  // namespace upload_record
