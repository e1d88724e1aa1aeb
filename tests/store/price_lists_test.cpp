// Price lists: figures and CSV rows as the files carry them, the export of
// the three files, and the import of master items, which takes a whole file
// or nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

namespace tarven::store::testing_store {
namespace {

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Figures, ReadAsPriceListsAndSpreadsheetsWriteThem) {
  const struct {
    std::string_view text;
    double value;
  } figures[] = {
      {"", 0},          {"  ", 0},         {"12", 12},        {"1,234.50", 1234.5}, {"1,234,567", 1234567},
      {"+3", 3},        {"-2.5", -2.5},    {".5", 0.5},       {"-.25", -0.25},      {"7.", 7},
      {" 0.1 ", 0.1},   {"0012", 12},      {"123,456.789", 123456.789},
  };
  for (const auto& each : figures) {
    const FigureRead read = readFigure(each.text);
    EXPECT_EQ(read.fault, "") << '"' << each.text << '"';
    EXPECT_EQ(read.value, each.value) << '"' << each.text << '"';
  }
  EXPECT_TRUE(std::signbit(readFigure("-0").value));
}

TEST(Figures, RefuseWhatDoesNotReadAsOneNumber) {
  const struct {
    std::string_view text;
    std::string_view fault;
  } refused[] = {
      {"1.234,50", "\"1.234,50\" is not a figure: a comma may only stand between thousands, before the point"},
      {"12,34", "\"12,34\" is not a figure: a comma may only stand between thousands, before the point"},
      {",123", "\",123\" is not a figure: a comma may only stand between thousands, before the point"},
      {"1234,567", "\"1234,567\" is not a figure: a comma may only stand between thousands, before the point"},
      {"12abc", "\"12abc\" is not a figure"},
      {"1 000", "\"1 000\" is not a figure"},
      {"$12", "\"$12\" is not a figure"},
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
  // Past the largest double, written out in full.
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(readFigure(huge).fault, '"' + huge + "\" is not a figure: too large or too small for a double");
}

TEST(Figures, AreWrittenShortAndInFullAndReadBackBitForBit) {
  const struct {
    double value;
    std::string_view text;
  } written[] = {
      {1.235, "1.235"},   {0.5, "0.5"},     {12345.678, "12345.678"},   {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},      {0, "0"},                   {-0.0, "-0"},
      {0.00001, "0.00001"},                 {1e21, "1000000000000000000000"}, {-2.5, "-2.5"},
  };
  for (const auto& each : written) EXPECT_EQ(figureText(each.value), each.text) << each.text;

  // Any finite double at all, from the smallest to the largest.
  std::mt19937_64 random(437);
  std::vector<double> values{std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min()};
  while (values.size() < 5000) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const double value : values) {
    const std::string text = figureText(value);
    const FigureRead read = readFigure(text);
    ASSERT_EQ(read.fault, "") << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read.value), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

// The rows of a text, each as its line and its fields joined with "|".
std::vector<std::string> rowsOf(std::string_view text) {
  csv::Reader reader(text);
  csv::Row row;
  std::vector<std::string> rows;
  while (reader.next(row)) {
    std::string shown = std::to_string(row.line) + ":";
    for (std::size_t i = 0; i < row.fields.size(); ++i) shown += (i ? "|" : "") + row.fields[i];
    if (!row.fault.empty()) shown += " fault in field " + std::to_string(row.faultField) + ": " + row.fault;
    rows.push_back(shown);
  }
  return rows;
}

struct CsvRowsCase {
  const char* what;
  std::string_view text;
  std::vector<std::string> rows;
};

void PrintTo(const CsvRowsCase& c, std::ostream* out) { *out << c.what; }

// The rows read from a text, each as LINE:FIELD|FIELD..., with the fault of
// a row after its fields.
class CsvRowsRead : public ::testing::TestWithParam<CsvRowsCase> {};

TEST_P(CsvRowsRead, WithTheirLinesWhateverTheirQuotingAndLineEnds) {
  EXPECT_EQ(rowsOf(GetParam().text), GetParam().rows);
}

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
  for (std::string_view field : {"plain", "a,b", "6\" PIPE", "two\nlines", "cr\r", " blank "}) {
    if (!row.empty()) row += ',';
    csv::appendField(row, field);
  }
  EXPECT_EQ(row, "plain,\"a,b\",\"6\"\" PIPE\",\"two\nlines\",\"cr\r\", blank ");
}

// ---- Export ----

class PriceListTest : public StoreTest {
 protected:
  void storeMaster(const MasterRecord& record) {
    files->storeMasterRecord(record);
    ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0) << record.masterNumber;
  }

