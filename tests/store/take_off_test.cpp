// The take-off import: a sheet of master numbers and quantities adds items
// to an existing quote, each made from its master item as the item entry
// screen makes it, all rows or none, beside other programs and on both
// backends.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <bit>
#include <fstream>
#include <limits>
#include <memory>

#include "run_file_utility.h"
#include "store/fault_injection.h"
#include "store/take_off.h"
#include "store_fixture.h"

namespace tarven::store::testing_store {
namespace {

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

using ItemImages = std::vector<std::vector<std::uint8_t>>;

// Quote 7 with items 0001, 0002 and 0010, quote 70 with item 0001 (which
// sorts right after quote 7's items), and ten master items whose values
// have bit patterns that no rounding would keep.
class TakeOff : public EveryBackend {
 protected:
  void SetUp() override {
    EveryBackend::SetUp();
    if (IsSkipped()) return;
    insertQuote(*files, "7");
    insertQuote(*files, "70");
    for (const char* item : {"0001", "0002", "0010"}) insertItem(*files, "7", item, "OLD");
    insertItem(*files, "70", "0001", "OTHER QUOTE");
    for (int number = 0; number < 10; ++number) {
      const double odd = std::bit_cast<double>(std::uint64_t{0x3FB999999999999A} + static_cast<std::uint64_t>(number));
      masters.push_back({"M" + std::to_string(number), "MASTER ITEM " + std::to_string(number), "E" + std::to_string(number),
                         odd, 1.0 / 3 + number, std::numeric_limits<double>::denorm_min(), 0.1 * number,
                         999999.999 - number});
      files->storeMasterRecord(masters.back());
      ASSERT_EQ(files->masterFile.call(RecordOperation::insert), 0);
    }
    files.reset();
    manager.reset();
  }

  UtilityRun importSheet(std::string_view text, std::vector<std::string> options = {}, const char* quote = "7") {
    writeFile(folder / "sheet.csv", text);
    std::vector<std::string> words{"import", "items", quote, sheetPath()};
    words.insert(words.end(), options.begin(), options.end());
    return runFileUtility(words, location());
  }

  std::string sheetPath() const { return (folder / "sheet.csv").string(); }

  // The image an item of quote 7 must have, made from the master as the
  // item entry screen makes it.
  std::vector<std::uint8_t> itemImage(std::string_view item, const MasterRecord& master, double quantity) const {
    std::vector<std::uint8_t> image(quoteItemRecordLength);
    encodeQuoteItemRecord(quoteItemFromMaster("7", item, master, quantity), image);
    return image;
  }

  std::vector<MasterRecord> masters;
};
TARVEN_ON_EVERY_BACKEND(TakeOff);

std::string fourDigits(int number) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", number);
  return text;
}

// 50 rows after item 0010: numbered 0011 to 0060 in the order of the rows,
// before quote 70's items in key order, every value the master's bit for bit
// and the quantity the row's.
TEST_P(TakeOff, AddsEachRowAsAnItemNumberedOnAfterTheHighest) {
  const ItemImages before = imagesOnDisk(location(), quoteItemIndex);
  std::string sheet = "Master,Quantity,Notes\r\n";
  ItemImages expected(before.begin(), before.begin() + 3);
  for (int row = 0; row < 50; ++row) {
    const int master = (row * 7) % 10;
    const double quantity = row + 0.125;
    sheet += "M" + std::to_string(master) + "," + figureText(quantity) + ",wall " + std::to_string(row) + "\r\n";
    expected.push_back(itemImage(fourDigits(11 + row), masters[static_cast<std::size_t>(master)], quantity));
  }
  expected.push_back(before.back());

  const UtilityRun dryRun = importSheet(sheet, {"--dry-run"});
  EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.err;
  EXPECT_TRUE(dryRun.out.starts_with("add item 0011: M0 MASTER ITEM 0, quantity 0.125\nadd item 0012: M7 MASTER ITEM 7, quantity 1.125\n"))
      << dryRun.out;
  EXPECT_TRUE(dryRun.out.ends_with("add item 0060: M3 MASTER ITEM 3, quantity 49.125\nwould add 50 items to quote 7\n"));
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);

