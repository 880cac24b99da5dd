// Calls from other threads onto the UI thread, and UI-thread waits that keep
// answering them.
//
// A store's worker reports to the window synchronously: the call runs on the
// window's thread and the worker goes on once it has run. The worker must hold
// no store lock while it waits, and a UI-thread wait for a worker must keep
// serving these calls, or the two would wait for each other forever.
#pragma once

#include <functional>

class QObject;

namespace platform::ui {

// Runs fn on target's thread and returns after it ran; on that thread itself
// fn runs at once.
void SendToUi(QObject* target, const std::function<void()>& fn);

// Waits on the UI thread until done() holds, running the calls that other
// threads send meanwhile.
void WaitServingCalls(const std::function<bool()>& done);

// Runs long work (a large file encoded, a store written) on a thread of its
// own. Work done within quietMs is simply waited for; after that the UI
// thread goes on painting and delivering what other threads post (progress
// reports, sent calls) until the work ends, while user input waits, so
// nothing the user does can start other work in its middle. An exception the
// work throws is thrown again here.
void RunBesideUi(const std::function<void()>& work, int quietMs = 100);

}  // namespace platform::ui
