#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/PlatformTestSupport.h"
#include "platform/IniDocument.h"

using namespace platform;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<IniWrite> InSection(const std::string& section, const Pairs& pairs) {
  std::vector<IniWrite> writes;
  for (const auto& [key, value] : pairs) writes.push_back({section, key, value});
  return writes;
}

// Many keys set in one walk give exactly the lines that setting them one by
// one gives: changed lines keep their spelling, new keys follow the section's
// last key in order, duplicates in the batch act on the line already made.
TEST(IniDocumentBatch, OneSectionWritesWhatSetWritesKeyByKey) {
  const std::string documents[] = {
      "",
      "; only a comment",
      "[List]\r\nN=1\r\nP0=a\r\n; trailing comment\r\n\r\n[Next]\r\nP1=other\r\n",
      "[other]\nx=1\n[LIST]\n  p0 = \"a\" \nflag\nP0=second\n[list]\nN=9",
      "[List]",
      "[List]\nN=2",
  };
  const Pairs batches[] = {
      {},
      {{"N", "1"}},
      {{"P0", "a"}, {"P1", "b"}, {" P2 ", "c"}, {"N", "3"}, {"K", "-1"}},
      {{"P0", "x"}, {"p0", "y"}, {"NEW", "1"}, {"new", "2"}, {"flag", "now"}},
      {{"n", "2"}, {"P1", " spaced "}, {"K", ""}},
  };
  for (IniEncoding encoding : {IniEncoding::kAnsi, IniEncoding::kUtf8}) {
    for (const std::string& text : documents) {
      for (const Pairs& pairs : batches) {
        SCOPED_TRACE(text + " | " + std::to_string(pairs.size()));
        IniDocument one = IniDocument::Parse(text, encoding);
        IniDocument many = IniDocument::Parse(text, encoding);
        bool changedOne = false;
        for (const auto& [key, value] : pairs) changedOne = one.Set(" list ", key, value) || changedOne;
        EXPECT_EQ(many.SetAll(InSection(" list ", pairs)), changedOne);
        EXPECT_EQ(many.Serialize(), one.Serialize());
      }
    }
  }
}

// In GB18030 a trail byte may be an ASCII letter: 0x81 0x41 and 0x81 0x61 are
// different names, which a byte-wise fold would merge.
TEST(IniDocumentBatch, NamesFoldByCharacter) {
  platform_test::ScopedCodePage pin("GB18030");
  const std::string text = "[S]\n\x81\x41=upper\nKey=1\n";
  const Pairs pairs = {{"\x81\x61", "lower"}, {"KEY", "2"}, {"\x81\x41", "UPPER"}};
  IniDocument one = IniDocument::Parse(text, IniEncoding::kAnsi);
  IniDocument many = IniDocument::Parse(text, IniEncoding::kAnsi);
  for (const auto& [key, value] : pairs) one.Set("s", key, value);
  many.SetAll(InSection("s", pairs));
  EXPECT_EQ(many.Serialize(), "[S]\n\x81\x41=UPPER\nKey=2\n\x81\x61=lower\n");
  EXPECT_EQ(many.Serialize(), one.Serialize());
}

// A document changed in place answers every lookup as the same text read
// afresh does: sections made, emptied, removed and added in batches move
// every section after them.
TEST(IniDocumentLookup, ChangedDocumentReadsAsItsText) {
  using Change = std::function<void(IniDocument&)>;
  const Change changes[] = {
      [](IniDocument& doc) { doc.Set("new", "k", "1"); },
      [](IniDocument& doc) { doc.Set("a", "added", "2"); },
      [](IniDocument& doc) { doc.DeleteKey("a", "x"); },
      [](IniDocument& doc) { doc.DeleteSection("B"); },
      [](IniDocument& doc) { doc.SetAll({{"a", "y", "3"}, {"fresh", "z", "4"}, {"c", "w", "5"}}); },
      [](IniDocument& doc) { doc.DeleteSection("a"); },
  };
  const std::string sections[] = {"a", "b", "c", "new", "fresh"};
  const std::vector<std::string> keys = {"x", "y", "z", "w", "k", "added"};
  IniDocument doc = IniDocument::Parse("[a]\nx=1\n[b]\nx=2\n[A]\ny=dup\n[c]\nx=3\n[b]\nw=again\n",
                                       IniEncoding::kUtf8);
  for (const Change& change : changes) {
    change(doc);
    const IniDocument reread = IniDocument::Parse(doc.Serialize(), IniEncoding::kUtf8);
    SCOPED_TRACE(doc.Serialize());
    EXPECT_EQ(doc.SectionNames(), reread.SectionNames());
    for (const std::string& section : sections) {
      EXPECT_EQ(doc.Keys(section), reread.Keys(section)) << section;
      EXPECT_EQ(doc.FindAll(section, keys), reread.FindAll(section, keys)) << section;
      for (const std::string& key : keys) EXPECT_EQ(doc.Find(section, key), reread.Find(section, key));
    }
  }
}

// The read-only reader answers every read as the document of the same bytes:
// line ends of every kind, sections and keys repeated in another case,
// comments, lines without '=', headers not closed or closed twice, the
// byte-order marks, and names whose trail bytes look like ']' or a letter.
TEST(IniReader, ReadsEveryFileAsTheDocumentDoes) {
  const auto utf16 = [](std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes.append({c, '\0'});
    return bytes + "x";  // an odd last byte
  };
  const std::string common =
      "; head\r\n[a]\r\nx = 1 \r\n X=dup\ry=cr\n[B]\nx=\"q\"\n  [ a ]  \nz=later\n[unclosed\nw=2\n"
      "[b]x]\nw=3\n=empty\n;k=no\n[]\nk=v\n[c]\n\n[C]\nk=last";
  struct Case {
    const char* codePage;
    IniEncoding plain;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", IniEncoding::kUtf8, common},
      {"UTF-8", IniEncoding::kAnsi, "\xEF\xBB\xBF" + common},
      {"UTF-8", IniEncoding::kUtf8, utf16(common)},
      {"GB18030", IniEncoding::kAnsi, common},
      {"GB18030", IniEncoding::kAnsi,
       "[\x81\x5D]\n\x81\x41=hidden\n[\x81\x5D]]\n\x81\x41=upper\n\x81\x61=lower\nk=1\n"},
      {"UTF-8", IniEncoding::kUtf8, ""},
  };
  const std::vector<std::string> sections = {"a", " A ", "b", "B", "b]x", "", "c", "unclosed",
                                             "\x81\x5D", "missing"};
  const std::vector<std::string> keys = {"x", "X", "y", "z", "w", "", "k", "\x81\x41", "\x81\x61",
                                         ";k", "none"};
  for (const Case& c : cases) {
    platform_test::ScopedCodePage pin(c.codePage);
    SCOPED_TRACE(c.bytes);
    const IniDocument doc = IniDocument::Parse(c.bytes, c.plain);
    const IniReader reader = IniReader::Parse(c.bytes, c.plain);
    EXPECT_EQ(reader.Encoding(), doc.Encoding());
    EXPECT_EQ(reader.SectionNames(), doc.SectionNames());
    for (const std::string& section : sections) {
      SCOPED_TRACE(section);
      EXPECT_EQ(reader.Keys(section), doc.Keys(section));
      EXPECT_EQ(reader.FindAll(section, keys), doc.FindAll(section, keys));
      for (const std::string& key : keys) EXPECT_EQ(reader.Find(section, key), doc.Find(section, key)) << key;
    }
  }
}

}  // namespace
