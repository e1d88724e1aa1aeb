/*
 * Plays scripted keys into the main menu and checks the screen cells, beeps, print jobs and exit
 * status that result. Keys and checks are queued on the console before the menu starts, and each
 * check runs when the script reaches it while mainMenu is running. Choice 12 ends every script,
 * because the program's end is what hands control back to the test. Rows and columns count from 1,
 * row first.
 */
#include "app/main_menu.h"

#include "base/failure.h"
#include "program_fixture.h"

namespace tarven {
namespace {

using testing_support::ProgramFixture;

class MainMenu : public ProgramFixture {
 protected:
  // Runs the menu until the program ends; gives the exit status.
  int runMenu() {
    // The end of the program arrives as a ProgramExit exception, so the test process survives it
    // and can read the status.
    try {
      mainMenu(*program);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
  }

  // Samples corners, joints, titles and colours instead of every cell, so a test can repeat it
  // cheaply each time the menu should be back.
  void expectMenuDrawn() {
    EXPECT_EQ(console.readScreenChar(2, 4), 201);
    EXPECT_EQ(console.readScreenChar(5, 74), 188);
    EXPECT_EQ(console.readScreenChar(6, 4), 201);
    EXPECT_EQ(console.readScreenChar(9, 4), 204);
    EXPECT_EQ(console.readScreenChar(9, 74), 185);
    EXPECT_EQ(console.readScreenChar(21, 4), 200);
    EXPECT_EQ(console.readScreenChar(21, 74), 188);
    // The two columns are inclusive: 27 to 51 is 25 cells, the length of the expected text. Its
    // first letter stands after six blanks, at column 33, where the colour is read.
    EXPECT_EQ(console.text(7, 27, 51), "      T A R V E N S      ");
    EXPECT_EQ(console.cell(7, 33).foreground, 6);
    EXPECT_EQ(console.text(8, 30, 46), "  -   M E N U   -");
    EXPECT_EQ(console.cell(8, 36).foreground, 2);
    EXPECT_EQ(console.text(22, 32, 38), "Choice:");
    EXPECT_EQ(console.cell(22, 32).foreground, 3);
  }
};

TEST_F(MainMenu, IsDrawnCellForCell) {
  // The lambda holds references to this scope and runs inside runMenu below, while its locals
  // still exist.
  console.then([&] {
    expectMenuDrawn();
    const std::string line19(19, '\xC4'), line23(23, '\xC4');
    struct Row {
      int row;
      std::vector<ui::Label> texts;
    };
    const Row rows[] = {
        {10, {{10, 11, "QUOTES"}, {10, 49, "MASTER FILES"}}},
        {11, {{11, 11, line19}, {11, 49, line23}}},
        {12, {{12, 11, "1.  Names"}, {12, 50, "8.  Quotes Master File"}}},
        {13, {{13, 11, "2.  Print Name List"}, {13, 50, "9.  Master File List "}}},
        {14, {{14, 11, "3.  Items Entry"}, {14, 49, "10.  Material Updates "}}},
        {15, {{15, 11, "4.  Update Items"}}},
        {16, {{16, 49, "11.  Company Data"}}},
        {17, {{17, 11, "5.  Print Estimate"}}},
        {18, {{18, 11, "6.  Print Analysis"}, {18, 49, "12.  EXIT"}}},
        {19, {{19, 11, "7.  Print Proposal"}}},
    };
    // Each row is blank but for the frame's sides and its texts.
    auto expectedRow = [](const Row& r) {
      // The string counts from 0 and the screen from 1, so columns 4 and 74 are indexes 3 and 73.
      // A label at column 49 goes in at index 48, over as many blanks as it is long, which keeps
      // the row at 80.
      std::string text(80, ' ');
      text[3] = text[73] = '\xBA';
      for (const ui::Label& label : r.texts) text.replace(label.column - 1, label.text.size(), label.text);
      return text;
    };
    for (const Row& r : rows) EXPECT_EQ(console.row(r.row), expectedRow(r)) << "row " << r.row;
    // Row 16 has no text at column 11, yet its blank cell must carry the colour too.
    for (int row = 10; row <= 19; ++row) EXPECT_EQ(console.cell(row, 11).foreground, 3) << "row " << row;
    // Choice 8 starts at column 50 and choice 10 at column 49, so the points of both line up at
    // column 51.
    EXPECT_EQ(console.readScreenChar(12, 51), '.');
    EXPECT_EQ(console.readScreenChar(14, 51), '.');
    EXPECT_EQ(console.cursorRow(), 22);
    EXPECT_EQ(console.cursorColumn(), 41);
  });
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
}

TEST_F(MainMenu, ChoiceTwelveClosesTheFilesAndLeavesTheScreenCleared) {
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(console.row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_EQ(console.beepCount(), 0);
  // The files were closed: another session can open and use them.
  EXPECT_TRUE(mastersOnDisk().empty());
}

// The entry is rounded before its range is checked: .4 goes down to 0, and .5 lies halfway and
// goes to the even 0, so both are refused like a typed 0.
TEST_F(MainMenu, ChoicesOutsideOneToTwelveBeepAndRedrawTheMenu) {
  for (const char* entry : {"0", "13", "99", ".5", "", ".4"}) {
    SCOPED_TRACE(std::string("entry \"") + entry + "\"");
    // The console lives through the whole loop. Without this the beeps would add up, and the
    // second entry would count 2.
    console.sounds.clear();
    console.clearScreen();
    console.type(entry).type("<Enter>").then([&] { expectMenuDrawn(); });
    console.type("12<Enter>");
    EXPECT_EQ(runMenu(), 0);
    EXPECT_EQ(console.beepCount(), 1);
  }
}

// An 8 taken from the default would open a screen without a beep, so the single beep shows that
// Enter alone counted as an empty entry.
TEST_F(MainMenu, ADefaultLeftInTheFormIsNoChoice) {
  program->form.defaultText[1] = "8";
  console.type("<Enter>").then([&] { expectMenuDrawn(); });
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(console.beepCount(), 1);
}

TEST_F(MainMenu, RoundsTheChoiceHalvesToEven) {
  // .6 is choice 1: the quote name screen comes up.
  console.type(".6<Enter>").then([&] { EXPECT_EQ(console.text(5, 35, 44), "QUOTE NAME"); });
  console.type("<F10>");
  // 3. is choice 3: the item entry screen comes up.
  console.type("3.<Enter>").then([&] { EXPECT_EQ(console.text(4, 31, 44), " ITEM ENTRIES "); });
  console.type("<F10>").then([&] { expectMenuDrawn(); });
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(console.beepCount(), 0);
}

// Each screen overwrites part of the menu, so the check after F10 covers frame, titles and prompt
// again. No key may be left over at the end, which shows that every screen took just the keys
// meant for it.
TEST_F(MainMenu, ReturningFromAScreenRedrawsTheWholeMenu) {
  console.type("8<Enter>").then([&] { EXPECT_EQ(console.text(4, 31, 48), "QUOTES MASTER FILE"); });
  console.type("<F10>").then([&] { expectMenuDrawn(); });
  console.type("10<Enter>").then([&] { EXPECT_EQ(console.text(7, 32, 47), "MATERIAL UPDATES"); });
  console.type("<F10>").then([&] { expectMenuDrawn(); });
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(MainMenu, ChoicesTwoSevenAndNineRunTheirReports) {
  // The two lists print a page of their empty files; each polls the cancel
  // key once before it starts, which takes the x.
  console.type("2<Enter>").then([&] { EXPECT_EQ(console.text(8, 33, 45), " NAME LISTING"); });
  console.type("x").then([&] { expectMenuDrawn(); });
  console.type("9<Enter>").then([&] { EXPECT_EQ(console.text(8, 33, 46), "MASTER LISTING"); });
  console.type("x").then([&] { expectMenuDrawn(); });
  // F10 leaves this screen before anything is printed, which is why two jobs are counted below and
  // not three.
  console.type("7<Enter>").then([&] { EXPECT_EQ(console.text(8, 32, 47), "PROPOSAL LISTING"); });
  console.type("<F10>").then([&] { expectMenuDrawn(); });
  console.type("12<Enter>");
  EXPECT_EQ(runMenu(), 0);
  // Stops the test here on a wrong count, since the next lines index both entries.
  ASSERT_EQ(printer.jobNames.size(), 2u);
  EXPECT_EQ(printer.jobNames[0].report, "name-list");
  EXPECT_EQ(printer.jobNames[1].report, "master-list");
  // One page of 66 lines for each of the two lists, 132 in all.
  EXPECT_EQ(printer.lines.size(), 2 * 66u);
}

}  // namespace
}  // namespace tarven
