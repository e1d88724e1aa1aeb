/*
 * Checks the quote selection screen that the estimate, analysis and proposal reports share. Keys
 * are queued first, then the screen is run, either directly with a given look or through a
 * report's print function. The tests follow a number from entry through refusal or success to the
 * padded key that is returned, and compare the texts and colours on the way.
 */
#include <optional>
#include <string>

#include "base/text.h"
#include "program_fixture.h"
#include "reports/quote_select_screen.h"
#include "reports/reports.h"
#include "screen_text.h"

namespace tarven {
namespace {

using testing_support::edgeRow;
using testing_support::ProgramFixture;
using testing_support::screenRow;

// The title's colour comes before its column here, 6 and then 33; the Case table in the last test
// has the column first.
constexpr reports::QuoteSelectLook estimateLook{3, "PRINT ESTIMATE", 6, 33, 3, "    F10 = MENU", 6,
                                                "Printing Estimate..."};
constexpr reports::QuoteSelectLook proposalLook{6, "PROPOSAL LISTING", 2, 32, 6, "F10 = MENU", 3,
                                                "Printing Proposal."};

// Quote 12 is the one quote on file, so any other number is unknown.
class QuoteSelect : public ProgramFixture {
 protected:
  QuoteSelect() { addQuote({"12   ", "Main Street", "Kitchen", 0.06, 22.5}); }

  // Returns the padded number of the chosen quote, or nothing when the screen was left with F10.
  std::optional<std::string> run(const reports::QuoteSelectLook& look) {
    std::optional<std::string> chosen = reports::selectQuote(*program, look);
    EXPECT_EQ(console.pendingKeys(), 0u);
    return chosen;
  }

