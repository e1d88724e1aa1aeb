#include <cstdint>
#include <cstring>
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
using testing_support::ProgramFixture;

// Where materialCost lies in a master record image.
constexpr std::size_t materialCostOffset = 53;
constexpr std::size_t doubleWidth = 8;

double materialCostIn(const std::vector<std::uint8_t>& image) {
  double cost = 0;
  std::memcpy(&cost, image.data() + materialCostOffset, doubleWidth);
  return cost;
}

// The image with the material cost's bytes blanked, to compare the rest. An
// image too short to hold them comes back as it is, for the size checks to
// name; GCC's -O3 warns of a write out of bounds without the test.
std::vector<std::uint8_t> withoutMaterialCost(std::vector<std::uint8_t> image) {
  if (image.size() >= materialCostOffset + doubleWidth) std::fill_n(image.begin() + materialCostOffset, doubleWidth, 0);
  return image;
}

// A row inside the four panels.
std::string panelRow(std::initializer_list<ui::Label> texts) {
  return testing_support::screenRow({23, 57}, texts);
}

class MaterialUpdates : public ProgramFixture {
 protected:
  // Figures that no three-decimal text would give back, so that a rounded
  // copy of them shows.
  MaterialUpdates() {
    addMaster({"AB", "Portland cement", "BG", 1.23456, 0.1, 1.2345, 2.71828, 7.77777});
  }

