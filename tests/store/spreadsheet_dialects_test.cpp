// Price lists as spreadsheets save them: each file of the fixtures folder
// was written by hand as a spreadsheet writes it (its separator, decimal
// mark, character set, line ends, headers and blank rows), and imports into
// exactly the records it describes. Also the listing of what an import
// would do, and the export's byte order mark.

#include <gtest/gtest.h>

#include <fstream>

#include "run_file_utility.h"
#include "store/price_lists.h"
#include "store_fixture.h"
#include "support/case_names.h"
#include "ui/kit.h"

namespace tarven::store::testing_store {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(TARVEN_FIXTURE_DIR) / "sheets";

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<MasterRecord> mastersOnDisk(const StorageLocation& location) {
  std::vector<MasterRecord> records;
  for (const auto& image : imagesOnDisk(location, masterIndex)) records.push_back(decodeMasterRecord(image));
  return records;
}

void expectSameMasters(const std::vector<MasterRecord>& stored, const std::vector<MasterRecord>& expected) {
  ASSERT_EQ(stored.size(), expected.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(expected[i].masterNumber);
    EXPECT_EQ(stored[i].masterNumber, ui::fitText(expected[i].masterNumber, 5));
    EXPECT_EQ(stored[i].description, ui::fitText(expected[i].description, 30));
    EXPECT_EQ(stored[i].unit, ui::fitText(expected[i].unit, 2));
    EXPECT_EQ(stored[i].laborCost, expected[i].laborCost);
    EXPECT_EQ(stored[i].equipmentCost, expected[i].equipmentCost);
    EXPECT_EQ(stored[i].materialCost, expected[i].materialCost);
    EXPECT_EQ(stored[i].outsideCost, expected[i].outsideCost);
    EXPECT_EQ(stored[i].price, expected[i].price);
  }
}

struct SpreadsheetFile {
  const char* what;
  const char* file;
  std::vector<MasterRecord> records;
  std::string notes;  // what standard error says of the file, each line after the file's name
};

void PrintTo(const SpreadsheetFile& c, std::ostream* out) { *out << c.what; }

class SpreadsheetFiles : public ::testing::TestWithParam<SpreadsheetFile> {};

TEST_P(SpreadsheetFiles, ImportIntoTheRecordsTheyHold) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  const std::string file = (fixtures / GetParam().file).string();
  const UtilityRun run = runFileUtility({"import", "masters", file}, folder.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "added " + std::to_string(GetParam().records.size()) + ", changed 0, unchanged 0\n");
  std::string notes;
  for (std::size_t at = 0; at < GetParam().notes.size();) {
    const std::size_t end = GetParam().notes.find('\n', at) + 1;
    notes += file + GetParam().notes.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(run.err, notes);
  expectSameMasters(mastersOnDisk(folder.path()), GetParam().records);
}

// In the records' code page ½ is 0xAB, é 0x82 and É 0x90.
INSTANTIATE_TEST_SUITE_P(
    Spreadsheets, SpreadsheetFiles,
    ::testing::Values(
        SpreadsheetFile{"a byte order mark and CR LF line ends", "bom-crlf.csv",
                        {{"100", "CONCRETE SLAB, 4\"", "SF", 0.85, 0.1, 2.15, 0, 4.95},
                         {"101", "REBAR #4", "LF", 0.3, 0, 0.55, 0, 1.2}},
                        ""},
        SpreadsheetFile{"semicolons with decimal commas and thousands points", "semicolon-decimal-comma.csv",
                        {{"200", "DOOR; PRE-HUNG", "EA", 1.5, 0, 1185.5, 0, 1250},
                         {"201", "TRIM 1/2 X 3", "LF", 0.05, 0, 0.4, 0, 1}},
                        ""},
        SpreadsheetFile{"TABs between the fields", "tab-separated.csv",
                        {{"300", "SHINGLES, 3 TAB", "SQ", 0, 0, 0, 0, 89.5}, {"301", "FELT 15 LB", "RL", 0, 0, 0, 0, 22}},
                        ""},
        SpreadsheetFile{"capitalised headers with blanks, a notes column and one without a name",
                        "capitalised-notes.csv",
                        {{"400", "GRAVEL", "", 0, 0, 0, 0, 31.25}, {"401", "SAND", "", 0, 0, 0, 0, 18}},
                        ":1: ignoring column 'Notes'\n:1: ignoring column 5, which has no name\n"},
        SpreadsheetFile{"blank rows and rows of empty fields", "blank-rows.csv",
                        {{"500", "BRICK", "", 0, 0, 0, 0, 0.65}, {"501", "BLOCK 8 IN", "", 0, 0, 0, 0, 2.1}},
                        ""},
        SpreadsheetFile{"currency signs before and after figures", "currency-signs.csv",
                        {{"600", "WINDOW", "", 45, 0, 0, 0, 1150},
                         {"601", "SKYLIGHT", "", 12.5, 0, 0, 0, 980},
                         {"602", "VENT", "", 3, 0, 0, 0, 4.75}},
                        ""},
        SpreadsheetFile{"Windows-1252 with a half, accents and a euro sign", "windows-1252.csv",
                        {{"700", "CAF\x90 \xAB IN", "EA", 0, 0, 0, 0, 12.5}, {"701", "PLAQUE \x82T\x90", "EA", 0, 0, 0, 0, 3}},
                        ": not UTF-8 text; read as Windows-1252\n"}),
    testing_support::NamedByWhat());

TEST(SpreadsheetDialects, TakeTheDecimalMarkFromTheWholeFile) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  const struct {
    const char* what;
    std::string text;
    std::vector<double> prices;
    std::string fault;
  } cases[] = {
      // A spreadsheet in an English locale writes points with semicolons too.
      {"semicolons and decimal points", "number;price\n1;4.75\n2;1234.5\n", {4.75, 1234.5}, ""},
      // One comma late in the file makes every figure's point a thousands point.
      {"a comma in the last row", "number;price\n1;1.250\n2;4\n3;0,5\n", {1250, 4, 0.5}, ""},
      {"blanks and no-break spaces between thousands", "number\tprice\n1\t1 234,5\n2\t12\xC2\xA0" "345,25\n",
       {1234.5, 12345.25}, ""},
      {"a point that cannot be a thousands point", "number;price\n1;4.75\n2;0,5\n", {},
       "p.csv:2: price: \"4.75\" is not a figure: a point or a blank may only stand between thousands, before the "
       "comma\n"},
      // With commas between fields a figure with a comma is quoted, and the
      // comma is a thousands comma, as always.
      {"commas between the fields", "number,price\n1,\"1,250\"\n", {1250}, ""},
      {"a comma in a text only", "number;description;price\n1;SAND, WASHED;4.75\n", {4.75}, ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    TempFolder fresh;
    createKeyedFiles(fresh.path());
    writeFile(fresh / "p.csv", each.text);
    const UtilityRun run = runFileUtility({"import", "masters", (fresh / "p.csv").string()}, fresh.path());
    EXPECT_EQ(run.err, each.fault.empty() ? "" : (fresh / each.fault).string());
    std::vector<double> prices;
    for (const MasterRecord& record : mastersOnDisk(fresh.path())) prices.push_back(record.price);
    EXPECT_EQ(prices, each.prices);
  }
}

TEST(SpreadsheetDialects, ReadFiguresWithADecimalCommaAndCurrencySigns) {
  const struct {
    std::string_view text;
    DecimalMark mark;
    double value;
    std::string_view fault;
  } figures[] = {
      {"1.234,50", DecimalMark::comma, 1234.5, ""},
      {"0,25", DecimalMark::comma, 0.25, ""},
      {"1 234 567,5", DecimalMark::comma, 1234567.5, ""},
      {"12,50 \xE2\x82\xAC", DecimalMark::comma, 12.5, ""},
      {"\xC2\xA3 3,5", DecimalMark::comma, 3.5, ""},
      {"$1,150.00", DecimalMark::point, 1150, ""},
      {"3 $", DecimalMark::point, 3, ""},
      {"\xC2\xA0" "7\xC2\xA0", DecimalMark::point, 7, ""},
      {"1.2.3", DecimalMark::comma, 0, "\"1.2.3\" is not a figure: a point or a blank may only stand between thousands, before the comma"},
      {"1,2,3", DecimalMark::comma, 0, "\"1,2,3\" is not a figure"},
      {"$$5", DecimalMark::point, 0, "\"$$5\" is not a figure"},
      {"$5\xE2\x82\xAC", DecimalMark::point, 0, "\"$5\xE2\x82\xAC\" is not a figure"},
      {"$", DecimalMark::point, 0, "\"$\" is not a figure"},
      {"-$5", DecimalMark::point, 0, "\"-$5\" has a minus sign; the entry fields take no negative figures"},
      {"-4,5", DecimalMark::comma, 0, "\"-4,5\" has a minus sign; the entry fields take no negative figures"},
      {"1 000", DecimalMark::point, 0, "\"1 000\" is not a figure"},
  };
  for (const auto& each : figures) {
    const FigureRead read = readFigure(each.text, each.mark);
    EXPECT_EQ(read.fault, each.fault) << each.text;
    EXPECT_EQ(read.value, each.value) << each.text;
  }
}

class SpreadsheetImport : public StoreTest {
 protected:
  void storeMaster(const MasterRecord& record) {
    files->storeMasterRecord(record);
    ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0) << record.masterNumber;
  }
  std::string masterFileBytes() const { return readWhole(folder / "TRVNMAST.DAT"); }
};

