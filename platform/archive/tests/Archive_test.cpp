/*
 * Checks the archive format from both sides: the writer's output is compared with bytes spelled
 * out by hand, and the reader gets that output back or hand-made input the writer would not
 * produce. Strings are tested around the lengths where their form changes, and objects by the
 * indices that classes and objects take in turn. Damaged input must give false and an error text.
 * An ArchiveReader only views its bytes, so each test keeps the buffer alive and unchanged while
 * reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ArchiveWriter.h"

namespace platform::archive {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order, so expected bytes can be laid out record by record.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The characters alone, without length or terminator; tests put the length in front themselves.
Bytes Ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// `units` repetitions of 'x' as UTF-16LE.
Bytes Units(size_t units) {
  Bytes out;
  for (size_t i = 0; i < units; ++i) {
    out.push_back('x');
    out.push_back(0);
  }
  return out;
}

// The value -2 shows two's complement in both widths, FE FF and FE FF FF FF. The double 1.5 is
// 0x3FF8000000000000, hence six zero bytes before F8 3F.
TEST(ArchiveWriter, IntegersAndDoublesAreLittleEndian) {
  ArchiveWriter w;
  w.WriteUInt8(0xAB);
  w.WriteInt16(-2);
  w.WriteUInt16(0x1234);
  w.WriteInt32(-2);
  w.WriteUInt32(0x12345678);
  w.WriteDouble(1.5);
  const Bytes expected = {0xAB, 0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56,
                          0x34, 0x12, 0,    0,    0,    0,    0,    0,    0xF8, 0x3F};
  EXPECT_EQ(w.bytes(), expected);

  ArchiveReader r(w.bytes());
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  double d;
  // && evaluates from left to right, so the reads follow the order of the writes.
  ASSERT_TRUE(r.ReadUInt8(u8) && r.ReadInt16(i16) && r.ReadUInt16(u16) && r.ReadInt32(i32) && r.ReadUInt32(u32) &&
              r.ReadDouble(d));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(r.AtEnd());
}

// Each length form at its boundaries, written and read back.
TEST(ArchiveString, LengthFormsGoldenBytes) {
  struct Case {
    size_t units;
    Bytes prefix;
  };
  // Each prefix starts with the marker FF FE FF. For 255 units, FF then escapes to the 16-bit
  // length FF 00. 0xFFFD is the largest length in that form; 0xFFFE already needs FF FF FF and 32
  // bits. The low word of 0x10000 is zero, so a swapped word order would show.
  const std::vector<Case> cases = {
      {0, {0xFF, 0xFE, 0xFF, 0x00}},
      {2, {0xFF, 0xFE, 0xFF, 0x02}},
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {0x10000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    // An 'x' is one byte in UTF-8 and one unit in UTF-16, so the same count holds for the text and
    // its encoded form.
    const std::string text(c.units, 'x');
    ArchiveWriter w;
    w.WriteString(text);
    EXPECT_EQ(w.bytes(), Concat({c.prefix, Units(c.units)}));

    ArchiveReader r(w.bytes());
    std::string back;
    ASSERT_TRUE(r.ReadString(back)) << r.error();
    EXPECT_EQ(back, text);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(ArchiveString, NonAsciiTextIsUtf16Units) {
  ArchiveWriter w;
  w.WriteString("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // é € U+1F600
  // Nine UTF-8 bytes become four units: 00E9, 20AC and the surrogate pair D83D DE00. The length 04
  // counts units, not the three characters.
  const Bytes expected = {0xFF, 0xFE, 0xFF, 0x04, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(w.bytes(), expected);
  ArchiveReader r(w.bytes());
  std::u16string back;
  ASSERT_TRUE(r.ReadStringUtf16(back));
  EXPECT_EQ(back, u"\u00E9\u20AC\U0001F600");
}

// Narrow strings (no marker) carry text in the ANSI code page, UTF-8 here.
TEST(ArchiveString, ReadsNarrowFormInEachLength) {
  struct Case {
    Bytes bytes;
    std::string expected;
  };
  // Narrow lengths count bytes, so C3 A9 has length 2 though it is one character. 256 is written
  // as FF 00 01, and 65536 as FF FF FF 00 00 01 00.
  const std::vector<Case> cases = {
      {{0x00}, ""},
      {Concat({{0x03}, Ascii("abc")}), "abc"},
      {Concat({{0x02}, {0xC3, 0xA9}}), "\xC3\xA9"},
      {Concat({{0x01}, {0xE9}}), "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
      {Concat({{0xFF, 0x00, 0x01}, Ascii(std::string(256, 'n'))}), std::string(256, 'n')},
      {Concat({{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, Ascii(std::string(0x10000, 'n'))}),
       std::string(0x10000, 'n')},
  };
  for (const Case& c : cases) {
    ArchiveReader r(c.bytes);
    std::string back;
    ASSERT_TRUE(r.ReadString(back)) << r.error();
    EXPECT_EQ(back, c.expected);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(ArchiveString, LengthPastTheEndFailsWithoutReading) {
  // The first three inputs and the narrow one carry a complete length that exceeds the bytes left:
  // in the first, 3 bytes remain for 2 units. The others end before a length is complete. The
  // 64-bit case would overflow if the reader doubled the count before comparing.
  const std::vector<Bytes> cases = {
      {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42},             // one byte short
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 32-bit length, no text
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},          // 64-bit length near 2^64
      {0x05, 'a'},                                              // narrow, short
      {0xFF, 0xFE},                                             // cut inside the marker
      {0xFF, 0xFE, 0xFF},                                       // marker, no length
      {},
  };
  for (const Bytes& b : cases) {
    ArchiveReader r(b);
    std::string s;
    EXPECT_FALSE(r.ReadString(s));
    EXPECT_FALSE(r.ok());
    // Only the common prefix is compared, as the cause differs between the cases.
    EXPECT_NE(r.error().find("Archive error at offset"), std::string::npos) << r.error();
  }
}

TEST(ArchiveReader, FirstFailureIsSticky) {
  const Bytes b = {0x01, 0x00};
  ArchiveReader r(b);
  int32_t v;
  // Four bytes are wanted and two are there.
  EXPECT_FALSE(r.ReadInt32(v));
  const std::string first = r.error();
  uint8_t u;
  EXPECT_FALSE(r.ReadUInt8(u));  // a byte remains, but the archive has failed
  EXPECT_EQ(r.error(), first);
  // A refused read consumes nothing, so the position is still where the failed ReadInt32 began.
  EXPECT_EQ(r.position(), 0u);
}

// The class record comes once; later objects of the class carry 0x8000 + the
// class's index, where class records and objects share one index count.
TEST(ArchiveObject, ClassRecordsThenClassReferencesGoldenBytes) {
  ArchiveWriter w;
  ASSERT_TRUE(w.WriteObjectHeader("CRules", 1));       // class 1, object 2
  ASSERT_TRUE(w.WriteObjectHeader("CUserPolicy", 1));  // class 3, object 4
  ASSERT_TRUE(w.WriteObjectHeader("CUserPolicy", 1));  // object 5
  ASSERT_TRUE(w.WriteObjectHeader("CRules", 1));       // object 6
  w.WriteNullObject();
  // The name lengths are 06 and 0B, which is 11. In the last row, 03 80 refers to class 3 for
  // object 5, 01 80 refers to class 1 for object 6, and 00 00 is the null object. Objects 2 and 4
  // have no tag of their own, as a class record implies its first object.
  const Bytes expected = Concat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00},
                                 Ascii("CRules"),
                                 {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00},
                                 Ascii("CUserPolicy"),
                                 {0x03, 0x80, 0x01, 0x80, 0x00, 0x00}});
  EXPECT_EQ(w.bytes(), expected);

  ArchiveReader r(w.bytes());
  // This takes indices 1 and 2, so the next class record is 3 and its object 4, as checked below.
  EXPECT_TRUE(r.ReadObjectHeader("CRules", 1));
  ObjectTag tag;
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.kind, ObjectTag::Kind::kNew);
  EXPECT_EQ(tag.className, "CUserPolicy");
  EXPECT_EQ(tag.index, 4u);
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.className, "CUserPolicy");
  EXPECT_EQ(tag.index, 5u);
  EXPECT_TRUE(r.ReadObjectHeader("CRules", 1));
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.kind, ObjectTag::Kind::kNull);
  EXPECT_TRUE(r.AtEnd());
}

// A class whose index reaches 0x7FFF is referenced by 7FFF and a 32-bit tag.
TEST(ArchiveObject, BigClassIndexUsesThe32BitForm) {
  ArchiveWriter w;
  ASSERT_TRUE(w.WriteObjectHeader("A", 1));  // class 1, object 2
  // Each pass reuses class A and takes one index, so afterwards 0x7FFF is the next one free.
  for (uint32_t index = 3; index <= 0x7FFE; ++index) ASSERT_TRUE(w.WriteObjectHeader("A", 1));
  // Marks where the calls under test begin; the thousands of references before it are left out of
  // the comparison.
  const size_t before = w.bytes().size();
  ASSERT_TRUE(w.WriteObjectHeader("B", 2));  // class 0x7FFF, object 0x8000
  ASSERT_TRUE(w.WriteObjectHeader("B", 2));
  ASSERT_TRUE(w.WriteObjectHeader("A", 1));
  const Bytes tail(w.bytes().begin() + static_cast<std::ptrdiff_t>(before), w.bytes().end());
  // The second B is 7FFF followed by 0x80007FFF, stored as FF 7F 00 80. A stays in the short form,
  // 01 80, because the form depends on the class's index and not on how many objects exist.
  const Bytes expected = Concat({{0xFF, 0xFF, 0x02, 0x00, 0x01, 0x00},
                                 Ascii("B"),
                                 {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80},
                                 {0x01, 0x80}});
  EXPECT_EQ(tail, expected);

  ArchiveReader r(w.bytes());
  // Starts at 2 because the first header brings both class 1 and object 2; the reader's map then
  // ends at 0x7FFE, like the writer's count.
  for (uint32_t index = 2; index <= 0x7FFE; ++index) ASSERT_TRUE(r.ReadObjectHeader("A", 1)) << index;
  ObjectTag tag;
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.index, 0x8000u);
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.className, "B");
  EXPECT_EQ(tag.schema, 2);
  EXPECT_EQ(tag.index, 0x8001u);
  EXPECT_TRUE(r.ReadObjectHeader("A", 1));
  EXPECT_TRUE(r.AtEnd());
}

TEST(ArchiveObject, ObjectReferencesAndNullTags) {
  // The bytes are made by hand because ArchiveWriter has no call that writes an object reference.
  const Bytes b = Concat({{0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00},
                          Ascii("X"),                             // class 1, object 2
                          {0x02, 0x00},                           // reference to object 2
                          {0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00},   // the same in the 32-bit form
                          {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00}}); // null in the 32-bit form
  ArchiveReader r(b);
  ObjectTag tag;
  ASSERT_TRUE(r.ReadObjectTag(tag));
  // The short and the 32-bit form must give the same result. References add nothing to the map, so
  // the index is 2 both times.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(r.ReadObjectTag(tag)) << r.error();
    EXPECT_EQ(tag.kind, ObjectTag::Kind::kReference);
    EXPECT_EQ(tag.index, 2u);
    EXPECT_EQ(tag.className, "X");
  }
  ASSERT_TRUE(r.ReadObjectTag(tag));
  EXPECT_EQ(tag.kind, ObjectTag::Kind::kNull);
  EXPECT_TRUE(r.AtEnd());
}

TEST(ArchiveObject, CorruptedTagsFail) {
  // After this record the map holds the null entry, class 1 and object 2, so 3 is the first index
  // past the end. The cases below build on that.
  const Bytes classX = Concat({{0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}, Ascii("X")});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Tags with the top bit set need a class entry, so 0x8002 fails on object 2; plain tags need an
  // object, so 0x0001 fails on class 1. The length 40 00 is 64, one more than allowed, and the cut
  // name promises 6 characters but has 4.
  const std::vector<Case> cases = {
      {"class reference before any class", {0x01, 0x80}},
      {"class reference to an object", Concat({classX, {0x02, 0x80}})},
      {"class reference past the map", Concat({classX, {0x09, 0x80}})},
      {"big class reference past the map", Concat({classX, {0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80}})},
      {"object reference to a class", Concat({classX, {0x01, 0x00}})},
      {"object reference past the map", Concat({classX, {0x03, 0x00}})},
      {"empty class name", {0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
      {"class name too long", Concat({{0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00}, Ascii(std::string(64, 'A'))})},
      {"class name with a control byte", {0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x07}},
      {"class name cut short", Concat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Ascii("CRul")})},
      {"tag cut short", {0xFF}},
      {"big tag cut short", {0xFF, 0x7F, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveReader r(c.bytes);
    ObjectTag tag;
    // Leading valid records may be read; what matters is that some read fails before the input is
    // used up.
    bool okAll = true;
    while (okAll && !r.AtEnd()) okAll = r.ReadObjectTag(tag);
    if (okAll) okAll = r.ReadObjectTag(tag);  // a cut-short input needs one more read
    EXPECT_FALSE(okAll);
    EXPECT_FALSE(r.error().empty());
  }
}

TEST(ArchiveObject, HeaderChecksClassAndSchema) {
  // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a value.
  // TakeBytes moves the buffer out, so it outlives the local writer.
  auto header = [](std::string_view cls, uint16_t schema) {
    ArchiveWriter w;
    EXPECT_TRUE(w.WriteObjectHeader(cls, schema));
    return w.TakeBytes();
  };
  {
    // The bytes need a name: a temporary would be gone before the reader used it.
    const Bytes b = header("CUserPolicy", 1);
    ArchiveReader r(b);
    EXPECT_FALSE(r.ReadObjectHeader("CRules", 1));
    EXPECT_NE(r.error().find("class CUserPolicy where CRules was expected"), std::string::npos) << r.error();
  }
  {
    // The class matches here, so the check gets as far as the schema.
    const Bytes b = header("CRules", 2);
    ArchiveReader r(b);
    EXPECT_FALSE(r.ReadObjectHeader("CRules", 1));
    EXPECT_NE(r.error().find("schema 2"), std::string::npos) << r.error();
  }
  {
    // A zero word is the null tag, which is valid by itself but not where a new object is
    // required.
    const Bytes b = {0x00, 0x00};
    ArchiveReader r(b);
    EXPECT_FALSE(r.ReadObjectHeader("CRules", 1));
  }
}

// Covers both ends of the length limit, 64 refused and 63 accepted, and bytes above 0x7E. The
// buffer staying empty shows that names are checked before anything is written.
TEST(ArchiveWriter, RefusesBadClassNames) {
  ArchiveWriter w;
  EXPECT_FALSE(w.WriteObjectHeader("", 1));
  EXPECT_FALSE(w.WriteObjectHeader(std::string(64, 'A'), 1));
  EXPECT_FALSE(w.WriteObjectHeader("C\xC3\xA9", 1));
  EXPECT_TRUE(w.bytes().empty());
  EXPECT_TRUE(w.WriteObjectHeader(std::string(63, 'A'), 1));
}

// Every prefix of a valid archive fails cleanly; the full archive reads.
TEST(ArchiveReader, EveryTruncationFails) {
  // Mixes the record kinds so that cuts fall inside each of them: a class record, a class
  // reference, strings with a 3-byte and a 1-byte length, and fixed-size numbers.
  ArchiveWriter w;
  w.WriteInt32(2);
  ASSERT_TRUE(w.WriteObjectHeader("CRules", 1));
  w.WriteString(std::string(300, 'q'));
  ASSERT_TRUE(w.WriteObjectHeader("CRules", 1));
  w.WriteString("tail");
  w.WriteDouble(2.25);
  const Bytes full = w.bytes();
  auto readAll = [](const Bytes& b) {
    ArchiveReader r(b);
    int32_t n;
    std::string s;
    double d;
    // Stops at the first failed read, so values that were not read are not used.
    bool ok = r.ReadInt32(n) && r.ReadObjectHeader("CRules", 1) && r.ReadString(s) &&
              r.ReadObjectHeader("CRules", 1) && r.ReadString(s) && r.ReadDouble(d);
    // AtEnd also rejects a reader that succeeds but leaves bytes over.
    return ok && r.AtEnd();
  };
  // Without this, the failures below could come from a wrong reading order instead of the cut.
  ASSERT_TRUE(readAll(full));
  // Runs from the empty input to one byte short of the full 644, so even losing the last byte of
  // the double must be noticed.
  for (size_t len = 0; len < full.size(); ++len) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_FALSE(readAll(cut)) << len;
  }
}

}  // namespace
}  // namespace platform::archive