  std::string masterFileBytes() const { return readWhole(folder / "TRVNMAST.DAT"); }
};

TEST_F(PriceListTest, ExportWritesEachFileInKeyOrderWithTextsInUtf8) {
  // 0xAB is ½ and 0x82 é in the records' code page.
  storeMaster({"2", "PIPE 6\" \xAB INCH", "LF", 1.235, 0.5, 12345.678, 0.1, 1.0 / 3});
  storeMaster({"10", "CONCRETE, 3000 PSI", "CY", 0, 0, 0, 0, 1234.5});
  storeMaster({"100", "caf\x82", "", 0, 0, 0, 0, 0});
  storeMaster({" 12", "  LEADING BLANKS", "EA", 0, 0, 0, 0, 0.001});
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
  EXPECT_EQ(items.out, "");
  EXPECT_EQ(readWhole(output),
            "quote,item,description,unit,labor,equipment,materials,outside,price,quantity\r\n"
            "7,0001,DOOR,EA,1,2,3,4,5,2.5\r\n");
}

TEST(PriceListCommands, RefuseWhatTheyCannotDo) {
  TempFolder empty;
  const UtilityRun noFiles = runFileUtility({"export", "masters"}, empty.path());
  EXPECT_EQ(noFiles.exitStatus, 1);
  EXPECT_NE(noFiles.err.find("TRVNMAST.DAT: cannot open, status 12"), std::string::npos) << noFiles.err;
  // A failed export leaves no file that could pass for a price list.
  const std::filesystem::path output = empty / "masters.csv";
  EXPECT_EQ(runFileUtility({"export", "masters", "--output", output.string()}, empty.path()).exitStatus, 1);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

  const UtilityRun noList = runFileUtility({"import", "masters", (empty / "none.csv").string()}, empty.path());
  EXPECT_EQ(noList.exitStatus, 1);
  EXPECT_NE(noList.err.find("none.csv: cannot read"), std::string::npos) << noList.err;

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
           {"export", "prices"}, {"export"}, {"export", "masters", "--outfile", "x"}, {"import", "quotes", "x.csv"},
           {"import", "masters"}, {"import", "masters", "x.csv", "--dryrun"}}) {
    const UtilityRun run = runFileUtility(wrong, empty.path());
    EXPECT_EQ(run.exitStatus, 2) << wrong[0] << " " << wrong.size();
  }
}

// ---- Import ----

