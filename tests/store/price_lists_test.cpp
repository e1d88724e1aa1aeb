// Price lists: figures and CSV rows as the files carry them, the export of
// the three files, and the import of master items, which takes a whole file
// or nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "run_file_utility.h"
#include "store/csv.h"
#include "store/fault_injection.h"
#include "store/price_lists.h"
#include "store_fixture.h"
#include "support/case_names.h"
#include "ui/kit.h"

namespace tarven::store::testing_store {
namespace {

// Binary mode keeps CR, LF and NUL bytes as the caller gives them. The stream is a temporary,
// closed at the end of the statement, so a utility run started on the next line finds the whole
// text on the disk. An existing file is replaced, which lets a loop use one path for all its
// cases.
void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An empty or blank text reads as 0 without a fault, and this is what gives an imported item zeros
// for its empty cost cells. A plus sign, leading zeros, a dollar sign, and a point with digits on
// only one side are all taken.
TEST(Figures, ReadAsPriceListsAndSpreadsheetsWriteThem) {
  const struct {
    std::string_view text;
    double value;
  } figures[] = {
      {"", 0},          {"  ", 0},         {"12", 12},        {"1,234.50", 1234.5}, {"1,234,567", 1234567},
      {"+3", 3},        {".5", 0.5},       {"7.", 7},         {" 0.1 ", 0.1},       {"0012", 12},
      {"123,456.789", 123456.789},         {"+1,234", 1234},  {"$12", 12},
  };
  for (const auto& each : figures) {
    const FigureRead read = readFigure(each.text);
    EXPECT_EQ(read.fault, "") << '"' << each.text << '"';
    // Compared exactly, with no tolerance: "0.1" must come back as the very double that the
    // compiler makes of 0.1.
    EXPECT_EQ(read.value, each.value) << '"' << each.text << '"';
  }
}

// The texts pin down which fault wins when several apply. The commas are judged before the sign:
// "-1,234" is well grouped and gets the minus fault, while "-1,23,456" gets the comma fault.
// "-Infinity" is named as infinity, not as negative. "-0" is refused for its sign although its
// value is zero.
TEST(Figures, RefuseWhatDoesNotReadAsOneNumber) {
  const struct {
    std::string_view text;
    std::string_view fault;
  } refused[] = {
      {"1.234,50", "\"1.234,50\" is not a figure: a comma may only stand between thousands, before the point"},
      {"12,34", "\"12,34\" is not a figure: a comma may only stand between thousands, before the point"},
      {",123", "\",123\" is not a figure: a comma may only stand between thousands, before the point"},
      {"1234,567", "\"1234,567\" is not a figure: a comma may only stand between thousands, before the point"},
      {"1,23,456", "\"1,23,456\" is not a figure: a comma may only stand between thousands, before the point"},
      {"12,3456", "\"12,3456\" is not a figure: a comma may only stand between thousands, before the point"},
      {"-2.5", "\"-2.5\" has a minus sign; the entry fields take no negative figures"},
      {"-0", "\"-0\" has a minus sign; the entry fields take no negative figures"},
      {"-1,234", "\"-1,234\" has a minus sign; the entry fields take no negative figures"},
      {"-1,23,456", "\"-1,23,456\" is not a figure: a comma may only stand between thousands, before the point"},
      {"12abc", "\"12abc\" is not a figure"},
      {"1 000", "\"1 000\" is not a figure"},
      {"1.2.3", "\"1.2.3\" is not a figure"},
      {"+-1", "\"+-1\" is not a figure"},
      {"-", "\"-\" is not a figure"},
      {".", "\".\" is not a figure"},
      {"1e400", "\"1e400\" is not a figure: write it without an exponent"},
      {"1.5E+03", "\"1.5E+03\" is not a figure: write it without an exponent"},
      {"inf", "\"inf\" is not a figure: infinity and NaN are refused"},
      {"-Infinity", "\"-Infinity\" is not a figure: infinity and NaN are refused"},
      {"NaN", "\"NaN\" is not a figure: infinity and NaN are refused"},
  };
  for (const auto& each : refused) {
    EXPECT_EQ(readFigure(each.text).fault, each.fault) << each.text;
  }
  // Past the largest double, written out in full, and shown cut short.
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(readFigure(huge).fault,
            '"' + huge.substr(0, 40) + "...\" is not a figure: too large or too small for a double");
}

TEST(Figures, AreWrittenShortAndInFullAndReadBackBitForBit) {
  // Each value gets the fewest digits that still read back as the same double, so 1.0 / 3 stops
  // after 16 threes. 1e21 is written out with all its zeros because readFigure refuses exponents.
  // -0.0 keeps its sign here, which readFigure would refuse, so the round trip below leaves signed
  // values out.
  const struct {
    double value;
    std::string_view text;
  } written[] = {
      {1.235, "1.235"},   {0.5, "0.5"},     {12345.678, "12345.678"},   {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},      {0, "0"},                   {-0.0, "-0"},
      {0.00001, "0.00001"},                 {1e21, "1000000000000000000000"}, {-2.5, "-2.5"},
  };
  for (const auto& each : written) EXPECT_EQ(figureText(each.value), each.text) << each.text;

  // Any finite double without a sign, from the smallest to the largest.
  std::mt19937_64 random(437);
  // The two ends of the range and the smallest normal double are put in by hand, since random bits
  // would hardly ever hit them.
  std::vector<double> values{std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min()};
  while (values.size() < 5000) {
    // The shift clears the top bit, which is the sign of a double, so no negative value is drawn.
    const double value = std::bit_cast<double>(random() >> 1);
    // Bit patterns that mean infinity or NaN are dropped and another is drawn, so the list still
    // grows to 5000 values.
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const double value : values) {
    const std::string text = figureText(value);
    const FigureRead read = readFigure(text);
    ASSERT_EQ(read.fault, "") << text;
    // The bits are compared, not the values, because == would take 0 and -0 for the same.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read.value), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

// The rows of a text, each as its line and its fields joined with "|".
std::vector<std::string> rowsOf(std::string_view text) {
  csv::Reader reader(text);
  // One Row serves all calls of next, so a field or fault left over from the row before would show
  // up in the next string.
  csv::Row row;
  std::vector<std::string> rows;
  while (reader.next(row)) {
    std::string shown = std::to_string(row.line) + ":";
    // The bar goes before every field but the first, so empty fields stay countable: "a,," shows
    // as "a||", three fields.
    for (std::size_t i = 0; i < row.fields.size(); ++i) shown += (i ? "|" : "") + row.fields[i].text;
    // faultField counts from 0, so "fault in field 1" means the second field of the row.
    if (!row.fault.empty()) shown += " fault in field " + std::to_string(row.faultField) + ": " + row.fault;
    rows.push_back(shown);
  }
  return rows;
}

// One case of the table below. The name in what serves both the test's name and its printed
// parameter, so it has to differ from case to case.
struct CsvRowsCase {
  const char* what;
  std::string_view text;
  std::vector<std::string> rows;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const CsvRowsCase& c, std::ostream* out) { *out << c.what; }

// The rows read from a text, each as LINE:FIELD|FIELD..., with the fault of
// a row after its fields.
class CsvRowsRead : public ::testing::TestWithParam<CsvRowsCase> {};

// The whole list is compared at once, so a row too many or too few fails as well as a wrong field.
TEST_P(CsvRowsRead, WithTheirLinesWhateverTheirQuotingAndLineEnds) {
  EXPECT_EQ(rowsOf(GetParam().text), GetParam().rows);
}

// Two cases show how far a fault reaches. Text after a closing quote spoils only its own row, and
// "next" is read as usual. A quote never closed takes in the rest of the text, line ends and
// commas included, so no row follows it.
INSTANTIATE_TEST_SUITE_P(
    CsvRows, CsvRowsRead,
    ::testing::Values(
        CsvRowsCase{"CR LF line ends", "a,b\r\nc,d\r\n", {"1:a|b", "2:c|d"}},
        CsvRowsCase{"LF line ends and none at the end", "a,b\nc,d", {"1:a|b", "2:c|d"}},
        CsvRowsCase{"a byte order mark skipped", "\xEF\xBB\xBFnumber\n1\n", {"1:number", "2:1"}},
        CsvRowsCase{"empty fields", "a,,\n,\n", {"1:a||", "2:|"}},
        CsvRowsCase{"a comma before the line end", "a,\n", {"1:a|"}},
        CsvRowsCase{"a comma at the end of the text", "a,", {"1:a|"}},
        CsvRowsCase{"blank lines skipped and counted", "\n\r\na\n\nb\n", {"3:a", "5:b"}},
        CsvRowsCase{"quoted commas and doubled quotes",
                    "\"x, y\",\"say \"\"hi\"\"\",\"\"\n",
                    {"1:x, y|say \"hi\"|"}},
        CsvRowsCase{"an LF inside quotes", "\"two\nlines\",z\nnext\n", {"1:two\nlines|z", "3:next"}},
        CsvRowsCase{"a CR LF inside quotes", "\"two\r\nlines\"\r\nnext\r\n", {"1:two\r\nlines", "3:next"}},
        CsvRowsCase{"a quote and blanks in an unquoted field", "6\" PIPE,  padded  \n", {"1:6\" PIPE|  padded  "}},
        CsvRowsCase{"a CR alone inside a field", "a\rb,c\n", {"1:a\rb|c"}},
        CsvRowsCase{"text after the closing quote is a fault",
                    "a,\"b\"c,d\nnext\n",
                    {"1:a|b fault in field 1: text after the closing quote (a quote inside a quoted field is written "
                     "twice)",
                     "2:next"}},
        CsvRowsCase{"a quote never closed is a fault",
                    "a\n\"open,\nb\n",
                    {"1:a", "2:open,\nb\n fault in field 0: the quote opened on line 2 is never closed"}}),
    testing_support::NamedByWhat());

TEST(CsvRows, QuoteAFieldOnlyWhenItMust) {
  std::string row;
  // Only a comma, a quote, an LF or a CR calls for quotes. Blanks at the ends go out bare, because
  // the reader keeps them in an unquoted field.
  for (std::string_view field : {"plain", "a,b", "6\" PIPE", "two\nlines", "cr\r", " blank "}) {
    // An empty row stands for "no field yet". That holds only because the first field, "plain", is
    // not empty; an empty one in front would lose its comma.
    if (!row.empty()) row += ',';
    csv::appendField(row, field);
  }
  EXPECT_EQ(row, "plain,\"a,b\",\"6\"\" PIPE\",\"two\nlines\",\"cr\r\", blank ");
}

// ---- Export ----

class PriceListTest : public StoreTest {
 protected:
  // The insert takes its record from what storeMasterRecord has just set, so the two calls must
  // stay in this order. Status 0 is success. The ASSERT leaves only this helper when it fails, and
  // the calling test runs on.
  void storeMaster(const MasterRecord& record) {
    files->storeMasterRecord(record);
    ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0) << record.masterNumber;
  }

  // The raw bytes of the file, to show that a run wrote nothing at all, which is stricter than
  // comparing the records. It reads the disk by path and so also works after files.reset().
  std::string masterFileBytes() const { return readWhole(folder / "TRVNMAST.DAT"); }
};

// Keys sort as text, not as numbers, so the records stored as 2, 10, 100 and " 12" are expected as
// " 12", 10, 100, 2: a blank sorts before any digit, and "100" before "2".
TEST_F(PriceListTest, ExportWritesEachFileInKeyOrderWithTextsInUtf8) {
  // 0xAB is ½ and 0x82 é in the records' code page.
  storeMaster({"2", "PIPE 6\" \xAB INCH", "LF", 1.235, 0.5, 12345.678, 0.1, 1.0 / 3});
  storeMaster({"10", "CONCRETE, 3000 PSI", "CY", 0, 0, 0, 0, 1234.5});
  storeMaster({"100", "caf\x82", "", 0, 0, 0, 0, 0});
  // The blanks at the front of the number and the description belong to the data and must come
  // out, whereas the padding at the end of a field is dropped.
  storeMaster({" 12", "  LEADING BLANKS", "EA", 0, 0, 0, 0, 0.001});
  // The record gives 0.06 before 32.5, and the export turns the two around: 32.5 comes out under
  // labor_rate and 0.06 under sales_tax_rate.
  files->storeQuoteNameRecord({"7", "SMITH, J.", "KITCHEN", 0.06, 32.5});
  ASSERT_EQ(files->quoteNameFile.call(RecordOperation::insert), 0);
  files->storeQuoteItemRecord({"7", "0001", "DOOR", "EA", 1, 2, 3, 4, 5, 2.5});
  ASSERT_EQ(files->quoteItemFile.call(RecordOperation::insert), 0);

  const UtilityRun masters = runFileUtility({"export", "masters"}, folder.path());
  EXPECT_EQ(masters.exitStatus, 0) << masters.err;
  EXPECT_EQ(masters.out,
            "number,description,unit,labor,equipment,materials,outside,price\r\n"
            " 12,  LEADING BLANKS,EA,0,0,0,0,0.001\r\n"
            "10,\"CONCRETE, 3000 PSI\",CY,0,0,0,0,1234.5\r\n"
            "100,café,,0,0,0,0,0\r\n"
            "2,\"PIPE 6\"\" ½ INCH\",LF,1.235,0.5,12345.678,0.1,0.3333333333333333\r\n");

  // The labor rate comes first, as the screens show it.
  const UtilityRun quotes = runFileUtility({"export", "quotes"}, folder.path());
  EXPECT_EQ(quotes.out,
            "number,name,description,labor_rate,sales_tax_rate\r\n"
            "7,\"SMITH, J.\",KITCHEN,32.5,0.06\r\n");

  const std::filesystem::path output = folder / "items.csv";
  const UtilityRun items = runFileUtility({"export", "items", "--output", output.string()}, folder.path());
  EXPECT_EQ(items.exitStatus, 0) << items.err;
  // With --output the rows go to the named file and standard output stays empty.
  EXPECT_EQ(items.out, "");
  EXPECT_EQ(readWhole(output),
            "quote,item,description,unit,labor,equipment,materials,outside,price,quantity\r\n"
            "7,0001,DOOR,EA,1,2,3,4,5,2.5\r\n");
}

// Two exit statuses are kept apart: 1 when a proper command fails on its files, 2 when the command
// line itself is wrong.
TEST(PriceListCommands, RefuseWhatTheyCannotDo) {
  TempFolder empty;
  const UtilityRun noFiles = runFileUtility({"export", "masters"}, empty.path());
  EXPECT_EQ(noFiles.exitStatus, 1);
  EXPECT_NE(noFiles.err.find("TRVNMAST.DAT: cannot open, status 12"), std::string::npos) << noFiles.err;
  // A failed export leaves no file that could pass for a price list.
  const std::filesystem::path output = empty / "masters.csv";
  EXPECT_EQ(runFileUtility({"export", "masters", "--output", output.string()}, empty.path()).exitStatus, 1);
  // The whole folder must be empty, so a partly written file under some other name would fail the
  // test too.
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

  const UtilityRun noList = runFileUtility({"import", "masters", (empty / "none.csv").string()}, empty.path());
  EXPECT_EQ(noList.exitStatus, 1);
  EXPECT_NE(noList.err.find("none.csv: cannot read"), std::string::npos) << noList.err;

  // An unknown list, a missing list, an unknown option, a list that can be exported but not
  // imported, a missing path, and a misspelled --dry-run. The last must be refused, for an import
  // that ignored it would write in earnest.
  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"export", "prices"}, {"export"}, {"export", "masters", "--outfile", "x"}, {"import", "quotes", "x.csv"},
           {"import", "masters"}, {"import", "masters", "x.csv", "--dryrun"}}) {
    const UtilityRun run = runFileUtility(wrong, empty.path());
    EXPECT_EQ(run.exitStatus, 2) << wrong[0] << " " << wrong.size();
  }
}

