// The built program in a real terminal: each test starts its own tmux server
// with one 80x25 window running a shell in a fresh data folder, types the
// program's name there as a user would, and reads the window back.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "support/test_database.h"
#include "tmux_terminal.h"

namespace tarven {
namespace {

using namespace terminal_testing;

struct ArgumentsCase {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  std::string output;  // the start of standard output
  std::string errors;  // all of standard error
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.what; }

class ProgramArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArguments, AreAnsweredOrRefused) {
  const ArgumentsCase& test = GetParam();
  std::vector<std::string> arguments{TARVEN_PATH};
  arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
  const CommandResult result = run(arguments);
  EXPECT_EQ(result.status, test.status);
  EXPECT_TRUE(result.output.starts_with(test.output)) << result.output;
  EXPECT_EQ(result.errors, test.errors);
}

std::string usageError(const std::string& what) { return "tarven: " + what + "; usage: tarven [--help | --version]\n"; }

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramArguments,
    testing::Values(
        ArgumentsCase{"version shows the version", {"--version"}, 0, "tarven ", ""},
        ArgumentsCase{"the beginning of an option's name is the option", {"--vers"}, 0, "tarven ", ""},
        ArgumentsCase{"help shows the usage", {"--help"}, 0, "usage: tarven", ""},
        ArgumentsCase{"help and version together show the help", {"--version", "--help"}, 0, "usage: tarven", ""},
        ArgumentsCase{"an unknown short option is refused", {"-x"}, 2, "", usageError("unknown option '-x'")},
        ArgumentsCase{"an unknown long option is refused", {"--frobnicate"}, 2, "",
                      usageError("unknown option '--frobnicate'")},
        ArgumentsCase{"a value for an option is refused", {"--help=yes"}, 2, "",
                      usageError("option '--help' takes no value")},
        ArgumentsCase{"an argument is refused", {"--", "quotes"}, 2, "", usageError("unexpected argument 'quotes'")},
        ArgumentsCase{"no terminal is refused", {}, 2, "", "tarven: standard input and output must be a terminal\n"}),
    testing_support::NamedByWhat());

TEST(ProgramHelp, NamesEveryVariableAndEveryPrinterForm) {
  const CommandResult help = run({TARVEN_PATH, "--help"});
  for (const char* named : {"TARVEN_DATA", "TARVEN_PRINTER", "TARVEN_DATABASE", "TARVEN_JOB", "XDG_CONFIG_HOME",
                            "|COMMAND", "pdf:DIR", "PATH", "tarven.conf"}) {
    EXPECT_NE(help.output.find(named), std::string::npos) << named;
  }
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

  // Drawn again over another screen, the menu is the first one cell for cell
  // in its colours: rows alike on both screens are left as they stand, the
  // rest drawn anew.
  const Grid first = shown;
  type("5");
  pressEnter();
  waitForText("Quote Number:");
  press("F10");
  shown = waitForMenu();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const ShownCell& want = first[row][column];
      const ShownCell& got = shown[row][column];
      EXPECT_TRUE(got.character == want.character && got.foreground == want.foreground &&
                  got.background == want.background)
          << "row " << row + 1 << " column " << column + 1 << " after another screen\n" << gridText(shown);
    }
  }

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

