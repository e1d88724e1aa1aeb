// The printer destinations: a file or device that lines are appended to, and
// a command that receives each job on its standard input.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "reports/pdf_port.h"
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

// PRINTER.TXT, another file, or a device: opened for each job, appended to.
class FilePort : public PrinterPort {
 public:
  FilePort(std::filesystem::path path, std::chrono::milliseconds timeout) : path_(std::move(path)), timeout_(timeout) {}
  ~FilePort() override { closeQuietly(); }

  void beginJob(const JobName&) override {
    // Non-blocking, so that opening a device or a pipe that nobody reads
    // cannot hang the program.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat status {};
    if (descriptor_ < 0) {
      const int error = errno;
      // A device or a pipe that refuses to open is a printer failure like one
      // that refuses a line; a missing path would have become a file.
      regularFile_ = ::stat(path_.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
      fail(error, "opening the printer ");
    }
    regularFile_ = ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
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

  void closeQuietly() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

  std::filesystem::path path_;
  std::chrono::milliseconds timeout_;
  int descriptor_ = -1;
  bool regularFile_ = true;
};

// A command run by /bin/sh -c for each job, with the job's lines on its
// standard input. Its own output is thrown away, so that nothing it says can
// scribble over the screen.
class CommandPort : public PrinterPort {
 public:
  CommandPort(std::string command, std::chrono::milliseconds timeout) : command_(std::move(command)), timeout_(timeout) {}
  ~CommandPort() override {
    // A job left open by a failure elsewhere still gets what was sent.
    if (child_ > 0) finishChild(false);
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
  }

  void sendLine(std::string_view line) override {
    if (int error = writeAll(input_, withLineEnd(line), timeout_)) {
      bool timedOut = error == ETIMEDOUT;
      finishChild(timedOut);
      throw Failure(timedOut ? failure::deviceTimeout : failure::deviceFault,
                    "printing through the printer command: " + std::string(std::strerror(error)));
    }
  }

  void endJob() override {
    int status = finishChild(false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw Failure(failure::deviceFault, "the printer command failed with status " + std::to_string(status));
    }
  }

 private:
  // Ends the command's input and waits for it; returns its wait status.
  int finishChild(bool stopIt) {
    ::close(input_);
    input_ = -1;
    if (stopIt) ::kill(-child_, SIGTERM);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    return status;
  }

  std::string command_;
  std::chrono::milliseconds timeout_;
  pid_t child_ = -1;
  int input_ = -1;
};

}  // namespace

std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting, const std::filesystem::path& dataFolder,
                                             std::chrono::milliseconds timeout) {
  if (setting.empty()) return std::make_unique<FilePort>(dataFolder / "PRINTER.TXT", timeout);
  if (setting.front() == '|') return std::make_unique<CommandPort>(std::string(setting.substr(1)), timeout);
  if (setting.starts_with("pdf:")) return makePdfPort({.folder = std::filesystem::path(setting.substr(4))});
  return std::make_unique<FilePort>(std::filesystem::path(setting), timeout);
}

}  // namespace tarven::reports
