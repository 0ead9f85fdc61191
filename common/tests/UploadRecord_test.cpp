// The upload record codec: the bytes it writes are the spool's and the
// batch's, and what it writes it reads back.
#include "common/UploadRecord.h"

#include <gtest/gtest.h>

#include <string>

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
      // Field 9 ends at the first "##" after field 8; without one it runs to the end.
      {u"1|2|3|4|5|6|7|8|9##tail##", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {u"1|2|3|4|5|6|7|8|nine", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}},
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

}  // namespace