// Windows-1252 leaves five codes unused, and the code page of the records
// has no euro sign for a text.
TEST_F(SpreadsheetImport, RefusesWhatWindows1252TextCannotHold) {
  files.reset();
  const std::string list = (folder / "p.csv").string();
  writeFile(folder / "p.csv", "number,description\n1,CAF\xC9\x81\n2,\x80 5\n");
  const UtilityRun refused = runFileUtility({"import", "masters", list}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, list + ": not UTF-8 text; read as Windows-1252\n" + list +
                             ":2: description: byte 0x81 has no character in Windows-1252\n" + list +
                             ":3: description: character U+20AC \xE2\x82\xAC has no code in the records' code page\n");
  EXPECT_EQ(keysOnDisk(folder.path(), masterIndex), std::vector<std::string>{});
}

// A blank typed before a number in a cell would otherwise make another
// item; blanks after it are padding.
TEST_F(SpreadsheetImport, RefusesAMasterNumberWithALeadingBlank) {
  storeMaster({"604", "PAINT", "GL", 0, 0, 0, 0, 4.75});
  const std::string before = masterFileBytes();
  files.reset();
  writeFile(folder / "p.csv", "number,price\n\" 604\",4.95\n604  ,4.95\n");
  const UtilityRun refused = runFileUtility({"import", "masters", (folder / "p.csv").string()}, folder.path());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, (folder / "p.csv").string() + ":2: number: begins with a blank\n");
  EXPECT_EQ(masterFileBytes(), before);
}

