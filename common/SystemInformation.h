// Mounted file systems and their free space: the drives of this system.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/Int96.h"

class LSystemInformation {
 public:
  using Candidate = std::pair<std::string, CInt96>;  // (mount point, free bytes)

  LSystemInformation();
  virtual ~LSystemInformation() = default;

  // Lists the mount points of /proc/self/mounts afresh. Answers 1.
  int RefreshDrives();
  const std::vector<std::string>& Drives() const { return drives_; }

  // Whether root is a mount point right now.
  bool DriveExists(const std::string& root) const;
  // Bytes an unprivileged user may still write below root; 0 when root is not
  // a mount point or cannot be asked.
  CInt96 GetFreeBytes(const std::string& root) const;
  // The listed mount point with the most free bytes; "" when none has any.
  std::string GetBestDrive() const;

  // The choice itself: the first of the candidates with the strictly largest
  // free space, never one without free bytes; "" when none has any.
  static std::string GetBestDrive(const std::vector<Candidate>& candidates);
  // The mount points of a mounts table (fstab format, octal escapes decoded),
  // each once, in the order of the table.
  static std::vector<std::string> ParseMountPoints(const std::string& table);

 private:
  std::vector<std::string> drives_;
};
