// The look-up lists of F2 on the real screens: each list from each field
// that names a record, narrowing as the user types, the highlight bar and
// its scrolling, picking, and F10 leaving the screen as it was.

#include <functional>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "masters/screens.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "reports/reports.h"
#include "screen_text.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using store::MasterRecord;
using testing_support::expectSameScreen;
using testing_support::ProgramFixture;

// Screen rows of the list's box. Rows 5 to 21 hold 17 records, and the scrolling test depends on
// that count both as a screenful and as the step of PgUp and PgDn.
constexpr int titleRow = 3, findRow = 4, firstListRow = 5, lastListRow = 21;

// A screen run from its start until the script leaves it.
using Screen = std::function<void(Program&)>;
const Screen masterFile = masters::masterMaintenance;
const Screen materialUpdates = masters::updateMaterialCosts;
const Screen quoteName = quotes::maintainQuoteNames;
const Screen itemEntries = quotes::enterQuoteItems;
const Screen itemChanges = quotes::changeQuoteItems;
const Screen changeAllUnits = quotes::changeAllUnits;
const Screen printEstimate = reports::printEstimate;
const Screen printAnalysis = reports::printQuoteAnalysis;
const Screen printProposal = reports::printProposal;

// The records the constructor adds, in the order the lists must show them, which is key order byte
// by byte: "1043" comes before "12" because 0 sorts before 2 in the second place, and K1 before k2
// because capitals sort first. A record added to the fixture must be added here too.
const std::vector<std::string> allMasters{"B1", "B2", "C7", "D1", "K1", "k2"};
const std::vector<std::string> allQuotes{"1042", "1043", "12"};

class LookUps : public ProgramFixture {
 protected:
  LookUps() {
    addMaster({"B1", "Concrete slab 4 inch", "SF", 0.85, 0.1, 2.15, 0, 4.95});
    addMaster({"B2", "Concrete slab 6 inch", "SF", 1.1, 0.1, 3.2, 0, 6.5});
    addMaster({"C7", "Curb", "LF", 1, 2, 3, 4, 5});
    addMaster({"D1", "Door 3'0 x 6'8 pre-hung", "EA", 45, 0, 185.5, 0, 1250});
    // É and é of the code page.
    addMaster({"K1", "CAF\x90 COUNTER", "EA", 2, 0, 6, 0, 10});
    // The space after \x82 ends the escape; a letter from a to f in its place would be read as
    // another hex digit. K1 and k2 differ in the case of both number and text, which the sorting
    // and the case-blind search rely on.
    addMaster({"k2", "caf\x82 table", "EA", 2, 0, 8, 0, 20});
    addQuote({"1042", "Jones kitchen", "Remodel", 0.06, 20});
    addQuote({"1043", "Smith garage", "New slab", 0.05, 22});
    addQuote({"12", "Main Street", "Porch", 0, 18});
    addQuoteItem({"1042", "0001", "Concrete slab 4 inch", "SF", 0.85, 0.1, 2.15, 0, 4.95, 120});
    addQuoteItem({"1042", "0002", "Curb", "LF", 1, 2, 3, 4, 5, 30});
    // Item 0001 exists under both quotes, so a list of quote 1042's items that strayed into the
    // next quote would show a third row.
    addQuoteItem({"1043", "0001", "Door 3'0 x 6'8 pre-hung", "EA", 45, 0, 185.5, 0, 1250, 2});
  }