  const UtilityRun run = importSheet(sheet);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, sheetPath() + ":1: ignoring column 'Notes'\n");
  EXPECT_EQ(run.out, "added 50 items to quote 7\n");
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), expected);
  EXPECT_EQ(runFileUtility({"check"}, location()).exitStatus, 0);
}

// Numbers given by the sheet are kept, and the rows without one run on
// after the highest of the quote's and the sheet's; 0 is 0000, as the item
// entry screen stores it.
TEST_P(TakeOff, KeepsTheItemNumbersTheSheetGives) {
  const UtilityRun run = importSheet("item,master,quantity\n5,M1,1\n,M2,2\n0040,M3,3\n,M4,\n0,M5,5\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "added 5 items to quote 7\n");
  EXPECT_EQ(keysOnDisk(location(), quoteItemIndex),
            (std::vector<std::string>{"7    0000", "7    0001", "7    0002", "7    0005", "7    0010", "7    0040",
                                      "7    0041", "7    0042", "70   0001"}));
}

// Every refusal names its line and column, or the quote, writes nothing and
// ends with status 1.
TEST_P(TakeOff, RefusesAFaultySheetWholeAndWritesNothing) {
  const ItemImages before = imagesOnDisk(location(), quoteItemIndex);
  const struct {
    const char* what;
    std::string sheet;
    std::string err;  // "FILE" stands for the sheet's path
    const char* quote = "7";
  } cases[] = {
      {"a quote that does not exist", "master,quantity\nM1,1\n",
       "tarven-files: quote \"8\": JOB NAME NOT FOUND!; nothing was imported\n", "8"},
      {"a quote number too long", "master,quantity\nM1,1\n",
       "tarven-files: quote \"123456\": 6 characters where the quote number holds 5; nothing was imported\n",
       "123456"},
      {"a master item that does not exist, with another fault", "master,quantity\nM1,1\nM99,2\nM2,x\n",
       "FILE:3: master: \"M99\": NO MASTER ITEM FOUND!\nFILE:4: quantity: \"x\" is not a figure\n"},
      {"an item number the quote has", "item,master,quantity\n3,M1,1\n10,M2,1\n",
       "FILE:3: item: \"0010\": JOB ITEM NUMBER EXISTS!\n"},
      {"an item number given twice", "item,master,quantity\n20,M1,1\n0020,M2,1\n",
       "FILE:3: item: item number 0020 is also on line 2\n"},
      {"an item number past 9999", "item,master,quantity\n10000,M1,1\n",
       "FILE:2: item: \"10000\" is past 9999, the last item number\n"},
      {"numbering on past 9999", "item,master,quantity\n9999,M1,1\n,M2,1\n",
       "FILE:3: item: numbered on, the item would be 10000, past 9999, the last item number\n"},
      {"an item number with decimals", "item,master,quantity\n1.5,M1,1\n",
       "FILE:2: item: \"1.5\" is not an item number, a whole number from 0 to 9999\n"},
      {"no master column", "number,quantity\nM1,1\n",
       "FILE:1: ignoring column 'number'\nFILE:1: master: missing column; it names the master item of each row\n"},
      {"no quantity column", "master\nM1\n",
       "FILE:1: quantity: missing column; it gives the quantity of each row\n"},
      {"a master number with a blank before it", "master,quantity\n\" M1\",1\n",
       "FILE:2: master: begins with a blank\n"},
      {"an empty master number", "master,quantity\n,1\n",
       "FILE:2: master: empty; every row needs its master number\n"},
      {"a negative quantity", "master,quantity\nM1,-2\n",
       "FILE:2: quantity: \"-2\" has a minus sign; the entry fields take no negative figures\n"},
      {"a quantity too large for its field", "master,quantity\nM1,1000000\n",
       "FILE:2: quantity: \"1000000\" is too large for the quantity field, which holds 6 digits before the point\n"},
      {"a file that is no CSV text", std::string("PK\x03\x04", 4),
       "tarven-files: FILE: a spreadsheet's workbook or another ZIP file, not CSV text; save it as CSV; nothing "
       "was imported\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const UtilityRun refused = importSheet(each.sheet, {}, each.quote);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    std::string err = each.err;
    for (std::size_t at = err.find("FILE"); at != std::string::npos; at = err.find("FILE", at)) {
      err.replace(at, 4, sheetPath());
      at += sheetPath().size();
    }
    EXPECT_EQ(refused.err, err);
    EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);
  }
}

// Between the plan and the write another program adds the item the sheet
// would have numbered next: the sheet's items move on past it. A quote
// deleted meanwhile gets no items at all.
TEST_P(TakeOff, WritesBesideAnotherProgram) {
  writeFile(folder / "sheet.csv", "master,quantity\nM1,1\nM2,2\n");
  PlannedTakeOff plan = planTakeOff(location(), "7", folder / "sheet.csv");
  ASSERT_EQ(plan.outcome().failure, "");
  ASSERT_EQ(plan.outcome().added, 2);

  // Any lock left held by the plan would refuse this save at once.
  testing::setLockWait(0);
  reopen();
  insertItem(*files, "7", "0011", "TYPED MEANWHILE");
  files.reset();
  testing::setLockWait(5000);
  const ImportOutcome written = writeTakeOff(location(), std::move(plan));
  EXPECT_EQ(written.failure, "");
  EXPECT_EQ(written.added, 2);
  EXPECT_EQ(keysOnDisk(location(), quoteItemIndex),
            (std::vector<std::string>{"7    0001", "7    0002", "7    0010", "7    0011", "7    0012", "7    0013",
                                      "70   0001"}));

  PlannedTakeOff second = planTakeOff(location(), "7", folder / "sheet.csv");
  ASSERT_EQ(second.outcome().failure, "");
  reopen();
  files->setQuoteNameKey("7");
  ASSERT_EQ(files->quoteNameFile.call(RecordOperation::getEqual), 0);
  ASSERT_EQ(files->quoteNameFile.call(RecordOperation::deleteRecord), 0);
  files.reset();
  const ItemImages before = imagesOnDisk(location(), quoteItemIndex);
  const ImportOutcome refused = writeTakeOff(location(), std::move(second));
  EXPECT_EQ(refused.failure, "quote \"7\": JOB NAME NOT FOUND! (deleted since the sheet was read)");
  EXPECT_EQ(refused.added, 0);
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);
}