// ---- Import ----

// Every code but 0 in some description, figures of any bit pattern that the
// entry fields show, and numbers that need quoting: exported and imported
// into fresh files, the records come back byte for byte.
TEST_F(PriceListTest, ARoundTripGivesBackTheSameFile) {
  std::mt19937_64 random(1992);
  // Draws until the value is below 999999.999, the largest figure these records use. The
  // comparison is false for NaN and infinity, so both are drawn again without a test of their own,
  // and the shift keeps the sign bit clear.
  const auto anyShown = [&random] {
    for (;;) {
      const double value = std::bit_cast<double>(random() >> 1);
      if (value < 999999.999) return value;
    }
  };
  std::string codes;
  // Starts at 1, so the character at index i has the code i + 1, and the string holds 255
  // characters.
  for (int code = 1; code < 256; ++code) codes += static_cast<char>(code);
  files->masterFile.call(RecordOperation::beginTransaction);
  // Steps of 30 fill one description each: the starts 0, 30, ... 240 make nine records, the last
  // with 15 characters. The unit takes two characters from start + 7, at most 247, which is still
  // inside the string.
  for (std::size_t start = 0, item = 0; start < codes.size(); start += 30, ++item) {
    storeMaster({std::to_string(item), codes.substr(start, 30), codes.substr(start + 7, 2), anyShown(), anyShown(),
                 anyShown(), std::numeric_limits<double>::denorm_min(), 999999.999});
  }
  // The tenth record. Its number holds a comma and a quote, and its description is nothing but
  // blanks.
  storeMaster({"1,\"2", "  ", "", 0.1, 0, 0, 0, 0});
  files->masterFile.call(RecordOperation::endTransaction);

  const auto imagesBefore = imagesOnDisk(folder.path(), masterIndex);
  // Nine records from the loop and the one after it. The count keeps the comparisons below from
  // passing on empty lists.
  EXPECT_EQ(imagesBefore.size(), 10u);
  const UtilityRun before = runFileUtility({"dump", "TRVNMAST.DAT"}, folder.path());
  // A spreadsheet's byte order mark changes nothing of what comes back.
  for (const bool byteOrderMark : {false, true}) {
    SCOPED_TRACE(byteOrderMark ? "with --bom" : "without --bom");
    const std::filesystem::path list = folder / "masters.csv";
    std::vector<std::string> exporting{"export", "masters", "--output", list.string()};
    if (byteOrderMark) exporting.push_back("--bom");
    ASSERT_EQ(runFileUtility(exporting, folder.path()).exitStatus, 0);
    // A new set of files for each pass: the import has to add all ten records, where in the
    // original folder it would find them unchanged.
    TempFolder fresh;
    createKeyedFiles(fresh.path());
    const UtilityRun imported = runFileUtility({"import", "masters", list.string()}, fresh.path());
    EXPECT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(imported.out, "added 10, changed 0, unchanged 0\n");
    // Compares the stored images, so a different padding byte or a figure off by its last bit
    // fails here even if the dump looks the same.
    EXPECT_EQ(imagesOnDisk(fresh.path(), masterIndex), imagesBefore);
    EXPECT_EQ(runFileUtility({"dump", "TRVNMAST.DAT"}, fresh.path()).out, before.out);
  }
}

