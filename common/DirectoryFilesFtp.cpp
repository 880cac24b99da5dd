// The folder tree of an FTP server, for the list editor's remote folder
// chooser.
#include <algorithm>

#include "common/DirectoryFiles.h"
#include "common/DirectoryFilesText.h"
#include "common/NameValue.h"

using dirfiles::FromFileSystem;
using dirfiles::ToFileSystem;
using dirfiles::Trim;

namespace {

// Case-blind on ASCII letters, as a sorted tree control orders its items.
bool NameBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

}  // namespace

bool LGetDirectoryAllFile::ListFtpFolder(const std::u16string& server, const std::u16string& user,
                                         const std::u16string& password,
                                         const std::u16string& path, FolderTreeSink& tree,
                                         FolderTreeSink::Item parent, bool deeper) {
  platform::FtpClient ftp;
  m_ftpErrorNumber = 0;
  if (!ftp.Connect(ToFileSystem(server), ToFileSystem(user), ToFileSystem(password),
                   m_ftpOptions) ||
      !ListFtpLevel(ftp, Trim(path), tree, parent, deeper)) {
    // Without a message a refused login would look like an empty server.
    m_ftpErrorNumber = ftp.LastErrorNumber();
    tree.ReportError(SystemText("FTP 浏览失败:") + ftp.LastError());
    return false;
  }
  return true;
}

bool LGetDirectoryAllFile::ListFtpLevel(platform::FtpClient& ftp, const std::u16string& path,
                                        FolderTreeSink& tree, FolderTreeSink::Item parent,
                                        bool deeper) {
  std::vector<platform::FtpEntry> entries;
  if (!ftp.ListFolder(path.empty() ? std::string("/") : ToFileSystem(path), entries)) return false;
  std::vector<std::string> folders;
  for (platform::FtpEntry& entry : entries) {
    if (entry.folder) folders.push_back(std::move(entry.name));
  }
  std::sort(folders.begin(), folders.end(), NameBefore);

  // The items' paths: the listed folder with one "/" at each end, then the name.
  std::u16string base = path;
  if (base.empty() || base.back() != u'/') base += u'/';
  if (base.front() != u'/') base.insert(base.begin(), u'/');
  for (const std::string& folder : folders) {
    const std::u16string name = FromFileSystem(folder);
    FolderTreeSink::Item item = tree.InsertFolder(parent, name, base + name);
    if (deeper) ListFtpLevel(ftp, path + u"/" + name, tree, item, false);
  }
  return true;
}
