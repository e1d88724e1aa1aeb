/*
 * Checks drawBox, writeAt and readYesKey by what they leave on a scripted screen. The box tests
 * draw over earlier frames or single characters and read the cells back, since the shape of a
 * corner depends on what stood there before. The last test also looks at the presented screens,
 * because an echoed answer has to reach the terminal and not just the screen model.
 */
#include <gtest/gtest.h>

#include "doubles/scripted_console.h"
#include "ui/kit.h"

namespace tarven::ui {
namespace {

unsigned char at(const ScriptedConsole& console, int row, int column) { return console.readScreenChar(row, column); }

TEST(DrawBox, AStackedBoxJoinsTheFrameAbove) {
  ScriptedConsole console;
  console.clearScreen();
  drawBox(console, 6, 4, 71, 4);
  // The arguments are row, column, width and height, so this box ends in column 4 + 71 - 1 = 74
  // and row 9 + 13 - 1 = 21. The box above ends in row 6 + 4 - 1 = 9, where its bottom corners
  // turn into tees.
  drawBox(console, 9, 4, 71, 13);
  EXPECT_EQ(at(console, 6, 4), box::topLeft);
  EXPECT_EQ(at(console, 6, 74), box::topRight);
  EXPECT_EQ(at(console, 9, 4), box::leftTee);
  EXPECT_EQ(at(console, 9, 5), box::horizontal);
  EXPECT_EQ(at(console, 9, 74), box::rightTee);
  EXPECT_EQ(at(console, 21, 4), box::bottomLeft);
  EXPECT_EQ(at(console, 21, 74), box::bottomRight);
  EXPECT_EQ(at(console, 15, 4), box::vertical);
  EXPECT_EQ(at(console, 15, 74), box::vertical);
  EXPECT_EQ(at(console, 15, 5), ' ') << "the inside is not touched";
}

TEST(DrawBox, BoxesSideBySideShareTheirEdge) {
  ScriptedConsole console;
  console.clearScreen();
  drawBox(console, 3, 10, 10, 4);  // columns 10 to 19
  drawBox(console, 3, 19, 10, 4);  // its left edge on the first box's right edge
  EXPECT_EQ(at(console, 3, 19), box::downTee);
  EXPECT_EQ(at(console, 6, 19), box::upTee);
}

TEST(DrawBox, CornerRulesForEveryCodeShown) {
  struct Case {
    // Pairs of the character on the screen beforehand and the one expected after drawing. A blank
    // gives the plain corner, a line character may join up into a tee or cross, and other
    // characters such as 'Q' stay.
    unsigned char shownTopLeft, topLeft, shownTopRight, topRight, shownBottomLeft, bottomLeft;
  };
  const Case cases[] = {
      {' ', box::topLeft, ' ', box::topRight, ' ', box::bottomLeft},
      {box::topRight, box::downTee, box::bottomRight, box::rightTee, box::bottomRight, box::upTee},
      {box::vertical, box::leftTee, box::upTee, box::cross, 'x', 'x'},
      {box::bottomLeft, box::leftTee, box::cross, box::cross, box::vertical, box::vertical},
      {box::bottomRight, box::cross, 'Q', 'Q', box::cross, box::cross},
      {box::cross, box::cross, box::topRight, box::topRight, box::topLeft, box::topLeft},
      {'A', 'A', box::vertical, box::vertical, box::bottomLeft, box::bottomLeft},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.clearScreen();
    writeAt(console, 2, 2, std::string(1, static_cast<char>(c.shownTopLeft)));
    writeAt(console, 2, 7, std::string(1, static_cast<char>(c.shownTopRight)));
    writeAt(console, 5, 2, std::string(1, static_cast<char>(c.shownBottomLeft)));
    writeAt(console, 5, 7, "Z");
    // Six columns from 2 and four rows from 2 put the corners in columns 2 and 7 and rows 2 and 5,
    // exactly on the characters written above.
    drawBox(console, 2, 2, 6, 4);
    SCOPED_TRACE(testing::Message() << "shown " << int(c.shownTopLeft) << "/" << int(c.shownTopRight) << "/"
                                    << int(c.shownBottomLeft));
    EXPECT_EQ(at(console, 2, 2), c.topLeft);
    EXPECT_EQ(at(console, 2, 7), c.topRight);
    EXPECT_EQ(at(console, 5, 2), c.bottomLeft);
    EXPECT_EQ(at(console, 5, 7), box::bottomRight) << "the bottom-right corner is always the plain corner";
  }
}

TEST(DrawBox, UsesTheCurrentColours) {
  ScriptedConsole console;
  console.setColors(2, 0);
  console.clearScreen();
  // The colours change after clearing, so a border cell and an untouched inside cell can be told
  // apart.
  console.setColors(0, 7);
  drawBox(console, 20, 24, 33, 4);
  EXPECT_EQ(console.cell(20, 24).foreground, 0);
  EXPECT_EQ(console.cell(20, 24).background, 7);
  EXPECT_EQ(console.cell(21, 25).foreground, 2) << "inside keeps its colours";
}

TEST(WriteAt, LeavesTheCursorAfterTheText) {
  ScriptedConsole console;
  writeAt(console, 4, 31, "QUOTES");
  EXPECT_EQ(console.cursorRow(), 4);
  EXPECT_EQ(console.cursorColumn(), 37);
  EXPECT_EQ(console.text(4, 31, 36), "QUOTES");
}

TEST(ReadYesKey, EchoesTheAnswerAndShowsItAtOnce) {
  for (const char* answer : {"Y", "y", "N", "<Enter>"}) {
    SCOPED_TRACE(answer);
    ScriptedConsole console;
    writeAt(console, 23, 27, "DELETE THIS RECORD? (Y/N) ");
    console.type(answer);
    const bool yes = readYesKey(console);
    EXPECT_EQ(yes, answer[0] == 'Y' || answer[0] == 'y');
    // Stops the test here if nothing was presented, since back() on an empty list is undefined.
    ASSERT_FALSE(console.presented.empty()) << "the answer was not brought to the terminal";
    // The prompt has 26 characters from column 27, so the answer stands in column 53. Enter counts
    // as no and is echoed as code 13.
    EXPECT_EQ(console.presented.back().at(23, 53).code, answer[0] == '<' ? 13 : answer[0]);
  }
}

}  // namespace
}  // namespace tarven::ui
