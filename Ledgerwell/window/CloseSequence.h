// Closing the main window: the question, the delayed exit while exported
// files are watched, writing the current and every other loaded store (and
// asking whether to quit when one cannot be written), and the session's end,
// which asks nothing. The watched files live here; the file watcher adds to
// them.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class CItemView;
class CStoreFront;
class WindowServices;

class CCloseSequence {
 public:
  // finish runs once the stores are written and the window may go: it
  // releases what the window holds and ends the dialog.
  CCloseSequence(WindowServices& window, CStoreFront& front, CItemView& view,
                 std::function<void()> finish);

  // Writes the window's lists of store files once the stores are written.
  void SetListSaver(std::function<void()> save) { saveLists_ = std::move(save); }

  // The user closes the window (close button, Esc, the delayed-exit timer).
  void OnClose();
  // The session ends: the close sequence runs without asking.
  void EndSession();
  bool Closed() const { return closed_; }

  // Exported files being watched for changes.
  void AddWatchedFile(const QString& path);
  int WatchedFileCount() const;

 private:
  void RunCloseSequence(bool askIfUnsaved);
  bool SaveForClose(bool ask);
  bool SaveOtherStores(bool ask);
  bool AskQuitUnsaved(const QString& question);

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
  std::function<void()> finish_;
  std::function<void()> saveLists_;

  mutable std::mutex watchLock_;
  std::vector<QString> watchList_;

  // -1 until a close with watched files is confirmed; then the number of
  // files the last scan looks at.
  int closeMarker_ = -1;
  bool closing_ = false;
  bool closed_ = false;
};
