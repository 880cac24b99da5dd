#include "common/NameValue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/Chunked.h"
#include "common/Progress.h"
#include "platform/CodePage.h"
#include "platform/File.h"

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr size_t kUnescapeReportStep = 65536;

// Value of a hexadecimal digit of either case, -1 for any other byte: a
// table, since unescaping a store looks up two digits per escaped byte.
constexpr std::array<signed char, 256> MakeDigitTable() {
  std::array<signed char, 256> values{};
  for (auto& v : values) v = -1;
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<signed char>(c);
  for (int c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<signed char>(10 + c);
  return values;
}
constexpr std::array<signed char, 256> kDigitValue = MakeDigitTable();

std::string_view CutAtNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// True when every byte is ASCII and none is NUL: every code page this system
// runs under keeps such a text as it is, and a conversion would only copy it
// (it cuts at a NUL, so a text holding one still goes through it).
bool IsPlainAscii(std::string_view text) {
  // One test per byte and no early exit, so the compiler checks many bytes
  // per instruction: a value may be an embedded file of a hundred megabytes.
  bool plain = true;
  for (char c : text) plain &= static_cast<unsigned char>(c - 1) < 0x7F;
  return plain;
}

// 1 for a byte the text form escapes, 0 for one it keeps as it is ("."
// "/" "0".."9" are one run of codes, the letters two more). Arithmetic on
// bytes without a branch, so the loops below test many bytes per instruction.
constexpr unsigned char IsUnsafe(unsigned char c) {
  const unsigned char digit = c - '.', letter = (c | 0x20) - 'a';
  return (digit >= 12) & (letter >= 26);
}

// Escaping looks at blocks of this many bytes at once: a block that needs no
// escape (all of an embedded file's hexadecimal text) is copied whole.
constexpr size_t kEscapeBlock = 64;

bool BlockIsSafe(const char* block) {
  unsigned char unsafe = 0;
  for (size_t i = 0; i < kEscapeBlock; ++i) unsafe |= IsUnsafe(static_cast<unsigned char>(block[i]));
  return unsafe == 0;
}

// Sums of up to 255 tests fit one byte, as in CountByte below.
size_t EscapedLength(std::string_view text) {
  size_t unsafe = 0;
  for (size_t start = 0; start < text.size(); start += 255) {
    const std::string_view block = text.substr(start, 255);
    unsigned char sum = 0;
    for (char c : block) sum += IsUnsafe(static_cast<unsigned char>(c));
    unsafe += sum;
  }
  return text.size() + 2 * unsafe;
}

char* WriteEscapedBytes(char* out, std::string_view text) {
  for (unsigned char c : text) {
    if (!IsUnsafe(c)) {
      *out++ = static_cast<char>(c);
    } else {
      *out++ = '%';
      *out++ = kUpperDigits[c >> 4];
      *out++ = kUpperDigits[c & 15];
    }
  }
  return out;
}

// Writes the escaped text at out and answers the position after it; the
// caller sized the target with EscapedLength, so the text form is built in one
// allocation however large the record is.
char* WriteEscaped(char* out, std::string_view text) {
  size_t at = 0;
  for (; at + kEscapeBlock <= text.size(); at += kEscapeBlock) {
    const char* block = text.data() + at;
    if (BlockIsSafe(block)) {
      std::memcpy(out, block, kEscapeBlock);
      out += kEscapeBlock;
    } else {
      out = WriteEscapedBytes(out, text.substr(at, kEscapeBlock));
    }
  }
  return WriteEscapedBytes(out, text.substr(at));
}

// Runs of a value that need no escaping and are at least this long are
// viewed where the value holds them rather than copied.
constexpr size_t kViewedRun = 65536;
// A text form or value at least this long is put together or looked at on
// every core.
constexpr size_t kParallelCopyFrom = 4 << 20;
// A text form at least this long, of pairs this long on average, is parsed on
// every core, this many pairs at a time. Shorter pairs are left to one
// thread: a text of nothing but separators would need a list of millions.
constexpr size_t kParallelParseFrom = 1 << 20;
constexpr size_t kParallelParsePieceBytes = 32;
constexpr size_t kParsePairsPerChunk = 128;

using TextPart = API_ENCODE_DECODE::CTextPieces::Part;
// The parts of the text form are escaped in groups of about this many bytes:
// a reader of a range escapes the few groups it touches.
constexpr size_t kFillGroup = 65536;

// Which whole blocks of value need no escaping; a large value is looked at
// on every core.
std::vector<char> SafeBlocks(std::string_view value) {
  std::vector<char> safe(value.size() / kEscapeBlock);
  chunked::ForEachChunk(
      safe.size() * kEscapeBlock, kParallelCopyFrom,
      [&](size_t begin, size_t end) {
        for (size_t at = begin; at < end; at += kEscapeBlock) safe[at / kEscapeBlock] = BlockIsSafe(value.data() + at);
      },
      [](size_t) {});
  return safe;
}

// The parts of a value: its long runs that need no escaping viewed, the rest
// escaped. The runs are found block by block, as WriteEscaped copies them.
void AddValueParts(std::string_view value, std::vector<TextPart>& parts) {
  if (value.size() < kViewedRun) {
    if (!value.empty()) parts.push_back({value, TextPart::kEscaped});
    return;
  }
  const std::vector<char> safe = SafeBlocks(value);
  size_t pending = 0;  // the value before it is in parts
  size_t block = 0;
  while (block < safe.size()) {
    if (!safe[block]) {
      ++block;
      continue;
    }
    size_t end = block + 1;
    while (end < safe.size() && safe[end]) ++end;
    const size_t at = block * kEscapeBlock, runEnd = end * kEscapeBlock;
    if (runEnd - at >= kViewedRun) {
      if (at > pending) parts.push_back({value.substr(pending, at - pending), TextPart::kEscaped});
      parts.push_back({value.substr(at, runEnd - at), TextPart::kViewed});
      pending = runEnd;
    }
    block = end;
  }
  if (pending < value.size()) parts.push_back({value.substr(pending), TextPart::kEscaped});
}

// How often c occurs in text. Sums of up to 255 comparisons fit one byte, so
// the compiler compares many bytes per instruction; std::count widens every
// comparison to 64 bits and ran at a ninth of this speed on a store's text.
size_t CountByte(std::string_view text, char c) {
  size_t total = 0;
  for (size_t start = 0; start < text.size(); start += 255) {
    const std::string_view block = text.substr(start, 255);
    unsigned char sum = 0;
    for (char byte : block) sum += byte == c;
    total += sum;
  }
  return total;
}

// The pieces of SplitString, as views into text.
std::vector<std::string_view> SplitViews(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}


// A pair's name and value as views into the text form: the name, then the
// value up to the next name/value separator (further parts are dropped).
// empty for an empty piece, which holds no pair.
struct PairText {
  std::string_view name;
  std::string_view value;
  bool empty = true;
};

PairText SplitPair(std::string_view piece, char nameValueSeparator) {
  const size_t split = piece.find(nameValueSeparator);
  PairText pair{piece.substr(0, split), {}, false};
  if (split != std::string_view::npos) {
    pair.value = piece.substr(split + 1);
    pair.value = pair.value.substr(0, pair.value.find(nameValueSeparator));
  }
  return pair;
}

// Only a last value that fills most of the buffer takes it over (a small one
// must not keep a buffer of many megabytes alive), and only when it needs no
// unescaping.
bool TakesBuffer(std::string_view value, bool last, const std::string* owner) {
  return owner != nullptr && last && value.size() * 2 >= owner->size() && value.find('%') == std::string_view::npos;
}

std::string TakeBuffer(std::string_view value, std::string& owner) {
  const size_t offset = value.data() - owner.data(), length = value.size();
  owner.erase(0, offset);  // moves within memory already in use
  owner.resize(length);
  return std::move(owner);
}

// A text and how many separators it holds.
struct CountedText {
  std::string_view text;
  size_t separators = 0;
};

// The text up to its first NUL and its separators; a large text is looked at
// a chunk per core.
CountedText CutAndCount(std::string_view text, char separator) {
  if (text.size() < kParallelParseFrom) {
    text = CutAtNul(text);
    return {text, CountByte(text, separator)};
  }
  const size_t chunks = (text.size() + kCodecChunk - 1) / kCodecChunk;
  std::vector<size_t> nuls(chunks, std::string_view::npos), counts(chunks);
  chunked::ForEachChunk(text.size(), 0, [&](size_t begin, size_t end) {
    std::string_view part = text.substr(begin, end - begin);
    const size_t nul = part.find('\0');
    if (nul != std::string_view::npos) {
      nuls[begin / kCodecChunk] = begin + nul;
      part = part.substr(0, nul);
    }
    counts[begin / kCodecChunk] = CountByte(part, separator);
  }, [](size_t) {});
  size_t separators = 0;
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    separators += counts[chunk];
    if (nuls[chunk] != std::string_view::npos) return {text.substr(0, nuls[chunk]), separators};
  }
  return {text, separators};
}

