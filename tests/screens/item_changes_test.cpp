/*
 * Drives the item changes screen with scripted keys and checks what it draws, where the cursor
 * goes and what ends up in the quote item file. The fixture starts each test with two items of
 * quote 12; a test queues keys and callbacks, then runScreen plays them until the screen returns
 * to the menu. The selection form finds an item by quote and item number, and the change form
 * edits it. Stored results are read back from disk, so a change held just in memory does not
 * count.
 */
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "screen_text.h"

namespace tarven {
namespace {

using store::QuoteItemRecord;
using testing_support::edgeRow;
using testing_support::ProgramFixture;
using testing_support::screenRow;

// The frame's sides stand in columns 1 and 78.
std::string framedRow(std::initializer_list<ui::Label> texts) { return screenRow({1, 78}, texts); }

// Figures are compared exactly, not within a tolerance, since the tests must tell 2.12345 from
// 2.123. One check to a field names the one that differs.
void expectSameItem(const QuoteItemRecord& actual, const QuoteItemRecord& expected) {
  EXPECT_EQ(actual.quoteNumber, expected.quoteNumber);
  EXPECT_EQ(actual.itemNumber, expected.itemNumber);
  EXPECT_EQ(actual.description, expected.description);
  EXPECT_EQ(actual.unit, expected.unit);
  EXPECT_EQ(actual.laborCost, expected.laborCost);
  EXPECT_EQ(actual.equipmentCost, expected.equipmentCost);
  EXPECT_EQ(actual.materialCost, expected.materialCost);
  EXPECT_EQ(actual.outsideCost, expected.outsideCost);
  EXPECT_EQ(actual.price, expected.price);
  EXPECT_EQ(actual.quantity, expected.quantity);
}

class ItemChanges : public ProgramFixture {
 protected:
  // Both records are members declared further down; their initializers have run by the time this
  // body does.
  ItemChanges() {
    addQuoteItem(first);
    addQuoteItem(sink);
  }

