#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CodePage.h"

extern char** environ;

namespace platform {

namespace {

// The file actions and attributes of every start, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Zero or an errno value.
  int Prepare() {
    if (int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return error;
    // Every descriptor above stderr goes, whether or not its owner remembered
    // close-on-exec: the lock file, the log, sockets and open stores alike.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return error;
    // A blocked or ignored signal survives exec; the program starts with the
    // defaults it expects, whatever the calling thread had set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    if (int error = posix_spawnattr_setsigmask(&attributes_, &none)) return error;
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

bool IsWordBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Appends the character at text[pos] whole, so that the trail byte of a
// multi-byte character (0x5C in GB18030 and Big5) is never read as a
// backslash; answers the position after it.
size_t AppendCharacter(std::string_view text, size_t pos, std::string& word) {
  const size_t length = AnsiCharLength(text, pos);
  word.append(text.substr(pos, length));
  return pos + length;
}

// Reads a double-quoted part that starts after its opening quote; answers the
// position after the closing quote, or npos when the quote is left open.
size_t ReadDoubleQuoted(std::string_view text, size_t pos, std::string& word) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '"') return pos + 1;
    if (c == '\\' && pos + 1 < text.size()) {
      const char next = text[pos + 1];
      if (next == '\n') {
        pos += 2;
        continue;
      }
      if (next == '$' || next == '`' || next == '"' || next == '\\') {
        word += next;
        pos += 2;
        continue;
      }
    }
    pos = AppendCharacter(text, pos, word);
  }
  return std::string_view::npos;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exit_) Reap(WNOHANG);
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  if (pid_ > 0 || argv.empty()) {
    startError_ = EINVAL;
    return false;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  SpawnSetup setup;
  startError_ = setup.Prepare();
  pid_t pid = -1;
  // glibc starts the child with vfork semantics and answers a failed exec
  // here, so a missing or non-executable program is a failed start.
  if (startError_ == 0)
    startError_ = posix_spawnp(&pid, arguments[0], setup.Actions(), setup.Attributes(), arguments.data(), environ);
  if (startError_ != 0) return false;
  pid_ = pid;
  // The child is not reaped before this, so its pid cannot have been reused.
  // (The system call directly: glibc 2.36 declares pidfd_open without C
  // linkage for C++.)
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

std::optional<ProgramExit> ChildProcess::Poll() { return Reap(WNOHANG); }

std::optional<ProgramExit> ChildProcess::Wait() { return Reap(0); }

std::optional<ProgramExit> ChildProcess::Reap(int options) {
  if (exit_ || pid_ <= 0) return exit_;
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, options);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return std::nullopt;
  if (result < 0) {
    // Someone else reaped it (SIGCHLD ignored): it has ended, how is unknown.
    exit_ = ProgramExit{false, -1};
  } else if (WIFSIGNALED(status)) {
    exit_ = ProgramExit{true, WTERMSIG(status)};
  } else {
    exit_ = ProgramExit{false, WEXITSTATUS(status)};
  }
  return exit_;
}

std::optional<std::vector<std::string>> SplitShellWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\\' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      pos += 2;  // a line continuation joins, it neither ends nor starts a word
      continue;
    }
    if (IsWordBreak(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++pos;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const size_t end = text.find('\'', pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word.append(text.substr(pos + 1, end - pos - 1));
      pos = end + 1;
    } else if (c == '"') {
      pos = ReadDoubleQuoted(text, pos + 1, word);
      if (pos == std::string_view::npos) return std::nullopt;
    } else if (c == '\\') {
      if (pos + 1 == text.size()) return std::nullopt;
      pos = AppendCharacter(text, pos + 1, word);
    } else {
      pos = AppendCharacter(text, pos, word);
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace platform