// Where each of the count pieces of text ends (a separator, or the end of
// the text for the last), found a chunk of the text per core.
std::vector<size_t> PieceEnds(std::string_view text, size_t count, char separator) {
  std::vector<std::vector<size_t>> found((text.size() + kCodecChunk - 1) / kCodecChunk);
  chunked::ForEachChunk(text.size(), kParallelParseFrom, [&](size_t begin, size_t end) {
    const std::string_view part = text.substr(begin, end - begin);
    std::vector<size_t>& ends = found[begin / kCodecChunk];
    for (size_t at = part.find(separator); at != std::string_view::npos; at = part.find(separator, at + 1))
      ends.push_back(begin + at);
  }, [](size_t) {});
  std::vector<size_t> ends;
  ends.reserve(count);
  for (const std::vector<size_t>& chunk : found) ends.insert(ends.end(), chunk.begin(), chunk.end());
  if (ends.size() < count) ends.push_back(text.size());
  return ends;
}

// Unescaping looks for "%" in blocks of this many bytes, and copies a short
// run of kept bytes this many at a time.
constexpr size_t kPercentBlock = 64, kShortCopy = 16;

// Where "%" is among the 64 bytes at block, one bit per byte.
uint64_t PercentBits(const char* block) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i percent = _mm_set1_epi8('%');
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto found = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, percent)));
    bits |= static_cast<uint64_t>(found) << (16 * part);
  }