// The file adds 700, changes two columns of 604 and leaves 605: the dry run
// and --verbose list the first two, in key order, the changed columns in
// the order of the header, and nothing of 605.
TEST_F(SpreadsheetImport, ListsWhatItAddsAndChanges) {
  storeMaster({"604", "PAINT", "GL", 0.2, 0, 3, 0, 4.75});
  storeMaster({"605", "PRIMER", "GL", 0.1, 0, 2, 0, 3.5});
  files.reset();
  writeFile(folder / "p.csv",
            "number,description,price,labor\n"
            "700,DRYWALL 1/2 IN,9.5,0.3\n"
            "604,PAINT,4.95,0.25\n"
            "605,PRIMER,3.5,0.1\n");
  const std::string list = (folder / "p.csv").string();
  const std::string listing = "change 604 price 4.75 -> 4.95, labor 0.2 -> 0.25\nadd 700 DRYWALL 1/2 IN\n";
  const std::string before = masterFileBytes();
  const UtilityRun dryRun = runFileUtility({"import", "masters", list, "--dry-run"}, folder.path());
  EXPECT_EQ(dryRun.out, listing + "would add 1, change 1, leave 1 unchanged\n");
  EXPECT_EQ(masterFileBytes(), before);

  const UtilityRun quiet = runFileUtility({"import", "masters", list, "--dry-run", "--verbose"}, folder.path());
  EXPECT_EQ(quiet.out, dryRun.out);
  const UtilityRun verbose = runFileUtility({"import", "masters", list, "--verbose"}, folder.path());
  EXPECT_EQ(verbose.exitStatus, 0) << verbose.err;
  EXPECT_EQ(verbose.out, listing + "added 1, changed 1, unchanged 1\n");
  // Without either option only the counts are said.
  const UtilityRun again = runFileUtility({"import", "masters", list}, folder.path());
  EXPECT_EQ(again.out, "added 0, changed 0, unchanged 3\n");
}

