/*
 * Turns a store path and a source path into a path inside the store's export folder, making and
 * checking that folder first. MakeExportPath only composes a name; CreateExportFile claims one on
 * disk and may return a different path, so the returned one is the one to use. No state is kept
 * between calls.
 */
#include "Ledgerwell/embedded/ExportPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "common/NameValue.h"
#include "platform/Clock.h"
#include "platform/Path.h"

namespace embedded {
namespace {

// Counts attempts, the plain name included, so the last suffix tried is _999.
constexpr int kMaxClashes = 1000;

// The folder as opened (never through a link) is checked and tightened on
// its descriptor, so the check and the change concern the same folder.
bool CheckOwnFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  // Any group or other bit triggers the change: 0755 & 077 is 055, so the mode becomes 0700.
  if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

std::string TimeStamp() {
  const std::tm local = platform::LocalTime(platform::Now());
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return std::string(text, length);
}

}  // namespace

std::string ExportFolder(const std::string& storePath) {
  const platform::PathParts parts = platform::SplitPath(storePath);
  return parts.drive + parts.dir + ".docs";
}

bool MakePrivateFolder(const std::string& folder) {
  // EEXIST also covers a file or link of that name, so the check below decides.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return CheckOwnFolder(folder);
}

std::string ExportBaseName(const std::string& sourcePath) {
  const std::string name = platform::SplitPath(sourcePath).name;
  std::vector<std::string> pieces;
  if (SplitString(name, pieces, '_') <= 2) return name;
  std::string base = pieces.front();
  // For plan_v2_20240102_030405, four pieces, only i = 1 passes the test, which leaves plan_v2.
  for (size_t i = 1; i + 2 < pieces.size(); ++i) base += "_" + pieces[i];
  return base;
}

std::string MakeExportPath(const std::string& storePath, const std::string& sourcePath,
                           bool withoutTimeStamp) {
  const std::string folder = ExportFolder(storePath);
  if (!MakePrivateFolder(folder)) return {};
  std::string name = ExportBaseName(sourcePath);
  if (!withoutTimeStamp) name.append("_").append(TimeStamp());
  return platform::JoinPath(folder, name + platform::SplitPath(sourcePath).ext);
}

std::string GetExportListPath(const std::string& storePath) {
  const std::string folder = ExportFolder(storePath);
  if (!MakePrivateFolder(folder)) return {};
  return platform::JoinPath(folder, platform::SplitPath(storePath).name + ".exp_all_file.ini");
}

std::string CreateExportFile(const std::string& path) {
  const platform::PathParts parts = platform::SplitPath(path);
  std::string candidate = path;
  for (int n = 1; n <= kMaxClashes; ++n) {
    // O_CREAT with O_EXCL tests and creates in one step; even a dangling link gives EEXIST.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return candidate;
    }
    if (errno != EEXIST) return {};
    // Built from the original parts, so suffixes do not pile up: a_1, then a_2.
    candidate = parts.drive + parts.dir + parts.name + "_" + std::to_string(n) + parts.ext;
  }
  return {};
}

}  // namespace embedded
