// Running one of the system's helper programs in place of the main window:
// the window steps aside while the program runs and comes back when it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QObject;
class StoreWindow;

// Hides the progress display and the window, starts argv and waits for its
// end without a time limit. The event loop keeps running meanwhile, so the
// screen never freezes while an editor stays open for minutes, but no window
// of the program takes user input: what the user types or clicks in one of
// them meanwhile is dropped, never acted on once the program has ended. The
// parts that hold global keys step aside for the run (WhileProgramRuns), so
// the program gets those keys itself. The window is shown again whether or not
// the program could be started; a failed start is told as "无法启动进程" over
// the window once it is back.
// The program's exit code means nothing to the caller and is not read.
// False when the program could not be started.
bool RunProgramAndWait(StoreWindow& window, const std::vector<std::string>& argv);

// True while RunProgramAndWait waits for a program.
bool ProgramRunning();

// Called with true when a program starts in the window's place and with false
// once it has ended and the input made meanwhile is dropped; the window's
// global hot keys let go of their keys this way. Dropped with context.
void WhileProgramRuns(QObject* context, std::function<void(bool running)> step);

// Work that must not happen while a program runs in the window's place (the
// file watcher's questions): runs at once when no program runs, else queued
// to run after the program's end, once the window is back. Dropped when
// context is destroyed before then.
void AfterProgramEnds(QObject* context, std::function<void()> step);