// Whether the import's write is under way: on a data folder its journal is
// there, on a database its connection has begun to write.
bool writeUnderWay(const StorageLocation& location) {
  if (!location.shared()) return std::filesystem::exists(location.dataFolder / "TRVNITM.DAT-journal");
  static thread_local std::unique_ptr<PGconn, decltype(&PQfinish)> db(nullptr, &PQfinish);
  if (!db) db.reset(PQconnectdb(location.database.c_str()));
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexec(db.get(),
             "SELECT count(*) FROM pg_stat_activity WHERE backend_xid IS NOT NULL AND pid <> pg_backend_pid() "
             "AND datname = current_database()"),
      &PQclear);
  return PQresultStatus(result.get()) == PGRES_TUPLES_OK && std::string_view(PQgetvalue(result.get(), 0, 0)) != "0";
}

// 10,000 rows onto an empty quote (the first as item 0000, the rest numbered
// on to 9999), the import killed while it writes: the quote then has all of
// them or none.
TEST_P(TakeOff, KilledWhileItWritesLeavesAllOrNone) {
  reopen();
  insertQuote(*files, "9");
  files.reset();
  std::string sheet = "master,quantity,item\n";
  for (int row = 0; row < 10000; ++row) sheet += "M" + std::to_string(row % 10) + ",1," + (row == 0 ? "0" : "") + "\n";
  writeFile(folder / "sheet.csv", sheet);
  const std::size_t before = keysOnDisk(location(), quoteItemIndex).size();

  const StorageLocation where = location();
  const KilledRun run = killFileUtilityWhen({"import", "items", "9", sheetPath()}, where,
                                            [&where] { return writeUnderWay(where); });
  ASSERT_TRUE(run.underWay) << "the import ended before its write was seen";
  EXPECT_TRUE(run.killed) << "the import ended before it was killed";

  EXPECT_EQ(runFileUtility({"check"}, location()).exitStatus, 0);
  const std::size_t added = keysOnDisk(location(), quoteItemIndex).size() - before;
  EXPECT_TRUE(added == 0 || added == 10000) << added << " items";
}

}  // namespace
}  // namespace tarven::store::testing_store
