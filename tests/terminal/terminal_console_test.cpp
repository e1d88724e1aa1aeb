#include "ui/terminal_console.h"

#include "ui/failure.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tarven::ui {
namespace {

TEST(TerminalColor, PcPaletteInTheTerminalsOrder) {
  const struct {
    int pc;
    TerminalColor onEight;
    TerminalColor onMany;
  } colours[] = {
      {0, {0, false}, {0, false}},  {1, {4, false}, {4, false}},   {2, {2, false}, {2, false}},
      {3, {6, false}, {6, false}},  {4, {1, false}, {1, false}},   {5, {5, false}, {5, false}},
      {6, {3, false}, {3, false}},  {7, {7, false}, {7, false}},   {8, {0, true}, {8, false}},
      {9, {4, true}, {12, false}},  {12, {1, true}, {9, false}},   {14, {3, true}, {11, false}},
      {15, {7, true}, {15, false}},
  };
  for (const auto& colour : colours) {
    EXPECT_EQ(terminalColor(colour.pc, 8), colour.onEight) << "PC colour " << colour.pc << " on 8 colours";
    EXPECT_EQ(terminalColor(colour.pc, 256), colour.onMany) << "PC colour " << colour.pc << " on 256 colours";
  }
}

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10);

// A child process on a new 80x25 pseudo-terminal, running a body that uses
// the terminal console. The parent keeps the terminal's other end, reads
// what the child shows, types into it and sees how it ended.
class ConsoleInPty {
 public:
  explicit ConsoleInPty(const std::function<void(ConsoleInPty&)>& body) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    tcgetattr(slave_, &modesBefore_);
    int reports[2];
    if (pipe(reports) != 0) throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
      close(master_);
      close(reports[0]);
      reportFd_ = reports[1];
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      try {
        body(*this);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(reports[1]);
    reportFd_ = reports[0];
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~ConsoleInPty() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(reportFd_);
  }

  // In the child: tells the parent a line.
  void report(const std::string& line) {
    const std::string text = line + "\n";
    ssize_t ignored = write(reportFd_, text.data(), text.size());
    (void)ignored;
  }

  // In the parent: the next line the child reported; empty if none came.
  std::string nextReport() {
    std::string line;
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      drainTerminal();
      pollfd source{reportFd_, POLLIN, 0};
      if (poll(&source, 1, 50) <= 0) continue;
      char c;
      if (read(reportFd_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }

  void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Waits for the child to end, reading what it shows meanwhile; the wait
  // status, or -1 if it did not end in time.
  int wait() {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      drainTerminal();
      int status;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        ended_ = true;
        drainTerminal();
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  void signal(int signalNumber) const { kill(child_, signalNumber); }
  // The terminal goes away, as when its window is closed.
  void hangUp() {
    close(master_);
    master_ = -1;
  }
  const std::string& shown() const { return shown_; }
  const termios& modesBefore() const { return modesBefore_; }
  termios modesNow() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  void drainTerminal() {
    if (master_ < 0) return;
    char bytes[4096];
    ssize_t count;
    while ((count = read(master_, bytes, sizeof bytes)) > 0) shown_.append(bytes, static_cast<std::size_t>(count));
  }

  int master_ = -1;
  int slave_ = -1;
  int reportFd_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  termios modesBefore_{};
  std::string shown_;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VINTR] == b.c_cc[VINTR];
}

// xterm's sequences, as its terminfo entry gives them.
constexpr std::string_view enterAlternateScreen = "\x1B[?1049h";
constexpr std::string_view leaveAlternateScreen = "\x1B[?1049l";
constexpr std::string_view hideCursor = "\x1B[?25l";
constexpr std::string_view showCursor = "\x1B[?25h";

enum class Ending { Destroyed, Exception, Signal };

struct EndingCase {
  const char* name;
  Ending ending;
  int signalNumber;  // the signal the child should end by, or 0
};

TEST(TerminalConsole, ATerminalThatGoesAwayEndsTheProgram) {
  ConsoleInPty child([](ConsoleInPty& self) {
    // Ignored, as under nohup: the end of input is then all there is to see.
    ::signal(SIGHUP, SIG_IGN);
    TerminalConsole console;
    console.pollKey();
    self.report("ready");
    try {
      console.waitKey();
      self.report("a key");
    } catch (const ProgramExit& exit) {
      self.report("ended " + std::to_string(exit.status));
    }
  });
  ASSERT_EQ(child.nextReport(), "ready");
  child.hangUp();
  EXPECT_EQ(child.nextReport(), "ended 1");
}

TEST(TerminalConsole, EveryWayOutRestoresTheTerminal) {
  const EndingCase cases[] = {
      {"console destroyed", Ending::Destroyed, 0}, {"exception", Ending::Exception, 0},
      {"SIGTERM", Ending::Signal, SIGTERM},        {"SIGINT", Ending::Signal, SIGINT},
      {"SIGHUP", Ending::Signal, SIGHUP},          {"SIGQUIT", Ending::Signal, SIGQUIT},
  };
  for (const EndingCase& test : cases) {
    SCOPED_TRACE(test.name);
    ConsoleInPty child([&test](ConsoleInPty& self) {
      {
        TerminalConsole console;
        console.writeText("ready");
        console.pollKey();  // shows the screen, cursor hidden
        self.report("ready");
        // A signal finds it waiting for a key, as the program mostly is.
        console.waitKey();
        if (test.ending == Ending::Exception) throw std::runtime_error("a failure");
      }
    });
    ASSERT_EQ(child.nextReport(), "ready");
    EXPECT_FALSE(sameModes(child.modesNow(), child.modesBefore())) << "the console should have changed the modes";
    switch (test.ending) {
      case Ending::Destroyed:
      case Ending::Exception: child.type("x"); break;
      case Ending::Signal: child.signal(test.signalNumber); break;
    }

    const int status = child.wait();
    ASSERT_NE(status, -1) << "the child did not end";
    if (test.signalNumber != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), test.signalNumber);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), test.ending == Ending::Exception ? 3 : 0);
    }
    EXPECT_TRUE(sameModes(child.modesNow(), child.modesBefore())) << "terminal modes not restored";
    const std::string& shown = child.shown();
    ASSERT_NE(shown.rfind(enterAlternateScreen), std::string::npos) << "the check would be vacuous";
    EXPECT_GT(shown.rfind(leaveAlternateScreen), shown.rfind(enterAlternateScreen)) << "still on the alternate screen";
    ASSERT_NE(shown.rfind(hideCursor), std::string::npos) << "the check would be vacuous";
    EXPECT_GT(shown.rfind(showCursor), shown.rfind(hideCursor)) << "cursor left hidden";
  }
}