// Every code but 0 in some description, figures of any bit pattern, and
// numbers that need quoting: exported and imported into fresh files, the
// records come back byte for byte.
TEST_F(PriceListTest, ARoundTripGivesBackTheSameFile) {
  std::mt19937_64 random(1992);
  const auto anyFinite = [&random] {
    for (;;) {
      const double value = std::bit_cast<double>(random());
      if (std::isfinite(value)) return value;
    }
  };
  std::string codes;
  for (int code = 1; code < 256; ++code) codes += static_cast<char>(code);
  files->masterFile.call(RecordOperation::beginTransaction);
  for (std::size_t start = 0, item = 0; start < codes.size(); start += 30, ++item) {
    storeMaster({std::to_string(item), codes.substr(start, 30), codes.substr(start + 7, 2), anyFinite(), anyFinite(),
                 anyFinite(), -0.0, 1234.5});
  }
  storeMaster({"1,\"2", "  ", "", 0.1, 0, 0, 0, 0});
  files->masterFile.call(RecordOperation::endTransaction);

  const std::filesystem::path list = folder / "masters.csv";
  ASSERT_EQ(runFileUtility({"export", "masters", "--output", list.string()}, folder.path()).exitStatus, 0);
  TempFolder fresh;
  createKeyedFiles(fresh.path());
  const UtilityRun imported = runFileUtility({"import", "masters", list.string()}, fresh.path());
  EXPECT_EQ(imported.exitStatus, 0) << imported.err;
  EXPECT_EQ(imported.out, "added 10, changed 0, unchanged 0\n");

  const auto imagesBefore = imagesOnDisk(folder.path(), masterIndex);
  EXPECT_EQ(imagesBefore.size(), 10u);
  EXPECT_EQ(imagesOnDisk(fresh.path(), masterIndex), imagesBefore);
  const UtilityRun before = runFileUtility({"dump", "TRVNMAST.DAT"}, folder.path());
  EXPECT_EQ(runFileUtility({"dump", "TRVNMAST.DAT"}, fresh.path()).out, before.out);
}

// Item 1 stays, item 2 changes, item 3 is new; the file gives no unit and no
// outside cost, which item 2 keeps and item 3 gets as blanks and zero.
TEST_F(PriceListTest, RowsMatchItemsByMasterNumber) {
  storeMaster({"1", "BRICK", "EA", 1, 2, 3, 4, 5});
  storeMaster({"2", "MORTAR", "BG", 1, 2, 3, 4, 5});
  const std::filesystem::path list = folder / "prices.csv";
  writeFile(list,
            "price,number,description,labor,equipment,materials\n"
            "5,1,BRICK,1,2,3\n"
            "\"1,250.75\",2,MORTAR MIX,1,2,3.5\n"
            ".5,3,SAND,,,\n");
  const std::string bytesBefore = masterFileBytes();
  files.reset();

  const UtilityRun dryRun = runFileUtility({"import", "masters", list.string(), "--dry-run"}, folder.path());
  EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.err;
  EXPECT_EQ(dryRun.out, "would add 1, change 1, leave 1 unchanged\n");
  EXPECT_EQ(masterFileBytes(), bytesBefore);

  const UtilityRun first = runFileUtility({"import", "masters", list.string()}, folder.path());
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, "added 1, changed 1, unchanged 1\n");
  const UtilityRun again = runFileUtility({"import", "masters", list.string()}, folder.path());
  EXPECT_EQ(again.out, "added 0, changed 0, unchanged 3\n");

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
      {"an unknown column", "number,colour\n1,RED\n",
       "p.csv:1: colour: unknown column; the columns are number, description, unit, labor, equipment, materials, "
       "outside and price"},
      {"a column named twice", "number,price,price\n1,2,3\n", "p.csv:1: price: column named twice"},
      {"a column without a name", "number,price,\n1,2,\n",
       "p.csv:1: column 3: unknown column; the columns are number, description, unit, labor, equipment, "
       "materials, outside and price"},
      {"a row too short", header + good + "3,SAND,CY\n", "p.csv:3: row: 3 fields where the header has 4"},
      {"a thousands comma outside quotes", header + good + "3,SAND,CY,1,250\n",
       "p.csv:3: row: 5 fields where the header has 4; a field that holds a comma goes between double quotes"},
      {"an empty number", header + good + " ,SAND,CY,1\n",
       "p.csv:3: number: empty; every row needs its master number"},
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
      {"Latin-1 text", header + good + "3,CAF\xC9,CY,1\n", "p.csv:3: description: not UTF-8 text"},
      {"a character without a code", header + good + "3,SAND \xE2\x82\xAC,CY,1\n",
       "p.csv:3: description: character U+20AC € has no code in the records' code page"},
      {"a line end in a text", header + good + "3,\"SAND\nWASHED\",CY,1\n",
       "p.csv:3: description: control character U+000A"},
      {"a tab in a text", header + good + "3,SAND\tWASHED,CY,1\n", "p.csv:3: description: control character U+0009"},
      {"a quote never closed", header + good + "3,\"SAND,CY,1\n",
       "p.csv:3: description: the quote opened on line 3 is never closed"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const std::filesystem::path list = folder / "p.csv";
    writeFile(list, each.text);
    const UtilityRun refused = runFileUtility({"import", "masters", list.string()}, folder.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    const std::string expected = list.string() + each.fault.substr(5) + "\n";
    EXPECT_EQ(refused.err, expected);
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
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 21) << refused.err;
  EXPECT_NE(refused.err.find(list.string() + ":21: price: \"x\" is not a figure\n"), std::string::npos);
  EXPECT_EQ(refused.err.find(":22:"), std::string::npos);
  EXPECT_NE(refused.err.find(list.string() + ": 25 faults, the first 20 listed\n"), std::string::npos);
}