// Item 1 stays, item 2 changes, item 3 is new; the file gives no unit and no
// outside cost, which item 2 keeps and item 3 gets as blanks and zero.
TEST_F(PriceListTest, RowsMatchItemsByMasterNumber) {
  storeMaster({"1", "BRICK", "EA", 1, 2, 3, 4, 5});
  storeMaster({"2", "MORTAR", "BG", 1, 2, 3, 4, 5});
  const std::filesystem::path list = folder / "prices.csv";
  // The columns stand in another order than in an export and are matched by their header names. A
  // column left out keeps the stored value, but an empty cell in a given column counts as zero, as
  // in the row of item 3.
  writeFile(list,
            "price,number,description,labor,equipment,materials\n"
            "5,1,BRICK,1,2,3\n"
            "\"1,250.75\",2,MORTAR MIX,1,2,3.5\n"
            ".5,3,SAND,,,\n");
  const std::string bytesBefore = masterFileBytes();
  // Closes the fixture's files. From here on the test works through the utility and by path, and
  // must not use files again.
  files.reset();

  // Only items that would change or be added get a line, each change as old -> new and in the
  // order of the list's columns. Item 1 shows up in the closing count alone.
  const UtilityRun dryRun = runFileUtility({"import", "masters", list.string(), "--dry-run"}, folder.path());
  EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.err;
  EXPECT_EQ(dryRun.out,
            "change 2 price 5 -> 1250.75, description MORTAR -> MORTAR MIX, materials 3 -> 3.5\n"
            "add 3 SAND\n"
            "would add 1, change 1, leave 1 unchanged\n");
  EXPECT_EQ(masterFileBytes(), bytesBefore);

  const UtilityRun first = runFileUtility({"import", "masters", list.string()}, folder.path());
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, "added 1, changed 1, unchanged 1\n");
  // The same list a second time finds all three items as it wants them, which shows that the first
  // import stored exactly what the rows say.
  const UtilityRun again = runFileUtility({"import", "masters", list.string()}, folder.path());
  EXPECT_EQ(again.out, "added 0, changed 0, unchanged 3\n");

  // The dump shows the stored widths: numbers padded to 5, descriptions to 30, units to 2. Item 2
  // keeps BG and its outside cost of 4, while item 3 has two blanks and 0.
  EXPECT_EQ(runFileUtility({"dump", "TRVNMAST.DAT"}, folder.path()).out,
            "1    \tBRICK                         \tEA\t1\t2\t3\t4\t5\n"
            "2    \tMORTAR MIX                    \tBG\t1\t2\t3.5\t4\t1250.75\n"
            "3    \tSAND                          \t  \t0\t0\t0\t0\t0.5\n");
}

