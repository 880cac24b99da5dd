// Shell-word splitting of any text: words quoted as a POSIX shell quotes them
// and joined by blanks split into the same words, whichever quoting is used;
// and what any text splits into does not change when its words are quoted
// and joined again.
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"
#include "platform/Process.h"

namespace fuzz {

namespace {

// 'word', with each ' written '\''.
std::string SingleQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Bytes that need no quoting at all.
bool IsPlain(const std::string& word) {
  return !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                 "-_./=:,+@%^") == std::string::npos;
}

std::string Joined(const std::vector<std::string>& words, const char* blank) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : blank) + SingleQuoted(word);
  return text;
}

}  // namespace

// The first byte picks the system code page; the rest is split at NULs into
// words, and read whole as a command text.
int FuzzShellWords(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::PinSystemCodePage(data[0] & 1 ? "GB18030" : "UTF-8");
  const std::string_view text = AsText(data + 1, size - 1);
  const std::vector<std::string> words = SplitAtNul(text);

  FUZZ_CHECK(platform::SplitShellWords(Joined(words, " ")) == words);
  FUZZ_CHECK(platform::SplitShellWords(" \t" + Joined(words, "\t\n ") + "\n") == words);
  std::string plain;
  std::vector<std::string> plainWords;
  for (const std::string& word : words) {
    if (!IsPlain(word)) continue;
    plain += word + " ";
    plainWords.push_back(word);
  }
  FUZZ_CHECK(platform::SplitShellWords(plain) == plainWords);

  if (const std::optional<std::vector<std::string>> split = platform::SplitShellWords(text)) {
    for (const std::string& word : *split) FUZZ_CHECK(word.size() <= text.size());
    FUZZ_CHECK(platform::SplitShellWords(Joined(*split, " ")) == *split);
  }
  platform::PinSystemCodePage("");
  return 0;
}

}  // namespace fuzz
