// The window side of embedded files: importing a file into the current item,
// exporting it (to a place the user picks, or as a watched export in the
// store's private ".docs" folder) and opening it, reading a watched export
// back into its item when the user agrees, and exporting every embedded file
// of the store through a list the user edits in the list editor.
//
// Threads: the watcher reports from its own thread with a blocking call onto
// the window's thread, made with no lock held. The window's thread never
// waits for the watcher except while stopping it, and then it keeps serving
// those calls. A report that arrives while a change is being handled, or
// while a program runs in the window's place, is held and handled after.
#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "Ledgerwell/embedded/FileWatcher.h"
#include "Ledgerwell/embedded/WorkingCopies.h"
#include "Ledgerwell/window/CloseSequence.h"
#include "common/LedgerwellStand.h"

class CItemView;
class CStoreFront;
class QComboBox;
class QWidget;
class WindowServices;

class CEmbeddedFiles : public QObject, public embedded::IFileWatcherReport, public WatchedExports {
  Q_OBJECT
 public:
  // Registers the three commands of the menu "内嵌文件" and answers the edit
  // command's file chooser.
  CEmbeddedFiles(WindowServices& window, CStoreFront& front, CItemView& view, QComboBox& combo);
  ~CEmbeddedFiles() override;
  CEmbeddedFiles(const CEmbeddedFiles&) = delete;
  CEmbeddedFiles& operator=(const CEmbeddedFiles&) = delete;

  embedded::CFileWatcher& Watcher() { return watcher_; }

  // The summary of an embedded-file item; "文件装入失败" and an empty text
  // for any other item.
  QString BuildFileItemText(const QString& name);
  void AddItemNameToCombo(const QString& name);

  void OnImportEmbeddedFile();
  // Exports the current item's file and opens it: with askTarget to a path
  // the user picks, else as a new watched export.
  void ExportEmbeddedFile(bool askTarget);
  void OnExportAllEmbeddedFiles();
  // The user is asked whether the changed export goes back into its item.
  void OnWatchedFileChanged(const std::string& path);
  static bool ChooseExportFolder(QWidget* owner, QString& folder);

  // How an exported file is opened (the desktop's handler; tests record it).
  void SetOpener(std::function<bool(const QString&)> open) { open_ = std::move(open); }

  // The close sequence's view of the watcher.
  int WatchedFileCount() const override;
  void Rescan() override;
  bool HandlingChange() const override { return handling_; }
  bool StopWatcher() override;
  void StartWatcher() override;
  void EndWatching() override { copies_.EndAll(); }
  // At start: the working copies of protected stores that earlier runs left
  // on disk are named, those holding edits the store may lack marked; they
  // go on Yes, and are named again at the next start otherwise.
  void OfferLeftWorkingCopies();

 signals:
  // An exported file was handed to the program that opens it.
  void fileOpened();

 private:
  void ReportChangedFile(const std::string& path) override;  // watcher thread
  void Receive(const std::string& path);
  void HandleReports();
  bool ChooseTarget(bool askTarget, const std::string& item, std::string& target, bool& watch);
  bool AskTarget(const std::string& item, std::string& target);
  std::string NewExportPath(const std::string& item, bool withoutTimeStamp);
  enum class OlderExport { kNone, kReplace, kKeep, kCancel };
  OlderExport AskAboutOlderExport(const std::string& item, std::string& older);
  bool ImportFile(const std::string& item, const std::string& path, const std::string& time);
  bool Extract(const std::string& target, const std::string& item,
               CLedgerwellStand::ExportAccess access);
  bool ReadBack(const std::string& path, const std::string& item);
  void AskRemoveWatch(const std::string& path);
  void EndWorkingCopy(const std::string& path);
  void Tell(const QString& text);
  CLedgerwellStand& Store();
  std::u16string StorePath() const;

  WindowServices& window_;
  CStoreFront& front_;
  CItemView& view_;
  QComboBox& combo_;
  std::function<bool(const QString&)> open_;
  embedded::CFileWatcher watcher_;
  // Lives on the window's thread: the watcher's reports are delivered to it.
  QObject receiver_;

  std::deque<std::string> held_;
  bool handling_ = false;
  bool heldForProgram_ = false;
  bool stopping_ = false;
  bool reloaded_ = false;
  // What was last read back from each export, so a report of that same
  // state (it changed while its question was up) asks nothing more.
  std::map<std::string, embedded::FileIdentity> readBack_;
  CWorkingCopies copies_;
};