#else
  for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(block[i] == '%') << i;
#endif
  return bits;
}

// Unescapes text into out (room for text.size() bytes) and answers where the
// output ends; Unescape without progress. A store's text is mostly escapes a
// few bytes apart, and a loop that chose per byte mispredicted about every
// other one, and one that searched from each escape for the next waited on
// each search: here the "%" of 64 bytes are found at once and taken in turn.
// A "%" never stands among the digits of an escape, so each one found is
// where an escape or a kept "%" begins, and the bytes before it are kept.
char* UnescapeQuietly(std::string_view text, char* out) {
  constexpr size_t kBlock = kPercentBlock, kCopy = kShortCopy;
  const char* in = text.data();
  const size_t length = text.size();
  size_t done = 0;  // the input before it is written
  // A block leaves room after it for an escape's digits and for the copy of
  // kCopy bytes that keeps a short run (the output never gets ahead of the
  // input, so the copy stays within out).
  size_t block = 0;
  for (; block + kBlock + kCopy <= length; block += kBlock) {
    for (uint64_t bits = PercentBits(in + block); bits != 0; bits &= bits - 1) {
      const size_t at = block + static_cast<size_t>(std::countr_zero(bits));
      const size_t run = at - done;
      if (run <= kCopy)
        std::memcpy(out, in + done, kCopy);
      else
        std::memcpy(out, in + done, run);
      out += run;
      const int high = kDigitValue[static_cast<unsigned char>(in[at + 1])];
      const int low = kDigitValue[static_cast<unsigned char>(in[at + 2])];
      if ((high | low) >= 0) {
        *out++ = static_cast<char>(high * 16 + low);
        done = at + 3;
      } else {
        *out++ = '%';  // not an escape: kept as it is
        done = at + 1;
      }
    }
  }
  // The blocks hold no "%" after the last one taken: a long run without
  // escapes (an embedded file's hexadecimal text) is copied at once.
  if (block > done) {
    std::memcpy(out, in + done, block - done);
    out += block - done;
    done = block;
  }
  for (size_t i = done; i < length; ++i) {
    const int high = in[i] == '%' && i + 2 < length ? kDigitValue[static_cast<unsigned char>(in[i + 1])] : -1;
    const int low = high >= 0 ? kDigitValue[static_cast<unsigned char>(in[i + 2])] : -1;
    if (low >= 0) {
      *out++ = static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      *out++ = in[i];
    }
  }
  return out;
}

