/*
 * Plays scripted keystrokes into the quote names screen and checks what it draws, which sounds it
 * makes and which records it leaves on disk. A test adds its starting records, queues keys on the
 * console with checks to run between them, and then starts the screen, which works through that
 * queue. The results are read back from disk, so they show what was really saved. Tables of cases
 * cover saving new and changed quotes and deleting them. The last two tests open sessions of their
 * own, to watch the terminal during a deletion and to make writes fail part way through it.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "store/fault_injection.h"
#include "support/case_names.h"

namespace tarven {
namespace {

using store::QuoteItemRecord;
using store::QuoteNameRecord;
using testing_support::itemKeys;
using testing_support::ProgramFixture;
using testing_support::quoteKeys;

// The parameters do not follow the record's field order: here the labor rate comes before the
// sales tax rate, and the optional description is last.
QuoteNameRecord quote(const std::string& number, const std::string& name, double laborRate, double salesTaxRate,
                      const std::string& description = "") {
  // The record takes the description third and the sales tax before the labor rate. Both rates are
  // doubles, so exchanging them would still compile.
  return {number, name, description, salesTaxRate, laborRate};
}

// Fields not set here keep the record's defaults. item("1", "0001") is described as "Item 0001 of
// 1".
QuoteItemRecord item(const std::string& quoteNumber, const std::string& itemNumber) {
  QuoteItemRecord record;
  record.quoteNumber = quoteNumber;
  record.itemNumber = itemNumber;
  record.description = "Item " + itemNumber + " of " + quoteNumber;
  record.unit = "EA";
  record.quantity = 2;
  return record;
}

// An 80-character row: blanks, the frame's sides at columns 12 and 69 when
// the row lies inside a frame, and the texts at their columns.
std::string screenRow(bool framed, std::initializer_list<ui::Label> texts) {
  std::string row(80, ' ');
  if (framed) row[11] = row[68] = '\xBA';
  // Columns count from 1 and string positions from 0. Replacing as many characters as the text has
  // keeps the row at 80, provided the text ends by column 80. The label's own row number is not
  // used.
  for (const ui::Label& label : texts) row.replace(label.column - 1, label.text.size(), label.text);
  return row;
}

// A frame edge from column 12 to 69 with the given corners.
std::string edgeRow(char left, char right) {
  std::string row(80, ' ');
  // The 58 characters from position 11 fill columns 12 to 69; the corners then overwrite the two
  // ends.
  row.replace(11, 58, std::string(58, '\xCD'));
  row[11] = left;
  row[68] = right;
  return row;
}

// Fixture for the whole screen, with company defaults that a new quote is expected to offer.
class QuoteNames : public ProgramFixture {
 protected:
  QuoteNames() {
    program->companyData.defaultLaborRate = 14.5;
    // This rate has one decimal more than the form shows, so a saved default reveals whether the
    // rate itself or its three-decimal text was stored.
    program->companyData.defaultSalesTaxRate = 0.0725;
  }

  // Runs the screen; the script must bring it back to the menu with every key used.
  void runScreen() {
    // The keys must be queued before this call. Keys left over afterwards mean that the screen
    // went back to the menu earlier than the script expected.
    quotes::maintainQuoteNames(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // Reads the quotes from disk and returns a copy of the first one with that number, or nothing if
  // there is none.
  std::optional<QuoteNameRecord> quoteOnDisk(const std::string& number) {
    for (const QuoteNameRecord& record : quotesOnDisk()) {
      // Stored numbers are padded to five characters, so "12" has to become "12   " before it can
      // match.
      if (record.quoteNumber == fitText(number, 5)) return record;
    }
    return std::nullopt;
  }

  // The quote of that number is on disk with these texts (at their full
  // width) and rates.
  void expectQuoteOnDisk(const std::string& number, const std::string& name, const std::string& description,
                         double laborRate, double salesTaxRate) {
    const std::optional<QuoteNameRecord> stored = quoteOnDisk(number);
    // A failed ASSERT returns from this helper alone, which keeps the lines below from reading an
    // empty optional; the calling test goes on.
    ASSERT_TRUE(stored) << "quote " << number;
    EXPECT_EQ(stored->name, fitText(name, 25));
    EXPECT_EQ(stored->description, fitText(description, 25));
    // The rates are compared exactly, so the expected value must be the very double that the
    // form's text converts to.
    EXPECT_EQ(stored->laborRate, laborRate);
    EXPECT_EQ(stored->salesTaxRate, salesTaxRate);
  }

  // Row 7 is checked for its label alone, because the number and the name beside it differ between
  // the tests that share this helper.
  void expectQuoteNumberFrame() {
    EXPECT_EQ(console.row(4), edgeRow('\xC9', '\xBB'));
    EXPECT_EQ(console.row(5), screenRow(true, {{5, 35, "QUOTE NAME"}}));
    EXPECT_EQ(console.row(6), edgeRow('\xCC', '\xB9'));
    EXPECT_EQ(console.row(8), edgeRow('\xC8', '\xBC'));
    EXPECT_EQ(console.text(7, 14, 22), "Quote No.");
    EXPECT_EQ(console.cell(4, 12).foreground, 6);
    EXPECT_EQ(console.cell(5, 35).foreground, 3);
    EXPECT_EQ(console.cell(7, 14).foreground, 6);
  }

  // The two frames of the change and new quote forms, and the erased F10 hint.
  void expectDetailFrames() {
    // Rows 10, 12, 14 and 17 are left to the caller, as their texts differ between the change form
    // and the new quote form.
    EXPECT_EQ(console.row(9), edgeRow('\xC9', '\xBB'));
    EXPECT_EQ(console.row(11), screenRow(true, {}));
    EXPECT_EQ(console.row(13), screenRow(true, {}));
    // The F10 hint had a coloured background here. A blank row text would not show that the colour
    // is gone too.
    EXPECT_EQ(console.cell(13, 34).background, 0);
    EXPECT_EQ(console.row(15), edgeRow('\xCC', '\xB9'));
    EXPECT_EQ(console.row(16), screenRow(true, {}));
    EXPECT_EQ(console.row(18), edgeRow('\xC8', '\xBC'));
    EXPECT_EQ(console.cell(9, 12).foreground, 6);
    for (int row = 19; row <= 24; ++row) EXPECT_EQ(console.row(row), std::string(80, ' ')) << "row " << row;
  }
};

// The check is queued ahead of the first key, so it sees the screen as it is first drawn.
TEST_F(QuoteNames, QuoteNumberScreenIsDrawnCellForCell) {
  console.then([&] {
    expectQuoteNumberFrame();
    EXPECT_EQ(console.row(7), screenRow(true, {{7, 14, "Quote No."}}));
    EXPECT_EQ(console.row(13), screenRow(false, {{13, 34, " F10 = MENU "}}));
    EXPECT_EQ(console.cell(13, 34).foreground, 0);
    EXPECT_EQ(console.cell(13, 45).background, 6);
    // The field under edit is recognized by its background, here at its first column, 24, where
    // the cursor also stands.
    EXPECT_EQ(console.cell(7, 24).background, 7) << "the quote number field is being edited";
    EXPECT_EQ(console.cursorColumn(), 24);
  });
  console.type("<F10>");
  runScreen();
}

TEST_F(QuoteNames, ExistingQuoteIsShownForChangeWithATone) {
  addQuote(quote("12", "Main Street", 22.5, 0.06, "Kitchen and bath"));
  console.type("12<Enter>").then([&] {
    expectQuoteNumberFrame();
    expectDetailFrames();
    const std::string name = fitText("Main Street", 25);
    EXPECT_EQ(console.row(7), screenRow(true, {{7, 14, "Quote No."}, {7, 24, "12"}, {7, 35, "Name:  " + name}}));
    EXPECT_EQ(console.row(10), screenRow(true, {{10, 21, "Description:  " + fitText("Kitchen and bath", 25)}}));
    EXPECT_EQ(console.row(12), screenRow(true, {{12, 21, "Unit Labor Rate:       22.500"}}));
    EXPECT_EQ(console.row(14), screenRow(true, {{14, 21, "Sales Tax Percentage:  0.060"}}));
    EXPECT_EQ(console.row(17),
              screenRow(true, {{17, 14, "F4 = DELETE JOB       F8 = RE-SELECT        F10 = MENU"}}));
    EXPECT_EQ(console.cell(7, 35).foreground, 6);
    EXPECT_EQ(console.cell(17, 14).foreground, 6);
    EXPECT_EQ(console.cell(7, 42).background, 7) << "the name field is being edited";
    // The 1300 tone tells the user that the number belongs to an existing quote. It is counted
    // apart from the beeps, which must stay at zero here.
    EXPECT_EQ(console.toneCount(1300), 1);
  });
  console.type("<F10>");
  runScreen();
  EXPECT_EQ(console.beepCount(), 0);
}

// A number not on file opens the same form, filled with "New Job" and the company rates, and
// without the tone.
TEST_F(QuoteNames, NewQuoteOffersTheCompanyDefaults) {
  console.type("7<Enter>").then([&] {
    expectDetailFrames();
    EXPECT_EQ(console.row(7), screenRow(true, {{7, 14, "Quote No."}, {7, 24, "7"}, {7, 35, "Name:"},
                                               {7, 42, fitText("New Job", 25)}}));
    EXPECT_EQ(console.row(10), screenRow(true, {{10, 21, "Description:"}}));
    EXPECT_EQ(console.row(12), screenRow(true, {{12, 21, "Unit Labor Rate:       14.500"}}));
    // The default of 0.0725 is shown with three decimals, as 0.072.
    EXPECT_EQ(console.row(14), screenRow(true, {{14, 21, "Sales Tax Percentage:  0.072"}}));
    EXPECT_EQ(console.row(17), screenRow(true, {{17, 14, "        F8 = RE-SELECT      F10 = MENU"}}));
    EXPECT_EQ(console.cell(17, 22).foreground, 6);
    EXPECT_EQ(console.cell(7, 42).background, 7) << "the name field is being edited";
    EXPECT_EQ(console.toneCount(1300), 0);
  });
  console.type("<F10>");
  runScreen();
  // Opening the form creates no record; leaving with F10 before the last field is entered must
  // leave the file empty.
  EXPECT_TRUE(quotesOnDisk().empty());
}

TEST_F(QuoteNames, AShortQuoteNumberIsPaddedToTheKey) {
  addQuote(quote("12", "Main Street", 22.5, 0.06));
  // The first two entries go back with F8. The third keeps the name, types the description and
  // passes both rates, which saves the quote and starts the screen again for the fourth.
  console.type("12<Enter><F8>").type("12   <Enter><F8>").type("12<Enter><Enter>Renamed<Enter><Enter><Enter>");
  console.type("12   <Enter>").then([&] { EXPECT_EQ(console.text(10, 35, 41), "Renamed"); });
  console.type("<F10>");
  runScreen();
  EXPECT_EQ(console.toneCount(1300), 4) << "each entry found the existing quote";
  const std::vector<QuoteNameRecord> stored = quotesOnDisk();
  // A second record here would mean that the short number had been saved under a key of its own.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].quoteNumber, "12   ");
  EXPECT_EQ(stored[0].description, fitText("Renamed", 25));
}

// One run of the new quote form: the keys begin in the name field, and the last four members are
// what the disk must hold afterwards.
struct NewQuoteCase {
  const char* what;
  const char* number;
  const char* keys;  // after the quote number
  const char* name;
  const char* description;
  double laborRate;
  double salesTaxRate;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the keys in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const NewQuoteCase& c, std::ostream* out) { *out << c.keys; }

class SavingANewQuote : public QuoteNames, public testing::WithParamInterface<NewQuoteCase> {};

TEST_P(SavingANewQuote, StoresWhatTheFormEndsWith) {
  const NewQuoteCase& c = GetParam();
  // Passing the last field saves the quote and returns to the quote number, so the closing F10
  // leaves from there and drops nothing.
  console.type(c.number).type("<Enter>").type(c.keys).type("<F10>");
  runScreen();
  expectQuoteOnDisk(c.number, c.name, c.description, c.laborRate, c.salesTaxRate);
  EXPECT_EQ(quotesOnDisk().size(), 1u);
}

// ^D empties a field and moves on to the next without an Enter. In the third case two Enters pass
// the name and description, and the two ^D clear the labor rate and the sales tax.
INSTANTIATE_TEST_SUITE_P(
    QuoteNames, SavingANewQuote,
    testing::Values(
        // The offered defaults as their three-decimal texts: 0.0725 is offered and kept as 0.072.
        NewQuoteCase{"Enter through the form keeps the defaults, the tax rate as .072", "3",
                     "<Enter><Enter><Enter><Enter>", "New Job", "", 14.5, 0.072},
        NewQuoteCase{"typed name, description and rates are kept", "4",
                     "Oak Avenue<Enter>Roof<Enter>9.75<Enter>.06<Enter>", "Oak Avenue", "Roof", 9.75, 0.06},
        NewQuoteCase{"a cleared labor rate becomes 1, a cleared sales tax none", "5", "<Enter><Enter><^D><^D>",
                     "New Job", "", 1, 0}),
    testing_support::NamedByWhat());

// The stored rates are what the quote starts with; the name and the last two rates are what it
// must end with. The description has no member because no case types over it.
struct ChangedQuoteCase {
  const char* what;
  double storedLaborRate;
  double storedSalesTax;
  const char* keys;  // after the quote number
  const char* name;
  double laborRate;
  double salesTaxRate;
};

void PrintTo(const ChangedQuoteCase& c, std::ostream* out) { *out << c.keys; }

class SavingAChangedQuote : public QuoteNames, public testing::WithParamInterface<ChangedQuoteCase> {};

// The quote is put on disk first, so the form opens with its values, and saving must replace that
// record: the count stays at one.
TEST_P(SavingAChangedQuote, StoresWhatTheFormEndsWith) {
  const ChangedQuoteCase& c = GetParam();
  addQuote(quote("40", "Main Street", c.storedLaborRate, c.storedSalesTax, "Kitchen"));
  console.type("40<Enter>").type(c.keys).type("<F10>");
  runScreen();
  expectQuoteOnDisk("40", c.name, "Kitchen", c.laborRate, c.salesTaxRate);
  EXPECT_EQ(quotesOnDisk().size(), 1u);
}

// Saving unchanged stores the values of the texts the form offered.
INSTANTIATE_TEST_SUITE_P(
    QuoteNames, SavingAChangedQuote,
    testing::Values(
        ChangedQuoteCase{"unchanged, a sales tax of .0725 is stored as .072", 22.5, 0.0725,
                         "<Enter><Enter><Enter><Enter>", "Main Street", 22.5, 0.072},
        ChangedQuoteCase{"unchanged, a sales tax of .0756 is stored as .076", 22.5, 0.0756,
                         "<Enter><Enter><Enter><Enter>", "Main Street", 22.5, 0.076},
        // The offered text adds a little less than half a thousandth and cuts the
        // rest, so 22.5625, exactly on the half, goes down.
        ChangedQuoteCase{"unchanged, a labor rate of 22.5625 is stored as 22.562", 22.5625, 0.06,
                         "<Enter><Enter><Enter><Enter>", "Main Street", 22.562, 0.06},
        // No labor rate stands in for a cleared field here.
        ChangedQuoteCase{"a cleared labor rate and sales tax are stored as none", 22.5, 0.06,
                         "Elm Road<Enter><Enter><^D><^D>", "Elm Road", 0, 0},
        ChangedQuoteCase{"typed rates are stored as typed", 22.5, 0.06, "<Enter><Enter>30<Enter>.0825<Enter>",
                         "Main Street", 30, 0.0825}),
    testing_support::NamedByWhat());

// ^D empties the name and moves on, so "Garage" goes into the description and 1 into each rate.
// The empty name is refused after the last field, and the form then starts over.
TEST_F(QuoteNames, EmptyEntriesBeepAndTheFormRunsAgainFromItsFirstValues) {
  addQuote(quote("5", "Main Street", 22.5, 0.06, "Kitchen"));
  // An empty quote number asks again.
  console.type("<Enter>");
  // An emptied name drops what was typed in the other fields; Enter through
  // the form again then keeps the stored values.
  console.type("5<Enter><^D>Garage<Enter>1<Enter>1<Enter>").then([&] {
    // One beep for the empty quote number and one for the emptied name.
    EXPECT_EQ(console.beepCount(), 2);
    EXPECT_EQ(console.text(7, 42, 52), "Main Street");
  });
  // Four Enters save what the form now offers. Had it kept the typed values, the record would end
  // with "Garage" and rates of 1.
  console.type("<Enter><Enter><Enter><Enter>");
  // The same for a new quote, which falls back to its defaults.
  console.type("6<Enter><^D>Garage<Enter>1<Enter>1<Enter>").then([&] {
    // The count runs on through the whole script, so this refusal is the third beep.
    EXPECT_EQ(console.beepCount(), 3);
    EXPECT_EQ(console.text(7, 42, 48), "New Job");
  });
  console.type("<Enter><Enter><Enter><Enter><F10>");
  runScreen();
  const std::vector<QuoteNameRecord> stored = quotesOnDisk();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, fitText("Main Street", 25));
  EXPECT_EQ(stored[0].description, fitText("Kitchen", 25));
  EXPECT_EQ(stored[0].laborRate, 22.5);
  EXPECT_EQ(stored[0].salesTaxRate, 0.06);
  EXPECT_EQ(stored[1].name, fitText("New Job", 25));
  EXPECT_EQ(stored[1].description, fitText("", 25));
  EXPECT_EQ(stored[1].laborRate, 14.5);
  EXPECT_EQ(stored[1].salesTaxRate, 0.072);
}

TEST_F(QuoteNames, LeavingWithoutSavingWritesNothing) {
  addQuote(quote("5", "Main Street", 22.5, 0.06));
  // F4 and F8 leave from the quote number; F4 leaves a new quote like F10;
  // F8 starts the screen again, and typing is dropped each time.
  for (const char* keys : {"<F4>", "<F8>", "<F10>", "9<Enter><F4>", "9<Enter>Oak<F10>", "9<Enter>Oak<F8><F10>",
                           "5<Enter>Oak<F8><F10>", "5<Enter>Oak<F10>"}) {
    SCOPED_TRACE(keys);
    console.type(keys);
    // A script that ended too early would leave keys pending, which runScreen reports. This is how
    // "<F8><F10>" shows that F8 inside a form returns to the quote number and not to the menu.
    runScreen();
    const std::vector<QuoteNameRecord> stored = quotesOnDisk();
    // A single record also shows that quote 9, opened in several of the scripts, was not created.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, fitText("Main Street", 25));
  }
}

// Adds quotes and items whose keys lie close together, so a deletion that reaches too far or stops
// too soon changes the lists read back.
class QuoteDeletion : public QuoteNames {
 protected:
  // Quote 1's items lie between those of quote 0 and of quotes whose numbers
  // begin with 1 as well; quote 5 has no items.
  QuoteDeletion() {
    for (const char* number : {"0", "1", "10", "1A", "5", "7"}) addQuote(quote(number, "Job", 10, 0.05));
    for (const char* key : {"0:0001", "1:0001", "1:0002", "1:0003", "10:0001", "1A:0001", "7:0001", "7:0002"}) {
      const std::string text = key;
      // The text before the colon is the quote number and the rest the item number: "10:0001"
      // gives item 0001 of quote 10.
      addQuoteItem(item(text.substr(0, text.find(':')), text.substr(text.find(':') + 1)));
    }
    // Both lists are read back from disk, so they have the file's order and padded keys, such as
    // "1    0001" for an item.
    allQuotes = quoteKeys(quotesOnDisk());
    allItems = itemKeys(quoteItemsOnDisk());
  }

  // The keys on disk before any deletion, which the tests compare with or take the deleted ones
  // from.
  std::vector<std::string> allQuotes;
  std::vector<std::string> allItems;
};

struct DeletionCase {
  const char* what;
  const char* script;
  // The padding matters for the prefix test on items: "1    " matches "1    0001" but not "10
  // 0001", while a bare "1" would match both.
  std::string deleted;  // the padded quote number
};

void PrintTo(const DeletionCase& c, std::ostream* out) { *out << c.script; }

class AnsweringYes : public QuoteDeletion, public testing::WithParamInterface<DeletionCase> {};

// The expected lists are the starting ones less the deleted keys, so the test also notices a
// neighbour that vanished or changed its place.
TEST_P(AnsweringYes, RemovesTheQuoteAndEveryItemOfItAlone) {
  const DeletionCase& c = GetParam();
  std::vector<std::string> quotesLeft = allQuotes, itemsLeft = allItems;
  std::erase(quotesLeft, c.deleted);
  std::erase_if(itemsLeft, [&](const std::string& key) { return key.starts_with(c.deleted); });
  console.type(c.script);
  runScreen();
  EXPECT_EQ(quoteKeys(quotesOnDisk()), quotesLeft);
  EXPECT_EQ(itemKeys(quoteItemsOnDisk()), itemsLeft);
}

// The third script passes the name before F4, so deletion is also asked for from the description
// field.
INSTANTIATE_TEST_SUITE_P(
    QuoteDeletion, AnsweringYes,
    testing::Values(
        DeletionCase{"capital Y deletes quote 1 and its items between those of 0 and 10",
                     "1<Enter><F4>Y<F10>", "1    "},
        DeletionCase{"small y deletes quote 5, which has no items", "5<Enter><F4>y<F10>", "5    "},
        DeletionCase{"Y deletes quote 7, whose items are the last of the file", "7<Enter><Enter><F4>Y<F10>",
                     "7    "}),
    testing_support::NamedByWhat());

TEST_F(QuoteDeletion, AskedWithABeepInWhiteOnRed) {
  console.type("1<Enter><F4>").then([&] {
    EXPECT_EQ(console.beepCount(), 1);
    EXPECT_EQ(console.text(23, 26, 49), " DELETE THIS JOB? (Y/N) ");
    EXPECT_EQ(console.cell(23, 26).foreground, 7);
    EXPECT_EQ(console.cell(23, 49).background, 4);
    // The answer is written right after the question, in white on black.
    EXPECT_EQ(console.cursorRow(), 23);
    EXPECT_EQ(console.cursorColumn(), 50);
    EXPECT_EQ(console.foreground(), 7);
    EXPECT_EQ(console.background(), 0);
  });
  console.type("n<F10>");
  runScreen();
}

TEST_F(QuoteDeletion, AnyOtherAnswerKeepsTheQuote) {
  for (const char* answer : {"n", "N", "<Enter>", " ", "<F10>", "<F4>"}) {
    SCOPED_TRACE(answer);
    // The console serves all rounds of the loop, and the beeps of earlier answers would otherwise
    // be counted again.
    console.sounds.clear();
    // F10 and F4 count as answers here and do not leave the screen at once. If they did, the
    // closing F10 would stay pending and runScreen would fail.
    console.type("1<Enter><F4>").type(answer).type("<F10>");
    runScreen();
    EXPECT_EQ(console.beepCount(), 1);
    EXPECT_EQ(quoteKeys(quotesOnDisk()), allQuotes);
    EXPECT_EQ(itemKeys(quoteItemsOnDisk()), allItems);
  }
}

TEST_F(QuoteDeletion, TheAnswerAndTheNoteReachTheTerminalBeforeTheWorkStarts) {
  // Notes, at each present, whether the quote was still on disk.
  struct WatchedConsole : ui::ScriptedConsole {
    std::function<void(const ui::ScreenModel&)> watch;
    void present() override {
      // The base class runs first, so its own record of presented screens stays complete.
      ScriptedConsole::present();
      watch(model());
    }
  } watched;
  bool shownWhileStored = false;
  // This must be set before the session starts, because present() calls it without a check and an
  // empty std::function throws.
  watched.watch = [&](const ui::ScreenModel& shown) {
    const bool stored = quoteKeys(quotesOnDisk()) == allQuotes;
    // Position 25 is column 26; the 25 characters are the question's 24 and the answer after it.
    // Once true the flag stays true, so later screens cannot undo it.
    shownWhileStored = shownWhileStored || (stored && shown.rowText(23).substr(25, 25) == " DELETE THIS JOB? (Y/N) Y" &&
                                            shown.rowText(24).substr(25, 17) == "Deleting Quote...");
  };
  // A second program on the watched console, sharing the fixture's records, so quotesOnDisk() sees
  // what this session deletes. It has to open its data files itself.
  Program session(watched, records, settings, printer, clock);
  ASSERT_EQ(session.files.openDataFiles().failed, store::OpenReport::Failed::None);
  watched.type("1<Enter><F4>Y<F10>");
  quotes::maintainQuoteNames(session);
  EXPECT_TRUE(shownWhileStored) << "the terminal was not brought up to date before the deletion";
  EXPECT_NE(quoteKeys(quotesOnDisk()), allQuotes) << "the quote was not deleted; the check would be vacuous";
}

// A write that fails part way through the deletion ends in the error trap
// with nothing deleted: the quote and its items go together or not at all.
// Each attempt is a session of its own, as the program ends after the trap.
TEST_F(QuoteDeletion, AFailureOnTheWayDeletesNothing) {
  int failures = 0;
  // Each round lets the writing get one step further before it fails, until a round in which the
  // deletion completes ends the loop.
  for (int stepsBeforeFault = 0; stepsBeforeFault < 200; ++stepsBeforeFault) {
    SCOPED_TRACE(stepsBeforeFault);
    bool failed = false;
    bool deleted = false;
    {
      // The inner block ends the session and then its manager, in reverse order of declaration,
      // before the disk is read back.
      store::RecordManager manager(folder.path());
      Program session(console, manager, settings, printer, clock);
      ASSERT_EQ(session.files.openDataFiles().failed, store::OpenReport::Failed::None);
      // The fault is set when the question is already on the screen, so opening the files and
      // finding the quote are not affected.
      console.type("1<Enter><F4>").then([&] {
        store::testing::failWritesWith(store::testing::WriteFault::diskFull, stepsBeforeFault);
      });
      // No key follows the Y. A completed deletion starts the screen again, which then asks for a
      // key and gets ScriptExhausted.
      console.type("Y");
      try {
        quotes::maintainQuoteNames(session);
      } catch (const Failure&) {
        failed = true;
        EXPECT_EQ(console.text(23, 26, 50), " DELETE THIS JOB? (Y/N) Y");
        EXPECT_EQ(console.text(24, 26, 42), "Deleting Quote...");
        EXPECT_EQ(console.cell(24, 26).foreground, 7);
        EXPECT_EQ(console.cell(24, 42).background, 4);
      } catch (const ui::ScriptExhausted&) {
        // The fault came too late to strike: the screen started again.
        deleted = true;
      }
    }
    // The fault is lifted before the disk is checked and before the next round opens its own
    // session.
    store::testing::clearWriteFault();
    if (deleted) {
      EXPECT_EQ(quoteKeys(quotesOnDisk()), (std::vector<std::string>{"0    ", "10   ", "1A   ", "5    ", "7    "}));
      EXPECT_EQ(itemKeys(quoteItemsOnDisk()),
                (std::vector<std::string>{"0    0001", "10   0001", "1A   0001", "7    0001", "7    0002"}));
      break;
    }
    // A round must end in one of the two exceptions; a plain return to the menu would fail here.
    ASSERT_TRUE(failed);
    ++failures;
    // Finding everything in place also means that the next round starts from the same records.
    EXPECT_EQ(quoteKeys(quotesOnDisk()), allQuotes);
    EXPECT_EQ(itemKeys(quoteItemsOnDisk()), allItems);
  }
  EXPECT_GT(failures, 0) << "no fault struck the deletion; the check would be vacuous";
}

}  // namespace
}  // namespace tarven
