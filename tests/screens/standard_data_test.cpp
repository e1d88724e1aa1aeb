/*
 * Drives the standard data screen with scripted keys and checks what it draws, what it leaves in
 * the held company data and what it writes to TRVNCDTA.DAT. The screen is reached in three ways:
 * directly through editStandardData, whose result tells whether the data was completed and saved;
 * through loadCompanyDataAtStartUp, which shows the screen again after a printer fault or failed
 * save; and through companyDataChoice, which passes such failures to its caller. A test queues its
 * keys and checks before it calls the screen, since the console plays them while the screen runs.
 * Zero pending keys afterwards shows that the screen took the whole script.
 */
#include <cerrno>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "masters/screens.h"
#include "program_fixture.h"
#include "screen_text.h"
#include "ui/failure.h"

namespace tarven {
namespace {

using store::CompanyData;
using testing_support::edgeRow;
using testing_support::fileBytes;
using testing_support::ProgramFixture;
using testing_support::screenRow;
using testing_support::writeFile;

// Every field, so that a comparison misses none.
auto allFields(const CompanyData& d) {
  // The tuple holds references into d, so comparing two of them compares the records field by
  // field without a copy, and it must not outlive d. A field added to CompanyData has to be added
  // here, or the tests will not notice when it changes.
  return std::tie(d.companyName, d.payrollTaxRate, d.laborInsuranceRate, d.equipmentInsuranceRate,
                  d.outsideInsuranceRate, d.quoteInsuranceRate, d.commissionRate, d.materialSalesTaxRate,
                  d.outsideOverheadRate, d.generalOverheadRate, d.defaultLaborRate, d.defaultSalesTaxRate);
}

// Several rates have more decimals than the screen's three, so that the screen and the printout
// can be told apart: 0.0625 is drawn as 0.062 but printed as 0.0625, and 0.3333333 as 0.333 and
// 0.3333.
CompanyData acmeData() {
  CompanyData data;
  data.companyName = "ACME ROOFING";
  data.payrollTaxRate = 0.15;
  data.laborInsuranceRate = 0.0625;
  data.equipmentInsuranceRate = 0.02;
  data.outsideInsuranceRate = 0.0125;
  data.quoteInsuranceRate = 0.005;
  data.commissionRate = 0.1;
  data.materialSalesTaxRate = 0.0725;
  data.outsideOverheadRate = 0.08;
  data.generalOverheadRate = 0.3333333;
  data.defaultLaborRate = 14.5;
  data.defaultSalesTaxRate = 0.0725;
  return data;
}

// Enter on each field in turn: fields 1 to count.
std::string enters(int count) {
  // The screen has twelve fields, the name and eleven rates. So enters(12) completes it,
  // enters(11) stops on the last field and enters(10) on the labor rate.
  std::string keys;
  for (int i = 0; i < count; ++i) keys += "<Enter>";
  return keys;
}

// A rate line of the printout: the label in 38 characters, 21 blanks and the
// number right-aligned in the 11 characters of ######.####.
std::string rateLine(const std::string& label, const std::string& number) {
  // For 0.1500, six characters long, 5 blanks go before the number, and the line is 38 + 21 + 11 =
  // 70 wide like the rules of the page. The number may have at most 11 characters, as the
  // subtraction is unsigned.
  return ui::fitText(label, 38) + std::string(21, ' ') + std::string(11 - number.size(), ' ') + number;
}

class StandardData : public ProgramFixture {
 protected:
  // Most tests use a missing file as the sign that nothing was saved.
  std::filesystem::path dataFile() const { return folder / "TRVNCDTA.DAT"; }

  // The held data, and the same data saved to the file.
  void holdAndSave(const CompanyData& data) {
    // Memory and file start out equal, so a later difference in either one comes from the screen.
    program->companyData = data;
    settings.saveCompanyData(data);
  }

  // Compares the doubles exactly, so a typed rate has to be read as the very value that the
  // literal in the test has.
  void expectHeld(const CompanyData& expected) {
    EXPECT_EQ(allFields(program->companyData), allFields(expected));
  }

