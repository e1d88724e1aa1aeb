/*
 * Works the master file screen with scripted keys and compares both the drawn cells and the
 * records found on disk afterwards. A script types a master number at the selection, which opens
 * the item form for a found or a new item, and Enter through all seven fields stores the record
 * and returns to the selection. Function keys leave a form without storing it. Scripts must
 * therefore finish with a key that reaches the menu, or the screen would still be waiting for
 * input.
 */
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "masters/screens.h"
#include "program_fixture.h"
#include "screen_text.h"
#include "support/case_names.h"

namespace tarven {
namespace {

using store::MasterRecord;
using testing_support::edgeRow;
using testing_support::masterKeys;
using testing_support::ProgramFixture;
using testing_support::screenRow;

// Keeps the texts as given, for records on their way in. Expected results need the padded form
// that stored makes.
MasterRecord master(const std::string& number, const std::string& description, const std::string& unit,
                    double labor, double equipment, double materials, double outside, double price) {
  return {number, description, unit, labor, equipment, materials, outside, price};
}

// The record as it comes back from disk: texts at their full width.
MasterRecord stored(const std::string& number, const std::string& description, const std::string& unit,
                    double labor, double equipment, double materials, double outside, double price) {
  // The widths are 5 for the number, 30 for the description and 2 for the unit, so "12" is
  // expected back as "12" and three blanks.
  return master(fitText(number, 5), fitText(description, 30), fitText(unit, 2), labor, equipment,
                materials, outside, price);
}

// Compares field by field so that a failure names the field. Numbers must match exactly, without a
// tolerance, because the tests tell 1.23456 from 1.235.
void expectSameRecord(const MasterRecord& actual, const MasterRecord& expected) {
  EXPECT_EQ(actual.masterNumber, expected.masterNumber);
  EXPECT_EQ(actual.description, expected.description);
  EXPECT_EQ(actual.unit, expected.unit);
  EXPECT_EQ(actual.laborCost, expected.laborCost);
  EXPECT_EQ(actual.equipmentCost, expected.equipmentCost);
  EXPECT_EQ(actual.materialCost, expected.materialCost);
  EXPECT_EQ(actual.outsideCost, expected.outsideCost);
  EXPECT_EQ(actual.price, expected.price);
}

// A row inside the item form's frames.
std::string itemRow(std::initializer_list<ui::Label> texts) { return screenRow({8, 72}, texts); }

class MasterMaintenance : public ProgramFixture {
 protected:
  // Runs the screen; the script must bring it back to the menu with every key used.
  void runScreen() {
    masters::masterMaintenance(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // Pads the number before comparing, so callers can pass "5" for the stored five-character key.
  // Gives nullopt when no record has that number.
  std::optional<MasterRecord> masterOnDisk(const std::string& number) {
    for (const MasterRecord& record : mastersOnDisk()) {
      if (record.masterNumber == fitText(number, 5)) return record;
    }
    return std::nullopt;
  }

  // The selection's two joined frames, its title and label.
  void expectSelectionFrame() {
    EXPECT_EQ(console.row(3), edgeRow(28, 51, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(4), screenRow({28, 51}, {{4, 31, "QUOTES MASTER FILE"}}));
    EXPECT_EQ(console.row(5), edgeRow(28, 51, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(7), edgeRow(28, 51, ui::box::bottomLeft, ui::box::bottomRight));
    // Checks the label alone, because what follows it on row 6 depends on the moment: blank at the
    // selection, the typed number once an item is open.
    EXPECT_EQ(console.text(6, 31, 40), "Master No.");
    EXPECT_EQ(console.cell(3, 28).foreground, 2);
    EXPECT_EQ(console.cell(4, 31).foreground, 6);
    EXPECT_EQ(console.cell(4, 48).foreground, 6);
    EXPECT_EQ(console.cell(6, 31).foreground, 2);
    EXPECT_EQ(console.cell(6, 31).background, 0);
  }

  // The item form's two frames, joined at row 13, with their empty rows.
  void expectItemFrame() {
    EXPECT_EQ(console.row(11), edgeRow(8, 72, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(13), edgeRow(8, 72, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(16), itemRow({}));
    EXPECT_EQ(console.row(18), edgeRow(8, 72, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.cell(11, 8).foreground, 2);
    EXPECT_EQ(console.cell(13, 72).foreground, 2);
    EXPECT_EQ(console.row(8), std::string(80, ' ')) << "the F10 hint of the selection is erased";
    // A blank with a coloured background would pass the text check above, so the colour is looked
    // at as well.
    EXPECT_EQ(console.cell(8, 34).background, 0);
  }

  // The hint is a bar of 62 characters from column 10 to 71. Its last cell is checked for colour
  // because the text there is a blank.
  void expectItemKeyHint(const std::string& hint) {
    EXPECT_EQ(console.row(19), screenRow({}, {{19, 10, hint}}));
    EXPECT_EQ(console.cell(19, 10).foreground, 0);
    EXPECT_EQ(console.cell(19, 10).background, 3);
    EXPECT_EQ(console.cell(19, 71).background, 3);
  }
};

TEST_F(MasterMaintenance, SelectionIsDrawnCellForCell) {
  console.then([&] {
    expectSelectionFrame();
    EXPECT_EQ(console.row(6), screenRow({28, 51}, {{6, 31, "Master No."}}));
    EXPECT_EQ(console.row(8), screenRow({}, {{8, 34, " F10 = MENU "}}));
    EXPECT_EQ(console.cell(8, 34).foreground, 0);
    EXPECT_EQ(console.cell(8, 45).background, 6);
    // The edited field shows as a lighter background over five cells, columns 43 to 47, one for
    // each character of a master number. Column 48 must be outside it.
    EXPECT_EQ(console.cell(6, 43).background, 7) << "the master number field is being edited";
    EXPECT_EQ(console.cell(6, 47).background, 7);
    EXPECT_EQ(console.cell(6, 48).background, 0);
    EXPECT_EQ(console.cursorRow(), 6);
    EXPECT_EQ(console.cursorColumn(), 43);
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(MasterMaintenance, SelectionLeavesWithEveryFunctionKeyAndBeepsAtAnEmptyNumber) {
  // Each key gets a run of its own, since each one ends the screen. A key that did not leave would
  // find the script empty.
  for (const char* key : {"<F10>", "<F4>", "<F8>"}) {
    SCOPED_TRACE(key);
    console.type(key);
    runScreen();
  }
  // The empty number starts the screen again, key hint and all.
  console.type("<Enter>").then([&] {
    EXPECT_EQ(console.beepCount(), 1);
    EXPECT_EQ(console.text(8, 34, 45), " F10 = MENU ");
  });
  console.type("<F10>");
  runScreen();
  EXPECT_TRUE(mastersOnDisk().empty());
}

// The numbers are chosen for their formatting: 1.23456 is shown as 1.235, 99.9999 as 100.000, and
// 0.001 as 0.000.
TEST_F(MasterMaintenance, FoundItemIsShownCellForCellWithATone) {
  addMaster(master("12", "Concrete footing", "CY", 1.23456, 2, 0.001, 4.5, 99.9999));
  console.type("12<Enter>").then([&] {
    expectSelectionFrame();
    expectItemFrame();
    EXPECT_EQ(console.row(6), screenRow({28, 51}, {{6, 31, "Master No."}, {6, 43, "12"}}));
    EXPECT_EQ(console.row(12), itemRow({{12, 10, "Description:  " + fitText("Concrete footing", 30)},
                                        {12, 62, "Unit:  CY"}}));
    EXPECT_EQ(console.row(14), itemRow({{14, 10, "Labor Costs:  1.235"}, {14, 43, "Equipment Costs:  2.000"}}));
    EXPECT_EQ(console.row(15), itemRow({{15, 10, "Materials:    0.000"}, {15, 43, "Outside Costs:    4.500"}}));
    EXPECT_EQ(console.row(17), itemRow({{17, 31, "Price:  100.000"}}));
    expectItemKeyHint(" F4 = DELETE             F8 = RE-SELECT            F10 = MENU ");
    EXPECT_EQ(console.cell(14, 10).foreground, 2);
    EXPECT_EQ(console.cell(17, 39).foreground, 2);
    // The label starts at column 10 and takes 14 characters, so the field begins at 24 and its 30
    // cells end at 53.
    EXPECT_EQ(console.cell(12, 24).background, 7) << "the description field is being edited";
    EXPECT_EQ(console.cell(12, 53).background, 7);
    EXPECT_EQ(console.cursorColumn(), 24);
    // The tone tells the user that the number was found. A new item stays silent.
    EXPECT_EQ(console.toneCount(1250), 1);
  });
  console.type("<F10>");
  runScreen();
  // Comparing the whole list also rules out a beep or a second tone up to the return to the menu.
  EXPECT_EQ(console.sounds, (std::vector<ui::Sound>{{1250, 1}}));
}

// A damaged record may hold numbers that no field can show; the screen keeps
// its labels and frames, and Enter through the form stores every byte again.
TEST_F(MasterMaintenance, ANumberTooLargeForItsFieldStaysInsideItAndIsKeptWhole) {
  // Three numbers are too long for a ten-cell field: even 12345678.5 needs 12 characters with its
  // three decimals. Such a field is filled with percent signs. The 2 and the 4.5 fit and lose
  // nothing as three-decimal text.
  addMaster(master("9", "Huge", "EA", 1e308, 2, 12345678.5, 4.5, 1e15));
  // Taken as raw bytes before the screen runs, so that the comparison at the end covers the entire
  // record and not just its visible text.
  const std::vector<std::uint8_t> before = masterImageOnDisk("9");
  const std::string full(10, '%');
  auto expectRowsIntact = [&] {
    EXPECT_EQ(console.row(14), itemRow({{14, 10, "Labor Costs:  " + full}, {14, 43, "Equipment Costs:  2.000"}}));
    EXPECT_EQ(console.row(15), itemRow({{15, 10, "Materials:    " + full}, {15, 43, "Outside Costs:    4.500"}}));
    EXPECT_EQ(console.row(17), itemRow({{17, 31, "Price:  " + full}}));
  };
  console.type("9<Enter>").then(expectRowsIntact);
  // On the labor field, being edited, and after Enter left it.
  console.type("<Enter><Enter>").then(expectRowsIntact);
  // This Enter moves from the labor field to the equipment field. The four in the next line pass
  // equipment, materials, outside and price, which completes the form and stores it.
  console.type("<Enter>").then(expectRowsIntact);
  console.type("<Enter><Enter><Enter><Enter><F10>");
  runScreen();
  EXPECT_EQ(masterImageOnDisk("9"), before);
}

// New Item is offered as the description, but the other fields show no values, not even zeros.
// Leaving with F10 at this point must not create the record.
TEST_F(MasterMaintenance, NewItemShowsTheLabelsAloneWithoutATone) {
  console.type("7<Enter>").then([&] {
    expectItemFrame();
    EXPECT_EQ(console.row(12), itemRow({{12, 10, "Description:  "}, {12, 24, fitText("New Item", 30)},
                                        {12, 62, "Unit:"}}));
    EXPECT_EQ(console.row(14), itemRow({{14, 10, "Labor Costs:"}, {14, 43, "Equipment Costs:"}}));
    EXPECT_EQ(console.row(15), itemRow({{15, 10, "Materials:"}, {15, 43, "Outside Costs:"}}));
    EXPECT_EQ(console.row(17), itemRow({{17, 31, "Price:"}}));
    expectItemKeyHint(" F8 = RE-SELECT                                    F10 = MENU ");
    EXPECT_EQ(console.cell(15, 43).foreground, 2);
    EXPECT_EQ(console.cell(12, 24).background, 7) << "the description field is being edited";
  });
  console.type("<F10>");
  runScreen();
  EXPECT_TRUE(console.sounds.empty());
  EXPECT_TRUE(mastersOnDisk().empty());
}

// One script for the item form. The expected record must be built with stored, because texts are
// compared at their full width.
struct SavedItemCase {
  const char* what;
  const char* number;
  const char* keys;  // after the master number
  MasterRecord expected;
};

// GoogleTest finds this by argument lookup and prints the keys in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const SavedItemCase& c, std::ostream* out) { *out << c.number << "<Enter>" << c.keys; }

class SavingAFoundItem : public MasterMaintenance, public testing::WithParamInterface<SavedItemCase> {};

// The F10 at the end is meant for the selection, which is back once the form is complete. If the
// keys stopped short of the last field, F10 would leave the form instead and the old record would
// remain.
TEST_P(SavingAFoundItem, StoresWhatTheFormEndsWith) {
  const SavedItemCase& c = GetParam();
  addMaster(master(c.number, "Concrete footing", "CY", 1.23456, 2, 0.001, 4.5, 99.9999));
  console.type(c.number).type("<Enter>").type(c.keys).type("<F10>");
  runScreen();
  const std::optional<MasterRecord> saved = masterOnDisk(c.number);
  // Must stop the test when the record is missing, since the next line dereferences the optional.
  ASSERT_TRUE(saved);
  expectSameRecord(*saved, c.expected);
  EXPECT_EQ(mastersOnDisk().size(), 1u) << "a found item is replaced, not added to";
}

INSTANTIATE_TEST_SUITE_P(
    MasterMaintenance, SavingAFoundItem,
    testing::Values(
        // Unchanged, every number goes back as its offered three-decimal text.
        SavedItemCase{"unchanged, the costs are stored as their three-decimal texts", "12",
                      "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>",
                      stored("12", "Concrete footing", "CY", 1.235, 2, 0, 4.5, 100)},
        SavedItemCase{"typed fields, 1.2.3 read as 1.2 and an emptied cost as 0", "13",
                      "Rebar<Enter>LF<Enter>7<Enter><Enter>1.2.3<Enter><^D><Enter>",
                      stored("13", "Rebar", "LF", 7, 2, 1.2, 0, 100)}),
    testing_support::NamedByWhat());

class CompletingANewItem : public MasterMaintenance, public testing::WithParamInterface<SavedItemCase> {};

// No record is added first, so the same steps open the form for a new item. The missing tone
// confirms that the number was not found.
TEST_P(CompletingANewItem, AddsWhatTheFormEndsWith) {
  const SavedItemCase& c = GetParam();
  console.type(c.number).type("<Enter>").type(c.keys).type("<F10>");
  runScreen();
  const std::optional<MasterRecord> added = masterOnDisk(c.number);
  ASSERT_TRUE(added);
  expectSameRecord(*added, c.expected);
  EXPECT_EQ(mastersOnDisk().size(), 1u);
  EXPECT_EQ(console.toneCount(1250), 0);
}

// The last case shows what moving back does. Left in the untouched unit returns to the
// description, where Slab replaces New Item. Up after typing 2 keeps the 2 and returns to the
// labor cost, where 7 replaces the 1. The two Enters that follow accept the 7 and then the kept 2.
// In the case before it, Up and Left have no earlier field to go to, and Down in the price does
// not complete the form.
INSTANTIATE_TEST_SUITE_P(
    MasterMaintenance, CompletingANewItem,
    testing::Values(
        SavedItemCase{"Enter through the form adds New Item at no cost", "1",
                      "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>", stored("1", "New Item", "", 0, 0, 0, 0, 0)},
        SavedItemCase{"every field typed is added as typed", "2",
                      "Gravel base<Enter>tn<Enter>1.5<Enter>2<Enter>3<Enter>4<Enter>5.25<Enter>",
                      stored("2", "Gravel base", "tn", 1.5, 2, 3, 4, 5.25)},
        SavedItemCase{"Up and Left in the description and Down in the price stay", "3",
                      "<Up><Left>Slab<Enter>EA<Enter>1<Enter>2<Enter>3<Enter>4<Enter><Down>5<Enter>",
                      stored("3", "Slab", "EA", 1, 2, 3, 4, 5)},
        SavedItemCase{"Left from the unit and Up from the equipment cost go back a field", "4",
                      "<Enter><Left>Slab<Enter>EA<Enter>1<Enter>2<Up>7<Enter><Enter>3<Enter>4<Enter>5<Enter>",
                      stored("4", "Slab", "EA", 7, 2, 3, 4, 5)}),
    testing_support::NamedByWhat());

// Numbers are compared as typed apart from the padding at the end: ab is not AB, and a blank in
// front makes a different key.
TEST_F(MasterMaintenance, MasterNumbersKeepTheirCaseAndBlanks) {
  addMaster(master("AB", "Upper", "EA", 1, 0, 0, 0, 0));
  addMaster(master("12", "Twelve", "EA", 1, 0, 0, 0, 0));
  console.type("ab<Enter>Lower<Enter><Enter><Enter><Enter><Enter><Enter><Enter>");
  // Completing the form for ab has led back to the selection, so the next number can be typed at
  // once. Had ab or this number matched a stored key, the tone count checked below would be higher
  // than 1.
  console.type(" 12<Enter>Blank first<Enter><Enter><Enter><Enter><Enter><Enter><Enter>");
  // Typed without its padding, 12 is still the stored key.
  console.type("12<Enter>").then([&] { EXPECT_EQ(console.toneCount(1250), 1); });
  console.type("<F10>");
  runScreen();
  // The keys come in character code order: blank, digits, capitals, small letters.
  EXPECT_EQ(masterKeys(mastersOnDisk()), (std::vector<std::string>{" 12  ", "12   ", "AB   ", "ab   "}));
  EXPECT_EQ(masterOnDisk("ab")->description, fitText("Lower", 30));
  EXPECT_EQ(masterOnDisk("AB")->description, fitText("Upper", 30));
}

// A script that leaves the form before it is complete, and the place where it should end up.
struct LeavingCase {
  const char* what;
  const char* keys;
  bool backToSelection;  // else straight to the menu
};

void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.keys; }

class LeavingAForm : public MasterMaintenance, public testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingAForm, WithoutCompletingItWritesNothing) {
  const LeavingCase& c = GetParam();
  addMaster(master("5", "Footing", "CY", 1.23456, 0, 0, 0, 0));
  console.type(c.keys);
  // A script that goes to the menu has already ended the screen, so a further F10 would stay
  // unread and fail the check in runScreen.
  if (c.backToSelection) {
    console.then([&] {
      expectSelectionFrame();
      EXPECT_EQ(console.row(11), std::string(80, ' ')) << "the screen starts again from a cleared screen";
    });
    console.type("<F10>");
  }
  runScreen();
  const std::vector<MasterRecord> masters = mastersOnDisk();
  ASSERT_EQ(masters.size(), 1u);
  // The labor cost tells whether anything was written. Storing the form, even with nothing typed,
  // would have turned 1.23456 into 1.235.
  expectSameRecord(masters[0], stored("5", "Footing", "CY", 1.23456, 0, 0, 0, 0));
}

// The last case goes as far as possible without completing: one Enter for the number, six to reach
// the price, then a typed 7. Just the final Enter is missing, and nothing may be stored.
INSTANTIATE_TEST_SUITE_P(
    MasterMaintenance, LeavingAForm,
    testing::Values(
        // On a new item F4 does what F8 does: there is nothing to delete yet.
        LeavingCase{"F4 on a new item goes back to the selection", "9<Enter><F4>", true},
        LeavingCase{"F8 in a new item goes back to the selection", "9<Enter>Oak<Enter>EA<Enter>1<F8>", true},
        LeavingCase{"F10 in a new item goes to the menu", "9<Enter>Oak<Enter>EA<Enter>1<F10>", false},
        LeavingCase{"F8 in a found item goes back to the selection", "5<Enter>Oak<Enter><Enter>7<F8>", true},
        LeavingCase{"F10 in the price of a found item goes to the menu",
                    "5<Enter><Enter><Enter><Enter><Enter><Enter><Enter>7<F10>", false}),
    testing_support::NamedByWhat());

TEST_F(MasterMaintenance, DeleteIsAskedInRedOnBlack) {
  addMaster(master("5", "Footing", "CY", 1, 0, 0, 0, 0));
  // The question takes 26 cells from column 27, so it ends at 52 and the cursor waits at 53.
  console.type("5<Enter><F4>").then([&] {
    EXPECT_EQ(console.row(23), screenRow({}, {{23, 27, "DELETE THIS RECORD? (Y/N) "}}));
    EXPECT_EQ(console.cell(23, 27).foreground, 4);
    EXPECT_EQ(console.cell(23, 52).background, 0);
    // The answer is echoed right after the question.
    EXPECT_EQ(console.cursorRow(), 23);
    EXPECT_EQ(console.cursorColumn(), 53);
  });
  // A single key answers, without Enter, and a no goes back to the selection instead of the form.
  console.type("N").then([&] { expectSelectionFrame(); });
  console.type("<F10>");
  runScreen();
}

// One key pressed at the delete question, and whether the record should then be gone.
struct DeleteAnswerCase {
  const char* what;
  const char* answer;
  bool deletes;
};

void PrintTo(const DeleteAnswerCase& c, std::ostream* out) { *out << c.answer; }

class AnsweringTheDeleteQuestion : public MasterMaintenance, public testing::WithParamInterface<DeleteAnswerCase> {};

TEST_P(AnsweringTheDeleteQuestion, DeletesTheFoundItemAloneOnlyOnYes) {
  const DeleteAnswerCase& c = GetParam();
  // Neighbours on both sides of 5 show that deleting removes the chosen record and leaves the
  // others in place.
  for (const char* number : {"4", "5", "6"}) addMaster(master(number, "Footing", "CY", 1, 0, 0, 0, 0));
  // The last F10 leaves from the selection. When the answer is itself F10, the first one is used
  // up by the question, and if it went straight to the menu the second would remain pending and
  // fail runScreen.
  console.type("5<Enter><F4>").type(c.answer).type("<F10>");
  runScreen();
  const std::vector<std::string> left =
      c.deletes ? std::vector<std::string>{"4    ", "6    "} : std::vector<std::string>{"4    ", "5    ", "6    "};
  EXPECT_EQ(masterKeys(mastersOnDisk()), left);
}

// Y in either case deletes. The other keys tried, Enter and F10 among them, all count as no, so a
// key pressed by habit does not lose a record.
INSTANTIATE_TEST_SUITE_P(MasterMaintenance, AnsweringTheDeleteQuestion,
                         testing::Values(DeleteAnswerCase{"capital Y deletes", "Y", true},
                                         DeleteAnswerCase{"small y deletes", "y", true},
                                         DeleteAnswerCase{"capital N keeps", "N", false},
                                         DeleteAnswerCase{"small n keeps", "n", false},
                                         DeleteAnswerCase{"Enter keeps", "<Enter>", false},
                                         DeleteAnswerCase{"F10 keeps", "<F10>", false}),
                         testing_support::NamedByWhat());

}  // namespace
}  // namespace tarven
