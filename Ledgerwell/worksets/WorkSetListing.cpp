/*
 * Scans a folder on a worker thread and hands the rows back through calls queued to the object's
 * own thread. Two guards end a listing early: a shared atomic flag makes the worker leave its
 * loop, and a serial number turns calls already queued stale. The worker works with copies of
 * both, so serial_ and running_ are left to the object's thread.
 */
#include "Ledgerwell/worksets/WorkSetListing.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

#include "Ledgerwell/worksets/WorkSetFile.h"
#include "common/DirectoryFiles.h"

namespace {

// The first rows go out at once; later batches are larger, so a long
// listing costs the window few turns.
constexpr size_t kFirstBatch = 64;
constexpr auto kBatchTime = std::chrono::milliseconds(50);

}  // namespace

WorkSetRow ReadWorkSetRow(const QString& path) {
  using namespace worksetfile;
  WorkSetRow row;
  row.path = path;
  row.title = Title(path);
  const QStringList values = ReadAll(path, {{kDescription, row.title},
                                            {kFinished, QStringLiteral("0")},
                                            {kProgress, QStringLiteral("0")},
                                            {kBegin, QString()},
                                            {kEnd, QString()}});
  row.description = values[0];
  row.finished = values[1];
  row.progress = values[2];
  row.begin = values[3];
  row.end = values[4];
  // The text is judged by its leading number: "1 x" counts as finished, "x" or an empty text reads
  // as 0 and does not.
  row.isFinished = LeadingNumber(row.finished) != 0;
  return row;
}

std::vector<QString> ListWorkSetFiles(const QString& folder, bool recursive) {
  LGetDirectoryAllFile files;
  files.m_includeFilter.m_filters.push_back(u"[初始化文件:ini]");
  files.ListFiles(folder.toStdU16String(), recursive);
  // Plain order of UTF-16 code units, not of a locale: "B" (66) comes before "a" (97).
  std::sort(files.m_fileList.begin(), files.m_fileList.end());
  std::vector<QString> paths;
  paths.reserve(files.m_fileList.size());
  for (const std::u16string& file : files.m_fileList) paths.push_back(QString::fromStdU16String(file));
  return paths;
}

CWorkSetListing::CWorkSetListing(QObject* parent) : QObject(parent) {}

// Joins before the members go: the worker uses this object, and destroying a joinable std::thread
// terminates the program.
CWorkSetListing::~CWorkSetListing() { Stop(); }

void CWorkSetListing::Stop() {
  // Raised first, so batches still in the queue no longer match. The flag is looked at between
  // files, so the join below waits out the folder scan or the file in hand.
  ++serial_;
  running_ = false;
  if (stop_) stop_->store(true);
  if (worker_.joinable()) worker_.join();
  stop_.reset();
}

void CWorkSetListing::Start(const QString& folder, bool recursive) {
  Stop();
  running_ = true;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const unsigned serial = serial_;
  worker_ = std::thread([this, serial, folder, recursive, stop = stop_] {
    auto batch = std::make_shared<std::vector<WorkSetRow>>();
    const std::vector<QString> paths = ListWorkSetFiles(folder, recursive);
    auto last = std::chrono::steady_clock::now();
    bool first = true;
    for (const QString& path : paths) {
      if (stop->load()) return;
      batch->push_back(ReadWorkSetRow(path));
      const auto now = std::chrono::steady_clock::now();
      // With 200 files read in 10 ms, 64 rows go out here and the other 136 with the final call.
      if ((first && batch->size() >= kFirstBatch) || now - last >= kBatchTime) {
        Deliver(serial, std::move(batch), false);
        batch = std::make_shared<std::vector<WorkSetRow>>();
        last = now;
        first = false;
      }
    }
    // Sent even when empty, since this call also brings done.
    if (!stop->load()) Deliver(serial, std::move(batch), true);
  });
}

// Queued to the window's thread; a batch of a listing stopped since is dropped.
void CWorkSetListing::Deliver(unsigned serial, std::shared_ptr<std::vector<WorkSetRow>> rows, bool last) {
  QMetaObject::invokeMethod(
      this,
      [this, serial, rows, last] {
        if (serial != serial_) return;
        if (!rows->empty()) emit rowsRead(*rows);
        // A slot of rowsRead may have called Start or Stop, so the serial is compared again before
        // done.
        if (!last || serial != serial_) return;
        running_ = false;
        emit done();
      },
      Qt::QueuedConnection);
}
