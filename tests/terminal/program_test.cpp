// The built program in a real terminal: each test starts its own tmux server
// with one 80x25 window running a shell in a fresh data folder, types the
// program's name there as a user would, and reads the window back.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_database.h"

namespace tarven {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::TempFolder;

// Start-up under the sanitizers is slow; this only bounds a broken run.
constexpr auto patience = std::chrono::seconds(20);

struct CommandResult {
  int status = -1;
  std::string output;
  std::string errors;
};

std::string readAll(int fd) {
  std::string text;
  char bytes[4096];
  ssize_t count;
  while ((count = read(fd, bytes, sizeof bytes)) > 0) text.append(bytes, static_cast<std::size_t>(count));
  close(fd);
  return text;
}

// Runs a program without a shell and with no terminal on standard input;
// its exit status, standard output and standard error.
CommandResult run(const std::vector<std::string>& arguments) {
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

TEST(ProgramArguments, HelpVersionAndRefusals) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // the start of standard output
    std::string errors;  // all of standard error
  } cases[] = {
      {{"--version"}, 0, "tarven ", ""},
      {{"--help"}, 0, "usage: tarven", ""},
      {{"-x"}, 2, "", "usage: tarven [--help | --version]\n"},
      {{"--help", "--version"}, 2, "", "usage: tarven [--help | --version]\n"},
      {{}, 2, "", "tarven: standard input and output must be a terminal\n"},
  };
  for (const auto& test : cases) {
    std::vector<std::string> arguments{TARVEN_PATH};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    const CommandResult result = run(arguments);
    const std::string shown = test.arguments.empty() ? "no arguments, no terminal" : test.arguments.front();
    EXPECT_EQ(result.status, test.status) << shown;
    EXPECT_TRUE(result.output.starts_with(test.output)) << shown << ": " << result.output;
    EXPECT_EQ(result.errors, test.errors) << shown;
  }
}

// ---- The window as cells: characters and the terminal's colour numbers. ----

constexpr int rows = 25;
constexpr int columns = 80;
constexpr int defaultColour = -1;

struct ShownCell {
  char32_t character = U' ';
  int foreground = defaultColour;
  int background = defaultColour;
};

using Grid = std::vector<std::vector<ShownCell>>;