  // The script must be queued before this is called, since the screen reads its keys and runs the
  // queued checks while it is open. No key may be left over, which shows that the screen ended on
  // the script's last key. A test may call this several times, queuing a new script each time.
  void run(const Screen& screen) {
    screen(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // The numbers that begin the list's rows, down to its first empty row.
  std::vector<std::string> listed() const {
    std::vector<std::string> numbers;
    for (int row = firstListRow; row <= lastListRow; ++row) {
      std::string number = console.text(row, 7, 11);
      // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased
      // and the loop stops. The "NOTHING FOUND" line starts at column 34, outside columns 7 to 11,
      // so it also counts as an empty row and gives an empty list.
      number.erase(number.find_last_not_of(' ') + 1);
      if (number.empty()) break;
      numbers.push_back(number);
    }
    return numbers;
  }

  // Checks the screen just before the next key against the one kept now.
  void keepScreen() {
    // The copy is made when the script reaches this point, not when this method is called, so its
    // place between the calls of type decides which screen is kept. A second call replaces the
    // first copy.
    console.then([&] { before = console.model(); });
  }
  void expectScreenKept() {
    console.then([&] { expectSameScreen(console.model(), before); });
  }

  // Filled by keepScreen while a screen runs; expectScreenKept must come later in the same script
  // or in a later one.
  ui::ScreenModel before;
};

TEST_F(LookUps, EachListOpensOnEachFieldThatNamesARecordAndF10LeavesTheScreenAsItWas) {
  // One field that offers a list: the keys that lead to it from the screen's start, none for a
  // first field, and the title and records the list must open with.
  struct Opening {
    const char* where;
    Screen screen;
    const char* toTheField;
    const char* title;
    std::vector<std::string> records;
  };
  const std::vector<std::string> itemsOf1042{"0001", "0002"};
  const Opening openings[] = {
      {"QUOTES MASTER FILE", masterFile, "", " FIND MASTER ITEM ", allMasters},
      {"MATERIAL UPDATES", materialUpdates, "", " FIND MASTER ITEM ", allMasters},
      {"ITEM ENTRIES, master", itemEntries, "1042<Enter><Enter>", " FIND MASTER ITEM ", allMasters},
      {"ITEM ENTRIES, quote", itemEntries, "", " FIND QUOTE ", allQuotes},
      {"QUOTE NAME", quoteName, "", " FIND QUOTE ", allQuotes},
      {"ITEM CHANGES, quote", itemChanges, "", " FIND QUOTE ", allQuotes},
      {"ITEM CHANGES, item", itemChanges, "1042<Enter>", " FIND QUOTE ITEM ", itemsOf1042},
      {"CHANGE ALL UNITS", changeAllUnits, "", " FIND QUOTE ", allQuotes},
      {"PRINT ESTIMATE", printEstimate, "", " FIND QUOTE ", allQuotes},
      {"PRINT ANALYSIS", printAnalysis, "", " FIND QUOTE ", allQuotes},
      {"PROPOSAL LISTING", printProposal, "", " FIND QUOTE ", allQuotes},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.where);
    console.type(opening.toTheField);
    keepScreen();
    console.type("<F2>").then([&] {
      const std::string title = opening.title;
      std::string edge(72, static_cast<char>(ui::box::horizontal));
      edge.front() = static_cast<char>(ui::box::topLeft);
      edge.back() = static_cast<char>(ui::box::topRight);
      // The title is centred in the 72 cells of the top edge, with an odd cell going to the right:
      // " FIND QUOTE " has 12 characters, so it starts at offset 30, which is column 35.
      edge.replace((72 - title.size()) / 2, title.size(), title);
      EXPECT_EQ(console.text(titleRow, 5, 76), edge);
      EXPECT_EQ(console.text(findRow, 6, 75), ui::fitText(" Find: ", 70));
      EXPECT_EQ(console.cursorRow(), findRow);
      // " Find: " takes columns 6 to 12, so the first typed character goes to column 13.
      EXPECT_EQ(console.cursorColumn(), 13);
      EXPECT_EQ(listed(), opening.records);
    });
    console.type("<F10>");
    expectScreenKept();
    // Back on the field, which goes on as before: F10 leaves the screen.
    console.type("<F10>");
    run(opening.screen);
  }
}

TEST_F(LookUps, EachLineShowsTheRecordsColumns) {
  console.type("<F2>").then([&] {
    EXPECT_EQ(console.text(firstListRow, 6, 75),
              ui::fitText(" B1     Concrete slab 4 inch            SF         4.950", 70));
    EXPECT_EQ(console.text(firstListRow + 3, 7, 61), "D1     Door 3'0 x 6'8 pre-hung         EA      1250.000");
  });
  console.type("<F10><F10>");
  run(masterFile);

  console.type("<F2>").then([&] {
    EXPECT_EQ(console.text(firstListRow, 7, 67),
              ui::fitText("1042   Jones kitchen              Remodel", 61));
  });
  console.type("<F10><F10>");
  run(quoteName);

  console.type("1042<Enter><F2>").then([&] {
    EXPECT_EQ(console.text(firstListRow, 7, 70),
              "0001  Concrete slab 4 inch                 120.000         4.950");
  });
  console.type("<F10><F10>");
  run(itemChanges);
}

TEST_F(LookUps, TypedWordsNarrowTheListToTheRecordsHoldingEveryOneInAnyOrderAndCase) {
  // A description that fills its 30 characters, right before its unit.
  addMaster({"X9", std::string(26, 'Z') + "ABCD", "EF", 0, 0, 0, 0, 1});
  struct Narrowing {
    const char* typed;
    std::vector<std::string> records;
  };
  // X9 is there for "cdef": its description ends in ABCD with no padding before the unit EF, so a
  // search through the texts simply joined together would find it. Words may match in different
  // texts of a record, as "ea 3'0" does with D1's unit and description.
  const Narrowing narrowings[] = {
      {"slab", {"B1", "B2"}},
      {"SLAB", {"B1", "B2"}},
      {"slab 6", {"B2"}},
      {"6 SLAB", {"B2"}},
      {"Inch   concrete ", {"B1", "B2"}},
      {"b2", {"B2"}},                   // the number
      {"lf", {"C7"}},                   // the unit
      {"ea 3'0", {"D1"}},
      {"caf\x82", {"K1", "k2"}},        // é finds É too
      {"CAF\x90 table", {"k2"}},
      {"cafe", {}},                     // an accent is a letter of its own
      {"cdef", {}},                     // no word runs from one text into the next
      {"slab curb", {}},
  };
  for (const Narrowing& narrowing : narrowings) {
    // These checks run inside run(masterFile), after the loop has ended. The captured reference is
    // still good then because it refers to an element of the array, and the trace is set inside
    // the check so that it names the right case.
    console.type("<F2>").type(narrowing.typed).then([&] {
      SCOPED_TRACE(narrowing.typed);
      EXPECT_EQ(console.text(findRow, 6, 75), ui::fitText(std::string(" Find: ") + narrowing.typed, 70));
      EXPECT_EQ(listed(), narrowing.records);
    });
    console.type("<F10>");
  }
  console.type("<F10>");
  run(masterFile);
}

TEST_F(LookUps, BackspaceWidensTheListAgainAndNothingFoundSaysSo) {
  console.type("<F2>slab 6").then([&] { EXPECT_EQ(listed(), std::vector<std::string>{"B2"}); });
  // This leaves "slab " with its trailing blank, which must not count as a word to find.
  console.type("<BS>").then([&] { EXPECT_EQ(listed(), (std::vector<std::string>{"B1", "B2"})); });
  console.type("x").then([&] {
    EXPECT_EQ(console.text(firstListRow, 6, 75), ui::fitText(std::string(28, ' ') + "NOTHING FOUND", 70));
    for (int row = firstListRow + 1; row <= lastListRow; ++row) {
      EXPECT_EQ(console.text(row, 6, 75), std::string(70, ' '));
    }
  });
  // Enter picks nothing when nothing is found; the list stays open.
  console.type("<Enter>").then([&] {
    EXPECT_EQ(console.beepCount(), 1);
    EXPECT_NE(console.text(firstListRow, 6, 75).find("NOTHING FOUND"), std::string::npos);
  });
  // "slab x" has six characters, so the seventh backspace meets an empty text and must leave the
  // full list standing.
  console.type("<BS><BS><BS><BS><BS><BS><BS>").then([&] { EXPECT_EQ(listed(), allMasters); });
  console.type("<F10><F10>");
  run(masterFile);
}

TEST_F(LookUps, TheHighlightBarMovesAndTheListScrollsUnderIt) {
  // 40 more masters, M00 to M39: 46 records in all, 17 rows a screenful.
  // Keys sort byte by byte, so the capital K1 comes before them and k2 after.
  std::vector<std::string> all{"B1", "B2", "C7", "D1", "K1"};
  for (int i = 0; i < 40; ++i) {
    const std::string number = (i < 10 ? "M0" : "M") + std::to_string(i);
    addMaster({number, "Item " + std::to_string(i), "EA", 0, 0, 0, 0, 1});
    all.push_back(number);
  }
  all.push_back("k2");

  struct Step {
    const char* keys;
    std::size_t highlighted;  // in the whole list
    std::size_t firstShown;
  };
  // The list scrolls just far enough to keep the bar in view. PgDn from record 0 goes to 17, so
  // the first row shows 17 - 16 = 1; three Ups from 18 stay inside the rows shown and scroll
  // nothing; PgUp from 45 goes to 28, above the first row's 29, so 28 becomes the first. Moves
  // past either end stop at record 0 or 45.
  const Step steps[] = {
      {"", 0, 0},         {"<Up>", 0, 0},        {"<Down><Down><Down>", 3, 0}, {"<PgUp>", 0, 0},
      {"<PgDn>", 17, 1},  {"<Down>", 18, 2},     {"<Up><Up><Up>", 15, 2},      {"<End>", 45, 29},
      {"<Down>", 45, 29}, {"<PgUp>", 28, 28},    {"<Home>", 0, 0},
  };
  console.type("<F2>");
  for (const Step& step : steps) {
    console.type(step.keys).then([&] {
      SCOPED_TRACE(step.keys);
      const std::vector<std::string> shown = listed();
      ASSERT_EQ(shown.size(), 17u);
      EXPECT_EQ(shown.front(), all[step.firstShown]);
      for (int row = firstListRow; row <= lastListRow; ++row) {
        // The record on a row is its offset from the first list row plus the first record shown:
        // after PgDn, row 21 holds 16 + 1 = 17, the highlighted one.
        const bool highlighted = static_cast<std::size_t>(row - firstListRow) + step.firstShown == step.highlighted;
        EXPECT_EQ(console.cell(row, 10).background, highlighted ? 0 : 7) << "row " << row;
        EXPECT_EQ(console.cell(row, 6).background, highlighted ? 0 : 7) << "row " << row;
      }
    });
  }
  // A typed key puts the bar back on the first record that matches.
  console.type("<End>item 3").then([&] {
    EXPECT_EQ(listed(), (std::vector<std::string>{"M03", "M13", "M23", "M30", "M31", "M32", "M33", "M34", "M35",
                                                  "M36", "M37", "M38", "M39"}));
    EXPECT_EQ(console.cell(firstListRow, 10).background, 0);
  });
  // The bar was on M03, so one Down and Enter pick M13, the second match and not the second record
  // of the whole list.
  console.type("<Down><Enter>").then([&] { EXPECT_EQ(console.text(6, 43, 47), "M13  "); });
  console.type("<F10>");
  run(masterFile);
}

TEST_F(LookUps, AMasterPickedOnItemEntriesGoesStraightOnToTheQuantity) {
  // The last Enter both picks B2 and finishes the master number; no further Enter is typed before
  // the quantity is expected.
  console.type("1042<Enter>3<Enter><F2>slab 6<Enter>").then([&] {
    EXPECT_EQ(console.text(8, 44, 48), "B2   ");
    EXPECT_EQ(console.text(11, 28, 61), ui::fitText("Concrete slab 6 inch", 30) + "  SF");
    EXPECT_EQ(console.text(17, 30, 38), "Quantity:");
    EXPECT_EQ(console.cursorRow(), 17);
    EXPECT_EQ(console.cursorColumn(), 41);
  });
  console.type("3<Enter><F10>");
  run(itemEntries);

  const std::vector<store::QuoteItemRecord> items = quoteItemsOnDisk();
  ASSERT_EQ(items.size(), 4u);
  // Records come back in key order, so the new item stands third, after 1042's two and before
  // 1043's one. The quote number is stored padded to five characters, hence the blank in the
  // middle.
  EXPECT_EQ(items[2].quoteNumber + items[2].itemNumber, "1042 0003");
  EXPECT_EQ(items[2].description, ui::fitText("Concrete slab 6 inch", 30));
  EXPECT_EQ(items[2].price, 6.5);
  EXPECT_EQ(items[2].quantity, 3);
}

TEST_F(LookUps, APickedRecordEndsTheFieldAsItsNumberTypedAndEnterWould) {
  // ITEM ENTRIES: the quote picked, the form goes on to the item number;
  // the list has left nothing behind on the rows it covered but the two
  // fields.
  keepScreen();
  console.type("<F2>jones<Enter>").then([&] {
    for (int row = titleRow; row <= 22; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // The quote field has been filled and finished and the item field is now being edited, so
        // their cells differ rightly from the kept screen.
        if ((row == 7 && column >= 13 && column <= 17) || (row == 8 && column >= 13 && column <= 16)) continue;
        EXPECT_EQ(console.cell(row, column), before.at(row, column)) << "row " << row << ", column " << column;
      }
    }
    EXPECT_EQ(console.text(7, 13, 17), "1042 ");
    EXPECT_EQ(console.cell(7, 13).background, 0) << "the field is finished";
    EXPECT_EQ(console.cursorRow(), 8);
    EXPECT_EQ(console.cursorColumn(), 13);
  });
  console.type("<F10>");
  run(itemEntries);

