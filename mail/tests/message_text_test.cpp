/*
 * Checks the helpers that prepare the text of a mail: recipients, addresses, subjects, line ends,
 * dates, message ids and attachment names. Most tests compare a fixed input with the exact result.
 * Encoded header text is instead decoded again by DecodeWords and compared with the input, with
 * IsWholeUtf8 checking each word by itself. The date test changes the time zone of the whole
 * process and restores it at its end.
 */
#include "mail/MessageText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A comma closes a recipient, even an empty one, while the text after the last comma counts only
// if it holds more than blanks. So "," gives one empty recipient, not two.
TEST(MessageTextTest, RecipientTextSplitsAtCommasAndTrims) {
  struct Case {
    const char* text;
    Strings expected;
  } cases[] = {
      {"", {}},
      {"a@x.test", {"a@x.test"}},
      {"a@x.test,b@x.test,c@x.test", {"a@x.test", "b@x.test", "c@x.test"}},
      {" a@x.test ,\tb@x.test\t, c@x.test ", {"a@x.test", "b@x.test", "c@x.test"}},
      {"a@x.test,", {"a@x.test"}},          // nothing after the last comma
      {"a@x.test,  ", {"a@x.test"}},        // nor only blanks
      {"a@x.test,,b@x.test", {"a@x.test", "", "b@x.test"}},  // an empty recipient between
      {",", {""}},
      {"a@x.test\r\n,b", {"a@x.test\r\n", "b"}},  // line breaks are not blanks: the check refuses them
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::SplitRecipients(c.text), c.expected) << "text: " << c.text;
  }
}

// An empty result means the address is accepted, any other text means it is refused. The length 5
// given with the last string keeps the zero byte and what follows it.
TEST(MessageTextTest, AddressesThatCouldBreakTheDialogueAreRefused) {
  EXPECT_EQ(mail::CheckAddress("a@x.test"), "");
  EXPECT_EQ(mail::CheckAddress("first.last+tag@sub.x.test"), "");
  for (std::string bad : {std::string(""), std::string("a@x.test\r\nRCPT TO:<b@x.test>"), std::string("a@x\n"),
                          std::string("a@x\r"), std::string("<a@x.test>"), std::string("a@x.test> SIZE=1"),
                          std::string("a\0b@x", 5)}) {
    EXPECT_NE(mail::CheckAddress(bad), "") << "address: " << bad;
  }
}

TEST(MessageTextTest, SubjectLineBreaksBecomeBlanks) {
  // CR and LF each become one blank, which is why two stand before "Bcc" and one at the end.
  EXPECT_EQ(mail::CleanSubject("Alert\r\nBcc: someone@x.test\n"), "Alert  Bcc: someone@x.test ");
}

// Decodes "=?UTF-8?B?...?=" words separated by CRLF and a blank.
std::string DecodeWords(const std::string& header, std::vector<std::string>* words = nullptr) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  size_t at = 0;
  while (at < header.size()) {
    // Words are separated by three characters, CRLF and a blank, so the next one starts at end +
    // 3.
    size_t end = header.find("\r\n ", at);
    if (end == std::string::npos) end = header.size();
    const std::string word = header.substr(at, end - at);
    if (words) words->push_back(word);
    EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    EXPECT_EQ(word.substr(word.size() - 2), "?=");
    // The prefix takes 10 characters and the closing "?=" takes 2, hence the 12 taken off the
    // length.
    const std::string b64 = word.substr(10, word.size() - 12);
    // Started afresh for each word, because each is a complete base64 text with its own padding.
    uint32_t acc = 0;
    int bits = 0;
    for (char c : b64) {
      if (c == '=') break;
      acc = (acc << 6) | uint32_t(value(c));
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += char((acc >> bits) & 0xFF);
      }
    }
    at = end == header.size() ? end : end + 3;
  }
  return out;
}

bool IsWholeUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    // The first byte gives the length of the character. A continuation byte, 0x80 to 0xBF, gives 0
    // here and fails, as it cannot start one. A word that ends after the first byte of "ü" fails
    // too, since 2 bytes are needed and 1 is left.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

