// The built program in an 80x25 terminal on a data folder of a few hundred
// master items: one is found on ITEM ENTRIES by two words of its
// description and an item of it stored; F1 shows the screen's help there.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tmux_terminal.h"

namespace tarven {
namespace {

using namespace terminal_testing;

std::string cellsAt(const Grid& grid, int row, int column, int length) {
  std::string text;
  for (int at = column; at < column + length; ++at) text += utf8(grid[row - 1][at - 1].character);
  return text;
}

class FindByName : public ProgramInTmux {
 protected:
  void SetUp() override {
    ProgramInTmux::SetUp();
    // 300 masters, a hundred each of copper wire, PVC pipe and steel bar,
    // and among them one copper pipe: M0217.
    std::ofstream csv(folder() / "masters.csv");
    csv << "number,description,unit,price\n";
    const char* const kinds[] = {"COPPER WIRE", "PVC PIPE", "STEEL BAR"};
    for (int i = 0; i < 300; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "M%04d", i);
      const std::string description =
          i == 217 ? "COPPER PIPE 3/4 IN TYPE L" : kinds[i % 3] + std::string(" ") + std::to_string(i);
      csv << number << "," << description << ",LF," << i << ".5\n";
    }
    csv.close();
    const CommandResult imported = run({"env", "TARVEN_DATA=" + folder().string(), TARVEN_FILES_PATH, "import",
                                        "masters", (folder() / "masters.csv").string()});
    ASSERT_EQ(imported.status, 0) << imported.errors;
  }
};

TEST_F(FindByName, AMasterFoundByTwoWordsOfItsDescriptionOnItemEntriesIsStored) {
  openTerminal(80, 25);
  startProgram();
  waitForMenu();
  // A quote to put the item in.
  type("1");
  pressEnter();
  waitForText("QUOTE NAME");
  type("1042");
  pressEnter();
  waitForText("New Job");
  type("JONES KITCHEN");
  for (int field = 0; field < 4; ++field) pressEnter();
  waitForText("Quote No.");
  press("F10");

  waitForMenu();
  type("3");
  pressEnter();
  waitForText(" ITEM ENTRIES ");
  // F1 shows the screen's help; any key closes it.
  press("F1");
  waitForText("HELP: ITEM ENTRIES");
  type("x");
  waitFor([](const Grid& grid) { return gridText(grid).find("HELP:") == std::string::npos; }, "the help closed");

  type("1042");
  pressEnter();
  pressEnter();
  // Esc 2 is F2 for a terminal that keeps F2 for itself.
  press("Escape");
  type("2");
  Grid shown = waitForText(" FIND MASTER ITEM ");
  EXPECT_NE(gridText(shown).find("300 OF 300"), std::string::npos) << gridText(shown);
  type("pipe copper");
  shown = waitForText("1 OF 300");
  EXPECT_EQ(cellsAt(shown, 5, 7, 32), "M0217  COPPER PIPE 3/4 IN TYPE L");
  pressEnter();
  shown = waitForText("Quantity:");
  EXPECT_EQ(cellsAt(shown, 8, 44, 5), "M0217");
  EXPECT_EQ(cellsAt(shown, 11, 28, 34), "COPPER PIPE 3/4 IN TYPE L       LF");
  type("12");
  pressEnter();
  waitFor([](const Grid& grid) { return cellsAt(grid, 8, 13, 4) == "2   "; }, "item number 2 offered");
  press("F10");
  waitForMenu();
  type("12");
  pressEnter();
  shown = waitForText("tarven ended: ");
  EXPECT_NE(gridText(shown).find("tarven ended: 0"), std::string::npos) << gridText(shown);

  const CommandResult items =
      run({"env", "TARVEN_DATA=" + folder().string(), TARVEN_FILES_PATH, "dump", "TRVNITM.DAT"});
  ASSERT_EQ(items.status, 0) << items.errors;
  EXPECT_EQ(items.output, "1042 \t0001\tCOPPER PIPE 3/4 IN TYPE L     \tLF\t0\t0\t0\t0\t217.5\t12\n");
}

}  // namespace
}  // namespace tarven
