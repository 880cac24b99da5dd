#include "common/SystemInformation.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <sstream>

#include "platform/File.h"

namespace {

const char kMountsTable[] = "/proc/self/mounts";

// The mounts table writes blanks, tabs, new lines and backslashes in paths
// as three-digit octal escapes.
std::string DecodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool escape = field[i] == '\\' && i + 3 < field.size() &&
                        std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                    [](char c) { return c >= '0' && c <= '7'; });
    if (escape) {
      out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::vector<std::string> CurrentMountPoints() {
  std::string table;
  if (!platform::ReadWholeFile(kMountsTable, table)) return {};
  return LSystemInformation::ParseMountPoints(table);
}

}  // namespace

LSystemInformation::LSystemInformation() { RefreshDrives(); }

int LSystemInformation::RefreshDrives() {
  drives_ = CurrentMountPoints();
  return 1;
}

bool LSystemInformation::DriveExists(const std::string& root) const {
  const std::vector<std::string> now = CurrentMountPoints();
  return std::find(now.begin(), now.end(), root) != now.end();
}

CInt96 LSystemInformation::GetFreeBytes(const std::string& root) const {
  struct statvfs st;
  if (!DriveExists(root) || ::statvfs(root.c_str(), &st) != 0) return CInt96();
  return CInt96(static_cast<uint64_t>(st.f_bavail)) * CInt96(static_cast<uint64_t>(st.f_frsize));
}

std::string LSystemInformation::GetBestDrive() const {
  std::vector<Candidate> candidates;
  for (const std::string& root : drives_) candidates.emplace_back(root, GetFreeBytes(root));
  return GetBestDrive(candidates);
}

std::string LSystemInformation::GetBestDrive(const std::vector<Candidate>& candidates) {
  std::string best;
  CInt96 most;
  for (const auto& [root, free] : candidates) {
    if (free > most) {
      most = free;
      best = root;
    }
  }
  return best;
}

std::vector<std::string> LSystemInformation::ParseMountPoints(const std::string& table) {
  std::vector<std::string> points;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point)) continue;
    point = DecodeOctal(point);
    if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
  }
  return points;
}