  // Runs the screen; the script must bring it back to the menu with every key used.
  void runScreen() {
    masters::updateMaterialCosts(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // The four joined panels with the title and label.
  void expectPanels() {
    EXPECT_EQ(console.row(6), edgeRow(23, 57, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(7), panelRow({{7, 32, "MATERIAL UPDATES"}}));
    for (int row : {8, 10, 12}) {
      EXPECT_EQ(console.row(row), edgeRow(23, 57, ui::box::leftTee, ui::box::rightTee)) << "row " << row;
    }
    EXPECT_EQ(console.row(14), edgeRow(23, 57, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.text(9, 25, 34), "Master No.");
    EXPECT_EQ(console.cell(6, 23).foreground, 2);
    EXPECT_EQ(console.cell(7, 32).foreground, 6);
    EXPECT_EQ(console.cell(7, 47).foreground, 6);
    EXPECT_EQ(console.cell(9, 25).foreground, 2);
  }

  void expectMenuHintBox() {
    EXPECT_EQ(console.row(16), edgeRow(33, 46, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(17), testing_support::screenRow({33, 46}, {{17, 35, "F10 = MENU"}}));
    EXPECT_EQ(console.row(18), edgeRow(33, 46, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.cell(17, 35).foreground, 2);
    EXPECT_EQ(console.cell(17, 35).background, 0);
  }
};

TEST_F(MaterialUpdates, MasterNumberEntryIsDrawnCellForCell) {
  console.then([&] {
    expectPanels();
    EXPECT_EQ(console.row(9), panelRow({{9, 25, "Master No."}}));
    EXPECT_EQ(console.row(11), panelRow({}));
    EXPECT_EQ(console.row(13), panelRow({}));
    expectMenuHintBox();
    EXPECT_EQ(console.cell(9, 36).background, 7) << "the master number field is being edited";
    EXPECT_EQ(console.cell(9, 40).background, 7);
    EXPECT_EQ(console.cell(9, 41).background, 0);
    EXPECT_EQ(console.cursorRow(), 9);
    EXPECT_EQ(console.cursorColumn(), 36);
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(MaterialUpdates, FoundItemShowsItsDescriptionAndCostAndTheRoundStartsAgainAfterTheUpdate) {
  console.type("AB<Enter>").then([&] {
    expectPanels();
    EXPECT_EQ(console.row(11), panelRow({{11, 25, fitText("Portland cement", 30)}}));
    EXPECT_EQ(console.row(13), panelRow({{13, 25, "Unit Cost:  1.234"}}));
    EXPECT_EQ(console.cell(11, 25).foreground, 6);
    EXPECT_EQ(console.cell(13, 25).foreground, 2);
    for (int row = 16; row <= 18; ++row) EXPECT_EQ(console.row(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(console.cell(17, 35).background, 0);
    EXPECT_EQ(console.cell(13, 37).background, 7) << "the cost field is being edited";
    EXPECT_EQ(console.cell(13, 46).background, 7);
    EXPECT_EQ(console.cursorRow(), 13);
    EXPECT_EQ(console.cursorColumn(), 37);
  });
  console.type("<Enter>").then([&] {
    expectPanels();
    expectMenuHintBox();
    EXPECT_EQ(console.row(11), panelRow({})) << "a new round starts from a cleared screen";
  });
  console.type("<F10>");
  runScreen();
  EXPECT_TRUE(console.sounds.empty());
}

struct CostCase {
  const char* what;
  const char* number;
  const char* keys;  // at the cost field
  double expected;
};

void PrintTo(const CostCase& c, std::ostream* out) { *out << c.number << "<Enter>" << c.keys; }

class EnteringACost : public MaterialUpdates, public testing::WithParamInterface<CostCase> {};

TEST_P(EnteringACost, ReplacesOnlyTheMaterialCost) {
  const CostCase& c = GetParam();
  addMaster({"2", "Sand", "TN", 3, 0, 2.0, 0, 9});
  const std::vector<std::uint8_t> before = masterImageOnDisk(c.number);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(store::masterRecordLength));
  console.type(c.number).type("<Enter>").type(c.keys).type("<F10>");
  runScreen();
  const std::vector<std::uint8_t> after = masterImageOnDisk(c.number);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(materialCostIn(after), c.expected);
  EXPECT_EQ(withoutMaterialCost(after), withoutMaterialCost(before)) << "only the material cost changes";
  EXPECT_EQ(mastersOnDisk().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    MaterialUpdates, EnteringACost,
    testing::Values(
        // Enter keeps the shown three-decimal text.
        CostCase{"Enter keeps 1.23456 as its shown 1.234", "AB", "<Enter>", 1.234},
        CostCase{"Enter keeps a whole cost of 2", "2", "<Enter>", 2},
        CostCase{"3.5 typed is stored", "AB", "3.5<Enter>", 3.5},
        CostCase{"1.2.3 typed is read as 1.2", "AB", "1.2.3<Enter>", 1.2},
        CostCase{"Ctrl+D stores no cost", "AB", "<^D>", 0}),
    testing_support::NamedByWhat());

TEST_F(MaterialUpdates, AnUnknownNumberIsRefusedAndAnotherIsAskedFor) {
  // Keys keep their case: ab is not the stored AB.
  for (const char* number : {"99", "ab"}) {
    SCOPED_TRACE(number);
    console.sounds.clear();
    console.type(number).type("<Enter>").then([&] {
      EXPECT_EQ(console.beepCount(), 1);
      EXPECT_EQ(console.text(21, 26, 40), "ITEM NOT FOUND!");
      EXPECT_EQ(console.row(11), panelRow({})) << "no item is shown";
    });
    console.type("<Enter>").then([&] {
      for (int row = 20; row <= 23; ++row) {
        EXPECT_EQ(console.text(row, 24, 57), std::string(34, ' ')) << "row " << row;
        EXPECT_EQ(console.cell(row, 56).background, 0);
      }
      EXPECT_EQ(console.cell(9, 36).background, 7) << "the master number is asked for again";
    });
    // The next number is looked up as usual.
    console.type("AB<Enter>").then([&] { EXPECT_EQ(console.text(13, 25, 41), "Unit Cost:  1.234"); });
    console.type("<F10>");
    runScreen();
  }
  EXPECT_EQ(materialCostIn(masterImageOnDisk("AB")), 1.2345);
}

TEST_F(MaterialUpdates, AnEmptyNumberBeepsWithoutAMessage) {
  console.type("<Enter>").then([&] {
    EXPECT_EQ(console.beepCount(), 1);
    EXPECT_EQ(console.row(21), std::string(80, ' '));
    EXPECT_EQ(console.cell(9, 36).background, 7) << "the master number is asked for again";
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(MaterialUpdates, LeavingWithAFunctionKeyChangesNothing) {
  const std::vector<std::uint8_t> before = masterImageOnDisk("AB");
  // At the cost field the keys still work, although their hint is gone.
  for (const char* keys : {"<F10>", "<F4>", "<F8>", "AB<Enter>9<F10>", "AB<Enter>9<F4>", "AB<Enter>9<F8>"}) {
    SCOPED_TRACE(keys);
    console.type(keys);
    runScreen();
    EXPECT_EQ(masterImageOnDisk("AB"), before);
  }
}

}  // namespace
}  // namespace tarven
