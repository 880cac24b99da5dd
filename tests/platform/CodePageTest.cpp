#include <string>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/CodePage.h"

using namespace platform;
using platform_test::ScopedCodePage;

namespace {

struct RoundTrip {
  const char* codePage;
  std::string utf8;
  std::string ansi;  // expected bytes in the code page
};

// Texts go UTF-8 -> system code page -> UTF-16 -> system code page -> UTF-8
// unchanged, and the code-page bytes are the ones other programs expect.
TEST(CodePage, RoundTripsThroughTheSystemCodePage) {
  const RoundTrip cases[] = {
      {"UTF-8", "中文测试", "中文测试"},
      {"GB18030", "中文", "\xD6\xD0\xCE\xC4"},
      {"GB18030", "€", "\xA2\xE3"},
      {"UTF-8", "€", "\xE2\x82\xAC"},
      {"GB18030", "😀", "\x94\x39\xFC\x36"},  // outside the BMP: four bytes, a surrogate pair
      {"GB18030", "a=b [x]", "a=b [x]"},
      {"ISO-8859-15", "€", "\xA4"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + c.utf8);
    ScopedCodePage pin(c.codePage);
    bool lossy = true;
    std::string ansi = Utf8ToAnsi(c.utf8, &lossy);
    EXPECT_EQ(ansi, c.ansi);
    EXPECT_FALSE(lossy);
    std::u16string wide = AnsiToUtf16(ansi, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(wide, Utf8ToUtf16(c.utf8));
    EXPECT_EQ(Utf16ToAnsi(wide, &lossy), ansi);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(AnsiToUtf8(ansi, &lossy), c.utf8);
    EXPECT_FALSE(lossy);
  }
}

struct BadInput {
  const char* codePage;
  std::string bytes;
  std::u16string expected;
};

// Each invalid byte becomes one U+FFFD, the rest of the text survives and the
// caller learns that something was replaced.
TEST(CodePage, InvalidBytesBecomeReplacementCharactersAndKeepTheRest) {
  const BadInput cases[] = {
      {"UTF-8", "a\xFF" "b", u"a\uFFFDb"},
      {"UTF-8", "\xC0\xAF" "z", u"\uFFFD\uFFFDz"},          // overlong '/'
      {"UTF-8", "ab\xE4\xB8", u"ab\uFFFD\uFFFD"},           // cut off at the end
      {"GB18030", "x\xFF\xD6\xD0y", u"x\uFFFD\u4E2Dy"},
      {"GB18030", "\xD6\xD0\x81", u"\u4E2D\uFFFD"},          // lead byte at the end
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.codePage);
    ScopedCodePage pin(c.codePage);
    bool lossy = false;
    EXPECT_EQ(AnsiToUtf16(c.bytes, &lossy), c.expected);
    EXPECT_TRUE(lossy);
  }
}

// A character the target code page cannot hold becomes one '?', a surrogate
// pair included, and the conversion reports it.
TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  ScopedCodePage pin("ISO-8859-1");
  bool lossy = false;
  EXPECT_EQ(Utf16ToAnsi(u"a\u4E2D\U0001F600b\u00E9", &lossy), "a??b\xE9");
  EXPECT_TRUE(lossy);
  lossy = false;
  EXPECT_EQ(Utf8ToAnsi("x\xFFy", &lossy), "x?y");
  EXPECT_TRUE(lossy);
}

