// Closing the main window: the question, the delayed exit while exported
// files are watched, writing the current and every other loaded store (and
// asking whether to quit when one cannot be written), stopping the file
// watcher, and the session's end, which asks nothing. A helper program
// running in the window's place ends first (within a time limit).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CItemView;
class CStoreFront;
class WindowServices;

// What closing needs of the watched exports (the embedded files' watcher).
class WatchedExports {
 public:
  virtual int WatchedFileCount() const = 0;
  // A last look at every watched file, so changes are reported before the end.
  virtual void Rescan() = 0;
  // True while a change is being handled (its questions may be up).
  virtual bool HandlingChange() const = 0;
  // Stops the watcher, answering the reports it still sends meanwhile; true
  // when a reload changed a store since the watcher last stopped.
  virtual bool StopWatcher() = 0;
  virtual void StartWatcher() = 0;
  // The watching of every export ends with the window: the working copies
  // of protected stores go.
  virtual void EndWatching() = 0;

 protected:
  ~WatchedExports() = default;
};

class CCloseSequence {
 public:
  // finish runs once the stores are written and the window may go: it
  // releases what the window holds and ends the dialog.
  CCloseSequence(WindowServices& window, CStoreFront& front, CItemView& view,
                 WatchedExports& watched, std::function<void()> finish);

  // Writes the window's lists of store files once the stores are written;
  // it names each list it could not write.
  void SetListSaver(std::function<QStringList()> save) { saveLists_ = std::move(save); }

  // The user closes the window (close button, Esc, the delayed-exit timer).
  void OnClose();
  // The session ends: the close sequence runs without asking.
  void EndSession();
  bool Closed() const { return closed_; }

 private:
  void OnDelayedExit();
  bool WaitForProgram(bool askIfUnsaved);
  void RunCloseSequence(bool askIfUnsaved);
  bool SaveStores(bool ask);
  bool StopWatcher(bool ask);
  bool SaveForClose(bool ask);
  bool SaveOtherStores(bool ask);
  bool SaveLists(bool ask);
  bool AskQuitUnsaved(const QString& question);

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
  WatchedExports& watched_;
  std::function<void()> finish_;
  std::function<QStringList()> saveLists_;

  // -1 until a close with watched files is confirmed; then the number of
  // files the last scan looks at.
  int closeMarker_ = -1;
  bool closing_ = false;
  bool closed_ = false;
  bool sessionEnded_ = false;
  enum class ProgramWait { kNone, kWaiting, kOver };
  ProgramWait programWait_ = ProgramWait::kNone;
};