TEST_F(PriceListTest, AFaultyFileIsRefusedWholeAndEachFaultNamed) {
  storeMaster({"1", "BRICK", "EA", 1, 2, 3, 4, 5});
  const std::string bytesBefore = masterFileBytes();
  files.reset();
  const std::string header = "number,description,unit,price\n";
  const std::string good = "2,MORTAR,BG,3\n";  // would be added, were the file sound
  const struct {
    const char* what;
    std::string text;
    std::string fault;
  } cases[] = {
      {"an empty file", "", "p.csv:1: header: the file is empty; its first row names the columns"},
      {"no number column", "description,price\nBRICK,5\n",
       "p.csv:1: number: missing column; it matches each row to its master item"},
      {"a column named twice", "number,price,price\n1,2,3\n", "p.csv:1: price: column named twice"},
      {"a row too short", header + good + "3,SAND,CY\n", "p.csv:3: row: 3 fields where the header has 4"},
      {"a thousands comma outside quotes", header + good + "3,SAND,CY,1,250\n",
       "p.csv:3: row: 5 fields where the header has 4; a field that holds a comma goes between double quotes"},
      {"an empty number", header + good + " ,SAND,CY,1\n",
       "p.csv:3: number: empty; every row needs its master number"},
      {"a number with a blank before it", header + good + " 3,SAND,CY,1\n", "p.csv:3: number: begins with a blank"},
      {"a number too long", header + good + "123456,SAND,CY,1\n",
       "p.csv:3: number: 6 characters where the field holds 5"},
      {"a description too long", header + good + "3," + std::string(31, 'D') + ",CY,1\n",
       "p.csv:3: description: 31 characters where the field holds 30"},
      {"a unit too long", header + good + "3,SAND,SQFT,1\n", "p.csv:3: unit: 4 characters where the field holds 2"},
      {"a decimal comma", header + good + "3,SAND,CY,\"1.234,50\"\n",
       "p.csv:3: price: \"1.234,50\" is not a figure: a comma may only stand between thousands, before the point"},
      {"letters after a number", header + good + "3,SAND,CY,12abc\n", "p.csv:3: price: \"12abc\" is not a figure"},
      {"an exponent", header + good + "3,SAND,CY,1e400\n",
       "p.csv:3: price: \"1e400\" is not a figure: write it without an exponent"},
      {"infinity", header + good + "3,SAND,CY,inf\n",
       "p.csv:3: price: \"inf\" is not a figure: infinity and NaN are refused"},
      {"NaN", header + good + "3,SAND,CY,nan\n",
       "p.csv:3: price: \"nan\" is not a figure: infinity and NaN are refused"},
      {"a number twice", header + good + "3,SAND,CY,1\n2,MORTAR MIX,BG,4\n",
       "p.csv:4: number: master number \"2\" is also on line 2"},
      {"a number twice, once with its padding", header + good + "\"2  \",MORTAR,BG,4\n",
       "p.csv:3: number: master number \"2\" is also on line 2"},
      // A file that begins with the byte order mark is held to UTF-8.
      {"Latin-1 text after a byte order mark", "\xEF\xBB\xBF" + header + good + "3,CAF\xC9,CY,1\n",
       "p.csv:3: description: not UTF-8 text"},
      {"a character without a code", header + good + "3,SAND \xE2\x82\xAC,CY,1\n",
       "p.csv:3: description: character U+20AC € has no code in the records' code page"},
      {"a line end in a text", header + good + "3,\"SAND\nWASHED\",CY,1\n",
       "p.csv:3: description: control character U+000A"},
      {"a tab in a text", header + good + "3,SAND\tWASHED,CY,1\n", "p.csv:3: description: control character U+0009"},
      {"a quote never closed", header + good + "3,\"SAND,CY,1\n",
       "p.csv:3: description: the quote opened on line 3 is never closed"},
      {"a minus sign", header + good + "3,SAND,CY,-5\n",
       "p.csv:3: price: \"-5\" has a minus sign; the entry fields take no negative figures"},
      {"a minus sign with thousands commas", header + good + "3,SAND,CY,\"-1,250.00\"\n",
       "p.csv:3: price: \"-1,250.00\" has a minus sign; the entry fields take no negative figures"},
      {"a thousands group of two digits", header + good + "3,SAND,CY,\"1,23,456\"\n",
       "p.csv:3: price: \"1,23,456\" is not a figure: a comma may only stand between thousands, before the point"},
      {"seven digits before the point", header + good + "3,SAND,CY,1234567\n",
       "p.csv:3: price: \"1234567\" is too large for the price field, which holds 6 digits before the point"},
      {"six digits that show as seven", "number,labor\n3,999999.99951\n",
       "p.csv:2: labor: \"999999.99951\" is too large for the labor field, which holds 6 digits before the point"},
      // Nothing of the file reaches the terminal as it stands.
      {"a NUL byte in a figure", header + good + std::string("3,SAND,CY,12\0\n", 14),
       "p.csv:3: price: \"12\\x00\" is not a figure"},
      {"bytes that are not UTF-8 and a backslash in a figure", "\xEF\xBB\xBF" + header + good + "3,SAND,CY,\xff\\5\n",
       "p.csv:3: price: \"\\xff\\\\5\" is not a figure"},
      {"a character that turns the text around", header + good + "3,SAND \u202e,CY,1\n",
       "p.csv:3: description: character U+202E \\u202e has no code in the records' code page"},
      {"a long figure", header + good + "3,SAND,CY," + std::string(100, '1') + "\n",
       "p.csv:3: price: \"" + std::string(40, '1') +
           "...\" is too large for the price field, which holds 6 digits before the point"},
      {"a figure of a megabyte", header + good + "3,SAND,CY," + std::string(1 << 20, '1') + "\n",
       "p.csv:3: price: \"" + std::string(40, '1') + "...\" is not a figure: 1048576 characters long"},
      {"a megabyte of commas", header + good + std::string(1 << 20, ',') + "\n",
       "p.csv:3: row: 1048577 fields where the header has 4; a field that holds a comma goes between double quotes"},
      {"a description of a megabyte", header + good + "3,\"" + std::string(1 << 20, 'D') + "\",CY,1\n",
       "p.csv:3: description: 1048576 characters where the field holds 30"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const std::filesystem::path list = folder / "p.csv";
    writeFile(list, each.text);
    const UtilityRun refused = runFileUtility({"import", "masters", list.string()}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    // The table writes the faults with the short name "p.csv". substr(5) cuts these five
    // characters off, and the full path that the utility prints takes their place.
    const std::string expected = list.string() + each.fault.substr(5) + "\n";
    // The whole error output is compared, so each text must raise exactly one fault and nothing
    // may be printed besides.
    EXPECT_EQ(refused.err, expected);
    // The sound row ahead of the fault must not have been written either.
    EXPECT_EQ(masterFileBytes(), bytesBefore);
  }
}

TEST_F(PriceListTest, OnlyTheFirstTwentyFaultsAreListed) {
  const std::filesystem::path list = folder / "p.csv";
  std::string text = "number,price\n";
  for (int row = 0; row < 25; ++row) text += std::to_string(row) + ",x\n";
  writeFile(list, text);
  const UtilityRun refused = runFileUtility({"import", "masters", list.string()}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  // Twenty faults and the closing line with the total.
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 21) << refused.err;
  EXPECT_NE(refused.err.find(list.string() + ":21: price: \"x\" is not a figure\n"), std::string::npos);
  EXPECT_EQ(refused.err.find(":22:"), std::string::npos);
  EXPECT_NE(refused.err.find(list.string() + ": 25 faults, the first 20 listed\n"), std::string::npos);
}

// The rows of a text in UTF-16, as a spreadsheet may save "Unicode text".
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string text;
  for (const char c : ascii) {
    // The braces build a string of two characters, so the NUL is kept as a character and does not
    // end the string.
    text += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return text;
}

// Files that are no price list at all are named for what they are, and a
// named pipe is refused without waiting for a writer.
TEST(PriceListCommands, NameAFileThatIsNotWhatItSeems) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  const std::string header = "number,price\r\n1,2\r\n";
  std::filesystem::create_directory(folder / "prices");
  ASSERT_EQ(mkfifo((folder / "pipe.csv").c_str(), 0600), 0);
  writeFile(folder / "cr.csv", "number,price\r1,2\r2,3\r");
  writeFile(folder / "utf16.csv", "\xFF\xFE" + utf16(header, false));
  // Without a byte order mark, so the import has to recognize UTF-16 by the bytes of the text
  // itself.
  writeFile(folder / "utf16be.csv", utf16(header, true));
  // The length is given because the bytes contain NULs. The first four are the well-known start of
  // a ZIP file.
  writeFile(folder / "book.csv", std::string("PK\x03\x04\x14\0\x06\0", 8));
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {
      {(folder / "prices").string(), "is a folder"},
      {"/dev/null", "is not a regular file"},
      {(folder / "pipe.csv").string(), "is not a regular file"},
      {(folder / "cr.csv").string(), "line ends are CR only; save the file with LF or CR LF line ends"},
      {(folder / "utf16.csv").string(), "UTF-16 text; save the file as UTF-8"},
      {(folder / "utf16be.csv").string(), "UTF-16 text; save the file as UTF-8"},
      {(folder / "book.csv").string(), "a spreadsheet's workbook or another ZIP file, not CSV text; save it as CSV"},
  };
  // Should the import wait on the pipe after all, a writer that comes and
  // goes lets it go on, so that the test fails instead of hanging.
  std::jthread rescue([&folder](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // With O_NONBLOCK, opening a pipe for writing fails at once while nobody reads it, so this
      // thread cannot hang either. It succeeds only if the import has opened the pipe.
      const int writer = open((folder / "pipe.csv").c_str(), O_WRONLY | O_NONBLOCK);
      // Closing right away gives a waiting reader the end of the file, with no data.
      if (writer >= 0) close(writer);
      // Tries again every 10 ms while there is no reader. After a reader was let go it pauses for
      // a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(writer >= 0 ? 1000 : 10));
    }
  });
  const auto before = imagesOnDisk(folder.path(), masterIndex);
  for (const auto& each : cases) {
    SCOPED_TRACE(each.path);
    const UtilityRun refused = runFileUtility({"import", "masters", each.path}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tarven-files: " + each.path + ": " + each.cause + "; nothing was imported\n");
  }
  EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
}

// Faults of rows come in line order, those of a number given twice only at
// the end; the first twenty by line are listed, whichever came first, and
// all are counted.
TEST(PriceListCommands, ListTheFirstTwentyFaultsByLineAndCountTheRest) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  std::string text = "number,price\n7,1\n7,2\n";
  for (int row = 0; row < 1000; ++row) text += std::to_string(100 + row) + ",x\n";
  writeFile(folder / "p.csv", text);
  const UtilityRun refused = runFileUtility({"import", "masters", (folder / "p.csv").string()}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  const std::string list = (folder / "p.csv").string();
  std::string expected = list + ":3: number: master number \"7\" is also on line 2\n";
  for (int line = 4; line <= 22; ++line) {
    expected += list + ":" + std::to_string(line) + ": price: \"x\" is not a figure\n";
  }
  expected += list + ": 1001 faults, the first 20 listed\n";
  EXPECT_EQ(refused.err, expected);
}

// Every row names the same master number: each is found to repeat the first
// in one pass over the sorted rows. (Looking back for the first row of each
// number took time growing with the square of the rows.)
TEST(PriceListCommands, FindANumberGivenOnEveryRowInOnePass) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  // Looking back through all earlier rows would take about 80 thousand million steps for this many
  // rows. No time is measured: a return to that way would show as a test that hardly ends.
  constexpr int rows = 400000;
  std::string text = "number,price\n";
  for (int row = 0; row < rows; ++row) text += "1,1\n";
  writeFile(folder / "p.csv", text);
  const UtilityRun refused = runFileUtility({"import", "masters", (folder / "p.csv").string()}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  const std::string list = (folder / "p.csv").string();
  std::string expected;
  for (int line = 3; line <= 22; ++line) {
    expected += list + ":" + std::to_string(line) + ": number: master number \"1\" is also on line 2\n";
  }
  // The first row is no fault, which leaves 399999.
  expected += list + ": " + std::to_string(rows - 1) + " faults, the first 20 listed\n";
  EXPECT_EQ(refused.err, expected);
}

// A figure is taken exactly when the entry fields show it in their 10 cells
// with three decimals: the doubles on either side of the largest such one.
TEST_F(PriceListTest, TakesTheFiguresThatTheEntryFieldsShowAndNoLarger) {
  double shown = 999999.999;
  double tooLarge = 1000000;
  // Narrows the gap by halves until no double lies between the two. Throughout, shown is a value
  // whose text fits 10 characters, as "999999.999" does, and tooLarge one whose text does not, as
  // "1000000.000" with its 11.
  while (std::nextafter(shown, tooLarge) != tooLarge) {
    // The loop's condition ensures that a double lies between the two, so the middle differs from
    // both. It then replaces whichever end it is like, and the loop always comes to an end.
    const double middle = shown + (tooLarge - shown) / 2;
    (ui::threeDecimalText(middle).size() <= 10 ? shown : tooLarge) = middle;
  }
  std::vector<double> candidates;
  double below = shown;
  // Four steps down from shown, so that five neighboring doubles that fit are tried, shown itself
  // among them.
  for (int step = 0; step < 4; ++step) below = std::nextafter(below, 0.0);
  for (double value = below; candidates.size() < 10; value = std::nextafter(value, tooLarge)) {
    candidates.push_back(value);
  }
  std::string text = "number,price\n";
  // figureText keeps every digit needed to read the same double back. Three decimals would make
  // these candidates indistinguishable and the test pointless.
  for (std::size_t i = 0; i < candidates.size(); ++i) text += std::to_string(i) + "," + figureText(candidates[i]) + "\n";
  writeFile(folder / "p.csv", text);
  // Planning alone finds the faults, so nothing is written here.
  const ImportOutcome outcome = planMasterImport(location(), folder / "p.csv").outcome();
  std::vector<std::int64_t> refusedLines;
  for (const PriceListFault& fault : outcome.faults) refusedLines.push_back(fault.line);
  std::vector<std::int64_t> expected;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (ui::threeDecimalText(candidates[i]).size() > 10) expected.push_back(static_cast<std::int64_t>(i) + 2);
  }
  EXPECT_EQ(refusedLines, expected);
  // Five candidates fit and five do not. The count makes sure that the comparison above was not
  // between two empty lists.
  EXPECT_EQ(expected.size(), 5u);
}

