// The printer destinations: a file or device that lines are appended to, and
// a command that receives each job on its standard input.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/file_identity.h"
#include "printing/pdf_port.h"
#include "printing/printer.h"

namespace tarven::printing {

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

using Clock = std::chrono::steady_clock;

// How long a wait for a printer goes on before it asks whether to stop.
constexpr std::chrono::milliseconds stopCheckInterval{100};

bool askedToStop(const std::function<bool()>& stopRequested) { return stopRequested && stopRequested(); }

// Waits until the descriptor may take more, for at most the time-out; 0, or
// ETIMEDOUT, ECANCELED when asked to stop meanwhile, or the wait's error.
int awaitWritable(int descriptor, std::chrono::milliseconds timeout, const std::function<bool()>& stopRequested) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return ETIMEDOUT;
    pollfd ready{descriptor, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, stopCheckInterval).count()));
    if (polled > 0) return 0;
    if (polled < 0 && errno != EINTR) return errno;
    if (askedToStop(stopRequested)) return ECANCELED;
  }
}

// Writes all of data to a descriptor; returns 0 or the error number. A
// descriptor other than a regular file is non-blocking and is waited on for
// at most the time-out at a time, so a printer that takes nothing is
// ETIMEDOUT instead of a hang, or ECANCELED when it is asked to stop.
// SIGPIPE is held back around the writes to a pipe or a socket, the only
// descriptors that raise it.
int writeAll(int descriptor, std::string_view data, std::chrono::milliseconds timeout, bool mayRaiseSigpipe,
             const std::function<bool()>& stopRequested) {
  std::optional<SigpipeHeld> held;
  if (mayRaiseSigpipe) held.emplace();
  while (!data.empty()) {
    ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written >= 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    if (int error = awaitWritable(descriptor, timeout, stopRequested)) return error;
  }
  return 0;
}

// "30 seconds", for the reports of a printer that took too long.
std::string durationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
  return std::to_string(duration.count()) + " milliseconds";
}

// What a failed write or wait says of the job it ended.
std::string writeEnding(int error, std::chrono::milliseconds timeout) {
  if (error == ECANCELED) return "stopped with the cancel key while the printer took nothing";
  if (error == ETIMEDOUT) return "the printer took nothing for " + durationText(timeout);
  return std::strerror(error);
}

std::string withLineEnd(std::string_view line) {
  std::string data(line);
  data += "\r\n";
  return data;
}

// A printer file holds back at most this much before it writes.
constexpr std::size_t heldBytesLimit = 64 * 1024;

// The printer's code for a failed write. A device that is full has run out
// of paper, as /dev/full shows; a printer file is on a disk, whose errors
// (a full disk among them) are named as for any file.
int writeFailureCode(int errorNumber, bool regularFile) {
  if (regularFile) return failureCodeForErrno(errorNumber);
  switch (errorNumber) {
    case ENOSPC: return failure::outOfPaper;
    case ETIMEDOUT:
    case ECANCELED: return failure::deviceTimeout;
    case EPIPE: return failure::deviceFault;
    default: return failure::deviceIoError;
  }
}

// PRINTER.TXT, another file, or a device: opened for each job, appended to.
// A regular file takes its lines in large writes: it holds them back until
// they fill a piece, a key is to be read or the job ends. A device or a pipe
// gets each line as it comes, so that it prints at once.
class FilePort : public PrinterPort {
 public:
  FilePort(std::filesystem::path path, std::filesystem::path dataFolder, std::chrono::milliseconds timeout)
      : path_(std::move(path)), dataFolder_(std::move(dataFolder)), timeout_(timeout) {}
  ~FilePort() override {
    // A job left open by a failure elsewhere still gets what was sent; the
    // report that could have stopped the wait is gone.
    if (descriptor_ >= 0) writeAll(descriptor_, held_, timeout_, mayRaiseSigpipe_, nullptr);
    closeQuietly();
  }

