/*
 * Holds the text conversions to exact results, from whole valid texts to broken ones. The tables
 * pair each input with its expected output; valid text is checked in both directions, while broken
 * text goes one way, because replacement characters cannot be turned back into what they replaced.
 */
#include "platform/text/Text.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(Utf, RoundTripsValidText) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain ascii", u"plain ascii"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9D\x84\x9E", u"\xD834\xDD1E"},             // U+1D11E, outside the BMP
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},             // U+10FFFF, the highest
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL is a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
  // A replacement covers the longest start of a valid sequence: F0 9F 98 lacks only its last byte
  // and gives one. After F4 only 80 to 8F may follow, so in F4 90 80 80 each of the four bytes
  // stands alone and gives four.
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x80", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                        // truncated at the end
      {"\xE2\x82", u"\uFFFD"},                      // one replacement for the valid prefix
      {"\xE2\x82x", u"\uFFFDx"},                    // the byte that broke it is kept
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong lead
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf, LoneSurrogatesBecomeReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), fffd);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(Utf16ToUtf8(u"a\xDC00" "b"), "a" + fffd + "b");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00\xD800"), fffd + fffd);  // wrong order is no pair
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), fffd + "x");
}

TEST(Utf16Le, EncodesAndDecodesLittleEndian) {
  // Each unit is written low byte first: 20AC becomes AC 20 and D834 becomes 34 D8.
  EXPECT_EQ(EncodeUtf16Le(u"A\u20AC\xD834\xDD1E"), std::string("A\0\xAC\x20\x34\xD8\x1E\xDD", 8));
  EXPECT_EQ(DecodeUtf16Le(std::string("A\0\xAC\x20", 4)), u"A\u20AC");
  EXPECT_EQ(DecodeUtf16Le(std::string("A\0B", 3)), u"A\uFFFD");  // odd trailing byte
  EXPECT_EQ(DecodeUtf16Le(""), u"");
}

TEST(Narrow, KeepsTheLowByteOfEachUnit) {
  EXPECT_EQ(NarrowLowByte(u"Ab\u0141\u00E9"), "Ab\x41\xE9");
  // The UTF-8 overload decodes before it cuts: C3 A9 is the one unit 00E9, which leaves the single
  // byte E9.
  EXPECT_EQ(NarrowLowByte(std::string_view("caf\xC3\xA9")), "caf\xE9");
  EXPECT_EQ(NarrowLowByte(std::string_view("\xF0\x9D\x84\x9E")), "\x34\x1E");  // both surrogates cut
}

TEST(Trim, RemovesAsciiWhiteSpaceOnly) {
  EXPECT_EQ(TrimWhite(" \t\r\n\v\fa b\t \r"), "a b");
  EXPECT_EQ(TrimWhite("   "), "");
  EXPECT_EQ(TrimWhite(""), "");
  EXPECT_EQ(TrimWhite("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space stays
}

TEST(NoCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsNoCaseAscii("Section-1", "sECTION-1"));
  EXPECT_FALSE(EqualsNoCaseAscii("[", "{"));  // differ only in bit 0x20
  // These two sit just below A and a, the lower edge of the letter ranges.
  EXPECT_FALSE(EqualsNoCaseAscii("@", "`"));
  EXPECT_FALSE(EqualsNoCaseAscii("\xC3\x89", "\xC3\xA9"));  // É and é
  EXPECT_FALSE(EqualsNoCaseAscii("ab", "abc"));
  EXPECT_TRUE(StartsWithNoCaseAscii("Report_Daily", "REPORT_"));
  EXPECT_TRUE(StartsWithNoCaseAscii("x", ""));
  EXPECT_FALSE(StartsWithNoCaseAscii("Rep", "REPORT"));
}
