// Folder utilities shared by the store library's users: file-type filters,
// folder walks, local and FTP single-file copy, "ftp://" references, folder
// trees for tree controls, unique names and path splitting.
//
// Wide strings are UTF-16. File system names are the system code page form of
// a path; FTP names, users and passwords go on the wire in the system code
// page too.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ftp.h"

// A list of filter texts "[name:ext;ext;...]" ("*" accepts any file); a path
// matches when any filter accepts its extension. The owner appends texts to
// m_filters directly; an empty list matches nothing.
class LExtenName {
 public:
  virtual ~LExtenName() = default;

  bool Match(std::u16string_view path) const;

  std::vector<std::u16string> m_filters;
};

// One parsed filter text.
struct ExtensionFilter {
  std::u16string name;
  std::u16string text;
  std::vector<std::u16string> extensions;  // lower case, in the order written

  // False when "[", "]" or ":" is missing.
  bool Parse(std::u16string_view filterText);
};

// The parts of "ftp://host/folder/name[user][password]".
struct FtpAddressParts {
  std::u16string fileName;
  std::u16string host;    // may carry ":port"
  std::u16string folder;  // "" or "/a/b"
  std::u16string user;
  std::u16string password;
};

// The tree control that FillFolderTree fills. Items are the tree's own
// handles; a null item is the tree's invisible root.
class FolderTreeSink {
 public:
  using Item = void*;

  virtual ~FolderTreeSink() = default;
  // Inserts name as the last child of parent; the tree keeps fullPath as the
  // item's data. Returns the new item.
  virtual Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) = 0;
  // Shows a failure that ended the fill (the items inserted so far stay).
  virtual void ReportError(const std::string& text) = 0;
};

class LGetDirectoryAllFile {
 public:
  LGetDirectoryAllFile();
  virtual ~LGetDirectoryAllFile();
  LGetDirectoryAllFile(const LGetDirectoryAllFile&) = delete;
  LGetDirectoryAllFile& operator=(const LGetDirectoryAllFile&) = delete;

  // Fills m_fileList with the full paths of the folder's files that the
  // include filter accepts and the exclude filter does not, in the file
  // system's order, descending into sub-folders (never through symbolic
  // links) when recursive. False only for an empty folder text; a missing or
  // unreadable folder lists nothing.
  bool ListFiles(std::u16string_view folder, bool recursive);

  // Copies one file between local paths, or from or to an "ftp://"
  // reference. The target's folders are created. A local copy keeps the
  // modification time; failIfExists refuses an existing local target. A
  // download never replaces an existing file; an upload replaces the remote
  // one.
  bool CopyOneFile(std::u16string_view source, std::u16string_view target, bool failIfExists);

  // Replaces the FTP connection by a new one to host ("name" or
  // "name:port"); true when the login stands.
  bool ConnectFtp(const std::u16string& host, const std::u16string& user, const std::u16string& password);

  // Parses the reference into parts and connects with its host, user and
  // password; true when the reference is complete and the connection stands.
  // The connection stays open in the object (FtpConnection()).
  bool OpenFtpAddress(std::u16string_view reference, FtpAddressParts& parts);

  // Parses an "ftp://" reference without connecting. Refuses references
  // whose parts hold CR, LF or NUL.
  static bool ParseFtpAddress(std::u16string_view reference, FtpAddressParts& parts);

  // How later FTP connections are made (TLS requirement, time-outs).
  void SetFtpOptions(const platform::FtpOptions& options) { m_ftpOptions = options; }
  // The open FTP connection, or null.
  platform::FtpClient* FtpConnection() { return m_ftp.get(); }

  // Inserts the sub-folders of folder below parent, recursively, skipping
  // hidden names and "*.cache" folders and never following symbolic links.
  // The item whose path is the wanted path becomes FoundItem(). False when a
  // non-empty folder does not exist or the folder text is empty.
  bool FillFolderTree(std::u16string_view folder, FolderTreeSink& tree, FolderTreeSink::Item parent,
                      std::u16string_view wantedPath);
  FolderTreeSink::Item FoundItem() const { return m_foundItem; }

  // Inserts the folders of an FTP server's folder path below parent, sorted,
  // each with its full path ("/a", "/a/c") as data; with deeper, each of them
  // gets its own folders too (one level more, no further). One connection
  // serves the whole listing, made with the object's FTP options. A failed
  // login or listing of path is shown through the tree as "FTP 浏览失败:"
  // and libcurl's text, and answers false; folders found so far stay. A
  // sub-folder that cannot be listed stays without children.
  bool ListFtpFolder(const std::u16string& server, const std::u16string& user,
                     const std::u16string& password, const std::u16string& path,
                     FolderTreeSink& tree, FolderTreeSink::Item parent, bool deeper);
  // The WinINet number of ListFtpFolder's failure (FtpClient::LastErrorNumber).
  unsigned FtpErrorNumber() const { return m_ftpErrorNumber; }

  // Equal, or one is the other plus one trailing separator.
  static bool IsSamePath(std::u16string_view a, std::u16string_view b);
  // "<path without extension>_<n><extension>" for the first n in 0..9999
  // that names nothing; the path itself when all are taken.
  static std::u16string MakeUniqueName(std::u16string_view path);

  std::vector<std::u16string> m_fileList;
  LExtenName m_includeFilter;
  LExtenName m_excludeFilter;

 private:
  void Walk(const std::u16string& folder, bool recursive);
  void FillLevel(const std::u16string& folder, FolderTreeSink& tree, FolderTreeSink::Item parent,
                 std::u16string_view wantedPath);
  static bool ListFtpLevel(platform::FtpClient& ftp, const std::u16string& path,
                           FolderTreeSink& tree, FolderTreeSink::Item parent, bool deeper);
  bool Upload(const std::u16string& source, std::u16string_view target);
  bool Download(std::u16string_view source, const std::u16string& target);

  std::unique_ptr<platform::FtpClient> m_ftp;
  platform::FtpOptions m_ftpOptions;
  unsigned m_ftpErrorNumber = 0;
  FolderTreeSink::Item m_foundItem = nullptr;
};

// Path splitting; both "/" and "\" separate, and "X:" is a drive. Every
// character of the path reaches the parts unchanged. Null outputs are skipped.
void SplitFilePath(std::u16string_view path, std::u16string* folder, std::u16string* drive,
                   std::u16string* fileTitle, std::u16string* extension);
// Drive and directory with the trailing separator.
std::u16string GetPathFolder(std::u16string_view path);
// Extension with its dot, or empty.
std::u16string GetPathExtension(std::u16string_view path);
// Folder plus file title.
std::u16string GetPathWithoutExtension(std::u16string_view path);
