// Listing the work sets of a folder off the window's thread: the file names
// are gathered and sorted first, then each file is read once for its whole
// row (the finished flag included), and the rows reach the window in batches
// in name order while the rest is still read.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// One work set as the grid shows it, from one reading of its file.
struct WorkSetRow {
  QString path;
  QString title;
  QString description;
  QString finished;
  QString progress;
  QString begin;
  QString end;
  bool isFinished = false;
};

WorkSetRow ReadWorkSetRow(const QString& path);
// The work-set files of a folder (and its sub-folders when recursive), sorted.
std::vector<QString> ListWorkSetFiles(const QString& folder, bool recursive);

class CWorkSetListing : public QObject {
  Q_OBJECT

 public:
  explicit CWorkSetListing(QObject* parent = nullptr);
  ~CWorkSetListing() override;

  // Stops a listing that runs and starts one for the folder; its rows come
  // through rowsRead on this object's thread, then done.
  void Start(const QString& folder, bool recursive);
  // Stops the listing; nothing more of it arrives.
  void Stop();
  bool IsRunning() const { return running_; }

 signals:
  void rowsRead(const std::vector<WorkSetRow>& rows);
  void done();

 private:
  void Deliver(unsigned serial, std::shared_ptr<std::vector<WorkSetRow>> rows, bool last);

  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> stop_;
  unsigned serial_ = 0;
  bool running_ = false;
};
