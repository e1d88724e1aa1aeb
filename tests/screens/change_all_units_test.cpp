#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "screen_text.h"
#include "store/fault_injection.h"
#include "store/keyed_files.h"

namespace tarven {
namespace {

using store::numberAt;
using store::QuoteItemRecord;
using store::RecordOperation;
using testing_support::edgeRow;
using testing_support::ProgramFixture;
using testing_support::screenRow;

using Image = std::vector<std::uint8_t>;
using Images = std::map<std::string, Image>;  // by key

// Where each double of an item image lies.
constexpr std::size_t laborAt = 41, equipmentAt = 49, materialsAt = 57, outsideAt = 65, priceAt = 73;

// The image with the 8 bytes of one double blanked, to compare the rest.
Image withoutNumberAt(Image image, std::size_t offset) {
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(offset), image.begin() + static_cast<std::ptrdiff_t>(offset + 8), 0);
  return image;
}

QuoteItemRecord item(const std::string& quote, const std::string& number, double labor, double equipment,
                     double materials, double outside, double price) {
  return {quote, number, "Item " + number + " of " + quote, "EA", labor, equipment, materials, outside, price, 4};
}

class ChangeAllUnits : public ProgramFixture {
 protected:
  // Quote 1's items lie before those of quotes whose numbers begin with 1 as
  // well; quote 0 has none but lies before them all, quote 9 none and last.
  ChangeAllUnits() {
    for (const char* number : {"0", "1", "10", "1A", "9"}) addQuote({number, "Job", "", 0.06, 20});
    addQuoteItem(item("1", "0001", 2, 5, 10, 0, 10));
    addQuoteItem(item("1", "0002", 1.0005, 3.3333, 7.77777, 0.0004, 3.333));
    addQuoteItem(item("1", "0003", 0, 0, 0, 0, 0));
    addQuoteItem(item("10", "0001", 2, 5, 10, 3, 10));
    addQuoteItem(item("1A", "0001", 2, 5, 10, 3, 10));
    before = imagesOnDisk();
  }

