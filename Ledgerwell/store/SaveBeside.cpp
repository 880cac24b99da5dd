#include "Ledgerwell/store/SaveBeside.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>

#include "platform/File.h"
#include "platform/ui/UiThread.h"

namespace {

// Runs the window's answers on its thread. The save holds the store's lock
// meanwhile: a question waits for the window, but news that the store was
// read again is only posted, since showing it takes that lock.
class OnWindowThread : public IStoreFileChanges {
 public:
  explicit OnWindowThread(IStoreFileChanges& window) : window_(window) {}

  MergeChoice ChooseMerge(const std::string& storePath, const std::string& name) override {
    MergeChoice choice = MergeChoice::KeepBoth;
    platform::ui::SendToUi(QCoreApplication::instance(),
                           [&] { choice = window_.ChooseMerge(storePath, name); });
    return choice;
  }
  void StoreReread(const std::string& storePath) override {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&window = window_, storePath] { window.StoreReread(storePath); },
        Qt::QueuedConnection);
  }
  void StoreWrittenBeside(const std::string& storePath, const std::string& besidePath) override {
    platform::ui::SendToUi(QCoreApplication::instance(),
                           [&] { window_.StoreWrittenBeside(storePath, besidePath); });
  }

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
  return result;
}
