// A contractor's first day with the built program, in an 80x25 terminal on
// a fresh data folder: the company data, a few master items, a quote with
// its items, one item changed, the quote re-priced, the printed reports, the
// proposal's on-screen total and the exit. The printed pages are compared
// with pages worked out by hand (tests/fixtures/day_one, whose notes show how
// each figure was reached). The day runs once on a data folder and then on a
// shared database, with the same pages; the three keyed files, dumped after
// each run, are the same byte for byte.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_database.h"
#include "tmux_terminal.h"

namespace tarven {
namespace {

using namespace terminal_testing;

// Today as the report headings write it: month-day-year.
std::string todayText() {
  const std::time_t now = std::time(nullptr);
  char text[11];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

// The lines of a hand-worked report: each written between two bars, with
// "~" for the blank lines that complete the page to 66.
std::vector<std::string> expectedReport(const std::string& name, const std::string& date) {
  std::ifstream file(std::string(TARVEN_FIXTURES) + "/day_one/" + name);
  EXPECT_TRUE(file.is_open()) << name;
  std::vector<std::string> lines;
  std::size_t pageStart = 0;
  for (std::string line; std::getline(file, line);) {
    if (line == "~") {
      while (lines.size() - pageStart < 66) lines.emplace_back();
      pageStart = lines.size();
      continue;
    }
    EXPECT_TRUE(line.size() >= 2 && line.front() == '|' && line.back() == '|') << name << ": " << line;
    line = line.substr(1, line.size() - 2);
    if (const std::size_t at = line.find("{DATE}"); at != std::string::npos) line.replace(at, 6, date);
    lines.push_back(line);
  }
  return lines;
}

class DayOne : public ProgramInTmux {
 protected:
  void SetUp() override {
    ProgramInTmux::SetUp();
    // Every step changes the window, so a window that stands still on
    // another screen fails the step at once.
    failOnStillWindow = true;
    // A fresh folder: the keyed files and nothing else.
    std::filesystem::remove(folder() / "TRVNCDTA.DAT");
  }

  // From here on the files are in a fresh shared database; the folder keeps
  // only what the database run prints, and the window is cleared of the
  // last run.
  void moveToADatabase() {
    database.emplace();
    const CommandResult created = run({"env", "TARVEN_DATABASE=" + database->connection(), TARVEN_FILES_PATH, "create"});
    ASSERT_EQ(created.status, 0) << created.errors;
    std::filesystem::remove(folder() / "PRINTER.TXT");
    type("clear");
    pressEnter();
    waitFor([](const Grid& grid) { return gridText(grid).find("tarven ended") == std::string::npos; },
            "the window cleared");
  }

  // The three keyed files as tarven-files dumps them, one after the other.
  std::string dumps() {
    std::string all;
    for (const char* file : {"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT"}) {
      std::vector<std::string> command{"env", "TARVEN_DATA=" + folder().string()};
      if (database) command.push_back("TARVEN_DATABASE=" + database->connection());
      command.insert(command.end(), {TARVEN_FILES_PATH, "dump", file});
      const CommandResult dumped = run(command);
      EXPECT_EQ(dumped.status, 0) << file << ": " << dumped.errors;
      all += std::string("== ") + file + "\n" + dumped.output;
    }
    return all;
  }

  std::string setting() const { return database ? "TARVEN_DATABASE='" + database->connection() + "'" : ""; }

  // A data file as it is stored: in the folder, or copied out of the
  // database into a folder of its own.
  std::string dataFile(const std::string& name) {
    if (!database) return readFile(name);
    const testing_support::TempFolder copy;
    const CommandResult copied = run({"env", "TARVEN_DATABASE=" + database->connection(), TARVEN_FILES_PATH, "copy",
                                      "database", copy.path().string()});
    EXPECT_EQ(copied.status, 0) << copied.errors;
    std::ifstream file(copy / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::optional<testing_support::TestDatabase> database;

  // Types each text into the next field of a form and ends it with Enter;
  // an empty text passes the field as it is offered.
  void fill(std::initializer_list<std::string> fields) {
    for (const std::string& text : fields) {
      if (!text.empty()) type(text);
      pressEnter();
    }
  }

  void choose(const std::string& choice) {
    waitForMenu();
    fill({choice});
  }

  // Waits until PRINTER.TXT holds this many whole pages.
  void waitForPrintedPages(std::size_t pages) {
    const auto lines = [this] {
      const std::string printed = readFile("PRINTER.TXT");
      std::size_t count = 0;
      for (std::size_t at = 0; (at = printed.find("\r\n", at)) != std::string::npos; at += 2) ++count;
      return count;
    };
    waitFor([&](const Grid&) { return lines() >= pages * 66; }, std::to_string(pages) + " pages printed");
  }

  static std::string cellsAt(const Grid& grid, int row, int column, int length) {
    std::string text;
    for (int at = column; at < column + length; ++at) text += utf8(grid[row - 1][at - 1].character);
    return text;
  }

  void runTheDay();
};

void DayOne::runTheDay() {
  startProgram(setting());

  // No company data yet: STANDARD DATA comes before the menu.
  waitForText("STANDARD DATA");
  fill({"BEST BUILDERS", "0.1", "", "", "", "", "", "0.05", "", "0.1", "20", "0.06"});
  waitForMenu();
  EXPECT_EQ(dataFile("TRVNCDTA.DAT"), "\"BEST BUILDERS\",.1,0,0,0,0,0,.05,0,.1,20,.06\r\n");

  // The name and address come after STANDARD DATA on menu choice 11.
  choose("11");
  waitForText("STANDARD DATA");
  fill({"", "", "", "", "", "", "", "", "", "", "", ""});
  waitForText("COMPANY NAME INFORMATION");
  fill({"BEST BUILDERS", "555-0100", "12 MAIN STREET", "SPRINGFIELD"});
  waitForMenu();
  EXPECT_EQ(dataFile("TRVNNADR.DAT"), "\"BEST BUILDERS\",\"555-0100\",\"12 MAIN STREET\",\"SPRINGFIELD\"\r\n");

  // Three master items, each new.
  const struct {
    const char *number, *description, *unit, *labor, *equipment, *materials, *outside, *price;
  } masters[] = {
      {"A1", "CONCRETE SLAB", "SF", "0.1", "0.5", "2", "", "5"},
      {"B2", "FRAMED WALL", "LF", "0.5", "", "5", "", "20"},
      {"C3", "PAINTING", "SF", "0.05", "", "0.2", "0.3", "1.5"},
  };
  choose("8");
  for (const auto& master : masters) {
    waitForText("Master No.");
    fill({master.number});
    waitForText("New Item");
    fill({master.description, master.unit, master.labor, master.equipment, master.materials, master.outside,
          master.price});
  }
  // A found item shows what was stored, three decimals each.
  waitForText("Master No.");
  fill({"B2"});
  Grid shown = waitForText("F4 = DELETE");
  EXPECT_EQ(cellsAt(shown, 12, 24, 11), "FRAMED WALL");
  EXPECT_EQ(cellsAt(shown, 15, 24, 5), "5.000");
  EXPECT_EQ(cellsAt(shown, 17, 39, 6), "20.000");
  press("F10");

  // A quote: the labor rate and sales tax are offered from the company data.
  choose("1");
  waitForText("QUOTE NAME");
  fill({"100"});
  shown = waitForText("New Job");
  EXPECT_EQ(cellsAt(shown, 12, 44, 6), "20.000");
  EXPECT_EQ(cellsAt(shown, 14, 44, 5), "0.060");
  fill({"SMITH GARAGE", "NEW GARAGE", "", ""});
  waitForText("Quote No.");
  press("F10");

  // Three items from the masters; the quote and the next item number stay
  // on the form from one item to the next.
  choose("3");
  waitForText(" ITEM ENTRIES ");
  fill({"100", "", "A1"});
  shown = waitForText("Quantity:");
  EXPECT_EQ(cellsAt(shown, 11, 28, 34), "CONCRETE SLAB                   SF");
  const std::string cost = "      0.100    " "      0.500     " "      2.000     " "      0.000     " "       5.00";
  EXPECT_EQ(cellsAt(shown, 14, 3, static_cast<int>(cost.size())), cost);
  fill({"400"});
  waitForText(" ITEM ENTRIES ");
  fill({"", "", "B2"});
  waitForText("Quantity:");
  fill({"60"});
  waitForText(" ITEM ENTRIES ");
  fill({"", "", "C3"});
  waitForText("Quantity:");
  fill({"800"});
  shown = waitFor([](const Grid& grid) { return cellsAt(grid, 8, 13, 4) == "4   "; }, "item number 4 offered");
  EXPECT_EQ(cellsAt(shown, 7, 13, 5), "100  ");
  press("F10");

  // Item 2's quantity changed; then every price scaled by 1.1 from F8 on
  // ITEM CHANGES; the item shows its new price.
  choose("4");
  waitForText("ITEM CHANGES");
  fill({"100", "2"});
  shown = waitForText("F4 = DELETE");
  EXPECT_EQ(cellsAt(shown, 17, 40, 6), "60.000");
  fill({"", "", "", "", "", "", "", "80"});
  waitForText("F8 = CHANGE ALL UNITS");
  press("F8");
  waitForText("CHANGE ALL UNITS");
  fill({"100", "", "1.1"});
  waitForText("Quote Number:");
  press("F10");
  // The quote number is offered from the item last shown.
  waitForText("F8 = CHANGE ALL UNITS");
  fill({"", "2"});
  shown = waitForText("F4 = DELETE");
  EXPECT_EQ(cellsAt(shown, 14, 67, 6), "22.000");
  EXPECT_EQ(cellsAt(shown, 17, 40, 6), "80.000");
  press("F10");

  // The estimate, the analysis and the proposal printed.
  choose("5");
  waitForText("PRINT ESTIMATE");
  fill({"100"});
  choose("6");
  waitForText("PRINT ANALYSIS");
  fill({"100"});
  choose("7");
  waitForText("PROPOSAL LISTING");
  fill({"100"});
  waitForText("Display Total only? (Y/N)");
  fill({""});

  // The proposal's total on the screen, with its sales tax.
  choose("7");
  waitForText("PROPOSAL LISTING");
  fill({"100"});
  waitForText("Display Total only? (Y/N)");
  fill({"Y"});
  shown = waitForText("Press any key to continue...");
  EXPECT_NE(rowText(shown, 15).find("Without Tax        Sales Tax     Grand Total"), std::string::npos)
      << gridText(shown);
  EXPECT_EQ(cellsAt(shown, 16, 18, 44), "      5,280.00        316.80        5,596.80");
  pressEnter();

  // The two lists; then the exit.
  // The lists ask for nothing, so the menu is shown until they print: the
  // next choice waits for their pages, or the list would take its keys.
  choose("9");
  waitForPrintedPages(5);
  choose("2");
  waitForPrintedPages(6);
  choose("12");
  waitForText("tarven ended: 0");

  // Started and printed on one day.
  const std::string date = todayText();
  std::vector<std::string> expected;
  for (const char* report : {"estimate.txt", "analysis.txt", "proposal.txt", "master_list.txt", "name_list.txt"}) {
    const std::vector<std::string> lines = expectedReport(report, date);
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  const std::vector<std::string> printed = printedLines(readFile("PRINTER.TXT"));
  ASSERT_EQ(printed.size(), expected.size()) << "pages of 66 lines: " << expected.size() / 66;
  for (std::size_t line = 0; line < expected.size(); ++line) {
    EXPECT_EQ(printed[line], expected[line]) << "page " << line / 66 + 1 << ", line " << line % 66 + 1;
  }
}

TEST_F(DayOne, FromTheCompanyDataToThePrintedReportsOnBothBackends) {
  openTerminal(80, 25);
  {
    SCOPED_TRACE("on a data folder");
    runTheDay();
  }
  if (HasFatalFailure()) return;
  const std::string inTheFolder = dumps();
  EXPECT_NE(inTheFolder.find("CONCRETE SLAB"), std::string::npos) << inTheFolder;
  TARVEN_SKIP_WITHOUT_SERVER();
  moveToADatabase();
  if (HasFatalFailure()) return;
  {
    SCOPED_TRACE("on a shared database");
    runTheDay();
  }
  if (HasFatalFailure()) return;
  EXPECT_EQ(dumps(), inTheFolder);
}

}  // namespace
}  // namespace tarven