  void beginJob(const JobName&) override {
    struct stat status {};
    // Looked at before it is opened: closing a descriptor of a keyed file
    // would drop the record manager's own locks on it.
    if (::stat(path_.c_str(), &status) == 0 && !dataFileWithStatus(status, dataFolder_).empty()) refuseDataFile();
    // Non-blocking, so that opening a device or a pipe that nobody reads
    // cannot hang the program.
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
      const int error = errno;
      // A device or a pipe that refuses to open is a printer failure like one
      // that refuses a line; a missing path would have become a file, so a
      // missing file is a missing folder on its way.
      regularFile_ = ::stat(path_.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
      fail(error, "opening the printer ", error == ENOENT ? "no such folder" : std::strerror(error));
    }
    const bool known = ::fstat(descriptor_, &status) == 0;
    // The path may have been changed to a data file since it was looked at.
    if (known && !dataFileWithStatus(status, dataFolder_).empty()) {
      closeQuietly();
      refuseDataFile();
    }
    regularFile_ = known && S_ISREG(status.st_mode);
    mayRaiseSigpipe_ = known && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
  }

  void sendLine(std::string_view line) override {
    held_ += line;
    heldLineAppended();
  }

  std::string* heldLines() override { return &held_; }

  void heldLineAppended() override {
    held_ += "\r\n";
    if (!regularFile_ || held_.size() >= heldBytesLimit) flush();
  }

  void flush() override {
    const int error = writeAll(descriptor_, held_, timeout_, mayRaiseSigpipe_, stopRequest());
    held_.clear();
    if (error) {
      closeQuietly();
      fail(error, "printing to the printer ", writeEnding(error, timeout_));
    }
  }

  void endJob() override {
    flush();
    int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result < 0 && errno != EINTR) fail(errno, "closing the printer ", std::strerror(errno));
  }

 private:
  [[noreturn]] void fail(int error, const char* whatWasDone, const std::string& reason) {
    throw Failure(writeFailureCode(error, regularFile_), whatWasDone + oneLineText(path_.string()) + ": " + reason);
  }

  // Report lines appended to a live data file would damage it; the printer
  // is refused as a device that will not open is.
  [[noreturn]] void refuseDataFile() {
    throw Failure(failure::deviceIoError, "the printer " + oneLineText(path_.string()) + " is one of the data files");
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
  bool mayRaiseSigpipe_ = false;
  // Lines with their endings, not yet written.
  std::string held_;
};

// ---- The keeper of a printer command. ----

// What a printer command is never given of the program's environment: the
// shared database's connection string, which may hold a password, and the
// variables of the database library that hold a password or name a file of
// them (a service file may hold passwords as well).
constexpr std::array<std::string_view, 4> withheldVariables{"TARVEN_DATABASE", "PGPASSWORD", "PGPASSFILE",
                                                            "PGSERVICEFILE"};

// What a printer command is given to name its job by, such as lp's title.
constexpr std::string_view jobVariable = "TARVEN_JOB";

// A printer command's environment: the program's own, less what is withheld,
// and the job's title in TARVEN_JOB.
std::vector<std::string> commandEnvironment(const JobName& job) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name != jobVariable &&
        std::find(withheldVariables.begin(), withheldVariables.end(), name) == withheldVariables.end()) {
      environment.emplace_back(variable);
    }
  }
  environment.push_back(std::string(jobVariable) + "=" + jobTitle(job));
  return environment;
}

