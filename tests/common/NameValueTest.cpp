// The name=value record, its text form, URL escaping and the text routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/common/ProgressRecorder.h"
#include "common/NameValue.h"
#include "platform/CodePage.h"

using API_ENCODE_DECODE::CNameValue;
using API_ENCODE_DECODE::CURL;

namespace {

using progress_recorder::g_calls;
using progress_recorder::RecordProgress;

CNameValue::Map Parsed(const std::string& text, int* result = nullptr) {
  CNameValue record;
  int r = record.Parse(text);
  if (result) *result = r;
  return record.GetMap();
}

class PinnedCodePage {
 public:
  explicit PinnedCodePage(const char* name) { platform::PinSystemCodePage(name); }
  ~PinnedCodePage() { platform::PinSystemCodePage(""); }
};

}  // namespace

TEST(NameValueText, SerializesToGoldenBytes) {
  const struct {
    CNameValue::Map map;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{{"a b", "1&2"}}, "a%20b=1%262"},
      {{{"current_name_list", "name%5F0=x&name%5F1=y"}, {"x", "hello"}, {"y", ""}},
       "current%5Fname%5Flist=name%255F0%3Dx%26name%255F1%3Dy&x=hello&y="},
      {{{"\xD6\xD0", "\xCE\xC4"}}, "%D6%D0=%CE%C4"},                  // GBK
      {{{"\xE4\xB8\xAD", "\xE6\x96\x87"}}, "%E4%B8%AD=%E6%96%87"},  // UTF-8
      {{{"&", "="}, {"%", "+"}, {" ", ""}}, "%20=&%25=%2B&%26=%3D"},
      {{{"", ""}}, "="},
      {{{"a.b/c", "a-b_c"}}, "a.b/c=a%2Db%5Fc"},
      // Names sort as unsigned bytes: 0xC4 after "z".
      {{{"z", "1"}, {"\xC4", "2"}, {"A", "3"}}, "A=3&z=1&%C4=2"},
  };
  for (const auto& c : cases) {
    CNameValue record;
    record.GetMap() = c.map;
    EXPECT_EQ(record.Serialize(), c.text);
    EXPECT_EQ(Parsed(c.text), c.map) << c.text;
  }
}

// The pieces view long runs that need no escaping where the values hold them;
// sizes and escapes around the runs' and the escape blocks' borders must give
// the text form that escaping each name and value gives.
TEST(NameValueText, PiecesAreTheTextFormAcrossRunBorders) {
  const size_t run = 65536, block = 64;
  const struct {
    size_t size;
    std::vector<size_t> escapes;  // where a byte that needs escaping stands
    bool viewed;                  // a run of whole blocks as long as run is left
  } cases[] = {
      {run - 1, {}, false},
      {run, {}, true},
      {run + block - 1, {}, true},
      {run, {0}, false},
      {run + 1, {0}, false},
      {run + block, {block - 1}, true},
      {run + block, {block}, false},
      {3 * run, {run, run + 1, 2 * run + 7}, true},
      {2 * run, {2 * run - 1}, true},
      {2 * run + 5, {run - 1, run + block}, false},
      // Large enough to be looked at and put together on every core.
      {80 * run + 3, {40 * run - 1, 40 * run + 3 * block}, true},
  };
  CURL url;
  for (const auto& c : cases) {
    std::string value(c.size, 'a');
    for (size_t i = 0; i < c.size; ++i) value[i] = "abcXYZ019./"[i % 11];
    for (size_t at : c.escapes) value[at] = at % 2 ? '&' : '\xE4';
    CNameValue record;
    record.GetMap() = {{"前", "x y"}, {"big", value}, {"empty", ""}, {"zz", value.substr(0, c.size / 2)}};
    std::string expected;
    for (const auto& [name, stored] : record.GetMap())
      expected += (expected.empty() ? "" : "&") + url.Escape(name) + "=" + url.Escape(stored);
    SCOPED_TRACE(testing::Message() << c.size << " " << testing::PrintToString(c.escapes));

    API_ENCODE_DECODE::CTextPieces pieces;
    record.SerializePieces(pieces);
    std::string joined;
    bool viewed = false;
    for (std::string_view view : pieces.Views()) {
      joined += view;
      viewed |= view.data() >= record.GetMap()["big"].data() &&
                view.data() < record.GetMap()["big"].data() + value.size();
    }
    EXPECT_EQ(viewed, c.viewed);  // a run long enough is not copied
    ASSERT_EQ(pieces.Length(), expected.size());
    EXPECT_TRUE(joined == expected);
    EXPECT_TRUE(record.Serialize() == expected);
    // Ranges that cross every border between views.
    size_t start = 0;
    for (std::string_view view : pieces.Views()) {
      for (size_t from : {start - std::min<size_t>(start, 3), start}) {
        const size_t to = std::min(expected.size(), start + 5);
        std::string range(to - from, '\0');
        pieces.CopyRange(from, to, range.data());
        EXPECT_EQ(range, expected.substr(from, to - from)) << from;
      }
      start += view.size();
    }
  }
}