// The length text unescapes to. Every "%" stands for an escape or for itself
// (it is never among an escape's digits), so each one is told apart on its
// own: an escape when two hexadecimal digits follow it.
size_t UnescapedLength(std::string_view text) {
  const char* in = text.data();
  const size_t length = text.size();
  const auto isEscape = [in](size_t percent) {
    return (kDigitValue[static_cast<unsigned char>(in[percent + 1])] |
            kDigitValue[static_cast<unsigned char>(in[percent + 2])]) >= 0;
  };
  size_t escapes = 0, at = 0;
  // A block leaves room after it for the digits of its last "%".
  for (; at + kPercentBlock + 2 <= length; at += kPercentBlock)
    for (uint64_t bits = PercentBits(in + at); bits != 0; bits &= bits - 1)
      escapes += isEscape(at + static_cast<size_t>(std::countr_zero(bits)));
  for (; at + 2 < length; ++at) escapes += in[at] == '%' && isEscape(at);
  return length - 2 * escapes;
}

// The room UnescapeInto needs for text, which unescapes to length bytes:
// UnescapeQuietly writes no further than the text is long, nor further than
// a short copy past its output. A short name stays within the string itself.
size_t UnescapeRoom(std::string_view text, size_t length) { return std::min(text.size(), length + kShortCopy); }

// Unescapes text into out, in room of the size UnescapeRoom tells: a store's
// text is mostly escapes, and room as long as the text was about twice what
// its values need. The room of a large value (an embedded file) is taken as
// ResizeLargeText takes it: faulted in a page at a time, the copy of a
// hundred megabytes took four times as long.
void UnescapeInto(std::string_view text, size_t room, std::string& out) {
  platform::ResizeLargeText(out, room);
  out.resize(static_cast<size_t>(UnescapeQuietly(text, out.data()) - out.data()));
}

// Puts a pair into map unless its name is there already (false then). The
// pairs of a text form come in ascending order, and each is put at the end
// without looking for its place.
bool InsertPair(API_ENCODE_DECODE::CNameValue::Map& map, std::string&& name, std::string&& value) {
  if (map.empty() || map.rbegin()->first < name) {
    map.emplace_hint(map.end(), std::move(name), std::move(value));
    return true;
  }
  return map.try_emplace(std::move(name), std::move(value)).second;
}

}  // namespace