// The texts as the array of pointers that exec takes, ended by a null.
std::vector<char*> execArray(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ends the keeper's process group, the keeper with it.
void endOwnGroup(int) { ::kill(0, SIGKILL); }

// What a printer command writes on its standard error is kept, up to this
// much, for the report of a job that fails; the rest is read and dropped, so
// that a command that says a lot never waits for room to say it. The keeper
// leaves the command's wait status at the start of the kept file, and what
// it said after it.
constexpr std::size_t keptErrorBytes = 4096;
constexpr off_t keptStatusAt = 0;
constexpr off_t keptErrorsAt = 8;

// The keeper's part of a command's standard error: read until the shell has
// ended, the first bytes copied to the kept file, the rest dropped; then the
// shell's wait status. What the shell left running may hold the pipe open
// for ever, so once the shell has ended only what is already in the pipe is
// read.
int keepErrorsUntilEnd(pid_t shell, int errors, int kept) {
  char bytes[4096];
  std::size_t keptBytes = 0;
  const auto keep = [&](ssize_t count) {
    const std::size_t taken = std::min(static_cast<std::size_t>(count), keptErrorBytes - keptBytes);
    if (taken > 0 && ::pwrite(kept, bytes, taken, keptErrorsAt + static_cast<off_t>(keptBytes)) > 0) {
      keptBytes += taken;
    }
  };
#ifdef SYS_pidfd_open
  const int shellEnd = static_cast<int>(::syscall(SYS_pidfd_open, shell, 0));
#else
  const int shellEnd = -1;
#endif
  int status = 0;
  bool ended = false;
  while (!ended && errors >= 0) {
    pollfd ready[2] = {{errors, POLLIN, 0}, {shellEnd, POLLIN, 0}};
    // Without a descriptor that tells of the shell's end, it is asked after
    // every short pause.
    ::poll(ready, shellEnd >= 0 ? 2 : 1, shellEnd >= 0 ? -1 : 50);
    if (ready[0].revents != 0) {
      const ssize_t count = ::read(errors, bytes, sizeof bytes);
      if (count > 0) {
        keep(count);
      } else if (count == 0 || errno != EINTR) {
        ::close(errors);
        errors = -1;
      }
    }
    ended = ::waitpid(shell, &status, WNOHANG) == shell;
  }
  if (errors >= 0) {
    ::fcntl(errors, F_SETFL, O_NONBLOCK);
    for (ssize_t count; (count = ::read(errors, bytes, sizeof bytes)) > 0;) keep(count);
  }
  while (!ended) {
    ended = ::waitpid(shell, &status, 0) == shell;
    if (!ended && errno != EINTR) ::_exit(126);
  }
  ::pwrite(kept, &status, sizeof status, keptStatusAt);
  return status;
}

// The descriptors of a command's job: its standard input, the pipe of its
// standard error, and the file where the keeper leaves what it said.
struct JobDescriptors {
  int input[2] = {-1, -1};
  int errors[2] = {-1, -1};
  int kept = -1;
};

// The first process of a printer command's process group: it runs the
// command, /bin/sh -c in the environment given, as its child, keeps what the
// command says on its standard error and ends with the command's status. The
// kernel tells it when the program ends without having ended the job, by
// any way at all, SIGKILL included; it then ends its whole group, so that no
// printer process outlives the program. Runs in the new process, between
// fork and exec, so it makes only plain system calls.
[[noreturn]] void keepCommand(pid_t program, const JobDescriptors& job, const char* command, char** environment) {
  ::close(job.input[1]);
  ::setpgid(0, 0);
  // The program's own handlers (the terminal's, which restore the terminal)
  // must not run here.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
        current.sa_handler != SIG_DFL) {
      ::signal(signalNumber, SIG_DFL);
    }
  }
  // The command gets the ordinary SIGPIPE, so that a pipeline in it ends as
  // it would anywhere else.
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction orphaned {};
  orphaned.sa_handler = endOwnGroup;
  sigemptyset(&orphaned.sa_mask);
  sigaction(SIGUSR1, &orphaned, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
  // The program may have gone before the kernel was asked.
  if (::getppid() != program) endOwnGroup(0);

  const pid_t shell = ::fork();
  if (shell == 0) {
    ::dup2(job.input[0], STDIN_FILENO);
    // Nothing it says may scribble over the screen: its output is thrown
    // away, and its errors are kept for the report of a failed job.
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(job.errors[1], STDERR_FILENO);
    const char* arguments[] = {"sh", "-c", command, nullptr};
    ::execve("/bin/sh", const_cast<char* const*>(arguments), environment);
    ::_exit(127);
  }
  ::close(job.input[0]);
  ::close(job.errors[1]);
  if (shell < 0) ::_exit(126);
  const int status = keepErrorsUntilEnd(shell, job.errors[0], job.kept);
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// How a wait for the keeper ended: its wait status once it has ended;
// nothing when it still ran after the time-out, or when the wait was asked
// to stop. A keeper reaped elsewhere counts as having ended well.
struct KeeperEnd {
  std::optional<int> status;
  bool stopped = false;
};

KeeperEnd awaitKeeper(pid_t keeper, std::chrono::milliseconds timeout,
                      const std::function<bool()>& stopRequested = nullptr) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point nextStopCheck = Clock::now() + stopCheckInterval;
  std::chrono::milliseconds pause{1};
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(keeper, &status, WNOHANG);
    if (ended == keeper) return {status};
    if (ended < 0 && errno != EINTR) return {0};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return {};
    if (now >= nextStopCheck) {
      if (askedToStop(stopRequested)) return {std::nullopt, true};
      nextStopCheck = now + stopCheckInterval;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// How long the command's group is given to go after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds stopGrace{1'000};

// A command run by /bin/sh -c for each job, with the job's lines on its
// standard input, under its keeper. It runs in a process group of its own,
// which is ended whole when its job is over, so that nothing it started
// lives on.
class CommandPort : public PrinterPort {
 public:
  CommandPort(std::string command, std::chrono::milliseconds timeout) : command_(std::move(command)), timeout_(timeout) {}
  ~CommandPort() override {
    // A job left open by a failure elsewhere still gets what was sent, as
    // long as the command finishes within the time-out; the report that
    // could have stopped the wait is gone.
    setStopRequest(nullptr);
    if (child_ > 0) finishJob();
    closeAll({kept_});
  }

  void beginJob(const JobName& name) override {
    JobDescriptors job;
    if (::pipe2(job.input, O_CLOEXEC) < 0) raiseSystemFailure(errno, "making a pipe to the printer command");
    if (::pipe2(job.errors, O_CLOEXEC) < 0) {
      const int error = errno;
      closeAll({job.input[0], job.input[1]});
      raiseSystemFailure(error, "making a pipe from the printer command");
    }
    ::fcntl(job.input[1], F_SETFL, O_NONBLOCK);
    // Without it, a failure is reported without the command's own words.
    job.kept = ::memfd_create("printer-command-errors", MFD_CLOEXEC);
    // Made before the fork: the new process makes only plain system calls.
    std::vector<std::string> environment = commandEnvironment(name);
    std::vector<char*> environmentArray = execArray(environment);
    const pid_t program = ::getpid();
    child_ = ::fork();
    if (child_ == 0) keepCommand(program, job, command_.c_str(), environmentArray.data());
    const int error = errno;
    closeAll({job.input[0], job.errors[0], job.errors[1]});
    if (child_ < 0) {
      closeAll({job.input[1], job.kept});
      throw Failure(failure::deviceFault, "starting " + described() + ": " + std::strerror(error));
    }
    // Also here, so that the group exists whichever process runs first.
    ::setpgid(child_, child_);
    input_ = job.input[1];
    kept_ = job.kept;
  }

  // A command that stops reading before the report's end has most often
  // ended: it is given a moment to, so that its status and its words can be
  // reported.
  void sendLine(std::string_view line) override {
    if (int error = writeAll(input_, withLineEnd(line), timeout_, true, stopRequest())) {
      const bool notReady = error == ETIMEDOUT || error == ECANCELED;
      closeInput();
      const KeeperEnd end = notReady ? KeeperEnd{} : awaitKeeper(child_, std::min(timeout_, stopGrace));
      endGroup(end.status.has_value());
      const ReleasedKept kept(kept_);
      if (notReady) throw Failure(failure::deviceTimeout, described() + ": " + writeEnding(error, timeout_));
      if (!end.status) throw Failure(failure::deviceFault, described() + " stopped reading its lines");
      throw Failure(failure::deviceFault, described() + " " + endingInWords(*end.status, kept.descriptor) +
                                              " before it took the whole report" + keptWords(kept.descriptor));
    }
  }

  // A command that has taken every line but does not finish within the
  // time-out, or before the wait is asked to stop, is a printer that is not
  // ready.
  void endJob() override {
    const KeeperEnd end = finishJob();
    const ReleasedKept kept(kept_);
    if (end.stopped) throw Failure(failure::deviceTimeout, described() + " was " + writeEnding(ECANCELED, timeout_));
    if (!end.status) {
      throw Failure(failure::deviceTimeout,
                    described() + " did not finish within " + durationText(timeout_) + " of the report's last line");
    }
    if (!WIFEXITED(*end.status) || WEXITSTATUS(*end.status) != 0) {
      throw Failure(failure::deviceFault,
                    described() + " " + endingInWords(*end.status, kept.descriptor) + keptWords(kept.descriptor));
    }
  }

 private:
  // The kept file of a job that is over, closed when the report of it is
  // made.
  struct ReleasedKept {
    explicit ReleasedKept(int& kept) : descriptor(std::exchange(kept, -1)) {}
    ~ReleasedKept() {
      if (descriptor >= 0) ::close(descriptor);
    }
    ReleasedKept(const ReleasedKept&) = delete;
    ReleasedKept& operator=(const ReleasedKept&) = delete;
    const int descriptor;
  };

  static void closeAll(std::initializer_list<int> descriptors) {
    for (int descriptor : descriptors) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }

  // The destination as the reports name it.
  std::string described() const { return "the printer command '" + oneLineText(command_) + "'"; }

  // How the command ended: its own wait status, which the keeper left in the
  // kept file, or else the keeper's.
  static std::string endingInWords(int keeperStatus, int kept) {
    int status = keeperStatus;
    if (kept >= 0 && ::pread(kept, &status, sizeof status, keptStatusAt) != sizeof status) status = keeperStatus;
    if (WIFSIGNALED(status)) {
      return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    }
    return "ended with exit status " + std::to_string(WEXITSTATUS(status));
  }

  // The first lines the command wrote on its standard error that are not
  // blank, after a colon, each made safe to show and cut when long; nothing
  // when it wrote none.
  static std::string keptWords(int kept) {
    constexpr int linesShown = 3;
    constexpr std::size_t longestLine = 200;
    std::string text(keptErrorBytes, '\0');
    const ssize_t count = kept >= 0 ? ::pread(kept, text.data(), text.size(), keptErrorsAt) : -1;
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    std::string words;
    int shown = 0;
    for (std::size_t start = 0; start < text.size() && shown < linesShown;) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string_view::npos) continue;
      line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
      std::string_view cut = line.substr(0, longestLine);
      // Never in the middle of a UTF-8 character.
      const auto continues = [&] { return (static_cast<unsigned char>(line[cut.size()]) & 0xc0) == 0x80; };
      while (cut.size() < line.size() && !cut.empty() && continues()) cut.remove_suffix(1);
      words += (shown++ == 0 ? ": " : " / ") + oneLineText(cut) + (cut.size() < line.size() ? "..." : "");
    }
    return words;
  }

  // Ends the command's input and gives it the time-out to finish; how the
  // wait for its keeper ended. Either way its group is gone afterwards.
  KeeperEnd finishJob() {
    closeInput();
    const KeeperEnd end = awaitKeeper(child_, timeout_, stopRequest());
    endGroup(end.status.has_value());
    return end;
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Ends what still runs in the command's process group: SIGTERM first, and
  // SIGKILL for whatever has not gone after a short grace. The keeper is
  // reaped here unless it already was.
  void endGroup(bool keeperReaped) {
    const pid_t group = child_;
    child_ = -1;
    if (!keeperReaped || ::kill(-group, 0) == 0) {
      const std::chrono::milliseconds grace = std::min(timeout_, stopGrace);
      const Clock::time_point deadline = Clock::now() + grace;
      ::kill(-group, SIGTERM);
      if (!keeperReaped) keeperReaped = awaitKeeper(group, grace).status.has_value();
      while (::kill(-group, 0) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::kill(-group, SIGKILL);
      if (!keeperReaped) {
        while (::waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
    }
  }

  std::string command_;
  std::chrono::milliseconds timeout_;
  pid_t child_ = -1;  // the keeper, whose number is the group's
  int input_ = -1;
  int kept_ = -1;  // what the keeper keeps of the job's standard error
};

}  // namespace

std::unique_ptr<PrinterPort> makePrinterPort(std::string_view setting, const std::filesystem::path& dataFolder,
                                             std::chrono::milliseconds timeout) {
  if (setting.empty()) return std::make_unique<FilePort>(dataFolder / "PRINTER.TXT", dataFolder, timeout);
  if (setting.front() == '|') return std::make_unique<CommandPort>(std::string(setting.substr(1)), timeout);
  if (setting.starts_with("pdf:")) return makePdfPort({.folder = std::filesystem::path(setting.substr(4))});
  return std::make_unique<FilePort>(std::filesystem::path(setting), dataFolder, timeout);
}

}  // namespace tarven::printing