// Laid out and escaped by its readers (the cipher's workers), ranges at a time
// in any order and on several threads at once, the text form is the one
// Serialize gives: small parts grouped, one large escaped value, viewed runs.
TEST(NameValueText, PiecesAreEscapedByTheirReadersInAnyOrder) {
  std::mt19937 rng(7);
  CNameValue record;
  for (int i = 0; i < 3000; ++i) record.GetMap()["n " + std::to_string(i)] = "值 & = " + std::to_string(rng());
  std::string large(300000, 'a'), viewed(200000, 'b');
  for (char& c : large) c = "ab &%中"[rng() % 7];
  record.GetMap()["large"] = large;
  record.GetMap()["viewed"] = viewed;
  const std::string expected = record.Serialize();

  API_ENCODE_DECODE::CTextPieces pieces;
  record.LayOutPieces(pieces);
  ASSERT_EQ(pieces.Length(), expected.size());
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t at = 0; at < expected.size();) {
    const size_t end = std::min(expected.size(), at + 1 + rng() % 100000);
    ranges.emplace_back(at, end);
    at = end;
  }
  std::shuffle(ranges.begin(), ranges.end(), rng);
  std::string copied(expected.size(), '\0');
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      for (size_t r; (r = next++) < ranges.size();)
        pieces.CopyRangeFilling(ranges[r].first, ranges[r].second, copied.data() + ranges[r].first);
    });
  for (std::thread& reader : readers) reader.join();
  EXPECT_TRUE(copied == expected);

  CNameValue empty;
  empty.LayOutPieces(pieces);
  EXPECT_EQ(pieces.Length(), 0u);
  pieces.CopyRangeFilling(0, 0, copied.data());
}

TEST(NameValueText, ParsesEdgeForms) {
  const struct {
    std::string text;
    CNameValue::Map map;
    int result;
  } cases[] = {
      {"", {}, 0},
      {"&", {}, 0},
      {"=", {{"", ""}}, 0},
      {"a", {{"a", ""}}, 0},
      {"=b", {{"", "b"}}, 0},
      {"a=b=c", {{"a", "b"}}, 0},
      {"a&&b=1", {{"a", ""}, {"b", "1"}}, 0},
      {"a%2db+c=%41%zz%4", {{"a-b+c", "A%zz%4"}}, 0},
      // A repeated name keeps its first value and does not lose what follows.
      {"a=1&a=2&b=3", {{"a", "1"}, {"b", "3"}}, -1},
      {std::string("a=1\0b=2", 7), {{"a", "1"}}, 0},
  };
  for (const auto& c : cases) {
    int result = 99;
    EXPECT_EQ(Parsed(c.text, &result), c.map) << c.text;
    EXPECT_EQ(result, c.result) << c.text;
    // Taking over the text's buffer gives the same record.
    CNameValue taking;
    EXPECT_EQ(taking.ParseTaking(std::string(c.text)), c.result) << c.text;
    EXPECT_EQ(taking.GetMap(), c.map) << c.text;
  }
  CNameValue taking;
  taking.ParseTaking("a=1&b=" + std::string(100000, 'h'));
  EXPECT_EQ(taking.GetMap()["b"], std::string(100000, 'h'));
}