TEST(MessageTextTest, SubjectIsPlainAsciiOrEncodedWords) {
  EXPECT_EQ(mail::EncodeHeaderText("Weekly report: 3 files"), "Weekly report: 3 files");

  const std::vector<std::string> texts = {
      "Überwachung – Datei gelöscht",
      "文件已删除 " + std::string(40, 'x') + " 文件已删除文件已删除文件已删除",
      "=?not an encoded word?=",  // must not be mistaken for one
      std::string(950, 'a'),      // too long for one plain line
      "emoji 😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
  };
  for (const std::string& text : texts) {
    const std::string header = mail::EncodeHeaderText(text);
    std::vector<std::string> words;
    EXPECT_EQ(DecodeWords(header, &words), text);
    for (const std::string& w : words) {
      // RFC 2047 allows an encoded word at most 75 characters, delimiters included.
      EXPECT_LE(w.size(), 75u);
      // A reader may decode each word separately, so a character split across two words could be
      // lost although the joined text is right.
      EXPECT_TRUE(IsWholeUtf8(DecodeWords(w))) << "a word splits a character: " << w;
    }
    for (char c : header) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << "8-bit byte in header";
  }
}

TEST(MessageTextTest, LineEndsBecomeCrlf) {
  // A lone LF, a lone CR and a CRLF each count as one line end, so an existing CRLF is not
  // doubled.
  EXPECT_EQ(mail::ToCrlf("a\nb\r\nc\rd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_EQ(mail::ToCrlf("no end"), "no end");
}

TEST(MessageTextTest, SevenBitOnlyForShortAsciiLines) {
  EXPECT_TRUE(mail::IsSevenBitText("Hello\r\n\tindented\r\n"));
  // The limit of 998 is for each line and leaves out the CRLF; the two lines together are much
  // longer.
  EXPECT_TRUE(mail::IsSevenBitText(std::string(998, 'x') + "\r\n" + std::string(998, 'y')));
  EXPECT_FALSE(mail::IsSevenBitText(std::string(999, 'x')));
  EXPECT_FALSE(mail::IsSevenBitText("Grüße"));
  EXPECT_FALSE(mail::IsSevenBitText("bare\rCR"));
  EXPECT_FALSE(mail::IsSevenBitText(std::string("nul\0byte", 8)));
}

TEST(MessageTextTest, DateIsRfc5322InLocalTimeWithEnglishNames) {
  const char* previous = std::getenv("TZ");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  const std::string saved = previous ? previous : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(mail::FormatMailDate(0), "Thu, 01 Jan 1970 00:00:00 +0000");
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  // In a POSIX TZ value the sign is reversed, so "IST-5:30" lies ahead of UTC. The moment is
  // 22:13:20 UTC on 14 November, and 5:30 more gives 03:43:20 on the next day.
  EXPECT_EQ(mail::FormatMailDate(1700000000), "Wed, 15 Nov 2023 03:43:20 +0530");
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // Five hours behind UTC, 22:13:20 becomes 17:13:20 on the same day.
  EXPECT_EQ(mail::FormatMailDate(1700000000), "Tue, 14 Nov 2023 17:13:20 -0500");
  if (previous) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(MessageTextTest, MessageIdsAreUniqueAndUseTheSenderDomain) {
  const std::string a = mail::MakeMessageId("alerts@corp.example");
  const std::string b = mail::MakeMessageId("alerts@corp.example");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.front(), '<');
  // 14 is the length of "@corp.example>", so this compares the end of the id. Below, 11 does the
  // same for "@localhost>", used when the sender has no domain.
  EXPECT_EQ(a.substr(a.size() - 14), "@corp.example>");
  const std::string odd = mail::MakeMessageId("no-domain");
  EXPECT_EQ(odd.substr(odd.size() - 11), "@localhost>");
}

TEST(MessageTextTest, AttachmentNameCannotAddHeaderLines) {
  EXPECT_EQ(mail::AttachmentName("/tmp/reports/week 12.csv"), "week 12.csv");
  // The folder is cut off, and CR and LF each become an underscore, so the name stays on one
  // header line.
  EXPECT_EQ(mail::AttachmentName("/tmp/a\r\nContent-Type: x.csv"), "a__Content-Type: x.csv");
  EXPECT_EQ(mail::AttachmentType("Report.CSV"), "text/csv");
  EXPECT_EQ(mail::AttachmentType("data.bin"), "application/octet-stream");
  EXPECT_EQ(mail::AttachmentType("noextension"), "application/octet-stream");
}

}  // namespace
