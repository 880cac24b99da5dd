#include "Ledgerwell/embedded/FileTime.h"

#include <sys/stat.h>

#include "platform/Clock.h"

namespace embedded {

bool GetFileModificationTime(const std::string& path, FileTime& out) {
  // stat never opens the file, so a FIFO planted under the name cannot block
  // the caller; anything but a regular file is no export to read back.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.seconds = st.st_mtim.tv_sec;
  out.identity.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.identity.size = st.st_size;
  out.identity.inode = st.st_ino;
  return true;
}

std::string FileTimeText(time_t seconds) {
  const std::tm local = platform::LocalTime(seconds);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace embedded