TEST_F(ProgramInTmux, ASecondProgramOnTheSameFilesIsTurnedAway) {
  openTerminal(80, 25);
  startProgram();
  waitForMenu();
  // The second comes to the files by another path, in a window of its own:
  // the same folder through a link, or a folder of links to the files.
  const fs::path sameFolder = folder() / "same";
  fs::create_directory_symlink(folder(), sameFolder);
  const fs::path linkedFiles = folder() / "links";
  fs::create_directory(linkedFiles);
  for (const char* name : {"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT", "TRVNCDTA.DAT"}) {
    fs::create_symlink(folder() / name, linkedFiles / name);
  }
  for (const fs::path& secondFolder : {sameFolder, linkedFiles}) {
    SCOPED_TRACE(secondFolder.string());
    const SecondRun second = runInSecondWindow(secondFolder.filename().string(),
                                               "TARVEN_DATA='" + secondFolder.string() + "'");
    EXPECT_EQ(second.status, "1\n");
    EXPECT_EQ(second.errors, "tarven: the data folder " + secondFolder.string() + " is in use by another tarven\n");
    EXPECT_EQ(second.shown.find_first_not_of(" \n"), std::string::npos) << "the second touched its screen:\n"
                                                                        << second.shown;
  }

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

TEST_F(ProgramInTmux, ATerminalThatCannotPlaceTheCursorIsRefusedAsAnUnknownOne) {
  openTerminal(80, 25);
  const struct {
    const char* type;
    const char* line;
  } cases[] = {
      {"dumb", "tarven: the terminal type \"dumb\" cannot move the cursor to a place on the screen\n"},
      {"no-such-terminal", "tarven: unknown terminal type \"no-such-terminal\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const SecondRun run = runInSecondWindow(c.type, std::string("TERM=") + c.type);
    EXPECT_EQ(run.status, "2\n");
    EXPECT_EQ(run.errors, c.line);
    EXPECT_EQ(run.shown.find_first_not_of(" \n"), std::string::npos) << "the screen was drawn:\n" << run.shown;
  }
}

// ---- Printing, through each kind of printer setting. ----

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

// Each failure shows the error trap's message as it always has; once the
// terminal is back, one line names the printer and why, in words. What a
// command says on its standard error never reaches the screen.
TEST_F(PrintingInTmux, APrinterFailureIsNamedInWordsOnceTheTerminalIsBack) {
  std::ofstream(folder() / "no-fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                                            << (folder() / "font-cache").string() << "</cachedir></fontconfig>\n";
  fs::create_directory(folder() / "pdfs");
  const struct {
    std::string settings;
    const char* message;
    std::string line;
  } cases[] = {
      {"TARVEN_PRINTER='|no-such-command'", "ERROR  25 HAS OCCURRED!",
       "tarven: the printer command 'no-such-command' ended with exit status 127: sh: 1: no-such-command: not found"},
      {"TARVEN_PRINTER='|exit 3'", "ERROR  25 HAS OCCURRED!",
       "tarven: the printer command 'exit 3' ended with exit status 3"},
      {"TARVEN_PRINTER=" + (folder() / "gone" / "out.txt").string(), "FILE NOT FOUND!",
       "tarven: opening the printer " + (folder() / "gone" / "out.txt").string() + ": no such folder"},
      // fontconfig takes a relative name as one in its own folder.
      {"FONTCONFIG_FILE=" + (folder() / "no-fonts.conf").string() + " TARVEN_PRINTER=pdf:pdfs",
       "ERROR  68 HAS OCCURRED!",
       "tarven: printing to PDF: DejaVu Sans Mono not found (fonts-dejavu-core)"},
  };
  openTerminal(80, 25);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    type("clear");
    pressEnter();
    startProgram(c.settings);
    waitForMenu();
    type("11");
    pressEnter();
    waitForText("STANDARD DATA");
    press("F8");
    const Grid trapped = waitForText(c.message);
    EXPECT_EQ(gridText(trapped).find("not found"), std::string::npos) << gridText(trapped);
    pressEnter();
    const Grid ended = waitForText("tarven ended: 1");
    // The line may run on over the next row of the window.
    std::string rowsJoined;
    for (int row = 1; row <= rows; ++row) rowsJoined += rowText(ended, row);
    EXPECT_NE(rowsJoined.find(c.line), std::string::npos) << gridText(ended);
  }
  EXPECT_TRUE(fs::is_empty(folder() / "pdfs"));
}

// ---- What is refused before the screen. ----

// The names and sizes of everything under a folder.
std::string treeOf(const fs::path& folder) {
  std::string tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    tree += entry.path().string() + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "/") + "\n";
  }
  return tree;
}