  // A program over the same folder whose saves fail, as on a full disk,
  // while savesFail is on.
  bool savesFail = false;
  // The function's result stands for the outcome of a write: 0 lets it through, ENOSPC makes it
  // fail. It reads savesFail at each call, so a script can mend the disk halfway. The order of the
  // three members matters, as failingProgram is built on failingSettings.
  store::SettingsFiles failingSettings{folder.path(), [this](int) { return savesFail ? ENOSPC : 0; }};
  Program failingProgram{console, records, failingSettings, printer, clock};
};

TEST_F(StandardData, IsDrawnCellForCell) {
  program->companyData = acmeData();
  // Plays when the screen waits for its first key, so the rows are those of the freshly drawn
  // screen with the cursor on the name.
  console.then([&] {
    EXPECT_EQ(console.row(3), edgeRow(6, 73, ui::box::topLeft, ui::box::topRight));
    // The first number of a label repeats the row for the reader; screenRow places the text by its
    // column alone.
    EXPECT_EQ(console.row(4), screenRow({6, 73}, {{4, 34, "STANDARD DATA"}}));
    EXPECT_EQ(console.row(5), edgeRow(6, 73, ui::box::leftTee, ui::box::rightTee));
    EXPECT_EQ(console.row(6), screenRow({6, 73}, {{6, 8, "Name:  ACME ROOFING"}}));
    EXPECT_EQ(console.row(7), edgeRow(6, 73, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(8), edgeRow(6, 73, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(9), screenRow({6, 73}, {{9, 30, "OVERHEAD PERCENTAGES"}}));
    EXPECT_EQ(console.row(10), edgeRow(6, 73, ui::box::leftTee, ui::box::rightTee));
    // Rates are drawn with three decimals, and a 5 in the fourth is not rounded up here: 0.0625
    // shows as 0.062, and below 0.0125 as 0.012 and 0.0725 as 0.072.
    EXPECT_EQ(console.row(11), screenRow({6, 73}, {{11, 8, "Payroll Taxes:       0.150"},
                                                   {11, 43, "Insurance on Labor:   0.062"}}));
    EXPECT_EQ(console.row(12), screenRow({6, 73}, {{12, 8, "Insurance on Eqpt:   0.020"},
                                                   {12, 43, "Insurance on OS Cost: 0.012"}}));
    EXPECT_EQ(console.row(13), screenRow({6, 73}, {{13, 8, "Insurance on Quote:  0.005"},
                                                   {13, 43, "Commission on Quotes: 0.100"}}));
    EXPECT_EQ(console.row(14), screenRow({6, 73}, {{14, 8, "Material Sales Tax:  0.072"},
                                                   {14, 43, "Overhead on OS Cost:  0.080"}}));
    EXPECT_EQ(console.row(15),
              screenRow({6, 73}, {{15, 8, "Overhead on Labor, Equipment and Materials:              0.333"}}));
    EXPECT_EQ(console.row(16), screenRow({6, 73}, {{16, 8, "Default Labor Rate:  14.500"},
                                                   {16, 43, "Default Tax Rate:     0.072"}}));
    EXPECT_EQ(console.row(17), edgeRow(6, 73, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(18), std::string(80, ' '));
    EXPECT_EQ(console.row(19), edgeRow(20, 58, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(20), screenRow({20, 58}, {{20, 22, "ENTER DECIMALS IN PERCENTAGE RATES."}}));
    EXPECT_EQ(console.row(21), screenRow({20, 58}, {{21, 26, " ENTER ZERO FOR NON USAGE."}}));
    EXPECT_EQ(console.row(22), edgeRow(20, 58, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(23), screenRow({}, {{23, 20, "F8 = PRINT DATA     F10 = MENU-NO CHANGE"}}));

    struct Colour {
      int row, column, foreground;
    };
    // Samples one cell of each frame, text or label group. The hint in row 21 is sampled at column
    // 27 because its text begins with a blank in column 26.
    for (Colour c : {Colour{3, 6, 2}, {4, 34, 6}, {6, 8, 2}, {9, 30, 2}, {11, 8, 2}, {16, 43, 2}, {19, 20, 2},
                     {20, 22, 6}, {21, 27, 6}, {23, 20, 3}}) {
      EXPECT_EQ(console.cell(c.row, c.column).foreground, c.foreground) << c.row << "," << c.column;
      EXPECT_EQ(console.cell(c.row, c.column).background, 0) << c.row << "," << c.column;
    }
    // The lit field runs from column 15 to column 70, which is 56 cells, although the name ACME
    // ROOFING fills just 12 of them.
    EXPECT_EQ(console.cell(6, 15).background, 7) << "the name field is being edited";
    EXPECT_EQ(console.cell(6, 70).background, 7) << "the name field is 56 wide";
    EXPECT_EQ(console.cursorRow(), 6);
    EXPECT_EQ(console.cursorColumn(), 15);
  });
  console.type("<F10>");
  EXPECT_FALSE(masters::editStandardData(*program));
}

// Each step is a key, then the row and column where the cursor must stand after it. Left-hand
// fields begin in column 29 and right-hand ones in column 65; the general overhead is alone in row
// 15, at column 65. Up on the name, the first field, leaves the cursor where it is.
TEST_F(StandardData, EachFieldLiesOnItsValueAndUpWalksBackTheWayEnterCame) {
  // Enter visits the fields row by row, left before right; Up from a
  // right-hand field goes to the left one, and from the general overhead to
  // the left-hand field above it.
  expectCursorSteps({
      {"<Enter>", 11, 29},  {"<Enter>", 11, 65}, {"<Enter>", 12, 29}, {"<Enter>", 12, 65},
      {"<Enter>", 13, 29},  {"<Enter>", 13, 65}, {"<Enter>", 14, 29}, {"<Enter>", 14, 65},
      {"<Enter>", 15, 65},  {"<Enter>", 16, 29}, {"<Enter>", 16, 65}, {"<Left>", 16, 29},
      {"<Up>", 15, 65},     {"<Up>", 14, 29},    {"<Up>", 13, 29},    {"<Right>", 13, 65},
      {"<Up>", 13, 29},     {"<Up>", 12, 29},    {"<Up>", 11, 29},    {"<Up>", 6, 15},
      {"<Up>", 6, 15},
  });
  console.type("<F10>");
  EXPECT_FALSE(masters::editStandardData(*program));
}

TEST_F(StandardData, DownOnTheLastFieldStaysThereAndOnlyEnterCompletes) {
  // Eleven Enters lead from the name to the twelfth field, the default tax rate at row 16, column
  // 65. Had Down completed the screen, the file would exist by now.
  console.type(enters(11)).type("<Down>").then([&] {
    EXPECT_EQ(console.cursorRow(), 16);
    EXPECT_EQ(console.cursorColumn(), 65);
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
  });
  console.type("5<Down>").then([&] { EXPECT_EQ(console.cursorColumn(), 65); });
  console.type("<Enter>");
  EXPECT_TRUE(masters::editStandardData(*program));
  EXPECT_EQ(console.pendingKeys(), 0u);
  // The 5 was typed before the second Down, so this also shows that Down keeps what was typed in
  // the field.
  EXPECT_EQ(program->companyData.defaultSalesTaxRate, 5);
}

TEST_F(StandardData, ANewUserGetsEmptyDataWithLaborRateOneAndTheNextStartGoesStraightOn) {
  console.then([&] {
    EXPECT_EQ(console.text(4, 34, 46), "STANDARD DATA");
    EXPECT_EQ(console.text(6, 8, 14), "Name:  ");
    EXPECT_EQ(console.text(6, 15, 70), std::string(56, ' '));
    // Rows 11 to 14 hold a rate on each side. Row 15 has one on the right only, and row 16 starts
    // with the labor rate, the one value that is not zero.
    for (int row = 11; row <= 14; ++row) {
      EXPECT_EQ(console.text(row, 29, 33), "0.000") << "row " << row;
      EXPECT_EQ(console.text(row, 65, 69), "0.000") << "row " << row;
    }
    EXPECT_EQ(console.text(15, 65, 69), "0.000");
    EXPECT_EQ(console.text(16, 29, 33), "1.000");
    EXPECT_EQ(console.text(16, 65, 69), "0.000");
  });
  console.type(enters(12));
  masters::loadCompanyDataAtStartUp(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
  // The line is the quoted name, then the eleven rates in the order of allFields, ended by CR LF.
  // The 1 in the tenth place is the labor rate.
  EXPECT_EQ(fileBytes(dataFile()), "\"\",0,0,0,0,0,0,0,0,0,1,0\r\n");

  // No key is queued: showing the screen again would end the test.
  Program nextStart(console, records, settings, printer, clock);
  // Reads the line just written to the same folder. Since the file now exists, the screen is not
  // shown.
  masters::loadCompanyDataAtStartUp(nextStart);
  EXPECT_EQ(nextStart.companyData.defaultLaborRate, 1);
}

TEST_F(StandardData, LeavingAtStartUpWritesNothingAndTheRunGoesOn) {
  for (const char* key : {"<F10>", "<F4>", "<F8>"}) {
    SCOPED_TRACE(key);
    // The keys share one program, so each round has to start from empty data again.
    program->companyData = CompanyData{};
    console.type("ACME<Enter>.5").type(key);
    masters::loadCompanyDataAtStartUp(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
    CompanyData expected;
    // The typed name and rate are dropped, but the labor rate of 1 is set even when the user
    // leaves without saving.
    expected.defaultLaborRate = 1;
    expectHeld(expected);
  }
}

TEST_F(StandardData, CompletingStoresTheFieldsAndWritesTheLine) {
  holdAndSave(acmeData());
  // The name has a comma, and double quotes, which are held and saved as
  // apostrophes. The fields passed with Enter keep the rate their text shows
  // (0.0125 becomes 0.012); the typed ones keep every decimal.
  console.type("ACME \"ROOFING\", INC.<Enter>")
      .type("<Enter>")
      .type("0.08<Enter>")
      .type("<Enter><Enter><Enter>")
      .type(".1.5<Enter>")
      .type("0.05<Enter>")
      .type("<Enter>")
      .type("0.33335<Enter>")
      .type("7.25<Enter>")
      .type("0.0725<Enter>");
  EXPECT_TRUE(masters::editStandardData(*program));
  EXPECT_EQ(console.pendingKeys(), 0u);
  // Rates are written without the zero before the point and without trailing zeros, so 0.10 would
  // be .1 and 0.005 is .005. The comma in the name does no harm inside the quotes.
  EXPECT_EQ(fileBytes(dataFile()), "\"ACME 'ROOFING', INC.\",.15,.08,.02,.012,.005,.1,.05,.08,.33335,7.25,.0725\r\n");
  // The fields not set below were passed with Enter and have at most three decimals, such as 0.15
  // and 0.005, so the shown text gives back the same value.
  CompanyData expected = acmeData();
  expected.companyName = "ACME 'ROOFING', INC.";
  expected.laborInsuranceRate = 0.08;
  expected.outsideInsuranceRate = 0.012;
  expected.commissionRate = 0.1;  // reading stops at the second point
  expected.materialSalesTaxRate = 0.05;
  expected.generalOverheadRate = 0.33335;
  expected.defaultLaborRate = 7.25;
  expected.defaultSalesTaxRate = 0.0725;
  expectHeld(expected);
}

TEST_F(StandardData, AHandEditedFileTooLargeForTheFieldsLeavesTheScreenWholeAndIsSavedBack) {
  const std::string name(70, 'N');
  // A 1 and 308 zeros make 1e308, close to the largest double. The name has 70 characters for a
  // field of 56, and 12345.5 is too wide for the tax rate's field.
  writeFile(dataFile(), "\"" + name + "\",1" + std::string(308, '0') + ",0,0,0,0,0,0,0,0,1,12345.5\r\n");
  ASSERT_TRUE(settings.loadCompanyData(program->companyData));
  console.then([&] {
    EXPECT_EQ(console.row(6), screenRow({6, 73}, {{6, 8, "Name:  " + name.substr(0, 56)}}));
    // A number that does not fit shows as percent signs, seven from column 29 and six from column
    // 65 in row 16, so the frame side in column 73 is not overwritten.
    EXPECT_EQ(console.row(11), screenRow({6, 73}, {{11, 8, "Payroll Taxes:       %%%%%%%"},
                                                   {11, 43, "Insurance on Labor:   0.000"}}));
    EXPECT_EQ(console.row(16), screenRow({6, 73}, {{16, 8, "Default Labor Rate:  1.000"},
                                                   {16, 43, "Default Tax Rate:     %%%%%%"}}));
  });
  console.type(enters(12));
  EXPECT_TRUE(masters::editStandardData(*program));
  CompanyData saved;
  ASSERT_TRUE(settings.loadCompanyData(saved));
  // All 70 characters come back, not the 56 on the screen, and the two large rates keep their
  // values. Passing a field whose text cannot show its value leaves the held value alone.
  EXPECT_EQ(saved.companyName, name);
  EXPECT_EQ(saved.payrollTaxRate, 1e308);
  EXPECT_EQ(saved.defaultSalesTaxRate, 12345.5);
}

TEST_F(StandardData, AStoredRateIsShownAndSavedWithThreeDecimals) {
  CompanyData data;
  data.payrollTaxRate = 0.0625;
  data.defaultLaborRate = 1;
  program->companyData = data;
  console.then([&] { EXPECT_EQ(console.text(11, 29, 33), "0.062"); });
  // Enter on an untouched rate takes the text on the screen as the new value. So 0.0625 becomes
  // 0.062 both in the file and in memory, though nothing was typed.
  console.type(enters(12));
  EXPECT_TRUE(masters::editStandardData(*program));
  EXPECT_EQ(fileBytes(dataFile()), "\"\",.062,0,0,0,0,0,0,0,0,1,0\r\n");
  EXPECT_EQ(program->companyData.payrollTaxRate, 0.062);
}

TEST_F(StandardData, ALaborRateOfNoneIsSavedAsOne) {
  struct Case {
    const char* keys;  // on the labor rate field
    double stored;
    const char* lineEnd;
  };
  // The limit lies between the last typed values: 0.001 counts as no rate and becomes 1, while
  // 0.002 is kept. The <^D> case has no Enter of its own because that key already ends the field;
  // the Enter added after the keys completes the tax rate.
  for (const Case& c : {Case{"0<Enter>", 1, ",1,0\r\n"}, Case{"0.001<Enter>", 1, ",1,0\r\n"},
                        Case{"<^D>", 1, ",1,0\r\n"}, Case{"0.002<Enter>", 0.002, ",.002,0\r\n"}}) {
    SCOPED_TRACE(c.keys);
    program->companyData = CompanyData{};
    // Starts from 14.5, so that a stored 1 must come from the rule and not from the value held
    // before.
    program->companyData.defaultLaborRate = 14.5;
    console.type(enters(10)).type(c.keys).type("<Enter>");
    EXPECT_TRUE(masters::editStandardData(*program));
    EXPECT_EQ(program->companyData.defaultLaborRate, c.stored);
    // A missing file reads as an empty line, which fails the check below with a plain message.
    const std::string line = fileBytes(dataFile()).value_or("");
    EXPECT_TRUE(line.ends_with(c.lineEnd)) << line;
  }
}

TEST_F(StandardData, F8PrintsTheCompanyDataPage) {
  program->companyData = acmeData();
  printer.lines.clear();
  console.type("<F8>");
  EXPECT_FALSE(masters::editStandardData(*program));

  const std::string rule(70, '=');
  const std::vector<std::string> heading = {
      "   ",
      "",
      "",
      rule,
      "                              COMPANY DATA                  03-07-1994",
      rule,
      "",
      "COMPANY NAME:  ACME ROOFING",
      "",
      "OVERHEAD PERCENTAGES:",
      rateLine("Payroll Taxes", "0.1500"),
      rateLine("Insurance on Labor", "0.0625"),
      rateLine("Insurance on Equipment", "0.0200"),
      rateLine("Insurance on Outside Costs", "0.0125"),
      rateLine("Insurance on Quotes", "0.0050"),
      rateLine("Commission on Quotes", "0.1000"),
      rateLine("Material Sales Tax", "0.0725"),
      rateLine("Overhead on Outside Costs", "0.0800"),
      rateLine("General Overhead (Labor, Eqpt & Mats)", "0.3333"),
      "",
      "QUOTE NAME ENTRY DEFAULTS:",
      rateLine("Labor Rate", "14.5000"),
      rateLine("Quotes Sales Tax", "0.0725"),
  };
  std::vector<std::string> page = heading;
  // The heading has 23 lines; the other 43 of the 66-line page are empty, so the comparison also
  // checks that the page is filled to its end.
  page.resize(66);
  EXPECT_EQ(printer.lines, page);
  // The same line counted by hand: the label and 46 blanks fill columns 1 to
  // 59, and the number field's own 5 blanks come before the number.
  EXPECT_EQ(printer.lines[10], "Payroll Taxes" + std::string(46 + 5, ' ') + "0.1500");
  // Counts the lines up to the last one with a rate, not the blank ones that fill the page.
  EXPECT_EQ(program->printer.printedLineCount, 23);
  EXPECT_EQ(printer.jobsBegun, 1);
  EXPECT_EQ(printer.jobsEnded, 1) << "the page is one printer job";
  ASSERT_EQ(printer.jobNames.size(), 1u);
  EXPECT_EQ(printer.jobNames[0].report, "company-data");
  // The company data belongs to no quote, so the job carries a report name and a company but no
  // quote number.
  EXPECT_EQ(printer.jobNames[0].quoteNumber, "");
  EXPECT_EQ(printer.jobNames[0].company, "ACME ROOFING");
  EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

TEST_F(StandardData, LeavingFromTheMenuKeepsTheHeldDataAndTheFile) {
  holdAndSave(acmeData());
  const std::optional<std::string> savedLine = fileBytes(dataFile());
  for (const char* key : {"<F10>", "<F4>", "<F8>"}) {
    SCOPED_TRACE(key);
    printer.lines.clear();
    // The three fields typed are the name, the payroll tax and the labor insurance, and the key is
    // pressed on the fourth field. None of the three may reach the held data or the file.
    console.type("NEW NAME<Enter>.9<Enter>0<Enter>").type(key);
    masters::companyDataChoice(*program);
    EXPECT_EQ(console.pendingKeys(), 0u) << "the company name screen does not follow";
    expectHeld(acmeData());
    EXPECT_EQ(fileBytes(dataFile()), savedLine);
    // This file belongs to the company name screen, which follows only when the standard data is
    // completed.
    EXPECT_FALSE(std::filesystem::exists(folder / "TRVNNADR.DAT"));
  }
  // F8 printed the values held before the screen, not those typed on it.
  ASSERT_EQ(printer.lines.size(), 66u);
  // The printer is cleared in each round and F8 is the last key, so these lines are from the F8
  // round.
  EXPECT_EQ(printer.lines[7], "COMPANY NAME:  ACME ROOFING");
  EXPECT_EQ(printer.lines[10], rateLine("Payroll Taxes", "0.1500"));
}

TEST_F(StandardData, AtStartUpAPrinterFaultBringsTheScreenBack) {
  // The printer takes ten lines and then reports that it is out of paper, in the middle of the
  // page. At start-up this must not end the run: the screen comes back and F10 can still leave it.
  printer.failAfterLines(10, failure::outOfPaper);
  console.type("<F8>").then([&] {
    EXPECT_EQ(console.text(4, 34, 46), "STANDARD DATA");
    EXPECT_EQ(console.text(16, 29, 33), "1.000");
  });
  console.type("<F10>");
  masters::loadCompanyDataAtStartUp(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(printer.lines.size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

TEST_F(StandardData, AtStartUpAFailedSaveBringsTheScreenBackWithLaborRateOne) {
  savesFail = true;
  // The keys fill all twelve fields: the name, .15, eight fields passed over, 7 as the labor rate
  // and Enter on the tax rate. That last Enter starts the save that fails, and the check plays
  // when the screen is shown again.
  console.type("ACME<Enter>.15<Enter>").type(enters(8)).type("7<Enter><Enter>").then([&] {
    // The typed values are held; only the labor rate starts over.
    EXPECT_EQ(console.text(6, 8, 18), "Name:  ACME");
    EXPECT_EQ(console.text(11, 29, 33), "0.150");
    EXPECT_EQ(console.text(16, 29, 33), "1.000");
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
    // From here saves succeed, so the second pass of twelve Enters can finish the start-up.
    savesFail = false;
  });
  console.type(enters(12));
  masters::loadCompanyDataAtStartUp(failingProgram);
  EXPECT_EQ(console.pendingKeys(), 0u);
  // The labor rate is 1, not the 7 typed in the first pass, as the second pass took the value the
  // screen had gone back to.
  EXPECT_EQ(fileBytes(dataFile()), "\"ACME\",.15,0,0,0,0,0,0,0,0,1,0\r\n");
}

TEST_F(StandardData, FromTheMenuFailuresReachTheCaller) {
  // Gives the code of the Failure that came out of the choice, or 0 when it returned normally. Any
  // other exception goes on to the test framework and fails the test.
  auto failureCodeOf = [&](Program& target) {
    try {
      masters::companyDataChoice(target);
    } catch (const Failure& failure) {
      return failure.code();
    }
    return 0;
  };
  printer.failAfterLines(3, failure::outOfPaper);
  console.type("<F8>");
  EXPECT_EQ(failureCodeOf(*program), failure::outOfPaper);

  savesFail = true;
  console.type(enters(12));
  // The ENOSPC from the settings' function arrives as the program's own code diskFull. The twelve
  // Enters are used up and no more are asked for, so the screen was not shown again as it is at
  // start-up.
  EXPECT_EQ(failureCodeOf(failingProgram), failure::diskFull);
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

}  // namespace
}  // namespace tarven
