// The printer destinations: a file or device that lines are appended to, and
// a command that receives each job on its standard input.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "reports/printer.h"
#include "ui/failure.h"

extern char** environ;

namespace tarven::reports {

namespace {

// Holds SIGPIPE back while writing, so that a printer command that has gone
// away shows as EPIPE instead of ending the program. A SIGPIPE raised by our
// own write is taken off again before the old mask returns.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec noWait{};
      sigtimedwait(&sigpipe_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t sigpipe_;
  sigset_t previous_;
  bool wasPending_ = false;
};

// Writes all of data to a descriptor; returns 0 or the error number. A
// descriptor other than a regular file is non-blocking and is waited on for
// at most the time-out at a time, so a printer that takes nothing is
// ETIMEDOUT instead of a hang.
int writeAll(int descriptor, std::string_view data, std::chrono::milliseconds timeout) {
  SigpipeHeld held;
  while (!data.empty()) {
    ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written >= 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    pollfd ready{descriptor, POLLOUT, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (polled == 0) return ETIMEDOUT;
    if (polled < 0 && errno != EINTR) return errno;
  }
  return 0;
}

std::string withLineEnd(std::string_view line) {
  std::string data(line);
  data += "\r\n";
  return data;
}

// The printer's code for a failed write. A device that is full has run out
// of paper, as /dev/full shows; a printer file is on a disk, whose errors
// (a full disk among them) are named as for any file.
int writeFailureCode(int errorNumber, bool regularFile) {
  if (regularFile) return failureCodeForErrno(errorNumber);
  switch (errorNumber) {
    case ENOSPC: return failure::outOfPaper;
    case ETIMEDOUT: return failure::deviceTimeout;
    case EPIPE: return failure::deviceFault;
    default: return failure::deviceIoError;
  }
}

// The files of the data folder that printed lines must never reach.
constexpr std::array<const char*, 5> dataFileNames{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT", "TRVNCDTA.DAT",
                                                   "TRVNNADR.DAT"};

// Whether the file with this status is one of the data files, by whatever
// path or link it was reached.
bool isDataFile(const struct stat& file, const std::filesystem::path& dataFolder) {
  for (const char* name : dataFileNames) {
    struct stat data {};
    if (::stat((dataFolder / name).c_str(), &data) == 0 && data.st_dev == file.st_dev && data.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// PRINTER.TXT, another file, or a device: opened for each job, appended to.
class FilePort : public PrinterPort {
 public:
  FilePort(std::filesystem::path path, std::filesystem::path dataFolder, std::chrono::milliseconds timeout)
      : path_(std::move(path)), dataFolder_(std::move(dataFolder)), timeout_(timeout) {}
  ~FilePort() override { closeQuietly(); }

  void beginJob(const JobName&) override {
    struct stat status {};
    // Looked at before it is opened: closing a descriptor of a keyed file
    // would drop the record manager's own locks on it.
    if (::stat(path_.c_str(), &status) == 0 && isDataFile(status, dataFolder_)) refuseDataFile();
    // Non-blocking, so that opening a device or a pipe that nobody reads
    // cannot hang the program.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
      const int error = errno;
      // A device or a pipe that refuses to open is a printer failure like one
      // that refuses a line; a missing path would have become a file.
      regularFile_ = ::stat(path_.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
      fail(error, "opening the printer ");
    }
    const bool known = ::fstat(descriptor_, &status) == 0;
    // The path may have been changed to a data file since it was looked at.
    if (known && isDataFile(status, dataFolder_)) {
      closeQuietly();
      refuseDataFile();
    }
    regularFile_ = known && S_ISREG(status.st_mode);
  }

  void sendLine(std::string_view line) override {
    if (int error = writeAll(descriptor_, withLineEnd(line), timeout_)) {
      closeQuietly();
      fail(error, "printing to ");
    }
  }

  void endJob() override {
    int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result < 0 && errno != EINTR) fail(errno, "closing the printer ");
  }

 private:
  [[noreturn]] void fail(int error, const char* whatWasDone) {
    throw Failure(writeFailureCode(error, regularFile_), whatWasDone + path_.string() + ": " + std::strerror(error));
  }

  // Report lines appended to a live data file would damage it; the printer
  // is refused as a device that will not open is.
  [[noreturn]] void refuseDataFile() {
    throw Failure(failure::deviceIoError, "the printer " + path_.string() + " is one of the data files");
  }

  void closeQuietly() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

  std::filesystem::path path_;
  std::filesystem::path dataFolder_;
  std::chrono::milliseconds timeout_;
  int descriptor_ = -1;
  bool regularFile_ = true;
};

// ---- Ending a printer command whatever ends the program. ----

// The signals that end the program. While a printer command runs, each one
// first ends the command's process group and then does what it did before,
// so that no printer process outlives the program.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr std::size_t endingSignalCount = std::size(endingSignals);

volatile sig_atomic_t runningCommandGroup = 0;
struct sigaction actionsBeforeCommand[endingSignalCount];
bool commandHandlersInstalled[endingSignalCount];

// Only calls that a signal handler may make: the group is asked to stop,
// given a moment, then killed.
void endCommandGroupFromHandler() {
  const pid_t group = runningCommandGroup;
  if (group <= 0) return;
  ::kill(-group, SIGTERM);
  for (int tries = 0; tries < 20 && ::kill(-group, 0) == 0; ++tries) {
    ::waitpid(group, nullptr, WNOHANG);
    timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(-group, SIGKILL);
}

void endCommandThenResignal(int signalNumber, siginfo_t* information, void* context) {
  const int savedErrno = errno;
  endCommandGroupFromHandler();
  runningCommandGroup = 0;
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    if (endingSignals[i] != signalNumber) continue;
    const struct sigaction& before = actionsBeforeCommand[i];
    if (before.sa_flags & SA_SIGINFO) {
      before.sa_sigaction(signalNumber, information, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(signalNumber);
    } else {
      // The signal is blocked while its handler runs, so it arrives again as
      // soon as the handler returns, now with its old disposition.
      sigaction(signalNumber, &before, nullptr);
      raise(signalNumber);
    }
  }
  errno = savedErrno;
}

void watchEndingSignals(pid_t group) {
  runningCommandGroup = group;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_sigaction = endCommandThenResignal;
  action.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    sigaction(endingSignals[i], nullptr, &actionsBeforeCommand[i]);
    // A signal that is ignored ends nothing, so the command may go on.
    commandHandlersInstalled[i] = actionsBeforeCommand[i].sa_handler != SIG_IGN;
    if (commandHandlersInstalled[i]) sigaction(endingSignals[i], &action, nullptr);
  }
}

void stopWatchingEndingSignals() {
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    if (commandHandlersInstalled[i]) sigaction(endingSignals[i], &actionsBeforeCommand[i], nullptr);
    commandHandlersInstalled[i] = false;
  }
  runningCommandGroup = 0;
}

// The command's wait status once it has ended; nothing when it still runs
// after the time-out. A command reaped elsewhere counts as having ended well.
std::optional<int> awaitCommand(pid_t command, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  std::chrono::milliseconds pause{1};
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(command, &status, WNOHANG);
    if (ended == command) return status;
    if (ended < 0 && errno != EINTR) return 0;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// How long the command's group is given to go after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds stopGrace{1'000};

// A command run by /bin/sh -c for each job, with the job's lines on its
// standard input. Its own output is thrown away, so that nothing it says can
// scribble over the screen. It runs in a process group of its own, which is
// ended whole when its job is over, so that nothing it started lives on.
class CommandPort : public PrinterPort {
 public:
  CommandPort(std::string command, std::chrono::milliseconds timeout) : command_(std::move(command)), timeout_(timeout) {}
  ~CommandPort() override {
    // A job left open by a failure elsewhere still gets what was sent, as
    // long as the command finishes within the time-out.
    if (child_ > 0) finishJob();
  }

  void beginJob(const JobName&) override {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) raiseSystemFailure(errno, "making a pipe to the printer command");
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The command gets the ordinary SIGPIPE, so that a pipeline in it ends
    // as it would anywhere else, and its own process group, so that a
    // printer that never answers can be stopped whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    char shell[] = "sh", option[] = "-c";
    char* arguments[] = {shell, option, command_.data(), nullptr};
    int error = posix_spawn(&child_, "/bin/sh", &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (error != 0) {
      child_ = -1;
      ::close(ends[1]);
      throw Failure(failure::deviceFault, "starting the printer command: " + std::string(std::strerror(error)));
    }
    input_ = ends[1];
    watchEndingSignals(child_);
  }

  void sendLine(std::string_view line) override {
    if (int error = writeAll(input_, withLineEnd(line), timeout_)) {
      bool timedOut = error == ETIMEDOUT;
      closeInput();
      endGroup(false);
      throw Failure(timedOut ? failure::deviceTimeout : failure::deviceFault,
                    "printing through the printer command: " + std::string(std::strerror(error)));
    }
  }

  // A command that has taken every line but does not finish within the
  // time-out is a printer that is not ready.
  void endJob() override {
    const std::optional<int> status = finishJob();
    if (!status) throw Failure(failure::deviceTimeout, "the printer command did not finish in time");
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      throw Failure(failure::deviceFault, "the printer command failed with status " + std::to_string(*status));
    }
  }

 private:
  // Ends the command's input and gives it the time-out to finish; its wait
  // status, or nothing when it had to be stopped. Either way its group is
  // gone afterwards.
  std::optional<int> finishJob() {
    closeInput();
    const std::optional<int> status = awaitCommand(child_, timeout_);
    endGroup(status.has_value());
    return status;
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Ends what still runs in the command's process group: SIGTERM first, and
  // SIGKILL for whatever has not gone after a short grace. The command
  // itself is reaped here unless it already was.
  void endGroup(bool commandReaped) {
    const pid_t group = child_;
    child_ = -1;
    if (!commandReaped || ::kill(-group, 0) == 0) {
      using Clock = std::chrono::steady_clock;
      const std::chrono::milliseconds grace = std::min(timeout_, stopGrace);
      const Clock::time_point deadline = Clock::now() + grace;
      ::kill(-group, SIGTERM);
      if (!commandReaped) commandReaped = awaitCommand(group, grace).has_value();
      while (::kill(-group, 0) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::kill(-group, SIGKILL);
      if (!commandReaped) {
        while (::waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
    stopWatchingEndingSignals();
  }

  std::string command_;
  std::chrono::milliseconds timeout_;
  pid_t child_ = -1;
  int input_ = -1;
};

}  // namespace

std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting, const std::filesystem::path& dataFolder,
                                             std::chrono::milliseconds timeout) {
  if (setting.empty()) return std::make_unique<FilePort>(dataFolder / "PRINTER.TXT", dataFolder, timeout);
  if (setting.front() == '|') return std::make_unique<CommandPort>(std::string(setting.substr(1)), timeout);
  return std::make_unique<FilePort>(std::filesystem::path(setting), dataFolder, timeout);
}

}  // namespace tarven::reports
