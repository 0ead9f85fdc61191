// The upload record codec: the bytes it writes are the spool's and the
// batch's, and what it writes it reads back.
#include "common/UploadRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace {

using upload_record::Reader;

std::string Le16(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string Counted(std::u16string_view text) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  return out + Le16(text);
}

TEST(UploadRecord, WritesTheSpoolBytes) {
  // "|" inside fields 1 to 8 becomes U+FF5C; field 9 is written as it is.
  const std::string_view fields[9] = {"'2024-05-06T07:08:09'", "CORP\\jürgen", "!FDE", "\\\\f\\a|b", "",
                                      "a.exe", "7", "PC", "D:(A;;FA;;;WD)|x"};
  const std::string expected =
      Counted(u"'2024-05-06T07:08:09'|CORP\\jürgen|!FDE|\\\\f\\a\uFF5Cb||a.exe|7|PC|D:(A;;FA;;;WD)|x##");
  EXPECT_EQ(upload_record::Encode(fields), expected);

  std::string streamed = "prefix";
  upload_record::Writer writer(streamed);
  for (int i = 0; i < 8; ++i) writer.Field(fields[i]);
  EXPECT_EQ(writer.End(fields[8]), (expected.size() - 4) / 2);
  EXPECT_EQ(streamed, "prefix" + expected);

  const std::string_view head[8] = {fields[0], fields[1], fields[2], fields[3],
                                    fields[4], fields[5], fields[6], fields[7]};
  EXPECT_EQ(Counted(upload_record::Text(head, u"D:(A;;FA;;;WD)|x")), expected);
}

TEST(UploadRecord, CutsTheFieldsAsTheServerReadsThem) {
  struct Case {
    std::u16string text;
    std::vector<std::string> fields;
  } cases[] = {
      {u"t|u|c|p\uFF5Cq|n|pr|r|cl|s|e##", {"t", "u", "c", "p|q", "n", "pr", "r", "cl", "s|e"}},
      // A field without its "|" is empty and leaves the rest for the next.
      {u"t|u|c##", {"t", "u", "", "", "", "", "", "", "c"}},
      // Field 9 runs to the closing "##", whatever "#" it holds; without one
      // it ends at the first "##" or runs to the end.
      {u"1|2|3|4|5|6|7|8|CORP\\ops##team,CORP\\admin####", {"1", "2", "3", "4", "5", "6", "7", "8", "CORP\\ops##team,CORP\\admin##"}},
      {u"1|2|3|4|5|6|7|8|x###", {"1", "2", "3", "4", "5", "6", "7", "8", "x#"}},
      {u"1|2|3|4|5|6|7|8|##", {"1", "2", "3", "4", "5", "6", "7", "8", ""}},
      {u"1|2|3|4|5|6|7|8|9##tail", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {u"1|2|3|4|5|6|7|8|nine", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}},
      // U+FF5C with the literal mark is a genuine U+FF5C; alone it is "|".
      {u"t|u|c|a\uFF5C\xDC7C" u"b\uFF5Cc|\uFF5C\xDC7C\uFF5C||||##", {"t", "u", "c", "a\uFF5Cb|c", "\uFF5C|", "", "", "", ""}},
      {u"Σ|\U0001F4C4|||||||##", {"Σ", "\U0001F4C4", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    std::string fields[9];
    upload_record::CutFields(c.text, fields);
    EXPECT_EQ(std::vector<std::string>(fields, fields + 9), c.fields);
  }

  // What is written reads back whole.
  const std::string_view written[9] = {"a|b", "ü", "c", "d", "e", "f", "g", "h", "sec|urity"};
  const std::string record = upload_record::Encode(written);
  Reader reader(record);
  std::string_view units;
  size_t count = 0;
  ASSERT_EQ(reader.Next(units, count), Reader::Step::kRecord);
  std::u16string text;
  for (size_t i = 0; i < units.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(units[i]) | static_cast<unsigned char>(units[i + 1]) << 8);
  }
  std::string fields[9];
  upload_record::CutFields(text, fields);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], written[i]);
}

TEST(UploadRecord, ReaderStepsAndStops) {
  const std::string one = Counted(u"x##");
  struct Case {
    std::string bytes;
    size_t records;
    Reader::Step last;
  } cases[] = {
      {"", 0, Reader::Step::kEnd},
      {one + one, 2, Reader::Step::kEnd},
      {one + "\x01\x00", 1, Reader::Step::kCutShort},                            // too few bytes for a count
      {one + std::string("\xFF\xFF\xFF\xFF", 4) + one, 1, Reader::Step::kCutShort},  // negative count
      {one + one.substr(0, one.size() - 1), 1, Reader::Step::kCutShort},         // runs past the end
      {Counted(u"") + one, 2, Reader::Step::kEnd},                                // empty records are records
  };
  for (const Case& c : cases) {
    Reader reader(c.bytes);
    std::string_view units;
    size_t count = 0;
    size_t records = 0;
    Reader::Step step;
    while ((step = reader.Next(units, count)) == Reader::Step::kRecord) ++records;
    EXPECT_EQ(records, c.records) << c.bytes.size();
    EXPECT_EQ(step, c.last) << c.bytes.size();
  }
  EXPECT_TRUE(upload_record::EndsWithEnd(Le16(u"x##")));
  EXPECT_FALSE(upload_record::EndsWithEnd(Le16(u"x#")));
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Texts built from the pieces that meet the record's marks, any scalar value
// now and then, a lone double quote and the empty text.
std::string RandomText(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "|", "\uFF5C", "#", "##", "\"", "\\", "a", "CORP\\ops", "\u00FC", "\u03A3", "\U0001F4C4", std::string(1, '\0'), ","};
  switch (rng() % 8) {
    case 0: return "";
    case 1: return "\"";
    default: break;
  }
  std::string text;
  const size_t n = rng() % 12;
  for (size_t i = 0; i < n; ++i) {
    if (rng() % 4 == 0) {
      char32_t c = static_cast<char32_t>(rng() % 0x110000);
      if (c >= 0xD800 && c < 0xE000) c -= 0x800;
      text += Utf8(c);
    } else {
      text += pieces[rng() % pieces.size()];
    }
  }
  return text;
}

