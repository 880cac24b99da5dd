// Watched exports of protected stores are working copies: the store keeps
// its files enciphered, so a plain copy lives on disk only while it is
// watched. When its watching ends and what it holds went back into the store
// (or the user declined that), it is removed; one changed since stays and is
// logged. The list is kept in the registry as copies come and go, so the
// copies a run left without its close sequence (a crash, kill -9) can be
// offered for removal at the next start.
#pragma once

#include <QStringList>

#include <map>
#include <string>

#include "Ledgerwell/embedded/FileTime.h"

class CLedgerwellApp;

class CWorkingCopies {
 public:
  explicit CWorkingCopies(CLedgerwellApp& app) : app_(app) {}

  // The copies a run before this one left on disk; each is named only once.
  QStringList TakeLeftOver();
  // A new working copy; state is the file as it was written.
  void Add(const std::string& path, const embedded::FileIdentity& state);
  bool Holds(const std::string& path) const { return copies_.count(path) != 0; }
  // The file in this state went back into its item, or the user declined it.
  void Settle(const std::string& path, const embedded::FileIdentity& state);
  // Its watching ended.
  void End(const std::string& path);
  void EndAll();

 private:
  void Save();

  CLedgerwellApp& app_;
  std::map<std::string, embedded::FileIdentity> copies_;  // path, settled state
};