TEST(NameValueText, RoundTripsAnyBytesAndNestedRecords) {
  std::mt19937 rng(7);
  auto randomText = [&](size_t maxLength) {
    std::string text(rng() % maxLength, '\0');
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    return text;
  };
  for (int round = 0; round < 50; ++round) {
    CNameValue inner;
    for (int i = 0; i < 20; ++i) inner.GetMap()[randomText(12)] = randomText(40);
    CNameValue outer;
    outer.GetMap() = inner.GetMap();
    outer.GetMap()["nested"] = inner.Serialize();

    CNameValue back;
    ASSERT_EQ(back.Parse(outer.Serialize()), 0);
    EXPECT_EQ(back.GetMap(), outer.GetMap());
    CNameValue innerBack;
    innerBack.Parse(back.GetMap()["nested"]);
    EXPECT_EQ(innerBack.GetMap(), inner.GetMap());
  }
}

// The parse's progress climbs to its total and ends there, whatever the
// number of pieces; millions of pieces make no more reports than a person
// can follow.
TEST(NameValueText, ParseProgressEndsAtItsTotalAndNeverGoesBack) {
  const std::pair<std::string, int64_t> texts[] = {
      {"a=1&&b=2", 3}, {"abc", 1}, {std::string(16 << 20, '&'), 16 << 20}};
  for (const auto& [text, count] : texts) {
    CNameValue record;
    record.SetProgressCallback(RecordProgress);
    g_calls.clear();
    const auto start = std::chrono::steady_clock::now();
    record.Parse(text);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front().done, count);
    for (size_t i = 0; i < g_calls.size(); ++i) {
      EXPECT_EQ(g_calls[i].caption, "解析内容:");
      EXPECT_EQ(g_calls[i].total, 2 * count);
      EXPECT_EQ(g_calls[i].owner, nullptr);
      if (i > 0) {
        EXPECT_GE(g_calls[i].done, g_calls[i - 1].done);
      }
    }
    EXPECT_EQ(g_calls.back().done, 2 * count);
    EXPECT_LE(static_cast<int64_t>(g_calls.size()), 3 + ms / 30) << ms << " ms";
  }
}

// A store's text, a megabyte and more of pairs, is parsed on every core: the
// record, the repeated name, a value that reports its own unescaping and a
// last value that takes the text's buffer come out as a parse in order gives
// them.
TEST(NameValueText, LargeTextParsesAsInOrder) {
  std::mt19937 rng(3);
  CURL url;
  CNameValue::Map expected;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    std::string value(40 + rng() % 60, '\0');
    for (char& c : value) c = static_cast<char>(1 + rng() % 255);
    const std::string name = "n" + std::to_string(i);
    expected[name] = value;
    text += (i > 0 ? "&" : "") + url.Escape(name) + "=" + url.Escape(value);
    if (i % 1000 == 0) text += "&";  // an empty piece
  }
  const std::string longValue(300000, '&');
  expected["long"] = longValue;
  text += "&long=" + url.Escape(longValue) + "&n5=again";
  ASSERT_GE(text.size(), 1u << 20);

  CNameValue record;
  record.SetProgressCallback(RecordProgress);
  g_calls.clear();
  EXPECT_EQ(record.Parse(text), -1);
  EXPECT_EQ(record.GetMap(), expected);
  std::vector<int64_t> ownSteps;
  for (const auto& call : g_calls)
    if (call.caption == "URL编码") ownSteps.push_back(call.done);
  g_calls.clear();
  url.SetProgressCallback(RecordProgress);
  url.Unescape(url.Escape(longValue));
  std::vector<int64_t> alone;
  for (const auto& call : g_calls) alone.push_back(call.done);
  EXPECT_EQ(ownSteps, alone);

  const std::string tail(3u << 20, 'A');
  expected["tail"] = tail;
  CNameValue taking;
  EXPECT_EQ(taking.ParseTaking(text + "&tail=" + tail), -1);
  EXPECT_EQ(taking.GetMap(), expected);
}

