// Reading the folder tree of a work-set root off the window's thread: a root
// may be any folder, "/" included, so the walk runs beside the window, stops
// when it is no longer wanted and keeps at most kMaxFolders folders.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The folders below a root in walk order: a folder comes before its
// sub-folders, and parent is the index of its folder (-1: the root's own).
struct FolderNode {
  QString name;
  QString path;
  int parent = -1;
};

struct FolderTree {
  std::vector<FolderNode> folders;
  // The index of the wanted folder, or -1 when the walk did not meet it.
  int wanted = -1;
  // The walk stopped at kMaxFolders: the tree is not complete.
  bool cut = false;
  // A failure that ended the walk, empty when none did.
  QString error;
};

class CFolderTreeRead : public QObject {
  Q_OBJECT

 public:
  // Enough for any tree of work sets; a root holding more is a wrong root.
  static constexpr size_t kMaxFolders = 20000;

  explicit CFolderTreeRead(QObject* parent = nullptr);
  ~CFolderTreeRead() override;

  // Stops a read that runs and starts one for root; the tree comes through
  // read on this object's thread.
  void Start(const QString& root, const QString& wantedFolder);
  // Stops the read; nothing more of it arrives.
  void Stop();
  bool IsRunning() const { return running_; }

  // The walk itself, on the caller's thread (the worker's body), keeping at
  // most limit folders.
  static FolderTree Read(const QString& root, const QString& wantedFolder,
                         const std::atomic<bool>& stop, size_t limit = kMaxFolders);

 signals:
  void read(const FolderTree& tree);

 private:
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> stop_;
  unsigned serial_ = 0;
  bool running_ = false;
};
