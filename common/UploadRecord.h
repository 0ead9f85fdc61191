#pragma once
// The upload records (AgentEventSpoolFile): what the agent's spool holds and
// an event batch carries; the agent writes them and the central server reads
// them, both through this codec. A record is an int32 LE count n and n
// UTF-16 LE units:
//
//   time|user|code|path|new path|process|rule|client|security##
//
// Fields 1 to 8 end at the next "|"; a "|" inside them is written as U+FF5C
// and read back as "|". A genuine U+FF5C is written as U+FF5C followed by
// kLiteralMark, a lone low surrogate that no UTF-16 text holds, so texts
// without U+FF5C keep the bytes they always had. A user, path or process that
// is a lone double quote means "as in the previous record" to the server; a
// genuine one is written as '"' and kLiteralMark. Field 9 (security) is
// written as it is and runs to the record's closing "##" (the count bounds
// the record, so a "#" or "##" inside it needs no escape); a record without
// the closing "##" ends field 9 at the first "##" after field 8. No
// terminator, no header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace upload_record {

inline constexpr size_t kFieldCount = 9;
// The longest record, for both ends: the agent writes none longer (only a
// security text is ever shortened to fit) and the server reads every record
// up to it. Ample for a rename of two paths from one filer request.
inline constexpr size_t kMaxUnits = size_t{1} << 21;
inline constexpr char16_t kSeparator = u'|';
inline constexpr char16_t kEscapedSeparator = u'\uFF5C';
inline constexpr char16_t kLiteralMark = static_cast<char16_t>(0xDC7C);
inline constexpr std::u16string_view kEnd = u"##";
inline constexpr std::string_view kRepeatMark = "\"";

// Writes one record straight into `out`: Field for fields 1 to 8 in order,
// then End with field 9. Texts are UTF-8.
class Writer {
 public:
  explicit Writer(std::string& out);
  Writer& Field(std::string_view utf8);
  // Field 9, "##" and the count; the record's units.
  size_t End(std::string_view security);

 private:
  std::string& out_;
  size_t start_;
  size_t units_ = 0;
  size_t field_ = 0;
};

// The record of nine texts (count and units).
std::string Encode(const std::string_view (&fields)[kFieldCount]);

// The record text (units without the count) of fields 1 to 8 and field 9
// given as UTF-16.
std::u16string Text(const std::string_view (&fields)[kFieldCount - 1], std::u16string_view security);

// Cuts a record text into its nine fields (UTF-8, escapes undone in fields 1
// to 8). A field without its "|" is empty and leaves the rest for the next.
// Returns the fields written as the bare repeat mark (bit i for fields[i]);
// an escaped '"' is a genuine text and has no bit.
unsigned CutFields(std::u16string_view text, std::string (&fields)[kFieldCount]);

// Fields 2, 4 and 6 (user, path, process) are the ones a repeat mark stands in.
inline constexpr bool RepeatField(size_t index) { return index == 1 || index == 3 || index == 5; }

// Walks the records of a payload or file in order.
class Reader {
 public:
  enum class Step {
    kRecord,   // units: the record's 2n bytes, count n
    kEnd,      // every byte was read
    kCutShort  // a negative count, a record running past the end or bytes too few for a count
  };
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  Step Next(std::string_view& units, size_t& count);
  // Offset after the last record returned.
  size_t Offset() const { return pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A record's units end with "##" (what makes a written record whole).
bool EndsWithEnd(std::string_view units);

}  // namespace upload_record