  // QUOTE NAME: the quote picked is shown to change.
  console.type("<F2>GARAGE<Enter>").then([&] { EXPECT_EQ(console.text(7, 35, 53), "Name:  Smith garage"); });
  console.type("<F10>");
  run(quoteName);

  // ITEM CHANGES: the item picked is shown to change.
  console.type("1042<Enter><F2>curb<Enter>").then([&] {
    EXPECT_EQ(console.text(7, 52, 55), "0002");
    EXPECT_EQ(console.text(11, 8, 19), "Descr:  Curb");
  });
  console.type("<F10>");
  run(itemChanges);

  // PRINT ESTIMATE: the quote picked is printed.
  console.type("<F2>main<Enter>");
  // No F10 is queued: the screen must print and return by itself once the quote is picked.
  run(printEstimate);
  ASSERT_FALSE(printer.lines.empty());
  EXPECT_NE(printer.lines[4].find("EST NO. 12"), std::string::npos) << printer.lines[4];
}

TEST_F(LookUps, F10LeavesTheFieldAsItWasWithWhatWasTypedInIt) {
  console.type("1042<Enter>3<Enter>B");
  keepScreen();
  // Down moves the bar to B2 before F10, so a list that picked on leaving would show up as B2 in
  // the field.
  console.type("<F2>slab<Down><F10>");
  expectScreenKept();
  // The B typed before stays typed: 1 makes B1.
  console.type("1<Enter>").then([&] { EXPECT_EQ(console.text(11, 28, 47), ui::fitText("Concrete slab 4 inch", 20)); });
  console.type("<F10><F10>");
  run(itemEntries);
}

