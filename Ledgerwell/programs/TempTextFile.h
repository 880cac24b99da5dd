// The private file through which the edit area's text goes to the formatter,
// the outside editor or a tool, and comes back.
//
// The text may be a password or a private note, so it never lies in a shared
// folder: each exchange gets a fresh folder (0700) inside the process's
// private temporary folder, holding "<tick count>.cpp" (0600, made new, never
// through a link) in the system code page. The folder goes with the object,
// together with whatever the program left beside the file (a formatter's
// ".orig" backup, an editor's swap file).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/File.h"

class TempTextFile {
 public:
  // Makes the folder and the file and writes the text into it, converted to
  // the system code page, without byte-order mark or line-end conversion.
  // False when either cannot be made or written; nothing is left behind.
  bool Create(std::u16string_view text);

  // The file's path, for the program's argument vector.
  const std::string& Path() const { return path_; }

  // The file's whole content as the program left it, converted back; nothing
  // when it cannot be read (gone, or no longer a regular file).
  std::optional<std::u16string> ReadBack() const;

 private:
  void Remove();

  platform::ScratchFolder folder_;
  std::string path_;
};
