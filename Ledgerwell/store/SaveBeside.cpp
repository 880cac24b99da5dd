#include "Ledgerwell/store/SaveBeside.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/File.h"
#include "platform/ui/UiThread.h"

namespace {

// Runs the window's answers on its thread. The save asks and tells with
// none of the store's locks held, so the window's thread may use the store
// while a question is open (a session's end saves it). News that the store
// was read again comes with the lock held and waits for the save's end.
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
