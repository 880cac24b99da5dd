// What the embedded-file commands and the watcher know about a file on disk:
// its modification time in whole seconds (the text a store records) and an
// identity precise enough to see every save, even one within the same second.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace embedded {

// A file changed when any of these differ: an editor's atomic save brings a
// new inode, an append in the same second a new size, a rewrite of the same
// length a new nanosecond time.
struct FileIdentity {
  int64_t mtimeNs = 0;
  int64_t size = 0;
  ino_t inode = 0;  // 0: not read

  bool IsRead() const { return inode != 0; }
  bool operator==(const FileIdentity&) const = default;
};

struct FileTime {
  time_t seconds = 0;  // modification time, 0 when not read
  FileIdentity identity;
};

// Reads the modification time of a regular file (links are followed). False,
// without any message, when the file is missing, not a regular file or
// cannot be examined; the caller decides what to tell the user.
bool GetFileModificationTime(const std::string& path, FileTime& out);

// The text a store keeps for a modification time: local time as
// "%Y-%m-%d %H:%M:%S".
std::string FileTimeText(time_t seconds);

}  // namespace embedded