// Nothing of the file is held between the plan and the write: another
// program saves meanwhile without waiting. Its changes stay where the price
// list leaves them alone (a column the list does not give, an item it added
// with a column the list does not give), an item it deleted is brought back
// by the list's row, and the counts are those of what is written.
class ImportBesideAnotherProgram : public EveryBackend {};
TARVEN_ON_EVERY_BACKEND(ImportBesideAnotherProgram);

TEST_P(ImportBesideAnotherProgram, WritesOverWhatTheOtherProgramSavedMeanwhile) {
  files->storeMasterRecord({"1", "BRICK", "EA", 1, 2, 3, 4, 5});
  ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0);
  files->storeMasterRecord({"2", "MORTAR", "BG", 1, 2, 3, 4, 5});
  ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0);
  files->storeMasterRecord({"4", "GRAVEL", "CY", 1, 2, 3, 4, 5});
  ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0);
  // Against the stored prices of 5, the list changes items 1 and 4, leaves item 2 as it is and
  // adds item 3. Everything but the number and the price is left to the stored records.
  writeFile(folder / "p.csv", "number,price\n1,6\n2,5\n3,7\n4,8\n");

  PlannedImport plan = planMasterImport(location(), folder / "p.csv");
  ASSERT_EQ(plan.outcome().failure, "");
  EXPECT_EQ(plan.outcome().added, 1);
  EXPECT_EQ(plan.outcome().changed, 2);
  EXPECT_EQ(plan.outcome().unchanged, 1);

  // Any lock left held would refuse these saves at once.
  testing::setLockWait(0);
  reopen();
  // The key is set first, and getEqual then makes item 1 the current record, which the update
  // below replaces. Item 4 is fetched in the same way before it is deleted.
  files->setMasterKey("1");
  ASSERT_EQ(files->masterFile.call(RecordOperation::getEqual), 0);
  // A new description and the price the list wants. The planned change of item 1 thus has nothing
  // left to do, and RED BRICK must survive the import.
  files->storeMasterRecord({"1", "RED BRICK", "EA", 1, 2, 3, 4, 6});
  EXPECT_EQ(files->masterFile.call(RecordOperation::update), 0);
  // The plan has item 3 as an addition. Now that it exists, the write has to turn it into a change
  // of price from 1 to 7 and leave the other columns alone.
  files->storeMasterRecord({"3", "SAND", "CY", 1, 1, 1, 1, 1});
  EXPECT_EQ(files->masterFile.call(RecordOperation::insert), 0);
  files->setMasterKey("4");
  ASSERT_EQ(files->masterFile.call(RecordOperation::getEqual), 0);
  // The reverse for item 4: planned as a change, it is gone by the time of the write and has to be
  // added anew.
  EXPECT_EQ(files->masterFile.call(RecordOperation::deleteRecord), 0);
  testing::setLockWait(5000);

  // The plan is handed over with std::move and is not used again. The counts returned are made
  // anew against the current file: item 4 added, item 3 changed, items 1 and 2 unchanged, where
  // the plan said 1, 2 and 1.
  const ImportOutcome written = writeMasterImport(location(), std::move(plan));
  EXPECT_EQ(written.failure, "");
  // Item 1 now holds the list's price already.
  EXPECT_EQ(written.added, 1);
  EXPECT_EQ(written.changed, 1);
  EXPECT_EQ(written.unchanged, 2);
  // Item 4 comes back with only its number and price. Its old description, GRAVEL, was deleted
  // with the record and is not restored from the time of the plan.
  EXPECT_EQ(runFileUtility({"dump", "TRVNMAST.DAT"}, location()).out,
            "1    \tRED BRICK                     \tEA\t1\t2\t3\t4\t6\n"
            "2    \tMORTAR                        \tBG\t1\t2\t3\t4\t5\n"
            "3    \tSAND                          \tCY\t1\t1\t1\t1\t7\n"
            "4    \t                              \t  \t0\t0\t0\t0\t8\n");
}

