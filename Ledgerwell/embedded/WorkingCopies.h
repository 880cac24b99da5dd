// Watched exports of protected stores are working copies: the store keeps
// its files enciphered, so a plain copy on disk is always either watched or
// on the list of kept copies, until the user decides about it. When its
// watching ends, a copy that holds no more than its item goes; one that
// holds more (a declined edit, an edit after the last read-back) is never
// removed without a question that says so, and otherwise stays on the list,
// which the next start shows. The list is kept in the registry as copies
// come and go, so a run that ends without its close sequence (a crash,
// kill -9) leaves it behind as well.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "Ledgerwell/embedded/FileTime.h"

class CLedgerwellApp;

class CWorkingCopies {
 public:
  explicit CWorkingCopies(CLedgerwellApp& app) : app_(app) {}

  struct LeftCopy {
    QString path;
    bool changed;  // may hold edits the store file lacks
  };
  // The kept copies still on disk; they stay on the list until Remove.
  std::vector<LeftCopy> LeftOver();
  // A new working copy; state is the file as it was written.
  void Add(const std::string& path, const embedded::FileIdentity& state);
  // The file in this state went back into its item.
  void Settle(const std::string& path, const embedded::FileIdentity& state);
  // The copy holds something its item does not: it changed since it was
  // written or last read back.
  bool Changed(const std::string& path) const;
  // Its watching ended: removed when it holds no more than its item, kept
  // on the list (and logged) otherwise.
  void End(const std::string& path);
  void EndAll();
  // The user chose to throw the copy away.
  void Remove(const std::string& path);

 private:
  struct Copy {
    embedded::FileIdentity settled;  // the state that equals its item
    // The state the list gives for the next start: the export's own, none
    // once a read-back may not have reached the store file.
    embedded::FileIdentity listed;
  };
  void Keep(const std::string& path, const embedded::FileIdentity& listed);
  void Save();

  CLedgerwellApp& app_;
  std::map<std::string, Copy> copies_;                  // watched
  std::map<std::string, embedded::FileIdentity> kept_;  // on disk, unwatched
};
