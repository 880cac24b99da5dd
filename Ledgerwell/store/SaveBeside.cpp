#include "Ledgerwell/store/SaveBeside.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/ui/UiThread.h"

namespace {

// Runs the window's answers on its thread. The save holds the store's lock
// meanwhile: a question waits for the window, but news that the store was
// read again waits for the save's end, since showing it takes that lock.
class OnWindowThread : public IStoreFileChanges {
 public:
  explicit OnWindowThread(IStoreFileChanges& window) : window_(window) {}

  MergeChoice ChooseMerge(const std::string& storePath, const std::string& name) override {
    MergeChoice choice = MergeChoice::KeepBoth;
    platform::ui::SendToUi(QCoreApplication::instance(),
                           [&] { choice = window_.ChooseMerge(storePath, name); });
    return choice;
  }
  // Shown again once the save is over and the store's lock is free.
  void StoreReread(const std::string& storePath) override { reread.push_back(storePath); }
  void StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) override {
    platform::ui::SendToUi(QCoreApplication::instance(),
                           [&] { window_.StoreWrittenBeside(storePath, besidePath); });
  }

  std::vector<std::string> reread;

 private:
  IStoreFileChanges& window_;
};

}  // namespace

int SaveBesideWindow(CLedgerwellStand& store, const std::string& path, std::string& error, int& code) {
  IStoreFileChanges* const window = store.FileChanges();
  std::optional<OnWindowThread> forwarded;
  if (window) store.SetFileChanges(&forwarded.emplace(*window));
  // The window's own object again, whether the save ends or throws.
  const std::unique_ptr<void, std::function<void(void*)>> restore(
      &store, [&](void*) { store.SetFileChanges(window); });
  int result = STAND_FAILED;
  platform::ui::RunBesideUi([&] {
    result = store.Save(path, error);
    code = platform::LastReplaceError();  // kept per thread
  });
  if (forwarded)
    for (const std::string& path : forwarded->reread) window->StoreReread(path);
  return result;
}
