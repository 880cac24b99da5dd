// Texts that name places: "ftp://" references from settings and embedded-file
// records, and paths in either separator style. The input is read as UTF-16
// units, so broken surrogates arrive too.
#include "common/DirectoryFiles.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Targets.h"
#include "platform/CodePage.h"
#include "platform/Path.h"

namespace fuzz {

namespace {

bool HoldsBreakOrNul(const std::u16string& text) {
  // The length is given because the literal holds a NUL; measured from the pointer, the view would
  // stop after "\r\n".
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos;
}

void CheckFtp(const std::u16string& reference) {
  FtpAddressParts parts;
  if (!LGetDirectoryAllFile::ParseFtpAddress(reference, parts)) return;
  FUZZ_CHECK(!parts.host.empty());
  FUZZ_CHECK(parts.host.find(u'/') == std::u16string::npos);
  FUZZ_CHECK(parts.fileName.find(u'/') == std::u16string::npos);
  FUZZ_CHECK(parts.folder.empty() || parts.folder.front() == u'/');
  for (const std::u16string* part : {&parts.host, &parts.folder, &parts.fileName, &parts.user, &parts.password})
    FUZZ_CHECK(!HoldsBreakOrNul(*part));
}

// Every byte of the path reaches exactly one part.
void CheckSplit(std::string_view path) {
  const platform::PathParts parts = platform::SplitPath(path);
  FUZZ_CHECK(platform::MakePath(parts) == path);
  FUZZ_CHECK(parts.dir.empty() || platform::IsSeparator(parts.dir.back()));
  for (char c : parts.name + parts.ext) FUZZ_CHECK(!platform::IsSeparator(c));
  FUZZ_CHECK(parts.ext.empty() || parts.ext.front() == '.');
  // A dot may stay in the name only beside an extension: "a.b" left whole in the name fails.
  FUZZ_CHECK(parts.name.find('.') == std::string::npos || !parts.ext.empty());
  // The results are dropped: these calls only have to return on any bytes.
  platform::FolderOf(path);
  platform::FileNameOf(path);
}

void CheckWideSplit(const std::u16string& path) {
  std::u16string folder, drive, title, extension;
  SplitFilePath(path, &folder, &drive, &title, &extension);
  bool lossy = false;
  platform::Utf16ToUtf8(path, &lossy);
  // A broken surrogate has no UTF-8 form, so the parts need to add up to the path only when the
  // conversion loses nothing.
  if (!lossy) FUZZ_CHECK(folder + title + extension == path);
  // An empty drive passes; a folder shorter than the drive fails.
  FUZZ_CHECK(folder.compare(0, drive.size(), drive) == 0);
  FUZZ_CHECK(GetPathFolder(path) == folder && GetPathExtension(path) == extension);
}

}  // namespace

int FuzzFtpPath(const uint8_t* data, size_t size) {
  const std::string_view bytes = AsText(data, size);
  std::u16string units(size / 2, u'\0');
  // Low byte first: 0x41 0x00 gives u'A'. Five bytes make two units, and the odd last one reaches
  // only the byte checks.
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  CheckFtp(units);
  CheckFtp(platform::Utf8ToUtf16(bytes));
  CheckSplit(bytes);
  CheckWideSplit(units);
  return 0;
}

}  // namespace fuzz