namespace API_ENCODE_DECODE {

char CURL::ToHexDigit(int n) { return kUpperDigits[n & 15]; }

int CURL::FromHexDigit(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

std::string CURL::Escape(std::string_view text) const {
  std::string out(EscapedLength(text), '\0');
  WriteEscaped(out.data(), text);
  return out;
}

std::string CURL::Unescape(std::string_view text) const {
  const size_t length = text.size();
  std::string out;
  platform::ResizeLargeText(out, length);
  char* write = out.data();

  if (m_progress == nullptr || length <= kUnescapeReportStep) {
    out.resize(UnescapeQuietly(text, write) - out.data());
    return out;
  }
  // Progress is due at every step that starts on a multiple of 65536: the
  // text is unescaped a step at a time, an escape that a step's end cuts
  // taken whole with it (the step it covers then starts nowhere).
  const std::string caption = SystemText("URL编码");
  const auto isEscape = [&](size_t at) {
    return text[at] == '%' && at + 2 < length &&
           (kDigitValue[static_cast<unsigned char>(text[at + 1])] |
            kDigitValue[static_cast<unsigned char>(text[at + 2])]) >= 0;
  };
  for (size_t at = 0; at < length;) {
    if (at % kUnescapeReportStep == 0)
      m_progress(caption.c_str(), static_cast<int64_t>(at), static_cast<int64_t>(length), nullptr);
    size_t end = std::min(length, (at / kUnescapeReportStep + 1) * kUnescapeReportStep);
    for (size_t cut = std::max(at, end - std::min<size_t>(end, 2)); cut < end; ++cut)
      if (isEscape(cut)) end = cut + 3;
    write = UnescapeQuietly(text.substr(at, end - at), write);
    at = end;
  }
  out.resize(write - out.data());
  return out;
}

bool CNameValue::SetValue(const std::string& name, const std::string& value, bool overwrite, bool urlEncode,
                          int codePage) {
  if (!overwrite && m_map.count(name) != 0) return false;
  Put(name, ChangeCodePage(value, codePage, m_codePage), urlEncode);
  return true;
}

bool CNameValue::SetValue(const std::string& name, std::string&& value, bool overwrite, bool urlEncode,
                          int codePage) {
  if (!overwrite && m_map.count(name) != 0) return false;
  Put(name, ChangeCodePageTaking(std::move(value), codePage, m_codePage), urlEncode);
  return true;
}

void CNameValue::Put(const std::string& name, std::string stored, bool urlEncode) {
  if (urlEncode) {
    CURL url;
    url.SetProgressCallback(m_progress);
    stored = url.Escape(stored);
  }
  m_map.insert_or_assign(name, std::move(stored));
}

std::string CNameValue::GetValue(const std::string& name, bool urlDecode, int codePage) const {
  auto it = m_map.find(name);
  if (it == m_map.end()) return std::string();
  if (!urlDecode) return ChangeCodePage(it->second, m_codePage, codePage);
  CURL url;
  url.SetProgressCallback(m_progress);
  return ChangeCodePageTaking(url.Unescape(it->second), m_codePage, codePage);
}

void CNameValue::Remove(const std::string& name) { m_map.erase(name); }

void CNameValue::Clear() { m_map.clear(); }

std::string CNameValue::Serialize() const {
  CTextPieces pieces;
  SerializePieces(pieces);
  // Nothing viewed: the pieces' own buffer is the text form.
  if (pieces.m_escaped.size() == pieces.m_length) return std::move(pieces.m_escaped);
  std::string out;
  platform::ResizeLargeText(out, pieces.m_length);
  chunked::ForEachChunk(
      pieces.m_length, kParallelCopyFrom,
      [&](size_t begin, size_t end) { pieces.CopyRange(begin, end, out.data() + begin); }, [](size_t) {});
  return out;
}

void CNameValue::SerializePieces(CTextPieces& pieces) const {
  LayOutPieces(pieces);
  pieces.Fill();
}

void CNameValue::LayOutPieces(CTextPieces& pieces) const {
  std::vector<TextPart>& parts = pieces.m_parts;
  parts.clear();
  bool first = true;
  for (const auto& [name, value] : m_map) {
    if (!first) parts.push_back({m_separator, TextPart::kCopied});
    first = false;
    parts.push_back({name, TextPart::kEscaped});
    parts.push_back({"=", TextPart::kCopied});
    AddValueParts(value, parts);
  }

  // The buffer is sized once: its views must not move while it is written.
  size_t escapedLength = 0;
  for (TextPart& part : parts) {
    part.length = part.kind == TextPart::kEscaped ? EscapedLength(part.text) : part.text.size();
    if (part.kind != TextPart::kViewed) escapedLength += part.length;
  }
  pieces.m_escaped.clear();
  pieces.m_views.clear();
  pieces.m_starts.clear();
  pieces.m_groups.clear();
  pieces.m_groupBegins.clear();
  platform::ResizeLargeText(pieces.m_escaped, escapedLength);
  size_t length = 0;
  auto addView = [&](std::string_view view) {
    pieces.m_views.push_back(view);
    pieces.m_starts.push_back(length);
    length += view.size();
  };
  const char* write = pieces.m_escaped.data();
  const char* unviewed = write;  // escaped bytes not yet in a view start here
  for (size_t i = 0, grouped = 0; i < parts.size(); ++i) {
    if (i == 0 || length + static_cast<size_t>(write - unviewed) - grouped >= kFillGroup) {
      grouped = length + static_cast<size_t>(write - unviewed);
      pieces.m_groups.push_back({i, static_cast<size_t>(write - pieces.m_escaped.data())});
      pieces.m_groupBegins.push_back(grouped);
    }
    const TextPart& part = parts[i];
    if (part.kind == TextPart::kViewed) {
      if (write != unviewed) addView(std::string_view(unviewed, static_cast<size_t>(write - unviewed)));
      addView(part.text);
      unviewed = write;
    } else {
      write += part.length;
    }
  }
  if (write != unviewed) addView(std::string_view(unviewed, static_cast<size_t>(write - unviewed)));
  pieces.m_length = length;
  pieces.m_states = std::make_unique<std::atomic<unsigned char>[]>(pieces.m_groups.size());
}

void CTextPieces::FillGroup(size_t group) {
  char* write = m_escaped.data() + m_groups[group].escapedBegin;
  const size_t end = group + 1 < m_groups.size() ? m_groups[group + 1].firstPart : m_parts.size();
  for (size_t i = m_groups[group].firstPart; i < end; ++i) {
    const Part& part = m_parts[i];
    if (part.kind == Part::kEscaped) {
      write = WriteEscaped(write, part.text);
    } else if (part.kind == Part::kCopied) {
      std::memcpy(write, part.text.data(), part.text.size());
      write += part.text.size();
    }
  }
}

void CTextPieces::Fill() {
  for (size_t group = 0; group < m_groups.size(); ++group) {
    FillGroup(group);
    m_states[group].store(kFilled, std::memory_order_relaxed);
  }
}

void CTextPieces::CopyRangeFilling(size_t begin, size_t end, char* out) {
  if (begin >= end) return;
  size_t group =
      static_cast<size_t>(std::upper_bound(m_groupBegins.begin(), m_groupBegins.end(), begin) - m_groupBegins.begin()) -
      1;
  for (; group < m_groups.size() && m_groupBegins[group] < end; ++group) {
    std::atomic<unsigned char>& state = m_states[group];
    unsigned char seen = kUnfilled;
    if (state.compare_exchange_strong(seen, kFilling, std::memory_order_acquire)) {
      FillGroup(group);
      state.store(kFilled, std::memory_order_release);
      state.notify_all();
      continue;
    }
    // Another thread is escaping it.
    while (seen != kFilled) {
      state.wait(seen, std::memory_order_acquire);
      seen = state.load(std::memory_order_acquire);
    }
  }
  CopyRange(begin, end, out);
}

void CTextPieces::CopyRange(size_t begin, size_t end, char* out) const {
  size_t view = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), begin) - m_starts.begin()) - 1;
  for (size_t at = begin; at < end; ++view) {
    const size_t offset = at - m_starts[view];
    const size_t count = std::min(m_views[view].size() - offset, end - at);
    std::memcpy(out, m_views[view].data() + offset, count);
    out += count;
    at += count;
  }
}