  // Runs the screen; the script must bring it back to the menu with every key used.
  void runScreen() {
    quotes::changeQuoteItems(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // The key is the quote number padded to five characters and then the four of the item number, as
  // in "12   0012"; no match gives nullopt.
  std::optional<QuoteItemRecord> itemOnDisk(const std::string& key) {
    for (const QuoteItemRecord& record : quoteItemsOnDisk()) {
      if (record.quoteNumber + record.itemNumber == key) return record;
    }
    return std::nullopt;
  }

  void expectItemsUnchanged() {
    const std::vector<QuoteItemRecord> items = quoteItemsOnDisk();
    // Stops before indexing a list that is too short. The items come in key order, 0001 before
    // 0012.
    ASSERT_EQ(items.size(), 2u);
    expectSameItem(items[0], first);
    expectSameItem(items[1], sink);
  }

  // Six different figures, so two fields stored in each other's place would show.
  const QuoteItemRecord first{"12   ", "0001", fitText("Footing", 30), "LF", 1, 2, 3, 4, 5, 6};
  // Figures that their three-decimal texts do not hold exactly.
  const QuoteItemRecord sink{"12   ", "0012", fitText("Kitchen sink", 30), "EA", 2.12345, 0.0004, 10,
                             0,       99.5,   3};
};

TEST_F(ItemChanges, SelectionScreenIsDrawnCellForCell) {
  // A callback queued ahead of any key sees the form as first drawn.
  console.then([&] {
    EXPECT_EQ(console.row(4), edgeRow(1, 78, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(5), framedRow({{5, 31, "  ITEM CHANGES  "}}));
    EXPECT_EQ(console.row(6), edgeRow(1, 78, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(7), framedRow({{7, 22, "Quote No."}, {7, 43, "Item No."}}));
    EXPECT_EQ(console.row(8), edgeRow(1, 78, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(13), screenRow({}, {{13, 21, " F8 = CHANGE ALL UNITS     F10 = MENU "}}));
    EXPECT_EQ(console.cell(4, 1).foreground, 6);
    EXPECT_EQ(console.cell(5, 31).foreground, 3);
    EXPECT_EQ(console.cell(7, 22).foreground, 6);
    EXPECT_EQ(console.cell(13, 21).foreground, 0);
    EXPECT_EQ(console.cell(13, 58).background, 6);
    EXPECT_EQ(console.cell(7, 32).background, 7) << "the quote number is being edited";
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(ItemChanges, AFoundItemIsShownThroughTheTextPicture) {
  // Item 12 is item 0012.
  console.type("12<Enter>12<Enter>").then([&] {
    EXPECT_EQ(console.row(10), edgeRow(1, 78, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(11), framedRow({{11, 8, "Descr:  " + fitText("Kitchen sink", 30)}, {11, 56, "Unit:  EA"}}));
    EXPECT_EQ(console.row(12), edgeRow(1, 78, ui::box::leftTee, ui::box::rightTee));
    // The F10 hint is gone from row 13; the column heads stand there.
    EXPECT_EQ(console.row(13), framedRow({{13, 3, "     LABOR"},
                                          {13, 19, "EQUIPMENT       MATERIALS         OUTSIDE"},
                                          {13, 67, "     PRICE "}}));
    // Five texts of 11 characters from columns 3, 18, 34, 50 and 67.
    EXPECT_EQ(console.row(14), framedRow({{14, 3, "2.123"}, {14, 18, "0.000"}, {14, 34, "10.000"},
                                          {14, 50, "0.000"}, {14, 67, "99.500"}}));
    EXPECT_EQ(console.row(15), edgeRow(1, 78, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(17), framedRow({{17, 30, "Quantity: 3.000"}}));
    EXPECT_EQ(console.row(19), screenRow({}, {{19, 10, " F4 = DELETE             F8 = RE-SELECT            F10 = MENU "}}));
    EXPECT_EQ(console.cell(14, 3).foreground, 6);
    EXPECT_EQ(console.cell(13, 58).background, 0);
    EXPECT_EQ(console.cell(19, 10).background, 6);
    EXPECT_EQ(console.cell(11, 16).background, 7) << "the description is being edited";
  });
  console.type("<F10>");
  runScreen();
  // Leaving with F10 writes nothing: the file still has 2.12345 and 0.0004, though the form showed
  // 2.123 and 0.000.
  expectItemsUnchanged();
}

// Each step goes on from where the last one left the cursor, and at either end of a form the
// cursor stays put. After an Up to the unit, the row of Downs grows by one to reach the next
// figure: two lead to column 18, three to column 34.
TEST_F(ItemChanges, TheCursorKeysLeadBetweenTheFields) {
  // The selection form, then the change form of item 0012: Down runs through
  // the fields in order and Left back; Up from any figure of the cost row
  // goes to the unit, and from the quantity to labor.
  expectCursorSteps({
      {"<Up>", 7, 32},
      {"<Left>", 7, 32},
      {"<Down>", 7, 52},
      {"<Down>", 7, 52},
      {"<Up>", 7, 32},
      {"<Enter>", 7, 52},
      {"<Left>", 7, 32},
      {"12<Enter>12<Enter>", 11, 16},
      {"<Up>", 11, 16},
      {"<Left>", 11, 16},
      {"<Down>", 11, 63},
      {"<Down>", 14, 3},
      {"<Down>", 14, 18},
      {"<Down>", 14, 34},
      {"<Down>", 14, 50},
      {"<Down>", 14, 67},
      {"<Down>", 17, 40},
      {"<Down>", 17, 40},
      {"<Left>", 14, 67},
      {"<Left>", 14, 50},
      {"<Left>", 14, 34},
      {"<Left>", 14, 18},
      {"<Left>", 14, 3},
      {"<Left>", 11, 63},
      {"<Left>", 11, 16},
      {"<Down>", 11, 63},
      {"<Up>", 11, 16},
      {"<Down><Down>", 14, 3},
      {"<Up>", 11, 63},
      {"<Down><Down>", 14, 18},
      {"<Up>", 11, 63},
      {"<Down><Down><Down>", 14, 34},
      {"<Up>", 11, 63},
      {"<Down><Down><Down><Down>", 14, 50},
      {"<Up>", 11, 63},
      {"<Down><Down><Down><Down><Down>", 14, 67},
      {"<Up>", 11, 63},
      {"<Down><Down><Down><Down><Down><Down>", 17, 40},
      {"<Up>", 14, 3},
  });
  console.type("<F10>");
  runScreen();
  expectItemsUnchanged();
}

TEST_F(ItemChanges, SavingStoresWhatTheChangeFormEndsWith) {
  struct Case {
    const char* keys;  // on the change form of item 0012
    QuoteItemRecord stored;
  };
  // ^D empties a field and moves on to the next. In the second case the unit goes blank and 1.5 is
  // the labor; the next ^D empties the equipment, two Enters keep materials and outside, the third
  // ^D empties the price and 7 is the quantity. In the third case the 4 typed in the quantity is
  // kept when Up leaves it for labor.
  const Case cases[] = {
      // Unchanged, every figure is stored as its three-decimal text reads.
      {"<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>",
       {"12   ", "0012", fitText("Kitchen sink", 30), "EA", 2.123, 0, 10, 0, 99.5, 3}},
      // Emptied texts are blanks and emptied figures none.
      {"Sink, double<Enter><^D>1.5<Enter><^D><Enter><Enter><^D>7<Enter>",
       {"12   ", "0012", fitText("Sink, double", 30), "  ", 1.5, 0, 10, 0, 0, 7}},
      // Up from a figure goes to the unit, and from the quantity to labor.
      {"<Enter><Enter><Enter><Up>FT<Enter><Enter><Enter><Enter><Enter><Enter>4<Up>8<Enter>"
       "<Enter><Enter><Enter><Enter><Enter>",
       {"12   ", "0012", fitText("Kitchen sink", 30), "FT", 8, 0, 10, 0, 99.5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Saving leads back to the selection, so one more F10 ends the run.
    console.type("12<Enter>12<Enter>").type(c.keys).type("<F10>");
    runScreen();
    const std::optional<QuoteItemRecord> stored = itemOnDisk("12   0012");
    ASSERT_TRUE(stored);
    expectSameItem(*stored, c.stored);
    // The save must not touch the neighbouring item.
    expectSameItem(*itemOnDisk("12   0001"), first);
    // Back to the item as it was, for the next case.
    program->files.setItemKey("12", "0012");
    // The update below works on the record this read finds, so the read must succeed first.
    ASSERT_EQ(program->files.quoteItemFile.call(store::RecordOperation::getEqual), 0);
    program->files.storeQuoteItemRecord(sink);
    program->files.quoteItemFile.call(store::RecordOperation::update);
  }
}

TEST_F(ItemChanges, OffersTheQuoteOfTheItemLoadedLastOrTypedLast) {
  // Adding the items in the fixture loads none of them, so five blanks are offered.
  console.then([&] { EXPECT_EQ(console.text(7, 32, 36), "     "); });
  console.type("<F10>");
  runScreen();

  // Another screen loads an item of quote 12.
  program->files.setItemKey("12", "0001");
  ASSERT_EQ(program->files.quoteItemFile.call(store::RecordOperation::getEqual), 0);
  // Loading the record, and not just reading it, sets the quote number offered.
  program->files.loadQuoteItemRecord();
  console.then([&] { EXPECT_EQ(console.text(7, 32, 36), "12   "); });
  // A quote without the item: the number stays offered as typed.
  console.type("99<Enter>1<Enter>").then([&] {
    EXPECT_EQ(console.text(21, 26, 44), "BID ITEM NOT FOUND!");
    EXPECT_EQ(console.beepCount(), 1);
  });
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(7, 32, 36), "99   "); });
  // An item the quote does not have, and empty numbers, which only beep.
  console.type("12<Enter>2<Enter>").then([&] { EXPECT_EQ(console.text(21, 26, 44), "BID ITEM NOT FOUND!"); });
  // The first Enter clears the message. The next two pass the quote number and the empty item
  // number: the third beep, after one for each item not found.
  console.type("<Enter><Enter><Enter>").then([&] { EXPECT_EQ(console.beepCount(), 3); });
  // ^D empties the quote number and moves on, and Enter on the empty item number beeps again.
  console.type("<^D><Enter>").then([&] { EXPECT_EQ(console.beepCount(), 4); });
  console.type("<F10>");
  runScreen();
  expectItemsUnchanged();
}

TEST_F(ItemChanges, OnlyYOrLowerYDeletesAndTheQuestionHasNoBeep) {
  struct Case {
    const char* answer;
    bool deletes;
  };
  // Y comes last because it removes the item that the refused answers need.
  const Case cases[] = {{"n", false}, {"<Enter>", false}, {" ", false}, {"<F10>", false}, {"Y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The rounds share one console; clearing its sounds lets each of them expect a beep count of
    // 0.
    console.sounds.clear();
    console.type("12<Enter>12<Enter>Changed<Enter><F4>").then([&] {
      EXPECT_EQ(console.text(23, 27, 52), "DELETE THIS RECORD? (Y/N) ");
      EXPECT_EQ(console.cell(23, 27).foreground, 4);
      EXPECT_EQ(console.cell(23, 27).background, 0);
      EXPECT_EQ(console.beepCount(), 0);
    });
    console.type(c.answer).then([&] {
      EXPECT_EQ(console.text(5, 31, 46), "  ITEM CHANGES  ") << "the screen starts again";
    });
    console.type("<F10>");
    runScreen();
    if (c.deletes) {
      EXPECT_FALSE(itemOnDisk("12   0012"));
    } else {
      // Typing before the refused deletion is dropped.
      expectItemsUnchanged();
    }
  }
  // Puts the deleted item back for the lower-case y.
  addQuoteItem(sink);
  console.type("12<Enter>12<Enter><F4>y<F10>");
  runScreen();
  EXPECT_FALSE(itemOnDisk("12   0012"));
  EXPECT_TRUE(itemOnDisk("12   0001"));
}

TEST_F(ItemChanges, ReselectAndMenuDiscardTheTyping) {
  // The 9 is still unfinished in the labor field when F8 comes.
  console.type("12<Enter>12<Enter>Changed<Enter>XX<Enter>9<F8>").then([&] {
    EXPECT_EQ(console.row(13), screenRow({}, {{13, 21, " F8 = CHANGE ALL UNITS     F10 = MENU "}}));
    // Row 14 held the cost figures; blank, it shows that the change form was cleared.
    EXPECT_EQ(console.row(14), std::string(80, ' '));
  });
  console.type("12<Enter>12<Enter>Changed<Enter>XX<Enter>9<F10>");
  runScreen();
  expectItemsUnchanged();
}

TEST_F(ItemChanges, F8OnTheSelectionOpensChangeAllUnitsAndComesBack) {
  console.type("<F8>").then([&] { EXPECT_EQ(console.text(8, 32, 47), "CHANGE ALL UNITS"); });
  console.type("<F10>").then([&] { EXPECT_EQ(console.text(5, 31, 46), "  ITEM CHANGES  "); });
  // F4 leaves the units screen for the selection just as F10 does.
  console.type("<F8><F4>").then([&] { EXPECT_EQ(console.text(5, 31, 46), "  ITEM CHANGES  "); });
  // F4 and F10 on the selection lead to the menu.
  console.type("<F4>");
  runScreen();
  // F10 works from the item number field too.
  console.type("12<Enter><F10>");
  runScreen();
}

}  // namespace
}  // namespace tarven