// A large text is parsed on every core: each pair must come out as the
// pair-by-pair parse of its piece alone gives it, whatever stray "%" forms,
// "=" runs, bytes or repeated names it holds, and wherever a piece ends.
TEST(NameValueText, LargeTextWithStrayFormsParsesPieceByPiece) {
  std::mt19937 rng(11);
  const std::string fragments[] = {"%",  "%4",  "%41", "%4g", "%%",  "%%41", "%e9", "%G1", "abc",
                                   "%2", "=x", "\xe4\xb8\xad", "%00", "+",   "%ZZ",  "%7",  "a"};
  auto randomText = [&](size_t pieces) {
    std::string text;
    for (size_t i = 0; i < pieces; ++i) text += fragments[rng() % std::size(fragments)];
    return text;
  };
  std::vector<std::string> pieces;
  for (int i = 0; i < 30000; ++i) {
    // Names repeat (the first value stays) and may be empty or stray forms.
    std::string name = i % 97 == 0 ? randomText(rng() % 3) : "n" + std::to_string(rng() % 25000);
    pieces.push_back(name + "=" + randomText(rng() % 40));
    if (i % 5000 == 0) pieces.push_back(randomText(30000));  // a long value that ends on a stray "%"
    if (i % 7000 == 0) pieces.push_back("long" + std::to_string(i) + "=" + randomText(40000) + "%4");
  }
  std::string text;
  for (const std::string& piece : pieces) text += piece + "&";
  text += "last=" + randomText(20) + "%";
  pieces.push_back(text.substr(text.rfind('&') + 1));
  ASSERT_GE(text.size(), 1u << 20);

  CNameValue::Map expected;
  bool repeated = false;
  for (const std::string& piece : pieces) {
    CNameValue alone;
    alone.Parse(piece);
    for (auto& [name, value] : alone.GetMap()) repeated |= !expected.try_emplace(name, value).second;
  }
  ASSERT_TRUE(repeated);
  for (const bool reporting : {false, true}) {
    CNameValue record, taking;
    if (reporting) {
      record.SetProgressCallback(RecordProgress);
      taking.SetProgressCallback(RecordProgress);
    }
    EXPECT_EQ(record.Parse(text), -1);
    EXPECT_EQ(record.GetMap(), expected);
    EXPECT_EQ(taking.ParseTaking(std::string(text) + std::string(1, '\0') + "cut=1"), -1);
    EXPECT_EQ(taking.GetMap(), expected);
  }
}

namespace {

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

int64_t g_residentAtStart = 0, g_residentGrowth = 0;
void SampleResident(const char*, int64_t, int64_t, void*) {
  g_residentGrowth = std::max(g_residentGrowth, ResidentBytes() - g_residentAtStart);
}

}  // namespace

TEST(NameValueText, ParseCountsPiecesAndTakesNoMemoryPerPiece) {
  // The long ones count separators across the blocks the count sums bytewise.
  const std::pair<std::string, int64_t> pieces[] = {{"&", 1},
                                                      {"a&", 1},
                                                      {"&a", 2},
                                                      {"a&&b", 3},
                                                      {"a&&", 2},
                                                      {"abc", 1},
                                                      {std::string(255, '&'), 255},
                                                      {std::string(256, '&'), 256},
                                                      {std::string(511, '&') + "a", 512}};
  for (const auto& [text, count] : pieces) {
    CNameValue record;
    record.SetProgressCallback(RecordProgress);
    g_calls.clear();
    record.Parse(text);
    ASSERT_FALSE(g_calls.empty()) << text;
    EXPECT_EQ(g_calls.front().total, 2 * count) << text;
    EXPECT_EQ(g_calls.back().done, 2 * count) << text;
  }

  // A text of nothing but separators: the parse must not hold anything per
  // (empty) piece, or a hostile file costs many times its size.
  const std::string separators(16 << 20, '&');
  CNameValue record;
  record.SetProgressCallback(SampleResident);
  g_residentGrowth = 0;
  g_residentAtStart = ResidentBytes();
  EXPECT_EQ(record.Parse(separators), 0);
  EXPECT_TRUE(record.GetMap().empty());
  EXPECT_LT(g_residentGrowth, static_cast<int64_t>(separators.size()) / 4);
}

TEST(NameValueRecord, SetAndGetHonourOverwriteEscapingAndCodePage) {
  CNameValue record;
  EXPECT_TRUE(record.SetValue("k", "a b", true, false));
  EXPECT_FALSE(record.SetValue("k", "other", false, false));
  EXPECT_EQ(record.GetValue("k", false), "a b");
  EXPECT_TRUE(record.SetValue("e", "a b&c", true, true));
  EXPECT_EQ(record.GetMap()["e"], "a%20b%26c");
  EXPECT_EQ(record.GetValue("e", true), "a b&c");
  EXPECT_EQ(record.GetValue("missing", true), "");
  record.Remove("missing");
  record.Remove("k");
  EXPECT_EQ(record.GetMap().size(), 1u);

  PinnedCodePage gbk("GB18030");
  EXPECT_TRUE(record.SetValue("zh", "\xD6\xD0", true, false, kCodePageAnsi));
  EXPECT_EQ(record.GetMap()["zh"], "\xE4\xB8\xAD");  // held as UTF-8
  EXPECT_EQ(record.GetValue("zh", false, kCodePageAnsi), "\xD6\xD0");
}

