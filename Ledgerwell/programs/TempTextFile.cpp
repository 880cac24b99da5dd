/*
 * Writes a text to a new file in a fresh scratch folder and reads it back later. path_ is empty
 * until Create runs and after Remove, which is how ReadBack knows there is nothing to read.
 */
#include "Ledgerwell/programs/TempTextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"

bool TempTextFile::Create(std::u16string_view text) {
  Remove();
  if (!folder_.Create("text-")) return false;
  path_ = platform::JoinPath(folder_.Path(), std::to_string(platform::GetTickCount()) + ".cpp");

  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const std::string bytes = platform::Utf16ToAnsi(text);
  bool written = fd >= 0 && platform::WriteAll(fd, bytes.data(), bytes.size());
  // Closing counts as part of the writing, since a delayed write error may show only here.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) Remove();
  return written;
}

std::optional<std::u16string> TempTextFile::ReadBack() const {
  std::string bytes;
  if (path_.empty() || !platform::ReadWholeFile(path_, bytes)) return std::nullopt;
  return platform::AnsiToUtf16(bytes);
}

void TempTextFile::Remove() {
  folder_.Remove();
  path_.clear();
}