TEST_F(LookUps, F2IsIgnoredOnAFieldWithoutAList) {
  struct Field {
    const char* where;
    Screen screen;
    const char* toTheField;
    const char* leave;
  };
  // An item number has a list once a quote is entered, as the first test shows with 1042; after
  // Enter on a blank quote there are no items to offer. Leaving the quantity takes two F10s, the
  // first going back to the selection.
  const Field fields[] = {
      {"ITEM ENTRIES, item number", itemEntries, "1042<Enter>", "<F10>"},
      {"ITEM ENTRIES, quantity", itemEntries, "1042<Enter>3<Enter>B1<Enter>", "<F10><F10>"},
      {"QUOTES MASTER FILE, description", masterFile, "B1<Enter>", "<F10>"},
      {"QUOTE NAME, name", quoteName, "1042<Enter>", "<F10>"},
      {"ITEM CHANGES, item number before a quote", itemChanges, "<Enter>", "<F10>"},
      {"ITEM CHANGES, a figure", itemChanges, "1042<Enter>1<Enter><Enter><Enter>", "<F10>"},
      {"CHANGE ALL UNITS, factor", changeAllUnits, "1042<Enter><Enter>", "<F10>"},
      {"STANDARD DATA, name", [](Program& program) { masters::editStandardData(program); }, "", "<F10>"},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.where);
    console.type(field.toTheField);
    keepScreen();
    console.type("<F2>");
    expectScreenKept();
    console.type(field.leave);
    run(field.screen);
  }
}

TEST_F(LookUps, F2IsIgnoredOnTheMainMenu) {
  keepScreen();
  console.type("<F2>");
  expectScreenKept();
  console.type("12<Enter>");
  // Choice 12 ends the menu by throwing ProgramExit, so the menu is called directly and not
  // through run.
  EXPECT_THROW(mainMenu(*program), ProgramExit);
}

}  // namespace
}  // namespace tarven