TEST(NameValueRecord, SeparatorChangesOnlySerialize) {
  CNameValue record;
  record.GetMap() = {{"a", "1"}, {"b", "2"}};
  record.SetSeparator("\r\n");
  EXPECT_EQ(record.Serialize(), "a=1\r\nb=2");
}

TEST(UrlCodec, EscapesAndUnescapes) {
  CURL url;
  const std::pair<std::string, std::string> escapes[] = {
      {"a.b/c", "a.b/c"}, {"a-b", "a%2Db"}, {" ", "%20"}, {"_", "%5F"}, {"&", "%26"},
      {"\xC4", "%C4"},   {"", ""},         {std::string("\0", 1), "%00"},
  };
  for (const auto& [plain, escaped] : escapes) {
    EXPECT_EQ(url.Escape(plain), escaped);
    EXPECT_EQ(url.Unescape(escaped), plain);
  }
  // Anything that is no escape is copied as it is.
  const std::pair<std::string, std::string> unescapes[] = {
      {"a%2db+c", "a-b+c"}, {"%", "%"},     {"100%", "100%"}, {"%4", "%4"},
      {"%zz", "%zz"},       {"%%41", "%A"}, {"%4g1", "%4g1"},
  };
  for (const auto& [text, plain] : unescapes) EXPECT_EQ(url.Unescape(text), plain) << text;
  EXPECT_EQ(CURL::FromHexDigit('g'), -1);
  EXPECT_EQ(CURL::ToHexDigit(11), 'B');
}

// Every byte, at the edges and inside of runs long enough to be copied in
// blocks: only 0-9, a-z, A-Z, "/" and "." stay as they are.
TEST(UrlCodec, EveryByteEscapesAloneAndInsideLongRuns) {
  CURL url;
  for (int b = 0; b < 256; ++b) {
    const bool kept = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '/' || b == '.';
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", b);
    const std::string one = kept ? std::string(1, static_cast<char>(b)) : std::string(escaped);
    for (size_t at : {0, 1, 63, 64, 127, 150, 199}) {
      std::string text(200, 'A');
      text[at] = static_cast<char>(b);
      ASSERT_EQ(url.Escape(text), std::string(at, 'A') + one + std::string(199 - at, 'A')) << b << " at " << at;
    }
  }
}