// Unknown columns are left out however they are named, and named once,
// escaped and cut like any other value of the file; a known column named
// twice, in any case, is still refused.
TEST_F(SpreadsheetImport, LeavesOutColumnsItDoesNotKnowAndSaysSo) {
  files.reset();
  const std::string list = (folder / "p.csv").string();
  writeFile(folder / "p.csv", "NUMBER,\x1b]0;owned\x07," + std::string(60, 'x') + ",Price\n1,a,b,2\n2,c,d,3\n");
  const UtilityRun dryRun = runFileUtility({"import", "masters", list, "--dry-run"}, folder.path());
  const std::string notes = list + ":1: ignoring column '\\x1b]0;owned\\x07'\n" + list + ":1: ignoring column '" +
                            std::string(40, 'x') + "...'\n";
  EXPECT_EQ(dryRun.err, notes);
  EXPECT_EQ(dryRun.out, "add 1\nadd 2\nwould add 2, change 0, leave 0 unchanged\n");
  const UtilityRun imported = runFileUtility({"import", "masters", list}, folder.path());
  EXPECT_EQ(imported.err, notes);
  EXPECT_EQ(imported.out, "added 2, changed 0, unchanged 0\n");

  writeFile(folder / "p.csv", "number,Price, price ,notes\n3,1,2,x\n");
  const UtilityRun twice = runFileUtility({"import", "masters", list}, folder.path());
  EXPECT_EQ(twice.exitStatus, 1);
  EXPECT_EQ(twice.err, list + ":1: ignoring column 'notes'\n" + list + ":1: price: column named twice\n");
  EXPECT_EQ(keysOnDisk(folder.path(), masterIndex), (std::vector<std::string>{"1    ", "2    "}));
}

// With and without the byte order mark, an export imported again gives the
// same records; the mark is the file's first three bytes and nothing else
// changes.
TEST_F(SpreadsheetImport, ExportsWithAByteOrderMarkThatImportsBackExactly) {
  storeMaster({"1", "CAULK \xAB IN BEAD", "LF", 0.12, 0, 0.08, 0, 0.45});
  storeMaster({"2", "caf\x82, \"DELUXE\"", "EA", 1.0 / 3, 0.1, 2.15, 7, 1234.5});
  const auto before = imagesOnDisk(location(), masterIndex);
  files.reset();
  const UtilityRun plain = runFileUtility({"export", "masters"}, folder.path());
  const UtilityRun marked = runFileUtility({"export", "masters", "--bom"}, folder.path());
  EXPECT_EQ(marked.exitStatus, 0) << marked.err;
  EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + plain.out);
  EXPECT_FALSE(plain.out.starts_with("\xEF\xBB\xBF"));
  const std::filesystem::path file = folder / "marked.csv";
  ASSERT_EQ(runFileUtility({"export", "masters", "--bom", "--output", file.string()}, folder.path()).exitStatus, 0);
  EXPECT_EQ(readWhole(file), marked.out);

  for (const std::string* text : {&plain.out, &marked.out}) {
    TempFolder fresh;
    createKeyedFiles(fresh.path());
    writeFile(fresh / "list.csv", *text);
    const UtilityRun imported = runFileUtility({"import", "masters", (fresh / "list.csv").string()}, fresh.path());
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(imagesOnDisk(fresh.path(), masterIndex), before);
  }
}

}  // namespace
}  // namespace tarven::store::testing_store