int CNameValue::ParseText(std::string_view text, size_t /*length*/, char pairSeparator,
                          char nameValueSeparator) {
  return Parse(text, pairSeparator, nameValueSeparator);
}

int CNameValue::Parse(std::string_view text, char pairSeparator, char nameValueSeparator) {
  return ParsePieces(text, pairSeparator, nameValueSeparator, nullptr);
}

int CNameValue::ParseTaking(std::string&& text, char pairSeparator, char nameValueSeparator) {
  return ParsePieces(text, pairSeparator, nameValueSeparator, &text);
}

// owner, when given, holds text; its buffer may become the last value.
// The pieces are walked in place, so a text of nothing but separators costs
// no memory beyond itself.
int CNameValue::ParsePieces(std::string_view text, char pairSeparator, char nameValueSeparator,
                            std::string* owner) {
  m_map.clear();
  const CountedText counted = CutAndCount(text, pairSeparator);
  text = counted.text;
  if (text.empty()) return 0;

  // Every separator ends a piece; the rest after the last one is a piece
  // when it is not empty.
  const int64_t count = static_cast<int64_t>(counted.separators) + (text.back() != pairSeparator);
  // Counting was the first half; each piece is a step of the second. A text
  // of nothing but separators has millions of steps, paced to what a person
  // can follow.
  ProgressPacer progress(m_progress, m_progress ? SystemText("解析内容:") : std::string());
  progress.Report(count, 2 * count);
  const bool spread = text.size() >= kParallelParseFrom &&
                      text.size() / static_cast<size_t>(count) >= kParallelParsePieceBytes;
  const int result = spread ? ParseSpread(text, count, pairSeparator, nameValueSeparator, owner, progress)
                            : ParseInOrder(text, count, pairSeparator, nameValueSeparator, owner, progress);
  progress.Report(2 * count, 2 * count);
  return result;
}

