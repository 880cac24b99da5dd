#include "Ledgerwell/window/CloseSequence.h"

#include <QTimer>

#include "Ledgerwell/LedgerwellApp.h"
#include "Ledgerwell/Resource.h"
#include "Ledgerwell/WindowServices.h"
#include "Ledgerwell/store/ItemView.h"
#include "Ledgerwell/store/StoreFront.h"
#include "Ledgerwell/programs/RunProgram.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Text.h"

using namespace res;
using platform::ui::ToAnsi;

namespace {

constexpr int kDelayedExitMs = 3000;
// While a change question is up the delayed exit looks again this often; it
// never runs inside the question.
constexpr int kDelayedExitRetryMs = 500;
// How long closing waits for a helper program's end: well inside the 90 s a
// session's processes get between SIGTERM and SIGKILL.
constexpr int kProgramWaitMs = 20000;

}  // namespace

CCloseSequence::CCloseSequence(WindowServices& window, CStoreFront& front, CItemView& view,
                               WatchedExports& watched, std::function<void()> finish)
    : window_(window), front_(front), view_(view), watched_(watched), finish_(std::move(finish)) {
  window_.AddTimer(TIMER_DELAYED_EXIT, [this] { OnDelayedExit(); });
}

void CCloseSequence::OnDelayedExit() {
  window_.StopTimer(TIMER_DELAYED_EXIT);
  if (watched_.HandlingChange()) {
    window_.StartTimer(TIMER_DELAYED_EXIT, kDelayedExitRetryMs);
    return;
  }
  OnClose();
}

void CCloseSequence::OnClose() {
  if (closing_) return;
  // A close request while the delayed exit is pending changes nothing: the
  // timer finishes the job.
  if (closeMarker_ != -1 && window_.TimerActive(TIMER_DELAYED_EXIT)) return;
  if (closeMarker_ == -1) {
    const int watched = watched_.WatchedFileCount();
    const QString question = watched > 0
                                 ? QStringLiteral("退出?(将会做一些收尾工作，在3秒后退出)")
                                 : QStringLiteral("退出?");
    if (window_.Prompts().Message(window_.Window(), question, QStringLiteral("退出"),
                                  platform::ui::Buttons::YesNo, platform::ui::Icon::Question) !=
        platform::ui::Answer::Yes)
      return;
    if (watched > 0) {
      closeMarker_ = watched_.WatchedFileCount();
      watched_.Rescan();
      window_.StartTimer(TIMER_DELAYED_EXIT, kDelayedExitMs);
      return;
    }
  }
  RunCloseSequence(true);
}

void CCloseSequence::EndSession() {
  // A question of a save still open is answered the safe way at once; when
  // that save is the close's own, the close under way goes on asking nothing.
  sessionEnded_ = true;
  front_.AskNothing();
  RunCloseSequence(false);
}

// A helper program (the list editor) runs in the window's place: its result
// comes first. The close goes on once the program has ended and the window
// has read its lists again, or when the wait is over.
bool CCloseSequence::WaitForProgram(bool askIfUnsaved) {
  if (!ProgramRunning() || programWait_ == ProgramWait::kOver) return false;
  if (programWait_ == ProgramWait::kWaiting) return true;
  programWait_ = ProgramWait::kWaiting;
  const auto goOn = [this, askIfUnsaved] {
    if (programWait_ != ProgramWait::kWaiting) return;
    programWait_ = ProgramWait::kOver;
    RunCloseSequence(askIfUnsaved);
  };
  AfterProgramEnds(window_.Window(), goOn);
  QTimer::singleShot(kProgramWaitMs, window_.Window(), goOn);
  return true;
}

void CCloseSequence::RunCloseSequence(bool askIfUnsaved) {
  // The session may end while the question is still open; the sequence runs
  // once either way.
  if (closing_ || WaitForProgram(askIfUnsaved)) return;
  closing_ = true;
  window_.StopTimer(TIMER_DELAYED_EXIT);
  window_.App().FireEvent(kEventClosed);
  if (!SaveStores(askIfUnsaved)) return;
  if (!SaveLists(askIfUnsaved)) return;
  if (!StopWatcher(askIfUnsaved)) return;
  watched_.EndWatching();
  closed_ = true;
  finish_();
}

bool CCloseSequence::SaveStores(bool ask) { return SaveForClose(ask) && SaveOtherStores(ask); }

// A report the watcher sends while it stops is still answered; a store that
// its reload changed is written again. When that write fails and the user
// stays, the watcher goes on watching.
bool CCloseSequence::StopWatcher(bool ask) {
  if (!watched_.StopWatcher() || SaveStores(ask)) return true;
  watched_.StartWatcher();
  return false;
}

// The current store is written before the window goes. When it cannot be
// (no store chosen for items held in memory, a failed write), the user
// decides whether to quit all the same; the session's end asks nothing.
bool CCloseSequence::SaveForClose(bool ask) {
  if (view_.OnSave(ask ? NoStorePath::ChooseQuietly : NoStorePath::Keep)) return true;
  if (!ask || sessionEnded_) {
    WriteLog("退出时当前存储未能保存:%s\n", ToAnsi(front_.StorePath()).c_str());
    return true;
  }
  return AskQuitUnsaved(QStringLiteral("当前存储未能保存,退出将丢失没有保存的条目.仍要退出吗?"));
}

// Every other loaded store is written too. Those that cannot be are named,
// and the user decides whether to quit without their unsaved items.
bool CCloseSequence::SaveOtherStores(bool ask) {
  QStringList failed = front_.SaveModifiedStores();
  failed.removeAll(front_.StorePath());  // the current store was asked about
  if (failed.isEmpty() || !ask || sessionEnded_) return true;  // the log names them
  return AskQuitUnsaved(
      QStringLiteral("以下存储未能保存,退出将丢失其中没有保存的条目.仍要退出吗?\n%1")
          .arg(failed.join('\n')));
}

// Lists that cannot be written (the configuration's folder is gone) are
// named like stores; the log has them at the session's end.
bool CCloseSequence::SaveLists(bool ask) {
  const QStringList failed = saveLists_ ? saveLists_() : QStringList();
  if (failed.isEmpty() || !ask) return true;
  return AskQuitUnsaved(
      QStringLiteral("以下列表未能写入设置,退出将丢失其中的更改.仍要退出吗?\n%1").arg(failed.join('\n')));
}

bool CCloseSequence::AskQuitUnsaved(const QString& question) {
  closing_ = false;  // the session may still end while the user decides
  const bool quit = window_.Prompts().Message(window_.Window(), question, QStringLiteral("退出"),
                                              platform::ui::Buttons::YesNo,
                                              platform::ui::Icon::Warning) ==
                    platform::ui::Answer::Yes;
  if (closed_ || closing_) return false;  // the session ended meanwhile
  if (!quit) {
    closeMarker_ = -1;  // the next close asks from the start
    return false;
  }
  closing_ = true;
  return true;
}