// The import fails at its first step that changes the disk, then at its
// second, and so on: each time the file is as it was, until the import goes
// through whole.
TEST(PriceListWriteFailures, LeaveTheMasterFileAsItWas) {
  int steps = 0;
  for (bool failed = true; failed; ++steps) {
    SCOPED_TRACE(::testing::Message() << "failing after " << steps << " steps");
    ASSERT_LT(steps, 200) << "the import never went through";
    TempFolder folder;
    createKeyedFiles(folder.path());
    {
      RecordManager manager(folder.path());
      DataFiles files(manager);
      ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
      insertMaster(files, "1", "BRICK");
      insertMaster(files, "2", "MORTAR");
      files.closeDataFiles();
    }
    const auto before = imagesOnDisk(folder.path(), masterIndex);
    writeFile(folder / "p.csv", "number,description\n1,BRICK\n2,MORTAR MIX\n3,SAND\n4,GRAVEL\n");

    testing::failWritesWith(testing::WriteFault::diskFull, steps);
    const ImportOutcome outcome = importMasterItems(folder.path(), folder / "p.csv", false);
    testing::clearWriteFault();
    failed = !outcome.failure.empty();
    if (failed) {
      EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
      EXPECT_EQ(outcome.added + outcome.changed + outcome.unchanged, 0);
    } else {
      EXPECT_EQ(keysOnDisk(folder.path(), masterIndex), (std::vector<std::string>{"1    ", "2    ", "3    ", "4    "}));
      EXPECT_EQ(outcome.added, 2);
    }
    EXPECT_EQ(runFileUtility({"check"}, folder.path()).exitStatus, 0);
  }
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
    for (int row = 0; row < 100000; ++row) text += std::to_string(row) + ",ITEM " + std::to_string(row) + ",1.5\r\n";
    writeFile(list, text);
  }
  const std::string dataVariable = "TARVEN_DATA=" + folder.path().string();
  std::vector<std::string> words{TARVEN_FILES_PROGRAM, "import", "masters", list.string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char* envp[] = {const_cast<char*>(dataVariable.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), envp), 0);
  posix_spawn_file_actions_destroy(&quiet);

  const std::filesystem::path journal = folder / "TRVNMAST.DAT-journal";
  bool underWay = false;
  int waitStatus = 0;
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::minutes(1);) {
    if (std::filesystem::exists(journal)) {
      underWay = true;
      break;
    }
    if (waitpid(child, &waitStatus, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(underWay) << "the import ended before its transaction was seen";
  // Some of the rows are in the journal's file by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(child, SIGKILL);
  waitpid(child, &waitStatus, 0);
  EXPECT_TRUE(WIFSIGNALED(waitStatus)) << "the import ended before it was killed";

  const UtilityRun check = runFileUtility({"check"}, folder.path());
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  const std::size_t rows = keysOnDisk(folder.path(), masterIndex).size();
  EXPECT_TRUE(rows == 0 || rows == 100000) << rows << " rows";
}

}  // namespace
}  // namespace tarven::store::testing_store