std::u16string Units(std::string_view le) {
  std::u16string text;
  for (size_t i = 0; i + 1 < le.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(le[i]) | static_cast<unsigned char>(le[i + 1]) << 8);
  }
  return text;
}

// The bytes a record had before U+FF5C, "#" and the bare double quote were
// made lossless: what every text that read back then must still be written as.
std::string FormerEncoding(const std::string (&fields)[9]) {
  std::u16string text;
  for (int i = 0; i < 8; ++i) {
    for (char16_t u : platform::text::Utf8ToUtf16(fields[i])) text += u == u'|' ? u'\uFF5C' : u;
    text += u'|';
  }
  text += platform::text::Utf8ToUtf16(fields[8]) + u"##";
  return Counted(text);
}

TEST(UploadRecord, AnyTextsReadBackExactlyAndFormerBytesStay) {
  std::mt19937 rng(31);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::vector<std::string>> events(1 + rng() % 4);
    std::string payload;
    for (auto& event : events) {
      upload_record::Writer writer(payload);
      for (int i = 0; i < 9; ++i) event.push_back(RandomText(rng));
      for (int i = 0; i < 8; ++i) writer.Field(event[static_cast<size_t>(i)]);
      writer.End(event[8]);
    }
    Reader reader(payload);
    std::string_view units;
    size_t count = 0;
    for (const auto& event : events) {
      ASSERT_EQ(reader.Next(units, count), Reader::Step::kRecord);
      std::string fields[9];
      EXPECT_EQ(upload_record::CutFields(Units(units), fields), 0u);
      ASSERT_EQ(std::vector<std::string>(fields, fields + 9), event);

      const std::string_view view[9] = {event[0], event[1], event[2], event[3], event[4],
                                        event[5], event[6], event[7], event[8]};
      const std::string record = upload_record::Encode(view);
      EXPECT_EQ(record.substr(4), units);
      const std::string_view head[8] = {event[0], event[1], event[2], event[3],
                                        event[4], event[5], event[6], event[7]};
      EXPECT_EQ(Counted(upload_record::Text(head, platform::text::Utf8ToUtf16(event[8]))), record);

      // Texts that read back before keep their bytes.
      bool former = event[8].find("##") == std::string::npos && !event[8].ends_with('#');
      for (int i = 0; i < 8; ++i) former = former && event[static_cast<size_t>(i)].find("\uFF5C") == std::string::npos;
      for (int i : {1, 3, 5}) former = former && event[static_cast<size_t>(i)] != "\"";
      if (former) {
        EXPECT_EQ(record, FormerEncoding(fields));
      }
    }
    EXPECT_EQ(reader.Next(units, count), Reader::Step::kEnd);
  }
}

TEST(UploadRecord, BareDoubleQuotesAreMarkedAndTheLongestRecordReadsBack) {
  // A bare '"' in user, path or process stands for the previous record's
  // value; one the writer puts there is a genuine text.
  std::string fields[9];
  EXPECT_EQ(upload_record::CutFields(u"t|\"|c|\"|n|\"|\"|cl|\"##", fields), (1u << 1) | (1u << 3) | (1u << 5));
  EXPECT_EQ(fields[1], "\"");
  const std::string_view quoted[9] = {"\"", "\"", "\"", "\"", "\"", "\"", "\"", "\"", "\""};
  const std::string record = upload_record::Encode(quoted);
  EXPECT_EQ(record, Counted(u"\"|\"\xDC7C|\"|\"\xDC7C|\"|\"\xDC7C|\"|\"|\"##"));
  EXPECT_EQ(upload_record::CutFields(Units(std::string_view(record).substr(4)), fields), 0u);
  for (const std::string& field : fields) EXPECT_EQ(field, "\"");

  // A record of exactly kMaxUnits units, "#" closing its security text.
  std::string longest(upload_record::kMaxUnits - 24, 'p');
  const std::string_view big[9] = {"t", "u", "c", longest, "", "x\uFF5C", "7", "PC", "O:BA#"};
  std::string out;
  upload_record::Writer writer(out);
  for (int i = 0; i < 8; ++i) writer.Field(big[i]);
  EXPECT_EQ(writer.End(big[8]), upload_record::kMaxUnits);
  EXPECT_EQ(upload_record::CutFields(Units(std::string_view(out).substr(4)), fields), 0u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], big[i]) << i;
}

}  // namespace
