#include "Ledgerwell/worksets/FolderTreeRead.h"

#include <QMetaObject>

#include <stdexcept>

#include "common/DirectoryFiles.h"
#include "platform/ui/Text.h"

namespace {

// Ends the walk from inside the folder utilities, which know no other way
// to stop early; they report it as a failure, which it is not.
class WalkEnded : public std::runtime_error {
 public:
  WalkEnded() : std::runtime_error("walk ended") {}
};

// Collects the folders as the utilities meet them; an item is the folder's
// index plus one, so the root's own null item stays apart.
class NodeSink : public FolderTreeSink {
 public:
  NodeSink(FolderTree& tree, const std::atomic<bool>& stop, size_t limit)
      : tree_(tree), stop_(stop), limit_(limit) {}

  Item InsertFolder(Item parent, const std::u16string& name, const std::u16string& fullPath) override {
    if (stop_.load()) End();
    if (tree_.folders.size() >= limit_) {
      tree_.cut = true;
      End();
    }
    const int up = static_cast<int>(reinterpret_cast<intptr_t>(parent)) - 1;
    tree_.folders.push_back({QString::fromStdU16String(name), QString::fromStdU16String(fullPath), up});
    return reinterpret_cast<Item>(static_cast<intptr_t>(tree_.folders.size()));
  }
  void ReportError(const std::string& text) override {
    if (!ended_) tree_.error = platform::ui::FromAnsi(text);
  }
 private:
  [[noreturn]] void End() {
    ended_ = true;
    throw WalkEnded();
  }

  FolderTree& tree_;
  const std::atomic<bool>& stop_;
  const size_t limit_;
  bool ended_ = false;
};

}  // namespace

CFolderTreeRead::CFolderTreeRead(QObject* parent) : QObject(parent) {}

CFolderTreeRead::~CFolderTreeRead() { Stop(); }

FolderTree CFolderTreeRead::Read(const QString& root, const QString& wantedFolder,
                                 const std::atomic<bool>& stop, size_t limit) {
  FolderTree tree;
  NodeSink sink(tree, stop, limit);
  LGetDirectoryAllFile folders;
  folders.FillFolderTree(root.toStdU16String(), sink, nullptr, wantedFolder.toStdU16String());
  tree.wanted = static_cast<int>(reinterpret_cast<intptr_t>(folders.FoundItem())) - 1;
  return tree;
}

void CFolderTreeRead::Stop() {
  ++serial_;
  running_ = false;
  if (stop_) stop_->store(true);
  if (worker_.joinable()) worker_.join();
  stop_.reset();
}

void CFolderTreeRead::Start(const QString& root, const QString& wantedFolder) {
  Stop();
  running_ = true;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const unsigned serial = serial_;
  worker_ = std::thread([this, serial, root, wantedFolder, stop = stop_] {
    auto tree = std::make_shared<FolderTree>(Read(root, wantedFolder, *stop));
    if (stop->load()) return;
    QMetaObject::invokeMethod(
        this,
        [this, serial, tree] {
          if (serial != serial_) return;
          running_ = false;
          emit read(*tree);
        },
        Qt::QueuedConnection);
  });
}
