/*
 * Drives the company address screen with scripted keys and checks what is drawn, held in memory
 * and written to TRVNNADR.DAT. A test queues keys and callbacks on the console first; the call
 * into masters then consumes them, and a callback runs when the script reaches it. Zero pending
 * keys at the end shows that the screen used the whole script. failingProgram works on the same
 * console and folder, but saves through a settings object whose writes can be made to fail in
 * mid-script.
 */
#include <cerrno>
#include <optional>
#include <string>
#include <tuple>

#include "base/failure.h"
#include "masters/screens.h"
#include "program_fixture.h"
#include "screen_text.h"
#include "support/case_names.h"

namespace tarven {
namespace {

using store::CompanyAddress;
using testing_support::edgeRow;
using testing_support::fileBytes;
using testing_support::ProgramFixture;
using testing_support::screenRow;

// The tuple holds references, so use it while the address still lives. A field added to
// CompanyAddress has to be listed here too, or expectHeld ignores it.
auto allFields(const CompanyAddress& a) { return std::tie(a.name, a.phone, a.address, a.cityStateZip); }

const CompanyAddress acmeAddress{"ACME ROOFING", "555-0100", "12 MAIN ST", "SPRINGFIELD, IL 62701"};
// The quotes keep the comma inside the last field from splitting it; the line ends in CR LF.
const std::string acmeLine = "\"ACME ROOFING\",\"555-0100\",\"12 MAIN ST\",\"SPRINGFIELD, IL 62701\"\r\n";

// Twelve Enters run through the company data form, which companyDataChoice shows before it comes
// to the address.
const std::string standardDataCompleted =
    "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>";

class CompanyAddressScreen : public ProgramFixture {
 protected:
  std::filesystem::path addressFile() const { return folder / "TRVNNADR.DAT"; }

  void expectHeld(const CompanyAddress& expected) {
    EXPECT_EQ(allFields(program->companyAddress), allFields(expected));
  }

