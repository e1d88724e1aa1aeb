#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "screen_text.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using store::MasterRecord;
using store::QuoteItemRecord;
using testing_support::edgeRow;
using testing_support::itemKeys;
using testing_support::ProgramFixture;
using testing_support::screenRow;

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// A row inside the screen's wide frames.
std::string framedRow(std::initializer_list<ui::Label> texts) { return screenRow({1, 78}, texts); }

class ItemEntry : public ProgramFixture {
 protected:
  ItemEntry() {
    addQuote({"12", "Main Street", "", 0.06, 20});
    addQuote({"13", "Oak Avenue", "", 0.06, 20});
    // Costs that no three-decimal text holds, so that a copy through the
    // screen's texts would show.
    addMaster(slab);
    addMaster({"C7", "Curb", "LF", 1, 2, 3, 4, 5});
  }

  // Runs the screen; the script must bring it back to the menu with every key used.
  void runScreen() {
    quotes::enterQuoteItems(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // Runs the main menu; the script must end it with choice 12.
  void runMenu() {
    try {
      mainMenu(*program);
      FAIL() << "the menu ended without choice 12";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
  }

  const MasterRecord slab{"B1", "Concrete slab", "SF", 2.12345, 0.1 + 0.2, 1234567.891, 0, 99.9987};
};

TEST_F(ItemEntry, SelectionScreenIsDrawnCellForCell) {
  console.then([&] {
    EXPECT_EQ(console.row(3), edgeRow(29, 46, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(4), screenRow({29, 46}, {{4, 31, " ITEM ENTRIES "}}));
    EXPECT_EQ(console.row(5), edgeRow(29, 46, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(6), edgeRow(1, 78, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(7), framedRow({{7, 3, "Quote No.     "}}));
    EXPECT_EQ(console.row(8), framedRow({{8, 3, "Item No.  1"}, {8, 28, "Master File No.      "}}));
    EXPECT_EQ(console.row(9), edgeRow(1, 78, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(10), screenRow({}, {{10, 32, " F10 = MENU "}}));
    EXPECT_EQ(console.cell(3, 29).foreground, 3);
    EXPECT_EQ(console.cell(4, 31).foreground, 6);
    EXPECT_EQ(console.cell(8, 28).foreground, 3);
    EXPECT_EQ(console.cell(10, 32).foreground, 0);
    EXPECT_EQ(console.cell(10, 43).background, 6);
    EXPECT_EQ(console.cell(7, 13).background, 7) << "the quote number is being edited";
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(ItemEntry, TheCursorKeysLeadBetweenTheSelectionFields) {
  // Down runs quote, item, master; Left and Up lead back the same way; the
  // first field has nothing before it and the last nothing after it.
  expectCursorSteps({
      {"<Up>", 7, 13},   {"<Left>", 7, 13}, {"<Down>", 8, 13}, {"<Down>", 8, 44}, {"<Down>", 8, 44},
      {"<Up>", 8, 13},   {"<Up>", 7, 13},   {"<Enter>", 8, 13}, {"<Enter>", 8, 44}, {"<Left>", 8, 13},
      {"<Left>", 7, 13},
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(ItemEntry, QuantityScreenShowsTheMasterItemThroughTheCostPicture) {
  console.type("12<Enter>7<Enter>B1<Enter>").then([&] {
    EXPECT_EQ(console.row(10), edgeRow(1, 78, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(11), framedRow({{11, 28, ui::fitText("Concrete slab", 30) + "  SF"}}));
    EXPECT_EQ(console.row(12), edgeRow(1, 78, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(13), framedRow({{13, 3, "      LABOR"},
                                          {13, 19, " EQUIPMENT       MATERIALS         OUTSIDE"},
                                          {13, 67, "     PRICE"}}));
    // 7 integer places and 3 decimals four times, then 8 and 2: the price
    // rounds up to 100.00.
    EXPECT_EQ(console.row(14),
              framedRow({{14, 3, "      2.123          0.300     1234567.891           0.000          100.00"}}));
    EXPECT_EQ(console.row(15), edgeRow(1, 78, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(16), edgeRow(1, 78, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(17), framedRow({{17, 30, "Quantity:"}}));
    EXPECT_EQ(console.row(18), edgeRow(1, 78, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(19), screenRow({}, {{19, 31, " F10 = RESELECT "}}));
    EXPECT_EQ(console.cell(11, 28).foreground, 6);
    EXPECT_EQ(console.cell(14, 3).foreground, 3);
    EXPECT_EQ(console.cell(13, 3).foreground, 3);
    EXPECT_EQ(console.cell(19, 31).foreground, 0);
    EXPECT_EQ(console.cell(19, 31).background, 6);
    EXPECT_EQ(console.cell(17, 41).background, 7) << "the quantity is being edited";
    EXPECT_EQ(console.cell(17, 50).background, 7) << "in a field of 10";
    EXPECT_EQ(console.cell(17, 51).background, 0);
  });
  console.type("<F10><F10>");
  runScreen();
}

// Figures wider than their places, as only a file edited by hand holds them:
// each fills its own place with "%", and the line stays inside its frame.
TEST_F(ItemEntry, CostLineKeepsEveryFigureInItsCells) {
  addMaster({"HUGE", "Edited by hand", "EA", 1e307, 12345678.5, 0.5, 0, 123456789});
  console.type("12<Enter>7<Enter>HUGE<Enter>").then([&] {
    EXPECT_EQ(console.row(14), framedRow({{14, 3,
                                           "%%%%%%%%%%%    %%%%%%%%%%%           0.500           0.000     "
                                           "%%%%%%%%%%%"}}));
  });
  console.type("<F10><F10>");
  runScreen();
}

TEST_F(ItemEntry, StoresThePaddedItemWithTheMasterValuesAsStoredAndProposesTheNext) {
  console.type("12<Enter>7<Enter>B1<Enter>3.5<Enter>").then([&] {
    EXPECT_EQ(console.row(7), framedRow({{7, 3, "Quote No. 12"}}));
    EXPECT_EQ(console.row(8), framedRow({{8, 3, "Item No.  8"}, {8, 28, "Master File No.      "}}));
  });
  // The quote and item number are offered; the master number is blank again,
  // and an empty quantity is none.
  console.type("<Enter><Enter>C7<Enter><Enter><F10>");
  runScreen();

  const std::vector<QuoteItemRecord> items = quoteItemsOnDisk();
  ASSERT_EQ(itemKeys(items), (std::vector<std::string>{"12   0007", "12   0008"}));
  const QuoteItemRecord& first = items[0];
  EXPECT_EQ(first.description, ui::fitText("Concrete slab", 30));
  EXPECT_EQ(first.unit, "SF");
  EXPECT_EQ(bits(first.laborCost), bits(slab.laborCost));
  EXPECT_EQ(bits(first.equipmentCost), bits(slab.equipmentCost));
  EXPECT_EQ(bits(first.materialCost), bits(slab.materialCost));
  EXPECT_EQ(bits(first.outsideCost), bits(slab.outsideCost));
  EXPECT_EQ(bits(first.price), bits(slab.price));
  EXPECT_EQ(first.quantity, 3.5);
  EXPECT_EQ(items[1].description, ui::fitText("Curb", 30));
  EXPECT_EQ(items[1].price, 5);
  EXPECT_EQ(items[1].quantity, 0);

  // A later change of the master item leaves the items as they were entered.
  program->files.setMasterKey("B1");
  ASSERT_EQ(program->files.masterFile.call(store::RecordOperation::getEqual), 0);
  program->files.storeMasterRecord({"B1", "Slab, reinforced", "SY", 9, 9, 9, 9, 9});
  program->files.masterFile.call(store::RecordOperation::update);
  const QuoteItemRecord kept = quoteItemsOnDisk()[0];
  EXPECT_EQ(kept.description, ui::fitText("Concrete slab", 30));
  EXPECT_EQ(bits(kept.price), bits(slab.price));
}

TEST_F(ItemEntry, RefusalsKeepTheValuesAsEntered) {
  addQuoteItem({"12", "0003", "Existing", "EA", 0, 0, 0, 0, 0, 1});
  struct Case {
    const char* keys;
    const char* message;
    // What the three fields offer afterwards; the item number is padded
    // once the quote is found.
    const char* quote;
    const char* item;
    const char* master;
  };
  const Case cases[] = {
      // The preset quote number of blanks names no quote.
      {"<Enter><Enter><Enter>", "JOB NAME NOT FOUND!", "    ", "1", "     "},
      {"99<Enter>5<Enter>B1<Enter>", "JOB NAME NOT FOUND!", "99", "5", "B1"},
      {"12<Enter>3<Enter>B1<Enter>", "JOB ITEM NUMBER EXISTS!", "12", "0003", "B1"},
      {"12<Enter>4<Enter>ZZ<Enter>", "NO MASTER ITEM FOUND!", "12", "0004", "ZZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    program->itemEntry = {};
    console.type(c.keys).then([&] { EXPECT_EQ(console.text(21, 26, 55), ui::fitText(c.message, 30)); });
    // Close the box, then look at each field as the form offers it again.
    console.type("<Enter>").then([&] { EXPECT_EQ(console.text(7, 13, 12 + std::strlen(c.quote)), c.quote); });
    console.type("<Enter>").then([&] { EXPECT_EQ(console.text(8, 13, 12 + std::strlen(c.item)), c.item); });
    console.type("<Enter>").then([&] { EXPECT_EQ(console.text(8, 44, 43 + std::strlen(c.master)), c.master); });
    console.type("<F10>");
    runScreen();
    EXPECT_EQ(itemKeys(quoteItemsOnDisk()), std::vector<std::string>{"12   0003"});
  }
}

TEST_F(ItemEntry, TheQuoteIsLookedUpOnlyWhenItsNumberChanges) {
  console.type("12<Enter>1<Enter>B1<Enter>1<Enter>").then([&] {
    // Quote 12 goes away behind the screen's back.
    program->files.setQuoteNameKey("12");
    ASSERT_EQ(program->files.quoteNameFile.call(store::RecordOperation::getEqual), 0);
    program->files.quoteNameFile.call(store::RecordOperation::deleteRecord);
  });
  // The same number is not looked up again: item 2 is stored.
  console.type("<Enter><Enter>B1<Enter>1<Enter>");
  // Another quote and back: now 12 is looked up, and not found.
  console.type("13<Enter><Enter>B1<Enter>1<Enter>");
  console.type("12<Enter><Enter>B1<Enter>").then([&] {
    EXPECT_EQ(console.text(21, 26, 44), "JOB NAME NOT FOUND!");
  });
  console.type("<Enter><F10>");
  runScreen();
  EXPECT_EQ(itemKeys(quoteItemsOnDisk()), (std::vector<std::string>{"12   0001", "12   0002", "13   0003"}));
}

TEST_F(ItemEntry, LeavingTheQuantityStartsTheScreenAgainWithNothingStored) {
  for (const char* key : {"<F10>", "<F8>", "<F4>"}) {
    SCOPED_TRACE(key);
    program->itemEntry = {};
    console.type("12<Enter>1<Enter>B1<Enter>2").type(key).then([&] {
      EXPECT_EQ(console.row(8), framedRow({{8, 3, "Item No.  0001"}, {8, 28, "Master File No.      "}}));
      EXPECT_EQ(console.row(10), screenRow({}, {{10, 32, " F10 = MENU "}}));
      EXPECT_EQ(console.row(14), std::string(80, ' '));
    });
    console.type("<F10>");
    runScreen();
    EXPECT_TRUE(quoteItemsOnDisk().empty());
  }
}

TEST_F(ItemEntry, TheNextNumberRunsOnPastEachPowerOfTen) {
  const struct {
    const char* typed;
    const char* stored;
    const char* offered;
  } cases[] = {{"9", "0009", "10"}, {"99", "0099", "100"}, {"0999", "0999", "1000"}, {"9998", "9998", "9999"}};
  std::vector<std::string> stored;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    console.type(std::string("12<Enter>") + c.typed + "<Enter>B1<Enter>1<Enter>").then([&] {
      EXPECT_EQ(console.row(8), framedRow({{8, 3, std::string("Item No.  ") + c.offered},
                                           {8, 28, "Master File No.      "}}));
    });
    console.type("<F10>");
    runScreen();
    stored.push_back(std::string("12   ") + c.stored);
    EXPECT_EQ(itemKeys(quoteItemsOnDisk()), stored);
  }
}

TEST_F(ItemEntry, AfterItem9999TheNumberIsOfferedEmpty) {
  console.type("12<Enter>9999<Enter>B1<Enter>1<Enter>").then([&] {
    EXPECT_EQ(console.row(8), framedRow({{8, 3, "Item No.  "}, {8, 28, "Master File No.      "}}));
    EXPECT_EQ(console.beepCount(), 0);
  });
  // Enter on the empty number is refused with the beep of an empty field,
  // as is an emptied master number; a typed number goes through.
  console.type("<Enter><Enter>B1<Enter>").then([&] { EXPECT_EQ(console.beepCount(), 1); });
  console.type("<Enter>5<Enter><^D>").then([&] { EXPECT_EQ(console.beepCount(), 2); });
  console.type("<Enter><Enter>B1<Enter>1<Enter><F10>");
  runScreen();
  EXPECT_EQ(itemKeys(quoteItemsOnDisk()), (std::vector<std::string>{"12   0005", "12   9999"}));
}

// The quote found on one visit is looked up again on the next: it may have
// been deleted in between.
TEST_F(ItemEntry, LeavingTheScreenForgetsTheQuoteItFound) {
  console.type("3<Enter>12<Enter><Enter>B1<Enter>1<Enter><F10>");
  console.then([&] {
    program->files.setQuoteNameKey("12");
    ASSERT_EQ(program->files.quoteNameFile.call(store::RecordOperation::getEqual), 0);
    program->files.quoteNameFile.call(store::RecordOperation::deleteRecord);
  });
  console.type("3<Enter>12<Enter>2<Enter>B1<Enter>").then([&] {
    EXPECT_EQ(console.text(21, 26, 44), "JOB NAME NOT FOUND!");
  });
  console.type("<Enter><F10>12<Enter>");
  runMenu();
  EXPECT_EQ(itemKeys(quoteItemsOnDisk()), std::vector<std::string>{"12   0001"});
}

TEST_F(ItemEntry, TheMenuStartsEachVisitOnABlankQuoteAndItemOne) {
  console.type("3<Enter>12<Enter>5<Enter>B1<Enter><Enter>");
  console.type("<F10>3<Enter>").then([&] {
    EXPECT_EQ(console.row(7), framedRow({{7, 3, "Quote No.     "}}));
    EXPECT_EQ(console.row(8), framedRow({{8, 3, "Item No.  1"}, {8, 28, "Master File No.      "}}));
  });
  console.type("<F10>12<Enter>");
  runMenu();
  EXPECT_EQ(itemKeys(quoteItemsOnDisk()), std::vector<std::string>{"12   0005"});
}

}  // namespace
}  // namespace tarven