std::string describe(Key key) {
  return key.isExtended() ? "scan " + std::to_string(key.scan) : "char " + std::to_string(key.code);
}

TEST(TerminalConsole, ReadsKeysAsTypedAndShowsLineDrawing) {
  ConsoleInPty child([](ConsoleInPty& self) {
    TerminalConsole console;
    console.writeText(std::string(1, static_cast<char>(201)));
    self.report(console.pollKey() ? "a key" : "no key");
    for (int i = 0; i < 4; ++i) self.report(describe(console.waitKey()));
  });
  EXPECT_EQ(child.nextReport(), "no key");
  child.type("\x1B[21~");
  EXPECT_EQ(child.nextReport(), "scan 68");
  // A lone Esc, then 0 a while later: F10, for terminals that keep F10.
  child.type("\x1B");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.type("0");
  EXPECT_EQ(child.nextReport(), "scan 68");
  // Ctrl+C is a key like any other, not an interrupt; é comes as its code.
  child.type("\x03" "\xC3\xA9");
  EXPECT_EQ(child.nextReport(), "char 3");
  EXPECT_EQ(child.nextReport(), "char 130");
  ASSERT_NE(child.wait(), -1);
  EXPECT_NE(child.shown().find("╔"), std::string::npos) << "code 201 should show as box drawing";
}

// Two keys typed at once are read together; the second then waits in the
// console, where the terminal no longer shows it, and still counts.
TEST(TerminalConsole, SaysAKeyIsWaitingWithoutTakingIt) {
  ConsoleInPty child([](ConsoleInPty& self) {
    TerminalConsole console;
    const auto polled = [&] {
      const std::optional<Key> key = console.pollKey();
      return key ? describe(*key) : "no key";
    };
    self.report(console.keyWaiting() ? "waiting" : "none");
    const auto deadline = Clock::now() + patience;
    while (!console.keyWaiting() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    self.report(polled());
    self.report(console.keyWaiting() ? "waiting" : "none");
    self.report(polled());
    self.report(console.keyWaiting() ? "waiting" : "none");
  });
  EXPECT_EQ(child.nextReport(), "none");
  child.type("ab");
  EXPECT_EQ(child.nextReport(), "char 97");
  EXPECT_EQ(child.nextReport(), "waiting");
  EXPECT_EQ(child.nextReport(), "char 98");
  EXPECT_EQ(child.nextReport(), "none");
  EXPECT_NE(child.wait(), -1);
}

}  // namespace
}  // namespace tarven::ui
