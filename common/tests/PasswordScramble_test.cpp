#include "common/PasswordScramble.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"

namespace {

std::u16string AllAscii() {
  std::u16string text;
  for (char16_t c = 0x01; c <= 0x7F; ++c) text += c;
  return text;
}

TEST(PasswordScrambleTest, EmptyTextStaysEmpty) {
  EXPECT_EQ(ScrambleStoredPassword(std::u16string()), u"");
  EXPECT_EQ(ScrambleStoredPassword(std::string()), "");
}

TEST(PasswordScrambleTest, ReversesAndMixesEachUnit) {
  // 'a' = 0x61 ^ 0xA7 = 0xC6 -> U+FFC6; 'b' = 0x62 ^ 0xA7 = 0xC5 -> U+FFC5.
  EXPECT_EQ(ScrambleStoredPassword(u"ab"), (std::u16string{0xFFC5, 0xFFC6}));
  // A unit whose low byte is the fixed byte becomes U+0000; the length stays.
  EXPECT_EQ(ScrambleStoredPassword(u"x\u00A7"), (std::u16string{0x0000, 0xFFDF}));
}

TEST(PasswordScrambleTest, AsciiRoundTripsAndKeepsLength) {
  const std::u16string text = AllAscii();
  const std::u16string scrambled = ScrambleStoredPassword(text);
  EXPECT_EQ(scrambled.size(), text.size());
  EXPECT_NE(scrambled, text);
  EXPECT_EQ(ScrambleStoredPassword(scrambled), text);
  EXPECT_EQ(UnscrambleStoredPassword(scrambled), text);

  // The same through UTF-8 text, as the stores keep it.
  const std::string utf8 = platform::text::Utf16ToUtf8(text);
  const std::string stored = ScrambleStoredPassword(utf8);
  EXPECT_EQ(platform::text::Utf8ToUtf16(stored).size(), text.size());
  EXPECT_EQ(UnscrambleStoredPassword(stored), utf8);
}

TEST(PasswordScrambleTest, ScrambledAsciiHoldsNoCharacterThatCutsAStoredLine) {
  for (char16_t unit : ScrambleStoredPassword(AllAscii() + u'\0')) {
    EXPECT_GE(unit, 0xFF80) << std::hex << static_cast<int>(unit);
    EXPECT_NE(unit, u'\0');
    EXPECT_NE(unit, u'\r');
    EXPECT_NE(unit, u'\n');
    EXPECT_NE(unit, u'=');
    EXPECT_NE(unit, u' ');
    EXPECT_NE(unit, u'\t');
  }
}

TEST(PasswordScrambleTest, NonAsciiUnitsKeepOnlyTheirLowByte) {
  const struct {
    char16_t in;
    char16_t twice;  // after two applications
  } cases[] = {
      {0x00E9, 0xFFE9},  // U+0080..U+00FF: high byte set
      {0x0080, 0xFF80},
      {0x00FF, 0xFFFF},
      {0x4E41, 0x0041},  // above U+00FF: low byte only
      {0x20AC, 0xFFAC},
      {0xFF80, 0xFF80},  // already in the sign-extended range
  };
  for (const auto& c : cases) {
    const std::u16string once = ScrambleStoredPassword(std::u16string(1, c.in));
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(ScrambleStoredPassword(once), std::u16string(1, c.twice)) << std::hex << static_cast<int>(c.in);
  }
}

TEST(PasswordScrambleTest, Utf8FormWorksOnUtf16Units) {
  // U+1F600 is two UTF-16 units; each is transformed on its own, so the
  // result has two units and is plain valid UTF-8.
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::u16string scrambled = platform::text::Utf8ToUtf16(ScrambleStoredPassword(smile));
  EXPECT_EQ(scrambled, ScrambleStoredPassword(platform::text::Utf8ToUtf16(smile)));
  EXPECT_EQ(scrambled.size(), 2u);
  // "é" (U+00E9) comes back as U+FFE9.
  EXPECT_EQ(ScrambleStoredPassword(ScrambleStoredPassword(std::string("\xC3\xA9"))),
            platform::text::Utf16ToUtf8(u"\uFFE9"));
}

TEST(PasswordScrambleTest, CheckedFormRefusesWhatCannotRoundTrip) {
  std::string scrambled = "untouched";
  std::string error;
  for (const std::string plain : {"p\xC3\xA9t", "\xE2\x82\xAC", "bad\xFFutf8"}) {
    EXPECT_FALSE(ScrambleStoredPasswordChecked(plain, scrambled, error)) << plain;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(scrambled, "untouched");
  }

  const std::string plain = "S3cret=pass word";
  ASSERT_TRUE(ScrambleStoredPasswordChecked(plain, scrambled, error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(scrambled, ScrambleStoredPassword(plain));
  EXPECT_EQ(UnscrambleStoredPassword(scrambled), plain);
}

}  // namespace