  // Covers the rows made of lines alone; the rows between them hold texts that depend on the look
  // and the moment.
  void expectFrame() {
    EXPECT_EQ(console.row(7), edgeRow(25, 53, ui::box::topLeft, ui::box::topRight));
    for (int row : {9, 11, 13}) EXPECT_EQ(console.row(row), edgeRow(25, 53, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(16), edgeRow(25, 53, ui::box::bottomLeft, ui::box::bottomRight));
  }
};

TEST_F(QuoteSelect, TheEstimateScreenIsDrawnCellForCell) {
  console.then([&] {
    expectFrame();
    EXPECT_EQ(console.row(8), screenRow({25, 53}, {{8, 33, "PRINT ESTIMATE"}}));
    EXPECT_EQ(console.row(10), screenRow({25, 53}, {{10, 27, "Quote Number:"}}));
    EXPECT_EQ(console.row(14), screenRow({25, 53}, {{14, 27, "    F10 = MENU"}}));
    EXPECT_EQ(console.cell(7, 25).foreground, 3);
    EXPECT_EQ(console.cell(8, 33).foreground, 6);
    EXPECT_EQ(console.cell(10, 27).foreground, 3);
    EXPECT_EQ(console.cell(10, 42).background, 7) << "the quote number is being edited";
  });
  console.type("<F10>");
  EXPECT_FALSE(run(estimateLook));
}

TEST_F(QuoteSelect, AFoundQuoteIsShownAndOnTheTerminalBeforePrintingStarts) {
  console.type("12<Enter>");
  // "12" is typed and the five-character key comes back.
  EXPECT_EQ(run(proposalLook), "12   ");
  EXPECT_EQ(console.text(12, 27, 51), fitText("Main Street", 25));
  EXPECT_EQ(console.cell(12, 27).foreground, 3);
  EXPECT_EQ(console.text(14, 27, 44), "Printing Proposal.");
  EXPECT_EQ(console.cell(14, 27).foreground, 3);
  EXPECT_EQ(console.text(15, 27, 46), "Press <C> to Cancel.");
  EXPECT_EQ(console.cell(15, 27).foreground, 4);
  EXPECT_EQ(console.cell(7, 25).foreground, 6) << "the proposal's frame is brown";
  EXPECT_EQ(console.cell(8, 32).foreground, 2);
  // The found record stays current in the program's files after the screen returns.
  EXPECT_EQ(program->files.currentQuoteName.name, fitText("Main Street", 25));
  ASSERT_FALSE(console.presented.empty());
  // This reads the last screen sent to the terminal. The checks above read the console's present
  // state, which would look the same without a present. Position 26 is column 27.
  EXPECT_EQ(console.presented.back().rowText(15).substr(26, 20), "Press <C> to Cancel.");
}

TEST_F(QuoteSelect, EmptyAndUnknownNumbersAreRefusedAndF4GoesOnWithTheValue) {
  console.type("<Enter>").type("99<Enter>").then([&] {
    EXPECT_EQ(console.text(21, 25, 55), " " + fitText("JOB NOT FOUND!", 30));
  });
  // This Enter answers the message box, not the quote number field.
  console.type("<Enter>").then([&] {
    EXPECT_EQ(console.text(10, 42, 46), "     ") << "the screen starts again, the field empty";
    EXPECT_EQ(console.row(21), std::string(80, ' ')) << "the message is cleared";
  });
  console.type("12<F4>");
  EXPECT_EQ(run(estimateLook), "12   ");
  EXPECT_EQ(console.beepCount(), 2) << "the empty field, then the message box";
}

// The three reports' own screens: frame, title, label and F10 line first,
// then the found quote's name, the printing line and the cancel hint.
TEST_F(QuoteSelect, EachReportShowsItsOwnTextsAndColours) {
  // What one report's screen must show, with the function that runs it.
  struct Case {
    const char* report;
    void (*print)(Program&);
    const char* keysAfterTheQuote;  // the proposal's question is left with F10
    int frame;
    const char* title;
    int titleColumn, titleColor, labelColor;
    const char* menuLine;
    int foundColor;
    const char* printingLine;
  };
  const Case cases[] = {
      {"estimate", reports::printEstimate, "", 3, "PRINT ESTIMATE", 33, 6, 3, "    F10 = MENU", 6,
       "Printing Estimate..."},
      {"analysis", reports::printQuoteAnalysis, "", 3, "PRINT ANALYSIS", 33, 6, 3, "F10 = MENU", 6,
       "Printing Analysis..."},
      {"proposal", reports::printProposal, "<F10>", 6, "PROPOSAL LISTING", 32, 2, 6, "F10 = MENU", 3,
       "Printing Proposal."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    const std::string title = c.title, menuLine = c.menuLine, printingLine = c.printingLine;
    // Leaving with F10 keeps the empty form on the console, so its first texts and colours can be
    // checked before a second run chooses a quote.
    console.type("<F10>");
    c.print(*program);
    EXPECT_EQ(console.cell(7, 25).foreground, c.frame);
    EXPECT_EQ(console.cell(16, 53).foreground, c.frame);
    // The end column is included, hence the 1 taken off: a title of 14 characters at column 33
    // ends at 46.
    EXPECT_EQ(console.text(8, c.titleColumn, c.titleColumn + static_cast<int>(title.size()) - 1), title);
    EXPECT_EQ(console.cell(8, c.titleColumn).foreground, c.titleColor);
    EXPECT_EQ(console.cell(10, 27).foreground, c.labelColor);
    EXPECT_EQ(console.row(14), screenRow({25, 53}, {{14, 27, menuLine}}));
    // The estimate's line starts with four blanks, so its F stands at column 31; in the other two
    // it is at 27.
    EXPECT_EQ(console.cell(14, 27 + static_cast<int>(menuLine.find('F'))).foreground, c.labelColor);

    console.type("12<Enter>").type(c.keysAfterTheQuote);
    c.print(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(console.cell(12, 27).foreground, c.foundColor);
    EXPECT_EQ(console.text(14, 27, 26 + static_cast<int>(printingLine.size())), printingLine);
    EXPECT_EQ(console.cell(14, 27).foreground, c.foundColor);
    EXPECT_EQ(console.cell(15, 27).foreground, 4);
  }
}

}  // namespace
}  // namespace tarven