// The import fails at its first step that changes the disk, then at its
// second, and so on: each time the file is as it was, until the import goes
// through whole.
TEST(PriceListWriteFailures, LeaveTheMasterFileAsItWas) {
  int steps = 0;
  // Each pass lets one more step succeed than the pass before. The loop ends with the first import
  // that goes through, and steps then equals the number of passes.
  for (bool failed = true; failed; ++steps) {
    SCOPED_TRACE(::testing::Message() << "failing after " << steps << " steps");
    // Keeps the loop from running forever should the import fail for a reason other than the
    // fault.
    ASSERT_LT(steps, 200) << "the import never went through";
    // Every pass starts from new files, so nothing a failed pass left behind can help or hinder
    // the next.
    TempFolder folder;
    createKeyedFiles(folder.path());
    {
      // The inner block ends the manager and the files before the import opens the same folder.
      RecordManager manager(folder.path());
      DataFiles files(manager);
      ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
      insertMaster(files, "1", "BRICK");
      insertMaster(files, "2", "MORTAR");
      files.closeDataFiles();
    }
    const auto before = imagesOnDisk(folder.path(), masterIndex);
    // Item 1 is unchanged, item 2 changes, and 3 and 4 are new, so the failing steps fall into an
    // import that both updates and inserts.
    writeFile(folder / "p.csv", "number,description\n1,BRICK\n2,MORTAR MIX\n3,SAND\n4,GRAVEL\n");

    // Set only now, after the files are filled, so that the steps counted are those of the import
    // alone.
    testing::failWritesWith(testing::WriteFault::diskFull, steps);
    // Called directly and not through the utility, so that it runs in the process where the fault
    // is set.
    const ImportOutcome outcome = importMasterItems(folder.path(), folder / "p.csv", false);
    // Cleared before anything else is done with the files, whether the import failed or not.
    testing::clearWriteFault();
    failed = !outcome.failure.empty();
    if (failed) {
      EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
      // A failed import must not claim to have added, changed or even left unchanged a single
      // item.
      EXPECT_EQ(outcome.added + outcome.changed + outcome.unchanged, 0);
    } else {
      EXPECT_EQ(keysOnDisk(folder.path(), masterIndex), (std::vector<std::string>{"1    ", "2    ", "3    ", "4    "}));
      EXPECT_EQ(outcome.added, 2);
    }
    // The files have to pass the check after every pass, the failed ones included.
    EXPECT_EQ(runFileUtility({"check"}, folder.path()).exitStatus, 0);
  }
  // More than 3 passes means at least three failures before the success. Without this the test
  // would pass even if the fault had no effect.
  EXPECT_GT(steps, 3) << "the fault never met the import";
}