// Names that are bytes to the system (a file named in another code page)
// come back byte for byte: each invalid byte stands as a lone surrogate of
// its own, valid text converts as usual, and only a character the code page
// cannot hold is lost.
TEST(CodePage, KeptConversionGivesBackEveryByte) {
  const BadInput cases[] = {
      {"UTF-8", "caf\xE9.qly", u"caf\xDCE9.qly"},
      {"UTF-8", "a\xFF" "b/中", u"a\xDCFF" u"b/中"},
      {"UTF-8", "\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"},  // a surrogate's own UTF-8 bytes
      {"UTF-8", "ab\xE4\xB8", u"ab\xDCE4\xDCB8"},           // cut off at the end
      {"GB18030", "x\xFF\xD6\xD0y", u"x\xDCFF\u4E2Dy"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.bytes);
    ScopedCodePage pin(c.codePage);
    const std::u16string wide = AnsiToUtf16Kept(c.bytes);
    EXPECT_EQ(wide, c.expected);
    bool lossy = true;
    EXPECT_EQ(Utf16ToAnsiKept(wide, &lossy), c.bytes);
    EXPECT_FALSE(lossy);
  }
  ScopedCodePage pin("ISO-8859-1");
  bool lossy = false;
  EXPECT_EQ(Utf16ToAnsiKept(u"\u4E2D\U0001F600\xE9", &lossy), "??\xE9");
  EXPECT_TRUE(lossy);
}

TEST(CodePage, PinningChangesTheSystemCodePageUntilReleased) {
  std::string fromLocale = SystemCodePage();
  {
    ScopedCodePage pin("GB18030");
    EXPECT_EQ(SystemCodePage(), "GB18030");
    EXPECT_FALSE(SystemCodePageIsUtf8());
  }
  EXPECT_EQ(SystemCodePage(), fromLocale);
}

// Byte-count rules rely on the length of the character at a position.
TEST(CodePage, CharacterLengthFollowsTheCodePage) {
  struct Case {
    const char* codePage;
    std::string text;
    size_t pos;
    size_t length;
  };
  const Case cases[] = {
      {"GB18030", "a\xD6\xD0", 0, 1},
      {"GB18030", "a\xD6\xD0", 1, 2},
      {"GB18030", "\x94\x39\xFC\x36", 0, 4},
      {"GB18030", "\x81\x41", 0, 2},   // trail byte in the ASCII range
      {"GB18030", "\xD6", 0, 1},       // cut-off character: never past the end
      {"GB18030", "\xFF" "a", 0, 1},
      {"UTF-8", "中", 0, 3},
      {"UTF-8", "\xE4\xB8", 0, 1},
      {"UTF-8", "\x80" "a", 0, 1},
      {"UTF-8", "ab", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " pos " + std::to_string(c.pos));
    ScopedCodePage pin(c.codePage);
    EXPECT_EQ(AnsiCharLength(c.text, c.pos), c.length);
  }
}

// A long mixed text crosses every internal buffer boundary and comes back whole.
TEST(CodePage, HundredThousandCharactersRoundTrip) {
  const std::u16string pieces[] = {u"a", u"\u4E2D", u"\u20AC", u"\U0001F600", u"\u00E9", u"\n"};
  std::u16string text;
  for (size_t i = 0; text.size() < 100000; ++i) text += pieces[i % 6];
  text.resize(100000);
  if (text.back() >= 0xD800 && text.back() < 0xDC00) text.back() = u'z';  // no half pair at the end

  for (const char* codePage : {"UTF-8", "GB18030"}) {
    SCOPED_TRACE(codePage);
    ScopedCodePage pin(codePage);
    bool lossy = true;
    std::string ansi = Utf16ToAnsi(text, &lossy);
    EXPECT_FALSE(lossy);
    std::u16string back = AnsiToUtf16(ansi, &lossy);
    EXPECT_FALSE(lossy);
    ASSERT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
  }
}

// One bad byte in the middle of a long text costs exactly one character.
TEST(CodePage, OneBadByteInALongTextLosesOnlyItself) {
  std::string text(50000, 'a');
  text += '\xFF';
  text += std::string(50000, 'b');
  bool lossy = false;
  std::u16string wide = Utf8ToUtf16(text, &lossy);
  EXPECT_TRUE(lossy);
  ASSERT_EQ(wide.size(), 100001u);
  EXPECT_EQ(wide[50000], u'\uFFFD');
  EXPECT_EQ(wide.back(), u'b');
}

}  // namespace
