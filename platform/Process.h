// Starting the system's helper programs and the user's tools, and waiting for
// them without freezing the caller.
//
// A program is started from an argument vector, never through a shell, so no
// text that reaches an argument can change what runs. The child gets the
// caller's current folder and environment, but only descriptors 0 to 2, with
// stdin on /dev/null: a program that runs for minutes must not hold the
// single-instance lock, a log file, a socket or a store open, and must not read
// the caller's input.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a program ended.
struct ProgramExit {
  bool signaled = false;  // killed by a signal
  int code = 0;           // its exit code, or the signal's number when signaled
};

// One started program. Start it, then either watch WaitHandle() in an event
// loop and call Poll() when it becomes readable, or call Wait(). The handle is
// closed with the object.
class ChildProcess {
 public:
  ChildProcess() = default;
  // A program still running is left to run (a destructor must not block);
  // one that has ended is reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] with the arguments argv[1...]. A program name without '/'
  // is looked up in PATH. False when it cannot be started (no such program,
  // not executable, an empty vector, or a second start); StartError() then
  // holds the errno value.
  bool Start(const std::vector<std::string>& argv);
  int StartError() const { return startError_; }

  // A descriptor that becomes readable once the program has ended (a pidfd),
  // for a socket notifier; it stays open until the object goes. -1 before a
  // successful start, and on kernels without pidfds (before 5.3), where the
  // caller has only Wait().
  int WaitHandle() const { return pidfd_; }

  // Answers without blocking: the program's end once it has ended (it is
  // then reaped), nothing while it runs or when it never started.
  std::optional<ProgramExit> Poll();
  // Blocks until the program has ended; nothing when it never started.
  std::optional<ProgramExit> Wait();

  pid_t Pid() const { return pid_; }

 private:
  std::optional<ProgramExit> Reap(int options);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int startError_ = 0;
  std::optional<ProgramExit> exit_;
};

// Splits a command text into words with the POSIX shell's quoting rules:
// blanks, tabs and line ends separate words; '...' keeps everything literally;
// "..." keeps everything but \ before $ ` " \ or a line end; a \ outside
// quotes keeps the next character (and drops a \ line end). Nothing is
// expanded: $, `, ~, * and the like stay as they are. Nothing when a quote is
// left open or the text ends in a lone \. | ; & < > ( ) are ordinary
// characters: nothing is piped, chained or redirected.
std::optional<std::vector<std::string>> SplitShellWords(std::string_view text);

}  // namespace platform
