/*
 * Checks the message box, the error texts and the error trap on a scripted console, and the
 * mapping of operating system errors to failure codes. The box waits for its answer through a
 * form, so keys are queued before showMessage is called, and leftovers in that form must not show
 * through. The error trap clears the screen, shows a message the same way and then ends by
 * throwing ProgramExit.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "base/failure.h"
#include "doubles/scripted_console.h"
#include "support/case_names.h"
#include "ui/messages.h"

namespace tarven::ui {
namespace {

class MessageBox : public testing::Test {
 protected:
  MessageBox() {
    // Green on black differs from the box's 0 on 7 and from the 7 on 0 left behind, so the colour
    // checks cannot pass by chance.
    console.setColors(2, 0);
    console.clearScreen();
  }
  ScriptedConsole console;
  FieldForm form;
};

TEST_F(MessageBox, ShowsTheTextInTheBoxAndWaitsForEnter) {
  console.type("<Enter>");
  showMessage(console, form, "JOB NOT FOUND!");
  EXPECT_EQ(console.beepCount(), 1);
  // Columns 24 to 56 are 33 cells: two corners and 31 line characters.
  EXPECT_EQ(console.text(20, 24, 56), "\xC9" + std::string(31, '\xCD') + "\xBB");
  EXPECT_EQ(console.text(21, 24, 56), "\xBA JOB NOT FOUND!                \xBA");
  EXPECT_EQ(console.text(22, 25, 54), " Press  ENTER  to continue... ");
  EXPECT_EQ(console.text(23, 24, 56), "\xC8" + std::string(31, '\xCD') + "\xBC");
  EXPECT_EQ(console.cell(21, 26).foreground, 0);
  EXPECT_EQ(console.cell(21, 26).background, 7);
  EXPECT_EQ(console.foreground(), 7);
  EXPECT_EQ(console.background(), 0);
}

TEST_F(MessageBox, ShowsThirtyCharactersAndCutsTheRest) {
  console.type("<Enter>");
  showMessage(console, form, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  // Columns 26 to 55 hold exactly 30 characters, so the text stops after the 3, and the frame in
  // column 56 must be intact.
  EXPECT_EQ(console.text(21, 26, 55), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(console.readScreenChar(21, 56), 186);
}

TEST_F(MessageBox, CursorKeysKeepItOpenAndOneTypedCharacterIsThrownAway) {
  console.type("<Up><Down><Home><End>x<Enter>");
  showMessage(console, form, "ITEM NOT FOUND!");
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(MessageBox, ADefaultLeftInTheFormIsNotOffered) {
  // If the default were offered, its first letter would show in column 55 of the prompt row and
  // Enter would return it in value[1].
  form.defaultText[1] = "LEFT BY A SCREEN";
  console.type("<Enter>");
  showMessage(console, form, "ITEM NOT FOUND!");
  EXPECT_EQ(console.text(22, 55, 56), " \xBA");
  EXPECT_EQ(form.value[1], "");
}

TEST_F(MessageBox, ArmedF10ClosesItAndDisarms) {
  form.functionKeysArmed = true;
  console.type("<F10>");
  showMessage(console, form, "ITEM NOT FOUND!");
  EXPECT_FALSE(form.functionKeysArmed);
}

TEST_F(MessageBox, ClearingBlanksTheAreaInTheCurrentColours) {
  console.type("<Enter>");
  showMessage(console, form, "ITEM NOT FOUND!");
  clearMessageArea(console);
  for (int row = 20; row <= 23; ++row) {
    // The cleared area is 34 columns wide, one more than the box, which ends in column 56. Its
    // colours are the 7 on 0 that showMessage leaves as current.
    EXPECT_EQ(console.text(row, 24, 57), std::string(34, ' ')) << "row " << row;
    EXPECT_EQ(console.cell(row, 56).background, 0);
    EXPECT_EQ(console.cell(row, 57).foreground, 7);
  }
}

struct TrapMessageCase {
  int code;
  const char* message;
};

void PrintTo(const TrapMessageCase& c, std::ostream* out) { *out << c.code; }

class ErrorTrapMessage : public testing::TestWithParam<TrapMessageCase> {};

TEST_P(ErrorTrapMessage, NamesTheFailure) { EXPECT_EQ(errorTrapMessage(GetParam().code), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    ErrorTrap, ErrorTrapMessage,
    testing::Values(TrapMessageCase{27, "PRINTER ERROR DETECTED!"}, TrapMessageCase{53, "FILE NOT FOUND!"},
                    TrapMessageCase{61, "DISK FULL ERROR!"}, TrapMessageCase{25, "ERROR  25 HAS OCCURRED!"},
                    TrapMessageCase{71, "ERROR  71 HAS OCCURRED!"}, TrapMessageCase{5, "ERROR  5 HAS OCCURRED!"}),
    [](const testing::TestParamInfo<TrapMessageCase>& info) {
      // The code comes first in the test name and differs in each case, which keeps the names
      // unique. The cast to unsigned char is needed because tolower is undefined for negative
      // values.
      std::string words = info.param.message;
      for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return std::to_string(info.param.code) + "_gives_" + testing_support::caseName(words);
    });

TEST(ErrorTrap, ClearsTheScreenInTheColoursOfTheMomentShowsTheMessageAndEnds) {
  ScriptedConsole console;
  FieldForm form;
  console.setColors(6, 0);
  console.clearScreen();
  // These colours differ from the ones the screen was cleared in, so cell (1, 1) shows whether the
  // trap cleared it again with the current ones.
  console.setColors(2, 4);
  console.type("<Enter>");
  try {
    errorTrap(console, form, 61);
    // Reached only if errorTrap returns, which its callers must not have to handle.
    FAIL() << "the error trap returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(console.text(21, 26, 41), "DISK FULL ERROR!");
  EXPECT_EQ(console.cell(1, 1).foreground, 2);
  EXPECT_EQ(console.cell(1, 1).background, 4);
  EXPECT_EQ(console.row(5), std::string(80, ' '));
}

// Several system errors may share one code: a refused access and a read-only file system both give
// permissionDenied.
TEST(FailureCodes, OperatingSystemErrorsMapOntoTheTable) {
  EXPECT_EQ(failureCodeForErrno(ENOENT), failure::fileNotFound);
  EXPECT_EQ(failureCodeForErrno(ENOSPC), failure::diskFull);
  EXPECT_EQ(failureCodeForErrno(EACCES), failure::permissionDenied);
  EXPECT_EQ(failureCodeForErrno(EROFS), failure::permissionDenied);
  EXPECT_EQ(failureCodeForErrno(EIO), failure::deviceIoError);
  EXPECT_EQ(failureCodeForErrno(ENOTDIR), failure::pathNotFound);
}

}  // namespace
}  // namespace tarven::ui