// Long texts are unescaped many bytes at a time, with or without progress:
// at every length and place the result is that of the rule byte by byte, for
// escapes at block edges, broken ones, "%" before an escape and at the end.
TEST(UrlCodec, UnescapeKeepsTheByteRuleAtEveryLengthAndPlace) {
  const auto byRule = [](std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const int high = i + 2 < text.size() && text[i] == '%' ? CURL::FromHexDigit(text[i + 1]) : -1;
      const int low = high >= 0 ? CURL::FromHexDigit(text[i + 2]) : -1;
      if (low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  const std::string alphabet = std::string("%%%%4aFg1z&\xC4") + '\0';
  std::mt19937 rng(7);
  CURL quiet, reporting;
  reporting.SetProgressCallback(RecordProgress);
  for (size_t length = 0; length < 300; ++length) {
    for (int round = 0; round < 20; ++round) {
      std::string text(length, '\0');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
      ASSERT_EQ(quiet.Unescape(text), byRule(text)) << length;
    }
  }
  // A long run without "%" (an embedded file's hexadecimal text) after or
  // before escapes, ending anywhere near a block's edge.
  for (const size_t run : {63u, 64u, 79u, 80u, 81u, 145u, 4096u})
    for (const std::string_view head : {"", "%41", "%4"})
      for (const std::string_view tail : {"", "%41", "%", "%4G"}) {
        const std::string text = std::string(head) + std::string(run, 'A') + std::string(tail);
        EXPECT_EQ(quiet.Unescape(text), byRule(text)) << run << head << tail;
      }
  std::string large(200000, '\0');
  for (char& c : large) c = alphabet[rng() % alphabet.size()];
  const std::string expected = byRule(large);
  EXPECT_EQ(quiet.Unescape(large), expected);
  EXPECT_EQ(reporting.Unescape(large), expected);
}

TEST(UrlCodec, UnescapeReportsStepsOnMultiplesOf65536) {
  CURL url;
  url.SetProgressCallback(RecordProgress);
  auto reported = [&](const std::string& text) {
    g_calls.clear();
    url.Unescape(text);
    std::vector<int64_t> done;
    for (const auto& call : g_calls) {
      EXPECT_EQ(call.caption, "URL编码");
      EXPECT_EQ(call.total, static_cast<int64_t>(text.size()));
      done.push_back(call.done);
    }
    return done;
  };
  EXPECT_EQ(reported(std::string(200000, 'x')), (std::vector<int64_t>{0, 65536, 131072, 196608}));
  // An escape that starts at 65535 covers 65536, which no step then starts.
  EXPECT_EQ(reported(std::string(65535, 'x') + "%41" + std::string(100, 'x')), (std::vector<int64_t>{0}));
  EXPECT_TRUE(reported(std::string(65536, 'x')).empty());  // not longer than 65536
}

TEST(TextRoutines, SplitString) {
  const std::tuple<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {",a", {"", "a"}},
      {",", {""}},
      {"abc", {"abc"}},
  };
  for (const auto& [text, pieces] : cases) {
    std::vector<std::string> list = {"stale"};
    EXPECT_EQ(SplitString(text, list, ','), static_cast<int>(pieces.size())) << text;
    EXPECT_EQ(list, pieces) << text;
  }
}

TEST(TextRoutines, FormatHasNoLengthLimit) {
  std::string long1(3000, 'q');
  EXPECT_EQ(FormatStdString("<%s|%d>", long1.c_str(), 42), "<" + long1 + "|42>");
  EXPECT_EQ(FormatStdString("name_%d", 7), "name_7");
}

TEST(TextRoutines, ConvertBetweenCodePages) {
  PinnedCodePage gbk("GB18030");
  EXPECT_EQ(NarrowToWide("\xD6\xD0" "a"), u"中a");
  EXPECT_EQ(WideToNarrow(u"中a"), "\xD6\xD0" "a");
  EXPECT_EQ(AcpToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(Utf8ToAcp("\xE4\xB8\xAD"), "\xD6\xD0");
  EXPECT_EQ(ChangeCodePage("\xD6\xD0", kCodePageAnsi, kCodePageUtf8), "\xE4\xB8\xAD");
  EXPECT_EQ(ChangeCodePage("\xE4\xB8\xAD", kCodePageUtf8, kCodePageAnsi), "\xD6\xD0");
  EXPECT_EQ(ChangeCodePage("\xD6\xD0", kCodePageAnsi, kCodePageAnsi), "\xD6\xD0");
  // Text taken whole converts as text handed over as a view; plain ASCII comes
  // back as it is, and a conversion still ends the text at a NUL.
  const std::string mixed = std::string("a\xD6\xD0", 3), nul = std::string("ab\0c", 4);
  for (const auto& [text, from, to] : {std::tuple{mixed, kCodePageAnsi, kCodePageUtf8},
                                       std::tuple{std::string("plain text 1"), kCodePageAnsi, kCodePageUtf8},
                                       std::tuple{nul, kCodePageAnsi, kCodePageUtf8},
                                       std::tuple{nul, kCodePageUtf8, kCodePageUtf8}})
    EXPECT_EQ(ChangeCodePageTaking(std::string(text), from, to), ChangeCodePage(text, from, to));
  EXPECT_EQ(ChangeCodePage(nul, kCodePageAnsi, kCodePageUtf8), "ab");
  EXPECT_EQ(ChangeCodePage(nul, kCodePageUtf8, kCodePageUtf8), nul);
  EXPECT_EQ(SystemText("读取文件:"), "\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE:");

  std::u16string wide(70000, u'中');
  EXPECT_EQ(WideToNarrow(wide).size(), 140000u);
  // Invalid input is replaced, never the end of the text.
  EXPECT_EQ(NarrowToWide("a\xFF" "b").back(), u'b');
}