// The import of 100,000 rows is killed while its transaction is open (its
// journal is there): the file holds none of the rows afterwards, or all.
TEST(PriceListKill, InTheMiddleOfAnImportLeavesNoneOrAllOfTheRows) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  const std::filesystem::path list = folder / "big.csv";
  {
    std::string text = "number,description,price\r\n";
    // The numbers run from 0 to 99999, the most that fit the five characters of the number field
    // when counting from 0.
    for (int row = 0; row < 100000; ++row) text += std::to_string(row) + ",ITEM " + std::to_string(row) + ",1.5\r\n";
    writeFile(list, text);
  }
  // The journal stands beside the data file while a transaction is writing, so its presence shows
  // that the import has begun to write and not merely to read the list.
  const std::filesystem::path journal = folder / "TRVNMAST.DAT-journal";
  // Some of the rows are in the journal's file by the time of the kill.
  const KilledRun run = killFileUtilityWhen({"import", "masters", list.string()}, folder.path(),
                                            [&journal] { return std::filesystem::exists(journal); },
                                            std::chrono::milliseconds(50));
  // Stops here if the import was already over, because a finished import would meet the condition
  // at the end without any kill having been tested.
  ASSERT_TRUE(run.underWay) << "the import ended before its transaction was seen";
  EXPECT_TRUE(run.killed) << "the import ended before it was killed";

  // The check opens the files after the kill, when a leftover journal has to be rolled back, and
  // must find them sound before the rows are counted.
  const UtilityRun check = runFileUtility({"check"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  const std::size_t rows = keysOnDisk(folder.path(), masterIndex).size();
  // Both ends are right, depending on whether the kill came before or after the commit. Any number
  // between them would mean that a part of the transaction was kept.
  EXPECT_TRUE(rows == 0 || rows == 100000) << rows << " rows";
}

}  // namespace
}  // namespace tarven::store::testing_store