  // A program over the same folder whose saves fail, as on a full disk,
  // while savesFail is on.
  bool savesFail = false;
  // The lambda reads savesFail at every call, so a callback can turn failure on or off while the
  // screen runs. A result of 0 lets the write go ahead; ENOSPC is the system's number for a full
  // disk. failingProgram is built from this object, so the order of declaration matters.
  store::SettingsFiles failingSettings{folder.path(), [this](int) { return savesFail ? ENOSPC : 0; }};
  Program failingProgram{console, records, failingSettings, printer, clock};
};

TEST_F(CompanyAddressScreen, IsDrawnCellForCellWithEveryFieldEmpty) {
  program->companyAddress = acmeAddress;
  // Runs before the first key is taken, so it sees the screen as first drawn.
  console.then([&] {
    EXPECT_EQ(console.row(6), edgeRow(13, 69, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(7), screenRow({13, 69}, {{7, 28, "COMPANY NAME INFORMATION"}}));
    EXPECT_EQ(console.row(8), edgeRow(13, 69, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(9), edgeRow(13, 69, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(10), screenRow({13, 69}, {{10, 15, "Name:"}}));
    EXPECT_EQ(console.row(11), screenRow({13, 69}, {}));
    EXPECT_EQ(console.row(12), screenRow({13, 69}, {{12, 15, "Phone:"}}));
    EXPECT_EQ(console.row(14), screenRow({13, 69}, {{14, 15, "Address:"}}));
    EXPECT_EQ(console.row(16), screenRow({13, 69}, {{16, 15, "City-State-Zip:"}}));
    EXPECT_EQ(console.row(17), edgeRow(13, 69, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.row(19), edgeRow(31, 49, ui::box::topLeft, ui::box::topRight));
    EXPECT_EQ(console.row(20), screenRow({31, 49}, {{20, 33, "F10 = NO CHANGE"}}));
    EXPECT_EQ(console.row(21), edgeRow(31, 49, ui::box::bottomLeft, ui::box::bottomRight));
    EXPECT_EQ(console.cell(6, 13).foreground, 2);
    EXPECT_EQ(console.cell(7, 28).foreground, 6);
    EXPECT_EQ(console.cell(10, 15).foreground, 2);
    EXPECT_EQ(console.cell(20, 33).foreground, 2);
    // The name field is being edited, blank although a name is held.
    EXPECT_EQ(console.cell(10, 27).background, 7);
    // Columns 27 to 66 make the name field 40 wide.
    EXPECT_EQ(console.cell(10, 66).background, 7);
    EXPECT_EQ(console.cursorRow(), 10);
    EXPECT_EQ(console.cursorColumn(), 27);
  });
  // Enter moves to the phone field, 13 blanks in columns 27 to 39.
  console.type("<Enter>").then([&] {
    EXPECT_EQ(console.text(12, 27, 39), std::string(13, ' '));
    EXPECT_EQ(console.cursorColumn(), 27);
  });
  console.type("<Enter>").then([&] { EXPECT_EQ(console.cursorColumn(), 32); });
  // From the address, Up twice reaches the name; Down three times passes phone and address and
  // stops on the city line, row 16.
  console.type("<Up><Up><Down><Down><Down>").then([&] {
    EXPECT_EQ(console.cursorRow(), 16);
    EXPECT_EQ(console.cursorColumn(), 32);
  });
  console.type("<F10>");
  masters::editCompanyAddress(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

struct AddressCase {
  const char* what;
  const char* keys;
  CompanyAddress stored;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup and prints the keys of a failing case instead
// of its raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.keys; }

// The fixture already brings in testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class CompletingTheAddress : public CompanyAddressScreen, public testing::WithParamInterface<AddressCase> {};

TEST_P(CompletingTheAddress, SavesTheFieldsAsTyped) {
  const AddressCase& c = GetParam();
  // Old texts in all four fields show up in the result if the screen keeps any of them.
  program->companyAddress = {"OLD NAME", "OLD PHONE", "OLD ADDRESS", "OLD CITY"};
  console.type(c.keys);
  masters::editCompanyAddress(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
  expectHeld(c.stored);
  EXPECT_EQ(fileBytes(addressFile()), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    CompanyAddressScreen, CompletingTheAddress,
    testing::Values(
        AddressCase{"nothing typed saves four empty texts whatever was held", "<Enter><Enter><Enter><Enter>", {},
                    "\"\",\"\",\"\",\"\"\r\n"},
        AddressCase{"four typed texts are saved as typed",
                    "ACME ROOFING<Enter>555-0100<Enter>12 MAIN ST<Enter>SPRINGFIELD, IL 62701<Enter>", acmeAddress,
                    acmeLine},
        AddressCase{"Down on the last field stays there and only Enter completes",
                    "<Enter><Enter><Enter><Down>X<Enter>", {"", "", "", "X"}, "\"\",\"\",\"\",\"X\"\r\n"}),
    testing_support::NamedByWhat());

TEST_F(CompanyAddressScreen, AFunctionKeyLeavesEverythingAsItWas) {
  program->companyAddress = acmeAddress;
  settings.saveCompanyAddress(acmeAddress);
  // Each script finishes the name and leaves the phone half typed, so both kinds of input have to
  // be dropped.
  for (const char* key : {"<F10>", "<F4>", "<F8>"}) {
    SCOPED_TRACE(key);
    console.type("NEW NAME<Enter>NEW").type(key);
    masters::editCompanyAddress(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    expectHeld(acmeAddress);
    EXPECT_EQ(fileBytes(addressFile()), acmeLine);
  }
  EXPECT_TRUE(printer.lines.empty());
}

TEST_F(CompanyAddressScreen, LoadReadsTheFileWithoutAScreen) {
  settings.saveCompanyAddress(acmeAddress);
  // No key is queued: showing the screen would end the test.
  EXPECT_TRUE(masters::loadCompanyAddress(*program));
  expectHeld(acmeAddress);
}

TEST_F(CompanyAddressScreen, LoadWithoutTheFileShowsTheScreenAndAFailureThereShowsItAgain) {
  // The first save fails, so the screen returns with the name blank again; the callback then lets
  // the second save succeed.
  savesFail = true;
  console.type("ACME ROOFING<Enter><Enter><Enter><Enter>").then([&] {
    EXPECT_EQ(console.text(7, 28, 51), "COMPANY NAME INFORMATION");
    EXPECT_EQ(console.text(10, 27, 66), std::string(40, ' '));
    savesFail = false;
  });
  console.type("ACME ROOFING<Enter>555-0100<Enter>12 MAIN ST<Enter>SPRINGFIELD, IL 62701<Enter>");
  // False tells that the address came from the screen; loading from an existing file returns true.
  EXPECT_FALSE(masters::loadCompanyAddress(failingProgram));
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(fileBytes(addressFile()), acmeLine);
}

TEST_F(CompanyAddressScreen, MenuChoiceWithoutTheFileEntersTheAddressAfterTheCompanyData) {
  console.type(standardDataCompleted).then([&] {
    EXPECT_TRUE(std::filesystem::exists(folder / "TRVNCDTA.DAT")) << "the company data is saved first";
    EXPECT_EQ(console.text(7, 28, 51), "COMPANY NAME INFORMATION");
  });
  console.type("ACME ROOFING<Enter>555-0100<Enter>12 MAIN ST<Enter>SPRINGFIELD, IL 62701<Enter>");
  masters::companyDataChoice(*program);
  EXPECT_EQ(console.pendingKeys(), 0u) << "the address screen is shown once";
  expectHeld(acmeAddress);
  EXPECT_EQ(fileBytes(addressFile()), acmeLine);
}

TEST_F(CompanyAddressScreen, MenuChoiceWithTheFileAsksBeforeOfferingItForChange) {
  settings.saveCompanyAddress(acmeAddress);
  // Any answer but Y keeps the saved address, Enter included.
  for (const char* answer : {"<Enter>", "n", "<F10>"}) {
    SCOPED_TRACE(answer);
    console.type(standardDataCompleted).then([&] {
      EXPECT_EQ(console.text(24, 20, 58), "CHANGE COMPANY NAME INFORMATION? (Y/N) ");
      EXPECT_EQ(console.cell(24, 20).foreground, 4);
    });
    // One key answers the question; no Enter follows it.
    console.type(answer);
    masters::companyDataChoice(*program);
    EXPECT_EQ(console.pendingKeys(), 0u);
    EXPECT_EQ(fileBytes(addressFile()), acmeLine);
  }
  // Y shows the screen, where F10 still keeps it.
  console.type(standardDataCompleted).type("y").then([&] {
    EXPECT_EQ(console.text(7, 28, 51), "COMPANY NAME INFORMATION");
  });
  console.type("NEW NAME<F10>");
  masters::companyDataChoice(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
  // This test writes just the file, so the held address was read from there.
  expectHeld(acmeAddress);
  EXPECT_EQ(fileBytes(addressFile()), acmeLine);
}

TEST_F(CompanyAddressScreen, MenuChoiceWithTheFileLetsAFailedSaveReachTheCaller) {
  settings.saveCompanyAddress(acmeAddress);
  // Failure starts after the Y, when the company data is already saved; earlier it would stop that
  // save instead. Unlike loadCompanyAddress, which shows the screen again, this path passes the
  // Failure on.
  console.type(standardDataCompleted).type("Y").then([&] { savesFail = true; });
  console.type("NEW NAME<Enter><Enter><Enter><Enter>");
  try {
    masters::companyDataChoice(failingProgram);
    ADD_FAILURE() << "the failed save was not raised";
  } catch (const Failure& raised) {
    EXPECT_EQ(raised.code(), failure::diskFull);
  }
  EXPECT_EQ(console.pendingKeys(), 0u);
  EXPECT_EQ(fileBytes(addressFile()), acmeLine);
}

}  // namespace
}  // namespace tarven