int CNameValue::ParseInOrder(std::string_view text, int64_t count, char pairSeparator, char nameValueSeparator,
                             std::string* owner, ProgressPacer& progress) {
  CURL url;
  url.SetProgressCallback(m_progress);
  int result = 0;
  size_t start = 0;
  for (int64_t i = 0; i < count; ++i) {
    progress.Report(count + i, 2 * count);
    const size_t end = std::min(text.find(pairSeparator, start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const PairText pair = SplitPair(piece, nameValueSeparator);
    std::string key = url.Unescape(pair.name);
    std::string stored = TakesBuffer(pair.value, i == count - 1, owner) ? TakeBuffer(pair.value, *owner)
                                                                         : url.Unescape(pair.value);
    // A repeated name keeps its first value; the parse goes on so the pairs
    // after it are not lost, and the result still tells of the repetition.
    if (!InsertPair(m_map, std::move(key), std::move(stored))) result = -1;
  }
  return result;
}

// ParseInOrder with the pairs unescaped on every core, a chunk of pairs at a
// time, and put into the map in order on this thread: a store's text is
// mostly escapes, and unescaping it was the larger part of opening a store.
// A worker splits its pairs, measures what each unescapes to and unescapes
// it into room of just that size, taken on the worker: the fresh pages of
// ten megabytes of values cost more to fault in than the unescaping, and on
// one thread they were most of the open. What reports progress (a name or
// value long enough to report its own unescaping) and the value that may
// take over owner's buffer are done here once their chunk is split, in the
// order ParseInOrder takes them, so the reports are the same.
int CNameValue::ParseSpread(std::string_view text, int64_t count, char pairSeparator, char nameValueSeparator,
                            std::string* owner, ProgressPacer& progress) {
  std::vector<PairText> pairs(static_cast<size_t>(count));
  const std::vector<size_t> ends = PieceEnds(text, pairs.size(), pairSeparator);
  const auto pieceStart = [&](size_t i) { return i == 0 ? 0 : ends[i - 1] + 1; };
  const auto split = [&](size_t i) {
    if (ends[i] > pieceStart(i))
      pairs[i] = SplitPair(text.substr(pieceStart(i), ends[i] - pieceStart(i)), nameValueSeparator);
  };
  const size_t last = pairs.size() - 1;
  split(last);
  const bool takes = !pairs[last].empty && TakesBuffer(pairs[last].value, true, owner);
  const auto reportsItself = [&](const PairText& pair) {
    return m_progress != nullptr &&
           (pair.name.size() > kUnescapeReportStep || pair.value.size() > kUnescapeReportStep);
  };
  std::vector<std::pair<std::string, std::string>> decoded(pairs.size());
  const auto decodeQuietly = [&](size_t i) {
    const PairText& pair = pairs[i];
    UnescapeInto(pair.name, UnescapeRoom(pair.name, UnescapedLength(pair.name)), decoded[i].first);
    if (!(takes && i == last))
      UnescapeInto(pair.value, UnescapeRoom(pair.value, UnescapedLength(pair.value)), decoded[i].second);
  };
  CURL reporting;
  reporting.SetProgressCallback(m_progress);
  int result = 0;
  // A chunk every worker is done with: its reports, its pairs that report
  // their own unescaping, and its place in the map.
  const auto finish = [&](size_t begin) {
    const size_t end = std::min(pairs.size(), begin + kParsePairsPerChunk);
    for (size_t i = begin; i < end; ++i) {
      progress.Report(count + static_cast<int64_t>(i), 2 * count);
      if (pairs[i].empty || !reportsItself(pairs[i])) continue;
      decoded[i].first = reporting.Unescape(pairs[i].name);
      if (!(takes && i == last)) decoded[i].second = reporting.Unescape(pairs[i].value);
    }
    if (takes && end == pairs.size()) decoded[last].second = TakeBuffer(pairs[last].value, *owner);
    for (size_t i = begin; i < end; ++i)
      if (!pairs[i].empty && !InsertPair(m_map, std::move(decoded[i].first), std::move(decoded[i].second)))
        result = -1;
  };
  chunked::ForEachChunkOf(
      kParsePairsPerChunk, pairs.size(), 0,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          if (i != last) split(i);
          if (!pairs[i].empty && !reportsItself(pairs[i])) decodeQuietly(i);
        }
      },
      [&](size_t begin) {
        if (begin > 0) finish(begin - kParsePairsPerChunk);
      },
      [] {});
  finish(last / kParsePairsPerChunk * kParsePairsPerChunk);
  return result;
}

}  // namespace API_ENCODE_DECODE