std::string utf8(char32_t point) {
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

std::string rowText(const Grid& grid, int row) {
  std::string text;
  for (const ShownCell& cell : grid[row - 1]) text += utf8(cell.character);
  return text;
}

std::string gridText(const Grid& grid) {
  std::string text;
  for (int row = 1; row <= rows; ++row) text += "\n|" + rowText(grid, row) + "|";
  return text;
}

void applyGraphicRendition(const std::string& parameters, ShownCell& pen) {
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
Grid parseCapture(const std::string& captured) {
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

// ---- The expected main menu. ----

using Lines = std::vector<std::u32string>;

void place(Lines& lines, int row, int column, std::u32string_view text) {
  lines[row - 1].replace(column - 1, text.size(), text);
}

void frame(Lines& lines, int top, int height, char32_t topLeft, char32_t topRight) {
  const int left = 4;
  const int width = 71;
  place(lines, top, left, topLeft + std::u32string(width - 2, U'═') + topRight);
  for (int row = top + 1; row < top + height - 1; ++row) {
    place(lines, row, left, U"║");
    place(lines, row, left + width - 1, U"║");
  }
  place(lines, top + height - 1, left, U'╚' + std::u32string(width - 2, U'═') + U'╝');
}

Lines expectedMenu() {
  Lines lines(rows, std::u32string(columns, U' '));
  frame(lines, 2, 4, U'╔', U'╗');
  frame(lines, 6, 4, U'╔', U'╗');
  frame(lines, 9, 13, U'╠', U'╣');
  place(lines, 7, 27, U"      T A R V E N S      ");
  place(lines, 8, 30, U"  -   M E N U   -");
  place(lines, 10, 11, U"QUOTES");
  place(lines, 10, 49, U"MASTER FILES");
  place(lines, 11, 11, std::u32string(19, U'─'));
  place(lines, 11, 49, std::u32string(23, U'─'));
  place(lines, 12, 11, U"1.  Names");
  place(lines, 12, 50, U"8.  Quotes Master File");
  place(lines, 13, 11, U"2.  Print Name List");
  place(lines, 13, 50, U"9.  Master File List ");
  place(lines, 14, 11, U"3.  Items Entry");
  place(lines, 14, 49, U"10.  Material Updates ");
  place(lines, 15, 11, U"4.  Update Items");
  place(lines, 16, 49, U"11.  Company Data");
  place(lines, 17, 11, U"5.  Print Estimate");
  place(lines, 18, 11, U"6.  Print Analysis");
  place(lines, 18, 49, U"12.  EXIT");
  place(lines, 19, 11, U"7.  Print Proposal");
  place(lines, 22, 32, U"Choice:");
  return lines;
}

// The title and owner lines inside the top box are the program's own to
// word; the rest of the screen is fixed cell for cell.
bool fixedCell(int row, int column) { return !((row == 3 || row == 4) && column > 4 && column < 74); }

std::string menuDifferences(const Grid& shown) {
  const Lines expected = expectedMenu();
  std::string differences;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const char32_t want = expected[row - 1][column - 1];
      const char32_t got = shown[row - 1][column - 1].character;
      if (fixedCell(row, column) && want != got) {
        differences += "row " + std::to_string(row) + " column " + std::to_string(column) + ": expected '" +
                       utf8(want) + "', shown '" + utf8(got) + "'\n";
      }
    }
  }
  return differences;
}

bool showsMenu(const Grid& shown) { return rowText(shown, 7).find("T A R V E N S") != std::string::npos; }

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
  // user would have it: a UTF-8 locale, no TARVEN_ settings.
  void openTerminal(int width, int height) {
    static int sessions = 0;
    socket_ = "tarven-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    const CommandResult opened = tmux({
        "start-server", ";", "set-option", "-g", "status", "off", ";",
        "set-option", "-g", "default-terminal", "tmux-256color", ";",
        "new-session", "-d", "-s", "tarven", "-x", std::to_string(width), "-y", std::to_string(height),
        "-c", folder_.path().string(),
        "exec env -u TARVEN_DATA -u TARVEN_PRINTER LC_ALL=C.UTF-8 PS1='$ ' sh",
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

  void type(const std::string& text) { tmux({"send-keys", "-t", "tarven", "-l", text}); }
  void press(const std::string& key) { tmux({"send-keys", "-t", "tarven", key}); }
  void pressEnter() { tmux({"send-keys", "-t", "tarven", "Enter"}); }

  Grid capture() { return parseCapture(tmux({"capture-pane", "-t", "tarven", "-p", "-e"}).output); }

  std::string format(const std::string& text) {
    std::string value = tmux({"display-message", "-t", "tarven", "-p", text}).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // Reads the window until it shows what is wanted; the last one read.
  Grid waitFor(const std::function<bool(const Grid&)>& wanted, const std::string& what) {
    const auto deadline = Clock::now() + patience;
    Grid shown = capture();
    while (!wanted(shown) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = capture();
    }
    EXPECT_TRUE(wanted(shown)) << "the window never showed " << what << ":" << gridText(shown);
    return shown;
  }

  Grid waitForMenu() { return waitFor(showsMenu, "the main menu"); }

  Grid waitForText(const std::string& text) {
    return waitFor([&text](const Grid& grid) { return gridText(grid).find(text) != std::string::npos; }, text);
  }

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

 private:
  TempFolder folder_;
  std::string socket_;
  fs::path socketPath_;
  bool started_ = false;
};

// Bytes the process has read so far, from any file.
long bytesRead(pid_t process) {
  std::ifstream io("/proc/" + std::to_string(process) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

bool isLetter(char32_t c) { return c != U' '; }

TEST_F(ProgramInTmux, MainMenuCellForCellInItsColours) {
  openTerminal(80, 25);
  startProgram();
  Grid shown = waitForMenu();
  ASSERT_TRUE(showsMenu(shown));
  EXPECT_EQ(menuDifferences(shown), "") << gridText(shown);
  EXPECT_EQ(shown[8][3].character, U'╠') << "code 204 at row 9, column 4";
  EXPECT_EQ(shown[8][73].character, U'╣') << "code 185 at row 9, column 74";

  // Terminal colours: 3 is brown, 2 green, 6 cyan, 0 black, 7 white.
  const struct {
    int row, from, to, foreground, background;
    const char* what;
  } colours[] = {
      {7, 27, 51, 3, 0, "title in brown"},
      {8, 30, 46, 2, 0, "MENU in green"},
      {9, 4, 74, 6, 0, "frame in cyan"},
      {10, 11, 60, 6, 0, "menu texts in cyan"},
      {12, 11, 71, 6, 0, "menu texts in cyan"},
      {19, 11, 28, 6, 0, "menu texts in cyan"},
      {22, 32, 38, 6, 0, "Choice: in cyan"},
  };
  for (const auto& span : colours) {
    int letters = 0;
    for (int column = span.from; column <= span.to; ++column) {
      const ShownCell& cell = shown[span.row - 1][column - 1];
      if (!isLetter(cell.character)) continue;
      ++letters;
      EXPECT_EQ(cell.foreground, span.foreground) << span.what << ", row " << span.row << " column " << column;
      EXPECT_EQ(cell.background, span.background) << span.what << ", row " << span.row << " column " << column;
    }
    EXPECT_GT(letters, 0) << span.what << ": nothing shown to check";
  }
  EXPECT_EQ(shown[21][40].background, 7) << "the choice field is black on white";
  EXPECT_EQ(format("#{cursor_x},#{cursor_y},#{cursor_flag}"), "40,21,1") << "cursor visible on the choice field";

  // A choice out of range rings the terminal's bell and draws the menu again.
  ASSERT_EQ(format("#{window_bell_flag}"), "0");
  type("13");
  pressEnter();
  waitFor([this](const Grid&) { return format("#{window_bell_flag}") == "1"; }, "the bell");
  shown = waitFor([](const Grid& grid) { return showsMenu(grid) && grid[21][40].character == U' '; }, "the menu again");
  EXPECT_EQ(menuDifferences(shown), "") << gridText(shown);
}

TEST_F(ProgramInTmux, ChoiceTwelveEndsWithStatusZeroAndGivesTheTerminalBack) {
  openTerminal(80, 25);
  startProgram();
  waitForMenu();
  type("12");
  pressEnter();
  const Grid shown = waitForText("tarven ended: ");
  EXPECT_NE(gridText(shown).find("tarven ended: 0"), std::string::npos) << gridText(shown);
  EXPECT_EQ(gridText(shown).find("T A R V E N S"), std::string::npos) << "the menu is still shown";
  EXPECT_EQ(gridText(shown).find("═"), std::string::npos) << "the frames are still shown";
  waitFor([this](const Grid&) { return !readFile("stty-after").empty(); }, "the shell going on");
  EXPECT_EQ(readFile("stty-after"), readFile("stty-before")) << "terminal modes differ from before";
  EXPECT_EQ(format("#{alternate_on},#{cursor_flag}"), "0,1") << "alternate screen left, cursor shown";
}

TEST_F(ProgramInTmux, WaitingForAKeyUsesNoProcessorTime) {
  openTerminal(80, 25);
  startProgram();
  waitForMenu();
  const pid_t program = programProcess();
  ASSERT_GT(program, 0) << "the program's process was not found";
  const auto processorTicks = [program] {
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is field 3; user and system time are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
      if (number >= 14) ticks += std::stol(field);
    }
    return ticks;
  };
  const long before = processorTicks();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = processorTicks() - before;
  EXPECT_LE(used, 2) << "clock ticks used in two idle seconds (" << sysconf(_SC_CLK_TCK) << " a second)";
}

TEST_F(ProgramInTmux, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  openTerminal(60, 20);
  startProgram();
  waitForText("80 columns and 25 rows");
  // Typed blind, these must not choose anything. The resize waits until the
  // program has read them, or they might count as typed after it.
  const pid_t program = programProcess();
  ASSERT_GT(program, 0) << "the program's process was not found";
  const long readBefore = bytesRead(program);
  type("12");
  pressEnter();
  waitFor([&](const Grid&) { return bytesRead(program) >= readBefore + 3; }, "the program reading the keys");
  tmux({"resize-window", "-t", "tarven", "-x", "80", "-y", "25"});
  const Grid shown = waitForMenu();
  EXPECT_EQ(menuDifferences(shown), "") << gridText(shown);
  EXPECT_EQ(programProcess(), program) << "the keys typed under the notice ended the program";
}

TEST_F(ProgramInTmux, ASecondProgramOnTheSameFolderIsTurnedAway) {
  openTerminal(80, 25);
  startProgram();
  waitForMenu();
  // The second comes to the folder by another path, in a window of its own.
  fs::create_directory_symlink(folder(), folder() / "same");
  const std::string second = "TARVEN_DATA='" + (folder() / "same").string() + "' '" + TARVEN_PATH +
                             "' 2> second.err; echo \\$? > second.status";
  tmux({"new-window", "-d", "-t", "tarven", "-n", "second", "-c", folder().string(),
        "env -u TARVEN_PRINTER LC_ALL=C.UTF-8 sh -c \"" + second + "; sleep 1000\""});
  waitFor([this](const Grid&) { return !readFile("second.status").empty(); }, "the second program ending");
  EXPECT_EQ(readFile("second.status"), "1\n");
  EXPECT_EQ(readFile("second.err"),
            "tarven: the data folder " + (folder() / "same").string() + " is in use by another tarven\n");
  const std::string secondWindow = tmux({"capture-pane", "-t", "tarven:second", "-p"}).output;
  EXPECT_EQ(secondWindow.find_first_not_of(" \n"), std::string::npos) << "the second touched its screen:\n"
                                                                      << secondWindow;

  // The file utility works beside the running program.
  const CommandResult checked = run({TARVEN_FILES_PATH, "check", folder().string()});
  EXPECT_EQ(checked.status, 0) << checked.output << checked.errors;

  // A program killed outright leaves the folder free for the next.
  const pid_t first = programProcess();
  ASSERT_GT(first, 0) << "the program's process was not found";
  kill(first, SIGKILL);
  waitForText("tarven ended: ");
  startProgram();
  waitFor([](const Grid& grid) { return showsMenu(grid); }, "the menu of a new program");
}

// ---- Printing, through each kind of printer setting. ----

// The lines of a printed text, each of which must end with CR LF.
std::vector<std::string> printedLines(const std::string& printed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = printed.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(printed.substr(start, end - start));
  }
  EXPECT_EQ(start, printed.size()) << "a line does not end with CR LF";
  return lines;
}

class PrintingInTmux : public ProgramInTmux {
 protected:
  // Prints the company data page from STANDARD DATA and leaves; the lines
  // that reached the named file.
  std::vector<std::string> printCompanyDataPage(const std::string& settings, const std::string& printedFile) {
    openTerminal(80, 25);
    startProgram(settings);
    waitForMenu();
    type("11");
    pressEnter();
    waitForText("STANDARD DATA");
    press("F8");
    waitForMenu();
    type("12");
    pressEnter();
    waitForText("tarven ended: 0");
    return printedLines(readFile(printedFile));
  }

  static void expectCompanyDataPage(const std::vector<std::string>& lines) {
    ASSERT_EQ(lines.size(), 66u) << "one full page";
    EXPECT_NE(lines[4].find("COMPANY DATA"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[7], "COMPANY NAME:  ACME");
    for (std::size_t blank = 23; blank < 66; ++blank) EXPECT_EQ(lines[blank], "") << "line " << blank + 1;
  }
};

TEST_F(PrintingInTmux, ByDefaultThePageIsAppendedToPrinterTxt) {
  expectCompanyDataPage(printCompanyDataPage("", "PRINTER.TXT"));
}

TEST_F(PrintingInTmux, ACommandSettingPipesThePageAsOneJob) {
  expectCompanyDataPage(printCompanyDataPage("TARVEN_PRINTER='|cat >> piped.txt'", "piped.txt"));
}

TEST_F(PrintingInTmux, APrinterWithoutPaperEndsTheProgramThroughTheErrorTrap) {
  openTerminal(80, 25);
  startProgram("TARVEN_PRINTER=/dev/full");
  waitForMenu();
  type("11");
  pressEnter();
  waitForText("STANDARD DATA");
  press("F8");
  const Grid shown = waitForText("PRINTER ERROR DETECTED!");
  EXPECT_EQ(gridText(shown).find("STANDARD DATA"), std::string::npos) << "the message is shown on a cleared screen";
  pressEnter();
  waitForText("tarven ended: 1");
}

TEST_F(PrintingInTmux, APdfSettingMakesOnePdfFileOfTheReport) {
  printCompanyDataPage("mkdir pdfs; TARVEN_PRINTER=pdf:pdfs", "unused");
  // The shell reads the file back; the echo's quotes keep the typed command
  // from showing the words it waits for.
  type("ls pdfs > names.txt; pdftotext -layout -fixed 7.2 -x 18 -y 0 -W 576 -H 792 pdfs/*.pdf page.txt; "
       "echo \"read\" \"back\"");
  pressEnter();
  waitForText("read back");
  EXPECT_TRUE(std::regex_match(readFile("names.txt"), std::regex("company-data-[0-9]{8}-[0-9]{6}\\.pdf\n")))
      << readFile("names.txt");
  EXPECT_NE(readFile("page.txt").find("\nCOMPANY NAME:  ACME\n"), std::string::npos) << readFile("page.txt");
}

TEST_F(PrintingInTmux, APdfFolderThatIsMissingEndsTheProgramThroughTheErrorTrap) {
  openTerminal(80, 25);
  startProgram("TARVEN_PRINTER=pdf:missing");
  waitForMenu();
  type("11");
  pressEnter();
  waitForText("STANDARD DATA");
  press("F8");
  waitForText("FILE NOT FOUND!");
  pressEnter();
  waitForText("tarven ended: 1");
}

// ---- A shared database. ----

TEST_F(ProgramInTmux, AServerOutOfReachIsOneLineWithoutItsPasswordAndStatusOne) {
  openTerminal(80, 25);
  startProgram("TARVEN_DATABASE='host=/nonexistent dbname=office password=hunter2'");
  const Grid shown = waitForText("tarven ended: 1");
  const std::string text = gridText(shown);
  const std::size_t line = text.find("tarven: cannot reach the database ");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_NE(text.find("dbname=office", line), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2", line), std::string::npos) << text;
  EXPECT_EQ(text.find("T A R V E N S"), std::string::npos) << "the menu was shown";
}

// Two programs in two windows on one database change the same master item:
// the later change is refused on the screen and the earlier one stays.
TEST_F(ProgramInTmux, TwoProgramsOnOneDatabaseNeverOverwriteEachOthersChange) {
  TARVEN_SKIP_WITHOUT_SERVER();
  const testing_support::TestDatabase database;
  const std::string setting = "TARVEN_DATABASE=" + database.connection();
  std::ofstream(folder() / "prices.csv") << "number,description,price\n12,CONCRETE FOOTING,100\n";
  const CommandResult copied =
      run({"env", setting, TARVEN_FILES_PATH, "copy", folder().string(), "database"});
  ASSERT_EQ(copied.status, 0) << copied.errors;
  ASSERT_EQ(run({"env", setting, "TARVEN_DATA=" + folder().string(), TARVEN_FILES_PATH, "import", "masters",
                 (folder() / "prices.csv").string()})
                .status,
            0);

  openTerminal(80, 25);
  startProgram("TARVEN_DATABASE='" + database.connection() + "'");
  waitForMenu();
  tmux({"new-window", "-d", "-t", "tarven", "-n", "second", "-c", folder().string(),
        "env -u TARVEN_PRINTER LC_ALL=C.UTF-8 TARVEN_DATABASE='" + database.connection() + "' '" + TARVEN_PATH +
            "'; sleep 1000"});
  auto second = [this] { return parseCapture(tmux({"capture-pane", "-t", "tarven:second", "-p", "-e"}).output); };
  auto typeInSecond = [this](const std::string& keys) { tmux({"send-keys", "-t", "tarven:second", "-l", keys}); };
  auto enterInSecond = [this] { tmux({"send-keys", "-t", "tarven:second", "Enter"}); };
  auto secondShows = [&](const std::string& text) {
    const auto deadline = Clock::now() + patience;
    while (gridText(second()).find(text) == std::string::npos && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return gridText(second()).find(text) != std::string::npos;
  };
  ASSERT_TRUE(secondShows("T A R V E N S")) << gridText(second());

  // Both find master item 12.
  type("8");
  pressEnter();
  waitForText("Master No.");
  type("12");
  pressEnter();
  waitForText("Description:  CONCRETE FOOTING");
  typeInSecond("8");
  enterInSecond();
  ASSERT_TRUE(secondShows("Master No."));
  typeInSecond("12");
  enterInSecond();
  ASSERT_TRUE(secondShows("Description:  CONCRETE FOOTING"));

  // The first saves its change, then the second tries to save its own.
  type("FIRST");
  for (int field = 0; field < 7; ++field) pressEnter();
  waitFor([](const Grid& grid) { return gridText(grid).find("Description:") == std::string::npos; },
          "the selection again");
  typeInSecond("SECOND");
  for (int field = 0; field < 7; ++field) enterInSecond();
  EXPECT_TRUE(secondShows("RECORD CHANGED ELSEWHERE!")) << gridText(second());

  const CommandResult dumped = run({"env", setting, TARVEN_FILES_PATH, "dump", "TRVNMAST.DAT"});
  EXPECT_EQ(dumped.output.rfind("12   \tFIRST" + std::string(25, ' ') + "\t", 0), 0u) << dumped.output << dumped.errors;
}

}  // namespace
}  // namespace tarven