// A data folder that cannot serve, a printer that cannot work, a settings
// line not understood: one line on standard error, the screen never drawn
// and nothing written, where the program used to ask for the company data
// first and fail after.
TEST_F(ProgramInTmux, WhatCannotWorkIsRefusedBeforeTheScreenWithNothingWritten) {
  const fs::path empty = folder() / "empty";
  const fs::path locked = folder() / "locked";
  fs::create_directories(empty);
  fs::create_directories(locked / "inside");
  fs::permissions(locked, fs::perms::none);
  // The superuser reads any folder: the program is run as nobody instead,
  // with a settings folder it may look in.
  const std::string asAnotherUser =
      getuid() == 0 ? " XDG_CONFIG_HOME=/nonexistent setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const std::string conf = (configHome() / "tarven" / "tarven.conf").string();
  const struct {
    const char* what;
    std::string settings;
    std::string status;
    std::string line;
    std::string settingsFile{};  // its text, if there is to be one
  } cases[] = {
      {"missing", "TARVEN_DATA=" + (folder() / "missing").string(), "1\n",
       "tarven: the data folder " + (folder() / "missing").string() + " (environment: TARVEN_DATA) does not exist\n"},
      {"a file", "TARVEN_DATA=" + (folder() / "TRVNCDTA.DAT").string(), "1\n",
       "tarven: the data folder " + (folder() / "TRVNCDTA.DAT").string() +
           " (environment: TARVEN_DATA) is not a folder\n"},
      {"not to be read", "TARVEN_DATA=" + (locked / "inside").string() + asAnotherUser, "1\n",
       "tarven: the data folder " + (locked / "inside").string() +
           " (environment: TARVEN_DATA) may not be read: Permission denied\n"},
      {"never prepared", "TARVEN_DATA=" + empty.string(), "1\n",
       "tarven: the data folder " + empty.string() +
           " (environment: TARVEN_DATA) holds none of the keyed files; prepare it with: tarven-files create " +
           empty.string() + "\n"},
      {"never prepared, from the settings file", "", "1\n",
       "tarven: the data folder " + empty.string() + " (settings file: " + conf +
           ":1) holds none of the keyed files; prepare it with: tarven-files create " + empty.string() + "\n",
       "data = " + empty.string() + "\n"},
      {"a settings line not understood", "", "2\n",
       conf + ":1: data: \"empty\" is not a whole path; begin it with / or ~/\n",
       "data = empty\n"},
      {"a PDF folder that is missing", "TARVEN_PRINTER=pdf:missing", "1\n",
       "tarven: the printer 'pdf:missing' (environment: TARVEN_PRINTER) cannot work: the folder missing does not "
       "exist\n"},
  };
  openTerminal(80, 25);
  const std::string before = treeOf(folder());
  int window = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.settingsFile.empty()) {
      fs::create_directories(configHome() / "tarven");
      std::ofstream(conf) << c.settingsFile;
    }
    const SecondRun second = runInSecondWindow("refused" + std::to_string(++window), c.settings);
    fs::remove_all(configHome() / "tarven");
    EXPECT_EQ(second.status, c.status);
    EXPECT_EQ(second.errors, c.line);
    EXPECT_EQ(second.shown.find_first_not_of(" \n"), std::string::npos) << "the screen was drawn:\n" << second.shown;
    // Only the window's own files of status and errors are new.
    fs::remove(folder() / ("refused" + std::to_string(window) + ".err"));
    fs::remove(folder() / ("refused" + std::to_string(window) + ".status"));
    EXPECT_EQ(treeOf(folder()), before);
  }
  fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ProgramInTmux, ADatabaseWithoutTheKeyedFilesIsRefusedBeforeTheScreen) {
  TARVEN_SKIP_WITHOUT_SERVER();
  const testing_support::TestDatabase database;
  openTerminal(80, 25);
  const SecondRun second = runInSecondWindow("database", "TARVEN_DATABASE='" + database.connection() + "'");
  EXPECT_EQ(second.status, "1\n");
  EXPECT_NE(second.errors.find(" holds none of the keyed files; prepare it with: tarven-files create\n"),
            std::string::npos)
      << second.errors;
  EXPECT_EQ(second.shown.find_first_not_of(" \n"), std::string::npos) << "the screen was drawn:\n" << second.shown;
  // Nothing was written there: create still finds the database bare.
  const CommandResult created = run({"env", "TARVEN_DATABASE=" + database.connection(), TARVEN_FILES_PATH, "create"});
  EXPECT_EQ(created.status, 0) << created.errors;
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
