#pragma once
// The built program in a real terminal, for the tests that drive it: each
// test starts its own tmux server with one window running a shell in a fresh
// data folder, types the program's name there as a user would, and reads the
// window back.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace tarven::terminal_testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::TempFolder;

// Start-up under the sanitizers is slow; this only bounds a broken run.
inline constexpr auto patience = std::chrono::seconds(20);
// How long a window may stand unchanged, with the program using no
// processor time waiting for a key (or gone), before a wait for another
// window counts as failed, where a test asks for that.
inline constexpr auto stillness = std::chrono::seconds(3);

// A wait that failed: the test cannot go on from a window it never reached,
// so it ends there instead of waiting again at every later step.
struct WindowNeverShown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CommandResult {
  int status = -1;
  std::string output;
  std::string errors;
};

inline std::string readAll(int fd) {
  std::string text;
  char bytes[4096];
  ssize_t count;
  while ((count = read(fd, bytes, sizeof bytes)) > 0) text.append(bytes, static_cast<std::size_t>(count));
  close(fd);
  return text;
}

// Runs a program without a shell and with no terminal on standard input;
// its exit status, standard output and standard error.
inline CommandResult run(const std::vector<std::string>& arguments) {
  int output[2];
  int errors[2];
  if (pipe(output) != 0 || pipe(errors) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    for (int fd : {nothing, output[0], output[1], errors[0], errors[1]}) close(fd);
    // Whether or not the tests themselves run inside tmux.
    unsetenv("TMUX");
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  close(errors[1]);
  CommandResult result;
  // Small outputs only: neither pipe can fill while the other is read.
  result.output = readAll(output[0]);
  result.errors = readAll(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// ---- The window as cells: characters and the terminal's colour numbers. ----

inline constexpr int rows = 25;
inline constexpr int columns = 80;
inline constexpr int defaultColour = -1;

struct ShownCell {
  char32_t character = U' ';
  int foreground = defaultColour;
  int background = defaultColour;
};

using Grid = std::vector<std::vector<ShownCell>>;

inline std::string utf8(char32_t point) {
  std::string text;
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

inline std::string rowText(const Grid& grid, int row) {
  std::string text;
  for (const ShownCell& cell : grid[row - 1]) text += utf8(cell.character);
  return text;
}

inline std::string gridText(const Grid& grid) {
  std::string text;
  for (int row = 1; row <= rows; ++row) text += "\n|" + rowText(grid, row) + "|";
  return text;
}

inline void applyGraphicRendition(const std::string& parameters, ShownCell& pen) {
  std::vector<int> numbers;
  std::stringstream stream(parameters);
  std::string number;
  while (std::getline(stream, number, ';')) numbers.push_back(number.empty() ? 0 : std::stoi(number));
  if (numbers.empty()) numbers.push_back(0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      pen.foreground = pen.background = defaultColour;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = n - 30;
    } else if (n >= 90 && n <= 97) {
      pen.foreground = n - 90 + 8;
    } else if (n >= 40 && n <= 47) {
      pen.background = n - 40;
    } else if (n >= 100 && n <= 107) {
      pen.background = n - 100 + 8;
    } else if (n == 39) {
      pen.foreground = defaultColour;
    } else if (n == 49) {
      pen.background = defaultColour;
    } else if ((n == 38 || n == 48) && i + 2 < numbers.size() && numbers[i + 1] == 5) {
      (n == 38 ? pen.foreground : pen.background) = numbers[i + 2];
      i += 2;
    }
  }
}

// What capture-pane -e gives: UTF-8 text with colour changes carried from
// one line to the next.
inline Grid parseCapture(const std::string& captured) {
  Grid grid(rows, std::vector<ShownCell>(columns));
  ShownCell pen;
  int row = 0;
  int column = 0;
  for (std::size_t i = 0; i < captured.size();) {
    const auto byte = static_cast<unsigned char>(captured[i]);
    if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') applyGraphicRendition(captured.substr(i + 2, end - i - 2), pen);
      i = end + 1;
      continue;
    }
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (int k = 1; k < length && i + k < captured.size(); ++k) point = (point << 6) | (captured[i + k] & 0x3F);
    if (row < rows && column < columns) grid[row][column] = {point, pen.foreground, pen.background};
    ++column;
    i += length;
  }
  return grid;
}

inline bool showsMenu(const Grid& shown) { return rowText(shown, 7).find("T A R V E N S") != std::string::npos; }

// ---- The terminal. ----

class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult created = run({TARVEN_FILES_PATH, "create", folder_.path().string()});
    ASSERT_EQ(created.status, 0) << "tarven-files create failed";
    // Company data in place, so that start-up goes straight to the menu.
    std::ofstream(folder_ / "TRVNCDTA.DAT", std::ios::binary) << "\"ACME\",0,0,0,0,0,0,0,0,0,1,0\r\n";
  }

  void TearDown() override {
    if (!started_) return;
    tmux({"kill-server"});
    // The server leaves its socket behind.
    std::error_code ignored;
    fs::remove(socketPath_, ignored);
  }

  // A window of the given size with a shell in the data folder, as a new
  // user would have it: a UTF-8 locale, no TARVEN_ settings and no settings
  // file, until a test writes one under configHome.
  void openTerminal(int width, int height) {
    static int sessions = 0;
    socket_ = "tarven-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    const CommandResult opened = tmux({
        "start-server", ";", "set-option", "-g", "status", "off", ";",
        "set-option", "-g", "default-terminal", "tmux-256color", ";",
        "new-session", "-d", "-s", "tarven", "-x", std::to_string(width), "-y", std::to_string(height),
        "-c", folder_.path().string(),
        "exec env -u TARVEN_DATA -u TARVEN_PRINTER -u TARVEN_DATABASE XDG_CONFIG_HOME='" + configHome().string() +
            "' LC_ALL=C.UTF-8 PS1='$ ' sh",
    });
    ASSERT_EQ(opened.status, 0) << "tmux did not start";
    started_ = true;
    socketPath_ = format("#{socket_path}");
  }

  // Types the program's name, after any settings given for it, with the
  // terminal's modes noted before and after and its exit status shown once
  // it ends.
  void startProgram(const std::string& settings = "") {
    type("stty -g > stty-before; " + settings + " '" + std::string(TARVEN_PATH) +
         "'; echo \"tarven ended:\" \"$?\"; stty -g > stty-after");
    pressEnter();
  }

  // The program run once more in a window of its own, beside the first: its
  // exit status, what it wrote on standard error and what its window shows.
  struct SecondRun {
    std::string status;
    std::string errors;
    std::string shown;
  };
  SecondRun runInSecondWindow(const std::string& window, const std::string& settings) {
    const std::string second = settings + " '" + TARVEN_PATH + "' 2> " + window + ".err; echo \\$? > " + window +
                               ".status";
    tmux({"new-window", "-d", "-t", "tarven", "-n", window, "-c", folder_.path().string(),
          "env -u TARVEN_PRINTER XDG_CONFIG_HOME='" + configHome().string() + "' LC_ALL=C.UTF-8 sh -c \"" + second +
              "; sleep 1000\""});
    waitFor([&](const Grid&) { return !readFile(window + ".status").empty(); }, "the program in " + window + " ending");
    return {readFile(window + ".status"), readFile(window + ".err"),
            tmux({"capture-pane", "-t", "tarven:" + window, "-p"}).output};
  }

  void type(const std::string& text) { tmux({"send-keys", "-t", "tarven", "-l", text}); }
  void press(const std::string& key) { tmux({"send-keys", "-t", "tarven", key}); }
  void pressEnter() { tmux({"send-keys", "-t", "tarven", "Enter"}); }

  Grid capture() { return parseCapture(tmux({"capture-pane", "-t", "tarven", "-p", "-e"}).output); }

  std::string format(const std::string& text) {
    std::string value = tmux({"display-message", "-t", "tarven", "-p", text}).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // Reads the window until it shows what is wanted; the last one read. A
  // wait that fails ends the test. With failOnStillWindow, it fails as soon
  // as the window has stood still for a while with the program waiting for
  // a key or gone: the window wanted is then not coming.
  Grid waitFor(const std::function<bool(const Grid&)>& wanted, const std::string& what) {
    const auto deadline = Clock::now() + patience;
    Grid shown = capture();
    StillWindow still;
    while (!wanted(shown)) {
      const bool stood = failOnStillWindow && still.standsStill(gridText(shown), programActivity());
      if (stood || Clock::now() >= deadline) {
        ADD_FAILURE() << "the window never showed " << what
                      << (stood ? " (it stood still, the program waiting for a key or gone)" : "") << ":"
                      << gridText(shown);
        throw WindowNeverShown(what);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = capture();
    }
    return shown;
  }

  // For tests whose every step changes the window: see waitFor.
  bool failOnStillWindow = false;

  Grid waitForMenu() { return waitFor(showsMenu, "the main menu"); }

  Grid waitForText(const std::string& text) {
    return waitFor([&text](const Grid& grid) { return gridText(grid).find(text) != std::string::npos; }, text);
  }

  // What the program is doing: nothing when it does not run (or is not
  // started yet); otherwise its state letter and the processor time it has
  // used, in clock ticks.
  struct Activity {
    char state;
    long ticks;
    friend bool operator==(const Activity&, const Activity&) = default;
  };
  std::optional<Activity> programActivity() {
    if (activityOf(watchedProcess_)) return activityOf(watchedProcess_);
    watchedProcess_ = programProcess();
    return activityOf(watchedProcess_);
  }

  // Whether a window stands still: the same text, and the program asleep
  // using no processor time, or gone, since the text was first seen.
  class StillWindow {
   public:
    bool standsStill(const std::string& text, const std::optional<Activity>& activity) {
      const bool waiting = !activity || activity->state == 'S';
      if (text != text_ || activity != activity_ || !waiting) {
        text_ = text;
        activity_ = activity;
        since_ = Clock::now();
        return false;
      }
      return Clock::now() - since_ >= stillness;
    }

   private:
    std::string text_;
    std::optional<Activity> activity_;
    Clock::time_point since_ = Clock::now();
  };

  // The program's process: the child of the window's shell.
  pid_t programProcess() {
    const std::string shell = format("#{pane_pid}");
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const std::size_t nameEnd = line.rfind(')');
      const std::size_t nameStart = line.find('(');
      if (nameEnd == std::string::npos || nameStart == std::string::npos) continue;
      std::istringstream rest(line.substr(nameEnd + 2));
      std::string state, parent;
      rest >> state >> parent;
      if (line.substr(nameStart + 1, nameEnd - nameStart - 1) == "tarven" && parent == shell) {
        return static_cast<pid_t>(std::stol(entry.path().filename().string()));
      }
    }
    return -1;
  }

  std::string readFile(const std::string& name) {
    std::ifstream file(folder_ / name);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  CommandResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return run(arguments);
  }

  const fs::path& folder() const { return folder_.path(); }
  // The folder of the settings file, tarven/tarven.conf in it.
  fs::path configHome() const { return configHome_.path(); }

 private:
  // The state and processor time of a process named tarven; nothing when
  // there is none by that number.
  static std::optional<Activity> activityOf(pid_t process) {
    if (process <= 0) return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(tarven)") == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    Activity activity{};
    std::string skipped;
    fields >> activity.state;
    // ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt
    for (int field = 0; field < 10; ++field) fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    activity.ticks = user + system;
    return activity;
  }

  pid_t watchedProcess_ = -1;
  TempFolder folder_;
  TempFolder configHome_;
  std::string socket_;
  fs::path socketPath_;
  bool started_ = false;
};

// The lines of a printed text, each of which must end with CR LF.
inline std::vector<std::string> printedLines(const std::string& printed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = printed.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(printed.substr(start, end - start));
  }
  EXPECT_EQ(start, printed.size()) << "a line does not end with CR LF";
  return lines;
}

}  // namespace tarven::terminal_testing