std::u16string NarrowToWide(std::string_view text) { return platform::AnsiToUtf16(CutAtNul(text)); }

std::string WideToNarrow(std::u16string_view text) {
  size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  return platform::Utf16ToAnsi(text);
}

std::string AcpToUtf8(std::string_view text) { return platform::AnsiToUtf8(CutAtNul(text)); }

std::string Utf8ToAcp(std::string_view text) { return platform::Utf8ToAnsi(CutAtNul(text)); }

std::string SystemText(const char* utf8) {
  if (platform::SystemCodePageIsUtf8()) return utf8;
  return Utf8ToAcp(utf8);
}

std::string ChangeCodePage(std::string_view text, int from, int to) {
  if (from == to || IsPlainAscii(text)) return std::string(text);
  if (from == kCodePageAnsi && to == kCodePageUtf8) return AcpToUtf8(text);
  return Utf8ToAcp(text);
}

std::string ChangeCodePageTaking(std::string&& text, int from, int to) {
  if (from == to || IsPlainAscii(text)) return std::move(text);
  return ChangeCodePage(text, from, to);
}

std::optional<size_t> WrittenIndex(std::string_view digits) {
  constexpr size_t kDigits = 9;
  if (digits.empty() || digits.size() > kDigits || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  size_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

int SplitString(std::string_view text, std::vector<std::string>& list, char separator) {
  list.clear();
  for (std::string_view piece : SplitViews(text, separator)) list.emplace_back(piece);
  return static_cast<int>(list.size());
}

std::string FormatStdString(const char* format, ...) {
  size_t size = 1024;
  while (true) {
    std::string buffer(size, '\0');
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    // glibc answers a negative length only for an output error (e.g. a wide
    // character with no multibyte form), never for lack of room: a bigger
    // buffer would not help, so there is no text to give.
    if (written < 0) return std::string();
    if (static_cast<size_t>(written) < size) {
      buffer.resize(written);
      return buffer;
    }
    size = static_cast<size_t>(written) + 1;
  }
}
