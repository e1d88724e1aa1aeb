/*
 * Checks how SettingsFiles keeps company data and the company address, each as one line of quoted
 * texts and plain numbers in a file of its own. Most tests either save a value and compare the
 * file's exact bytes, or write chosen bytes and see what a load accepts and which fields it fills.
 * The writer is held to one form, while the reader also takes hand-edited variants, so the two
 * directions have separate cases. Tests share a fixture that points the settings at a temporary
 * folder. The last tests make each step of a save fail in turn and feed the reader random input,
 * saving and reloading whatever it accepts.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace tarven::store {
namespace {

using testing_support::TempFolder;
using testing_support::fileText;
using testing_support::writeFile;

// Directory order is unspecified, so comparing the result with a list is sound only while at most
// one file is expected.
std::vector<std::string> fileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// The eleven numbers in the order they stand on the file's line, so that one comparison covers
// them all. The name is left out and has to be compared separately.
std::vector<double> numbersOf(const CompanyData& data) {
  return {data.payrollTaxRate,      data.laborInsuranceRate,  data.equipmentInsuranceRate, data.outsideInsuranceRate,
          data.quoteInsuranceRate,  data.commissionRate,      data.materialSalesTaxRate,   data.outsideOverheadRate,
          data.generalOverheadRate, data.defaultLaborRate,    data.defaultSalesTaxRate};
}

// The name holds a comma, which must not be taken for a separator, and the numbers all differ, so
// two fields swapped on the line would show. sampleLine spells out these same values; change both
// together.
CompanyData sampleData() {
  CompanyData data;
  data.companyName = "SMITH, JONES & CO.";
  data.payrollTaxRate = 0.15;
  data.laborInsuranceRate = 0.062;
  data.equipmentInsuranceRate = 0.02;
  data.outsideInsuranceRate = 0;
  data.quoteInsuranceRate = 0.005;
  data.commissionRate = 0.1;
  data.materialSalesTaxRate = 0.0625;
  data.outsideOverheadRate = 0.125;
  data.generalOverheadRate = 0.3;
  data.defaultLaborRate = 14.5;
  data.defaultSalesTaxRate = 0.06;
  return data;
}
// Tests cut this line by position, counting on its last two bytes being CR and LF.
const std::string sampleLine = "\"SMITH, JONES & CO.\",.15,.062,.02,0,.005,.1,.0625,.125,.3,14.5,.06\r\n";

class SettingsTest : public testing::Test {
 protected:
  TempFolder folder;
  // Must stay declared after folder: members are built in order of declaration, and this one takes
  // the folder's path.
  SettingsFiles settings{folder.path()};
};

TEST_F(SettingsTest, WritesCompanyDataAsOneExactLineAndReadsItBack) {
  settings.saveCompanyData(sampleData());
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), sampleLine);

  CompanyData loaded;
  EXPECT_TRUE(settings.loadCompanyData(loaded));
  EXPECT_EQ(loaded.companyName, "SMITH, JONES & CO.");
  EXPECT_EQ(numbersOf(loaded), numbersOf(sampleData()));
}

struct NumberTextCase {
  const char* what;
  double value;
  std::string text;
};

// GoogleTest finds this by its name and argument type, and prints the case's words instead of its
// raw bytes when a test fails.
void PrintTo(const NumberTextCase& c, std::ostream* out) { *out << c.what; }

// A rate saved in the company data: the text it is written as, and the double
// that text reads back as.
class NumberText : public SettingsTest, public testing::WithParamInterface<NumberTextCase> {};

// The value goes into the first number on the line and every other field stays as constructed. The
// ten zeros after it therefore also pin that a new CompanyData has a labor rate of 0; the 1 seen
// in other tests comes from loading.
TEST_P(NumberText, IsTheShortestPlainTextThatReadsBackWithinSixteenDigits) {
  const NumberTextCase& c = GetParam();
  CompanyData data;
  data.payrollTaxRate = c.value;
  settings.saveCompanyData(data);
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), "\"\"," + c.text + ",0,0,0,0,0,0,0,0,0,0\r\n");

  CompanyData loaded;
  EXPECT_TRUE(settings.loadCompanyData(loaded));
  // The expected double is parsed from the text, not taken from c.value, because rounding to 16
  // digits can change the value: 123456789.123456789 is saved as 123456789.1234568 and comes back
  // as that neighbour.
  double expected = 0;
  std::from_chars(c.text.data(), c.text.data() + c.text.size(), expected);
  EXPECT_EQ(loaded.payrollTaxRate, expected);
}

// Large and small values are spelled out digit by digit because the reader refuses exponents, as
// the refused-file cases show.
INSTANTIATE_TEST_SUITE_P(
    Settings, NumberText,
    testing::Values(
        NumberTextCase{"0.15 is written .15", 0.15, ".15"}, NumberTextCase{"14.5 is written 14.5", 14.5, "14.5"},
        NumberTextCase{"14 is written 14", 14, "14"}, NumberTextCase{"0 is written 0", 0, "0"},
        NumberTextCase{"minus 0 is written 0", -0.0, "0"},
        NumberTextCase{"minus 2.25 is written minus 2.25", -2.25, "-2.25"},
        NumberTextCase{"minus 0.5 is written minus .5", -0.5, "-.5"},
        NumberTextCase{"0.00001 is written .00001", 0.00001, ".00001"},
        NumberTextCase{"1e20 is written in 21 digits", 1e20, "100000000000000000000"},
        NumberTextCase{"a third is written in 16 digits", 1.0 / 3, ".3333333333333333"},
        // The double nearest 0.07 lies a little above it, by enough to show in
        // sixteen digits; the two digits of .07 read back as that same double.
        NumberTextCase{"0.07 is written .07", 0.07, ".07"},
        NumberTextCase{"0.072 is written .072", 0.072, ".072"}, NumberTextCase{"7 is written 7", 7, "7"},
        NumberTextCase{"1e308 is written in 309 digits", 1e308, "1" + std::string(308, '0')},
        // Doubles that need 17 digits are rounded to 16, which reads back as
        // a neighbour.
        NumberTextCase{"a double of 17 digits is rounded to 16", 123456789.123456789, "123456789.1234568"},
        NumberTextCase{"0.1 plus 0.2 is written .3", 0.1 + 0.2, ".3"}),
    testing_support::NamedByWhat());

// The largest double is about 1.7976931348623157e308. Its 16 digits round up to
// 1.797693134862316e308, which lies beyond the range of a double, yet the load must give back the
// largest double instead of refusing its own file.
TEST_F(SettingsTest, ReadsBackTheLargestDoublesThatSixteenDigitsRoundPastTheLimit) {
  const double largest = std::numeric_limits<double>::max();
  for (const double value : {largest, std::nextafter(largest, 0.0), -largest}) {
    CompanyData data;
    data.defaultLaborRate = value;
    settings.saveCompanyData(data);
    CompanyData loaded;
    EXPECT_TRUE(settings.loadCompanyData(loaded)) << value;
    // The neighbour just below the largest rounds to the same 16 digits, so it too comes back as
    // the largest; copysign covers the negative case.
    EXPECT_EQ(loaded.defaultLaborRate, std::copysign(largest, value));
  }
}

// The double just above 1e23 needs 17 digits; its 16, a 1 and 23 zeros, read
// back as the double nearest 1e23, and a save of what was loaded writes the
// same bytes again.
TEST_F(SettingsTest, AFileSavedOnceSavesAsTheSameBytesAgain) {
  CompanyData data;
  data.defaultLaborRate = std::nextafter(1e23, 2e23);
  settings.saveCompanyData(data);
  const std::string saved = fileText(folder / "TRVNCDTA.DAT");
  CompanyData loaded;
  ASSERT_TRUE(settings.loadCompanyData(loaded));
  EXPECT_EQ(loaded.defaultLaborRate, 1e23);
  settings.saveCompanyData(loaded);
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), saved);
}

TEST_F(SettingsTest, WritesTheAddressAsFourQuotedTextsWithQuotesAsApostrophes) {
  // A double quote within a text would read as its closing quote. The replacement is one way: the
  // load below returns the apostrophe.
  settings.saveCompanyAddress({"12\" PIPE, INC.", "(555)123-4567", "", "SPRINGFIELD, IL 62701"});
  EXPECT_EQ(fileText(folder / "TRVNNADR.DAT"), "\"12' PIPE, INC.\",\"(555)123-4567\",\"\",\"SPRINGFIELD, IL 62701\"\r\n");

  CompanyAddress loaded;
  EXPECT_TRUE(settings.loadCompanyAddress(loaded));
  EXPECT_EQ(loaded.name, "12' PIPE, INC.");
  EXPECT_EQ(loaded.phone, "(555)123-4567");
  EXPECT_EQ(loaded.address, "");
  EXPECT_EQ(loaded.cityStateZip, "SPRINGFIELD, IL 62701");
}

// Fields are filled as the line is read, so a failed load can leave a mix of new and old values.
// Callers have to look at the result before relying on the data.
TEST_F(SettingsTest, APartialFileLoadsWhatItHoldsAndFails) {
  writeFile(folder / "TRVNCDTA.DAT", "\"ACME\",.15,.1,.2\r\n");
  CompanyData data;
  data.outsideInsuranceRate = 7;
  data.defaultLaborRate = 9;
  EXPECT_FALSE(settings.loadCompanyData(data));
  EXPECT_EQ(data.companyName, "ACME");
  EXPECT_EQ(data.payrollTaxRate, 0.15);
  EXPECT_EQ(data.laborInsuranceRate, 0.1);
  EXPECT_EQ(data.equipmentInsuranceRate, 0.2);
  EXPECT_EQ(data.outsideInsuranceRate, 7) << "a value the file does not hold was changed";
  // Set to 9 above and missing from the file, yet 1 afterwards: the load gives the labor rate its
  // default even when it fails, unlike the insurance rate, which keeps its 7.
  EXPECT_EQ(data.defaultLaborRate, 1);

  writeFile(folder / "TRVNNADR.DAT", "\"ACME\",\"555-1234\"\r\n");
  CompanyAddress address{"", "", "OLD STREET", ""};
  EXPECT_FALSE(settings.loadCompanyAddress(address));
  EXPECT_EQ(address.name, "ACME");
  EXPECT_EQ(address.phone, "555-1234");
  EXPECT_EQ(address.address, "OLD STREET");
}

struct RefusedFileCase {
  const char* what;
  std::string content;
};

// Also keeps the megabyte of text in the huge-file case out of failure messages.
void PrintTo(const RefusedFileCase& c, std::ostream* out) { *out << c.what; }

// A company data file that is not one whole line of the name and eleven
// numbers does not load.
class RefusedFile : public SettingsTest, public testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedFile, DoesNotLoad) {
  writeFile(folder / "TRVNCDTA.DAT", GetParam().content);
  CompanyData data;
  EXPECT_FALSE(settings.loadCompanyData(data));
}

// Begins with the comma that follows the name. Cases that need their own first number use
// substr(4), which drops the four characters \",.15\" and leaves the other ten numbers.
const std::string sampleNumbers = ",.15,.062,.02,0,.005,.1,.0625,.125,.3,14.5,.06";

// Most cases differ from a good line in one respect, so each pins one rule. The binary case gives
// its length explicitly because its first byte is a NUL, which would otherwise end the string at
// once. The huge file is well formed apart from its size.
INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedFile,
    testing::Values(RefusedFileCase{"an empty file", ""}, RefusedFileCase{"no line end", "\"ACME\"" + sampleNumbers},
                    RefusedFileCase{"CR alone", "\"ACME\"" + sampleNumbers + "\r"},
                    RefusedFileCase{"LF CR", "\"ACME\"" + sampleNumbers + "\n\r"},
                    RefusedFileCase{"a second line", sampleLine + sampleLine},
                    RefusedFileCase{"a twelfth number", "\"ACME\"" + sampleNumbers + ",1\r\n"},
                    RefusedFileCase{"a name without quotes", "ACME" + sampleNumbers + "\r\n"},
                    RefusedFileCase{"an unclosed quote", "\"ACME" + sampleNumbers + "\r\n"},
                    RefusedFileCase{"a blank before a number", "\"ACME\", .15" + sampleNumbers.substr(4) + "\r\n"},
                    RefusedFileCase{"an exponent", "\"ACME\",1E-2" + sampleNumbers.substr(4) + "\r\n"},
                    RefusedFileCase{"two points", "\"ACME\",1.2.3" + sampleNumbers.substr(4) + "\r\n"},
                    RefusedFileCase{"a sign alone", "\"ACME\",-" + sampleNumbers.substr(4) + "\r\n"},
                    RefusedFileCase{"a number too large for a double",
                                    "\"ACME\"," + std::string(400, '9') + sampleNumbers.substr(4) + "\r\n"},
                    RefusedFileCase{"binary bytes", std::string("\x00\xff\x1a\x80\"\r\n", 6)},
                    RefusedFileCase{"a huge file", "\"" + std::string(1 << 20, 'A') + "\"" + sampleNumbers + "\r\n"}),
    testing_support::NamedByWhat());

TEST_F(SettingsTest, NoFileAtAllDoesNotLoadAndLeavesTheDefaults) {
  CompanyData data;
  EXPECT_FALSE(settings.loadCompanyData(data));
  EXPECT_EQ(data.defaultLaborRate, 1);
}

TEST_F(SettingsTest, ReadsALineEndedByLFAloneAsAFileEditedByHand) {
  // Takes off both CR and LF, then puts back LF alone.
  writeFile(folder / "TRVNCDTA.DAT", sampleLine.substr(0, sampleLine.size() - 2) + "\n");
  CompanyData data;
  EXPECT_TRUE(settings.loadCompanyData(data));
  EXPECT_EQ(data.companyName, "SMITH, JONES & CO.");
  EXPECT_EQ(numbersOf(data), numbersOf(sampleData()));
  writeFile(folder / "TRVNNADR.DAT", "\"ACME\",\"555-1234\",\"1 MAIN ST\",\"SPRINGFIELD\"\n");
  CompanyAddress address;
  EXPECT_TRUE(settings.loadCompanyAddress(address));
  EXPECT_EQ(address.cityStateZip, "SPRINGFIELD");
  // Written again, the line ends with CR LF.
  settings.saveCompanyData(data);
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), sampleLine);
}

TEST_F(SettingsTest, ReadsNumbersWrittenWithSixteenDigitsAsBefore) {
  // The texts that earlier runs wrote for 0.07 and 0.072.
  writeFile(folder / "TRVNCDTA.DAT", "\"A\",.07000000000000001,.07199999999999999,0,0,0,0,0,0,0,1,0\r\n");
  CompanyData data;
  EXPECT_TRUE(settings.loadCompanyData(data));
  // Doubles near 0.07 lie about 1.4e-17 apart, so a text 1e-17 above .07 is still nearest to the
  // same double, and exact comparison holds.
  EXPECT_EQ(data.payrollTaxRate, 0.07);
  EXPECT_EQ(data.laborInsuranceRate, 0.072);
  settings.saveCompanyData(data);
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), "\"A\",.07,.072,0,0,0,0,0,0,0,1,0\r\n");
}

// The reader takes forms the writer does not produce: a zero before the point, extra leading
// zeros, and a point with no digits after it.
TEST_F(SettingsTest, ReadsLeadingZerosAndABarePoint) {
  writeFile(folder / "TRVNCDTA.DAT", "\"A\",0.15,014.,-00.5,0,0,0,0,0,0,1,0\r\n");
  CompanyData data;
  EXPECT_TRUE(settings.loadCompanyData(data));
  EXPECT_EQ(data.payrollTaxRate, 0.15);
  EXPECT_EQ(data.laborInsuranceRate, 14);
  EXPECT_EQ(data.equipmentInsuranceRate, -0.5);
}

TEST_F(SettingsTest, EveryCutOfALineFailsAndTheWholeLineLoads) {
  // Runs from the empty file up to and including the full length, the one pass that must load. The
  // cut one byte short ends in CR alone and must fail.
  for (std::size_t length = 0; length <= sampleLine.size(); ++length) {
    writeFile(folder / "TRVNCDTA.DAT", sampleLine.substr(0, length));
    CompanyData data;
    EXPECT_EQ(settings.loadCompanyData(data), length == sampleLine.size()) << "first " << length << " bytes";
  }
}

TEST_F(SettingsTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryBehind) {
  settings.saveCompanyData(sampleData());

  int stepCount = 0;
  // The callback gets the number of each step, counted from 1, and returns 0 to let it proceed or
  // an errno value to make it fail. This one only records the last number reached.
  SettingsFiles counting(folder.path(), [&](int step) {
    stepCount = step;
    return 0;
  });
  CompanyData changed = sampleData();
  changed.companyName = "NEW NAME";
  // Saves the unchanged sample, so the file still holds sampleLine when the failing saves begin.
  counting.saveCompanyData(sampleData());
  ASSERT_GE(stepCount, 4) << "the check below would fail too few steps";

  for (int failing = 1; failing <= stepCount; ++failing) {
    // One new object for each failing step; ENOSPC must surface as a Failure with the code
    // diskFull.
    SettingsFiles failingSave(folder.path(), [&](int step) { return step == failing ? ENOSPC : 0; });
    try {
      failingSave.saveCompanyData(changed);
      ADD_FAILURE() << "step " << failing << " failed and the save went on";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), failure::diskFull) << "step " << failing;
    }
    // Checked after every failing step, so the old file must stay whole up to the very last one.
    EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT"), sampleLine) << "step " << failing;
    EXPECT_EQ(fileNames(folder.path()), std::vector<std::string>{"TRVNCDTA.DAT"}) << "step " << failing;
  }

  // The earlier failures must not hinder a later save. The 11 characters compared are the quoted
  // name and its comma.
  settings.saveCompanyData(changed);
  EXPECT_EQ(fileText(folder / "TRVNCDTA.DAT").substr(0, 11), "\"NEW NAME\",");
}

// Random bytes and damaged copies of a real line: the reader must never
// crash or read out of bounds, and whatever it accepts must survive a save.
TEST_F(SettingsTest, SurvivesRandomAndDamagedInput) {
  // A fixed seed, so a failing round can be repeated with the same library.
  std::mt19937 random(20260101);
  // Repeated characters are drawn more often, which favours quotes, commas, points and signs.
  const std::string alphabet = "\"\",,,...--0123456789\r\nAZ \x1a\xff";
  // Gives 0 to size - 1. The size must not be 0, or the subtraction would wrap round to a huge
  // upper bound.
  auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };

  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string content = sampleLine;
    switch (round % 3) {
      case 0:  // random bytes, mostly of the line's own characters
        content.assign(pick(120), ' ');
        // About one byte in four is drawn from all 256 values, the rest from the alphabet.
        for (char& c : content) c = pick(4) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(alphabet.size())];
        break;
      case 1:  // one byte changed
        content[pick(content.size())] = static_cast<char>(pick(256));
        break;
      case 2:  // cut short, then a byte added or not
        // The new length is at least one byte short of the line. Losing only the LF and then
        // drawing it again restores the whole line, so this case can be accepted.
        content.resize(pick(content.size()));
        if (pick(2) == 0) content += alphabet[pick(alphabet.size())];
        break;
    }
    writeFile(folder / "TRVNCDTA.DAT", content);
    CompanyData data;
    // Refusal is a fine outcome for damaged input; only accepted lines go on to the save check.
    if (!settings.loadCompanyData(data)) continue;
    ++accepted;
    settings.saveCompanyData(data);
    CompanyData again;
    ASSERT_TRUE(settings.loadCompanyData(again)) << "a saved line was refused: " << fileText(folder / "TRVNCDTA.DAT");
    EXPECT_EQ(again.companyName, data.companyName);
    // A minus 0 that was saved as 0 still compares equal here.
    EXPECT_EQ(numbersOf(again), numbersOf(data));
  }
  EXPECT_GT(accepted, 0) << "no input was accepted, so the save check never ran";
}

}  // namespace
}  // namespace tarven::store