  // Runs the screen; the script must leave it with every key used.
  void runScreen() {
    quotes::changeAllUnits(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }

  // Every item image as stored, read through a session of its own.
  Images imagesOnDisk() {
    store::RecordManager manager(folder.path());
    store::DataFiles files(manager);
    EXPECT_EQ(files.openDataFiles().failed, store::OpenReport::Failed::None);
    Images images;
    for (auto s = files.quoteItemFile.call(RecordOperation::getFirst); s == 0;
         s = files.quoteItemFile.call(RecordOperation::getNext)) {
      images[std::string(files.quoteItemFile.recordImage.begin(), files.quoteItemFile.recordImage.begin() + 9)] =
          files.quoteItemFile.recordImage;
    }
    files.closeDataFiles();
    return images;
  }

  // The items of other quotes are exactly as they were.
  void expectOtherQuotesUntouched(const Images& now) {
    EXPECT_EQ(now.at("10   0001"), before.at("10   0001"));
    EXPECT_EQ(now.at("1A   0001"), before.at("1A   0001"));
  }

  // The one presented screen shows the walk's message in white on red.
  void expectProgressShown(const std::string& message, int column) {
    ASSERT_EQ(console.presented.size(), 1u) << "the terminal is brought up to date once, before the walk";
    const ui::ScreenModel& shown = console.presented[0];
    EXPECT_EQ(shown.rowText(20).substr(column - 1, message.size()), message);
    EXPECT_EQ(shown.at(20, column).foreground, 7);
    EXPECT_EQ(shown.at(20, column).background, 4);
  }

  Images before;
};

TEST_F(ChangeAllUnits, ScreenIsDrawnCellForCell) {
  console.then([&] {
    EXPECT_EQ(console.row(2), edgeRow(17, 65, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(3), screenRow({17, 65}, {{3, 19, "THIS OPTION CHANGES ALL UNIT VALUES IN QUOTES"}}));
    EXPECT_EQ(console.row(4), screenRow({17, 65}, {{4, 19, "SEE INSTRUCTIONS BEFORE USING."}}));
    EXPECT_EQ(console.row(5), edgeRow(17, 65, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(7), edgeRow(16, 66, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(8), screenRow({16, 66}, {{8, 32, "CHANGE ALL UNITS"}}));
    EXPECT_EQ(console.row(9), edgeRow(16, 66, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(10), screenRow({16, 66}, {{10, 18, "Quote Number:"}}));
    EXPECT_EQ(console.row(11), edgeRow(16, 66, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(12), screenRow({16, 66}, {{12, 18, "Change: <P>rice  <L>abor  <E>qpt  <M>ats  <O>ut"}}));
    EXPECT_EQ(console.row(13), screenRow({16, 66}, {{13, 18, "or  <C>reate NEW prices?   (P/L/E/M/O/C)    "}}));
    EXPECT_EQ(console.row(14), edgeRow(16, 66, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(15), screenRow({16, 66}, {{15, 18, "Factor to use:  "}}));
    EXPECT_EQ(console.row(16), edgeRow(16, 66, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(18), screenRow({}, {{18, 25, " F10 = RETURN TO UPDATE ITEMS "}}));
    EXPECT_EQ(console.cell(2, 17).foreground, 3);
    EXPECT_EQ(console.cell(8, 32).foreground, 6);
    EXPECT_EQ(console.cell(12, 18).foreground, 3);
    EXPECT_EQ(console.cell(18, 25).foreground, 6);
    EXPECT_EQ(console.cell(10, 33).background, 7) << "the quote number is being edited";
  });
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(13, 63, 63), "P"); });
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(15, 34, 38), "1.05 "); });
  console.type("<F10>");
  runScreen();
}

TEST_F(ChangeAllUnits, TheCursorKeysLeadBetweenTheFields) {
  // Down runs quote number, selection, factor; Left and Up lead back.
  expectCursorSteps({
      {"<Up>", 10, 33},   {"<Left>", 10, 33}, {"<Down>", 13, 63}, {"<Down>", 15, 34}, {"<Down>", 15, 34},
      {"<Up>", 13, 63},   {"<Up>", 10, 33},   {"<Enter>", 13, 63}, {"<Enter>", 15, 34}, {"<Left>", 13, 63},
      {"<Left>", 10, 33},
  });
  console.type("<F10>");
  runScreen();
  EXPECT_EQ(imagesOnDisk(), before);
}

TEST_F(ChangeAllUnits, ScalingPricesRoundsToThreeDecimalsAndChangesNothingElse) {
  console.type("1<Enter><Enter><Enter>").then([&] {
    EXPECT_EQ(console.row(20), std::string(80, ' ')) << "the screen starts again once the walk is done";
  });
  console.type("<F10>");
  runScreen();
  expectProgressShown("Adjusting Price Values...", 27);
  EXPECT_EQ(program->files.currentQuoteItem.quoteNumber, "") << "scaling reads the items without loading them";

  const Images now = imagesOnDisk();
  // 3.333 x 1.05 is 3.49965, whose three-decimal text is 3.500; 0 stays 0.
  EXPECT_EQ(numberAt(now.at("1    0001"), priceAt), 10.5);
  EXPECT_EQ(numberAt(now.at("1    0002"), priceAt), 3.5);
  EXPECT_EQ(now.at("1    0003"), before.at("1    0003"));
  for (const char* key : {"1    0001", "1    0002"}) {
    EXPECT_EQ(withoutNumberAt(now.at(key), priceAt), withoutNumberAt(before.at(key), priceAt)) << key;
  }
  expectOtherQuotesUntouched(now);
}

TEST_F(ChangeAllUnits, EachLetterScalesItsOwnField) {
  struct Case {
    const char* letter;  // as typed; the field takes it in capitals
    std::size_t field;
    double first, second;  // the new values of items 0001 and 0002
    std::string message;
    int column;
  };
  const Case cases[] = {
      {"L", laborAt, 4, 2.001, " Adjusting Labor Values... ", 26},
      {"e", equipmentAt, 10, 6.667, " Adjusting Equipment Values... ", 24},
      {"M", materialsAt, 20, 15.556, " Adjusting Material Values... ", 24},
      // 0.0008 is below the threshold: the stored 0.0004 stays.
      {"O", outsideAt, 0, 0.0004, " Adjusting Outside Costs...  ", 24},
      {"P", priceAt, 20, 6.666, "Adjusting Price Values...", 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    before = imagesOnDisk();
    console.presented.clear();
    console.type("1<Enter>").type(c.letter).type("<Enter>2<Enter><F10>");
    runScreen();
    expectProgressShown(c.message, c.column);
    const Images now = imagesOnDisk();
    EXPECT_EQ(numberAt(now.at("1    0001"), c.field), c.first);
    EXPECT_EQ(numberAt(now.at("1    0002"), c.field), c.second);
    for (const char* key : {"1    0001", "1    0002"}) {
      EXPECT_EQ(withoutNumberAt(now.at(key), c.field), withoutNumberAt(before.at(key), c.field)) << key;
    }
    expectOtherQuotesUntouched(now);
  }
}

TEST_F(ChangeAllUnits, FactorsOutsideTheirBoundsAreRefused) {
  struct Case {
    const char* letter;
    const char* factor;
    bool accepted;
  };
  std::vector<Case> cases;
  for (const char* letter : {"P", "L", "E", "M", "O"}) {
    cases.push_back({letter, "0.5", true});
    cases.push_back({letter, "2.0", true});
    cases.push_back({letter, "0.49", false});
    cases.push_back({letter, "2.01", false});
  }
  // New prices take any mark-up from 1 up.
  cases.push_back({"C", "1.0", true});
  cases.push_back({"C", "9", true});
  cases.push_back({"C", "0.99", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letter) + " " + c.factor);
    before = imagesOnDisk();
    console.presented.clear();
    console.sounds.clear();
    console.type("1<Enter>").type(c.letter).type("<Enter>").type(c.factor).type("<Enter>");
    if (!c.accepted) {
      console.then([&] { EXPECT_EQ(console.text(21, 26, 41), "IMPROPER FACTOR!"); });
      console.type("<Enter>");
    }
    console.type("<F10>");
    runScreen();
    EXPECT_EQ(console.presented.size(), c.accepted ? 1u : 0u) << "the walk runs when accepted";
    if (!c.accepted) {
      EXPECT_EQ(imagesOnDisk(), before);
    }
    EXPECT_EQ(console.beepCount(), c.accepted ? 0 : 1);
  }
}

TEST_F(ChangeAllUnits, RefusalsRunTheFormAgainAndChangeNothing) {
  console.type("1<Enter>X<Enter><Enter>").then([&] { EXPECT_EQ(console.text(21, 26, 44), "IMPROPER SELECTION!"); });
  console.type("<Enter>3<Enter><Enter><Enter>").then([&] {
    EXPECT_EQ(console.text(21, 26, 44), "QUOTE NOT FOUND!   ");
    EXPECT_EQ(console.beepCount(), 2);
  });
  // An empty field beeps only.
  console.type("<Enter>1<Enter><Enter><^D>").then([&] { EXPECT_EQ(console.beepCount(), 3); });
  console.type("<Enter><^D><Enter>").then([&] { EXPECT_EQ(console.beepCount(), 4); });
  // A quote without items that the file ends before: the form simply runs again.
  console.type("9<Enter><Enter><Enter>").then([&] { EXPECT_TRUE(console.presented.empty()); });
  // One whose number lies before another quote's items: the message shows
  // and the screen starts again.
  console.type("0<Enter><Enter><Enter><F10>");
  runScreen();
  expectProgressShown("Adjusting Price Values...", 27);
  EXPECT_EQ(imagesOnDisk(), before);
}

TEST_F(ChangeAllUnits, NewPricesFollowTheCostsTheRatesAndTheMarkUp) {
  struct Case {
    double quoteInsuranceRate;
    double commissionRate;
    double price;
  };
  const Case cases[] = {
      // Labor 2 x 20 = 40, materials with tax 10.5, cost 55.5 + 5.55 overhead;
      // 61.05 x 1.2 = 73.26, x 1.0025 = 73.44315...
      {0, 0, 73.443},
      // q = 0.05, m = 1.21, cost 64.3241115, price 77.832174915 x 1.0025.
      {0.03, 0.02, 78.027},
  };
  program->companyData.materialSalesTaxRate = 0.05;
  program->companyData.generalOverheadRate = 0.10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    program->companyData.quoteInsuranceRate = c.quoteInsuranceRate;
    program->companyData.commissionRate = c.commissionRate;
    console.presented.clear();
    // Reached from ITEM CHANGES, which offers the quote of the last item read.
    console.type("<F8>1<Enter>C<Enter>1.2<Enter><F10>").then([&] {
      EXPECT_EQ(console.text(7, 32, 36), "1    ");
    });
    console.type("<F10>");
    quotes::changeQuoteItems(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    expectProgressShown(" CREATING NEW PRICES...     ", 25);

    const Images now = imagesOnDisk();
    EXPECT_EQ(numberAt(now.at("1    0001"), priceAt), c.price);
    // No costs, no price: a price below the threshold is kept unrounded.
    EXPECT_EQ(numberAt(now.at("1    0003"), priceAt), 0);
    for (const char* key : {"1    0001", "1    0002", "1    0003"}) {
      EXPECT_EQ(withoutNumberAt(now.at(key), priceAt), withoutNumberAt(before.at(key), priceAt)) << key;
    }
    expectOtherQuotesUntouched(now);
  }
}

TEST_F(ChangeAllUnits, NewPricesAddEachRateAboveTheThresholdInTurn) {
  addQuoteItem(item("1", "0004", 2, 5, 10, 4, 10));
  store::CompanyData& rates = program->companyData;
  rates.materialSalesTaxRate = 0.05;
  rates.generalOverheadRate = 0.10;
  rates.payrollTaxRate = 0.08;
  rates.laborInsuranceRate = 0.04;
  rates.outsideInsuranceRate = 0.03;
  rates.outsideOverheadRate = 0.10;
  // Rates of exactly 0.001 count as none.
  rates.equipmentInsuranceRate = 0.001;
  rates.commissionRate = 0.001;
  console.type("1<Enter>C<Enter>1.2<Enter><F10>");
  runScreen();
  // Cost 40 + 5 + 10.5 + 4 = 59.5, then 5.55 overhead on the 55.5 without the
  // outside costs, 3.2 payroll tax and 1.6 insurance on the labor, 0.12
  // insurance and 0.4 overhead on the outside costs: 70.37. Times 1.2 is
  // 84.444, times 1.0025 is 84.65511...
  EXPECT_EQ(numberAt(imagesOnDisk().at("1    0004"), priceAt), 84.655);
}

TEST_F(ChangeAllUnits, TheLimitsAreHeldInSinglePrecision) {
  addQuoteItem(item("9", "0001", 0.002, static_cast<double>(0.001f), 0, 0, 0));
  addQuoteItem(item("9", "0002", 0, 0, 0, 175, 0));
  console.type("9<Enter>L<Enter>.5<Enter>9<Enter>E<Enter>1<Enter>9<Enter>C<Enter>1<Enter><F10>");
  runScreen();
  const Images now = imagesOnDisk();
  // Labor 0.002 x 0.5 is 0.001, below 0.001 in single precision: kept.
  EXPECT_EQ(numberAt(now.at("9    0001"), laborAt), 0.002);
  // Exactly 0.001 in single precision is rounded like any larger value.
  EXPECT_EQ(numberAt(now.at("9    0001"), equipmentAt), 0.001);
  // 175 x 1.0025 is 175.4375, whose three-decimal text is 175.437; the
  // allowance in single precision is a little more and gives 175.438.
  EXPECT_EQ(numberAt(now.at("9    0002"), priceAt), 175.438);
}

// A write that fails anywhere in a walk ends in the error trap with every
// item as it was. Each attempt is a session of its own, as the program ends
// after the trap.
TEST_F(ChangeAllUnits, AFailureOnTheWayChangesNothing) {
  for (const char* selection : {"P", "C"}) {
    int failures = 0;
    for (int stepsBeforeFault = 0; stepsBeforeFault < 200; ++stepsBeforeFault) {
      SCOPED_TRACE(::testing::Message() << selection << " failing after " << stepsBeforeFault << " steps");
      bool failed = false;
      {
        ui::ScriptedConsole sessionConsole;
        store::RecordManager manager(folder.path());
        Program session(sessionConsole, manager, settings, printer, clock);
        ASSERT_EQ(session.files.openDataFiles().failed, store::OpenReport::Failed::None);
        session.companyData.generalOverheadRate = 0.1;
        sessionConsole.type("1<Enter>").type(selection).type("<Enter>1.5<Enter><F10>");
        store::testing::failWritesWith(store::testing::WriteFault::diskFull, stepsBeforeFault);
        try {
          quotes::changeAllUnits(session);
        } catch (const Failure& failure) {
          failed = true;
          EXPECT_EQ(failure.code(), failure::diskFull);
        }
      }
      store::testing::clearWriteFault();
      const Images now = imagesOnDisk();
      if (!failed) {
        EXPECT_NE(now.at("1    0001"), before.at("1    0001"));
        expectOtherQuotesUntouched(now);
        break;
      }
      ++failures;
      EXPECT_EQ(now, before);
    }
    EXPECT_GT(failures, 0) << "no fault struck the walk; the check would be vacuous";
    before = imagesOnDisk();
  }
}

// The console of a child process that says on a pipe when the terminal is
// brought up to date, which the walks do right before their first write.
class SignallingConsole : public ui::ScriptedConsole {
 public:
  explicit SignallingConsole(int channel) : channel_(channel) {}
  void present() override {
    const char started = 's';
    if (write(channel_, &started, 1) != 1) _exit(2);
  }

 private:
  int channel_;
};

TEST_F(ChangeAllUnits, AKilledWalkOverTenThousandItemsChangesAllOrNone) {
  constexpr int itemCount = 10000;
  program->files.quoteItemFile.call(RecordOperation::beginTransaction);
  for (int number = 0; number < itemCount; ++number) {
    char itemNumber[8];
    std::snprintf(itemNumber, sizeof itemNumber, "%04d", number);
    addQuoteItem(item("5", itemNumber, 1, 1, 1, 1, 1.25));
  }
  program->files.quoteItemFile.call(RecordOperation::endTransaction);
  // The child opens the files afresh; nothing of this session may be open.
  program->files.closeDataFiles();

  // The prices of quote 5, which must always be all alike.
  auto pricesOfQuoteFive = [&] {
    std::map<double, int> counts;
    for (const QuoteItemRecord& record : quoteItemsOnDisk()) {
      if (record.quoteNumber == "5    ") ++counts[record.price];
    }
    return counts;
  };

  int killedInTheMiddle = 0;
  double price = 1.25;
  for (int delayMilliseconds : {0, 1, 3, 10, 30}) {
    SCOPED_TRACE(::testing::Message() << "killed " << delayMilliseconds << " ms into the walk");
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
      // Whatever happens, the child must not return into the test program.
      close(channel[0]);
      try {
        SignallingConsole childConsole(channel[1]);
        store::RecordManager manager(folder.path());
        Program session(childConsole, manager, settings, printer, clock);
        if (session.files.openDataFiles().failed != store::OpenReport::Failed::None) _exit(2);
        quotes::adjustUnitValues(session, 'P', 2.0, "5");
        const char done = 'd';
        if (write(channel[1], &done, 1) != 1) _exit(2);
        pause();
      } catch (...) {
      }
      _exit(3);
    }
    ASSERT_GT(child, 0);
    close(channel[1]);
    char signal = 0;
    const bool started = read(channel[0], &signal, 1) == 1 && signal == 's';
    if (started) std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds));
    kill(child, SIGKILL);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    ASSERT_TRUE(started) << "the walk did not say that it had started";
    EXPECT_TRUE(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL) << "the child ended by itself";
    const bool finished = read(channel[0], &signal, 1) == 1;
    close(channel[0]);

    const std::map<double, int> prices = pricesOfQuoteFive();
    ASSERT_EQ(prices.size(), 1u) << "some items were changed and others not";
    EXPECT_EQ(prices.begin()->second, itemCount);
    const double now = prices.begin()->first;
    if (finished) {
      EXPECT_EQ(now, 2 * price) << "the walk reported done";
    }
    EXPECT_TRUE(now == price || now == 2 * price);
    if (!finished && now == price) ++killedInTheMiddle;
    price = now;
  }
  EXPECT_GT(killedInTheMiddle, 0) << "no kill came before the walk's end; the check would be vacuous";
}

}  // namespace
}  // namespace tarven
