// Key order, positioning and the statuses of the record manager, seen through
// the keyed files as the screens use them.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "store/file_format.h"
#include "store_fixture.h"
#include "support/files.h"

namespace tarven::store::testing_store {
namespace {

using Op = RecordOperation;
using testing_support::fileText;

TEST_P(EveryBackend, KeysSortByteByByteAsUnsignedValuesOverTheirPaddedWidth) {
  // A blank sorts before every digit and letter, and a byte of 128 or more
  // after all of them.
  for (const char* number : {"2", "\x82", "a", "100", "12", "A", " 12", "10", "1"}) insertMaster(*files, number);
  // Value as a number plays no part: "100  " comes before "12   " because '0' is below '2' in the
  // second byte, and "10   " before "100  " because a blank (0x20) is below '0' (0x30) in the
  // third. Compared as signed bytes, 0x82 would be negative and come first.
  EXPECT_EQ(keysInOrder(files->masterFile),
            (std::vector<std::string>{" 12  ", "1    ", "10   ", "100  ", "12   ", "2    ", "A    ", "a    ",
                                      "\x82    "}));
}

// Padding goes on the right only, so a leading blank is part of the key: " 12" becomes " 12  ",
// which differs from "12   " in its first byte.
TEST_P(EveryBackend, MasterNumberIsFoundAgainOnlyAsTyped) {
  insertMaster(*files, "12", "TWELVE");
  files->setMasterKey("12");
  ASSERT_EQ(files->masterFile.call(Op::getEqual), 0);
  files->loadMasterRecord();
  EXPECT_EQ(files->currentMaster.masterNumber, "12   ");
  files->setMasterKey(" 12");
  EXPECT_EQ(files->masterFile.call(Op::getEqual), status::keyNotFound);
}

// Twelve items under four quotes. A key is the quote number padded to five bytes, then the
// four-byte item number. Quotes 1, 10 and 2 follow one another in byte order, so a walk that
// compared quote numbers without their padding could run from 1 into 10.
class QuoteItems : public EveryBackend {
 protected:
  void SetUp() override {
    EveryBackend::SetUp();
    // A skip in the base SetUp returns from that function only, so without this check the inserts
    // below would still run.
    if (IsSkipped()) return;
    for (const char* quote : {"0", "1", "10", "2"}) {
      for (const char* item : {"0001", "0002", "0003"}) insertItem(*files, quote, item);
    }
  }

  // The item walk of the screens: from the quote's blank item number on,
  // while the quote number is the quote's.
  std::vector<std::string> walkQuote(std::string_view quote) {
    std::vector<std::string> items;
    // Four blanks sort before "0001", so getGreaterOrEqual lands on the quote's first item or, if
    // it has none, on whatever record sorts next.
    files->setItemKey(quote, "");
    for (auto s = files->quoteItemFile.call(Op::getGreaterOrEqual); s == 0; s = files->quoteItemFile.call(Op::getNext)) {
      files->loadQuoteItemRecord();
      // The loaded number comes back padded to five bytes, so the argument is padded to match. It
      // must be no longer than five characters, since the subtraction is unsigned. Leaving through
      // this break keeps the last status at 0, while running off the file leaves endOfFile; the
      // tests below tell the two ends apart that way.
      if (files->currentQuoteItem.quoteNumber != std::string(quote).append(5 - quote.size(), ' ')) break;
      items.push_back(files->currentQuoteItem.itemNumber);
    }
    return items;
  }
};

TEST_P(QuoteItems, WalkOfQuoteOneStopsBeforeQuoteTen) {
  EXPECT_EQ(walkQuote("1"), (std::vector<std::string>{"0001", "0002", "0003"}));
  // The record that ended the walk was the first of quote 10.
  EXPECT_EQ(files->currentQuoteItem.quoteNumber, "10   ");
}

TEST_P(QuoteItems, WalkOfAQuoteWithoutItemsEndsAtOnce) {
  // "11   " sorts after quote 10 and before quote 2, so the first read succeeds on item 0001 of
  // quote 2 and the walk breaks before it collects anything.
  EXPECT_TRUE(walkQuote("11").empty());
  EXPECT_EQ(files->lastStatus(), 0) << "the walk ended on a record of a later quote";
  // No key is as high as "3    ", so here the first read itself finds nothing.
  EXPECT_TRUE(walkQuote("3").empty());
  EXPECT_EQ(files->lastStatus(), status::endOfFile);
}

TEST_P(QuoteItems, DeleteThenGetNextWalkRemovesOneQuotesItemsAndNothingElse) {
  files->setItemKey("1", "");
  int deleted = 0;
  // The delete inside the loop takes away the current record but not the place in the file, which
  // is what lets getNext carry on without the key being set again.
  for (auto s = files->quoteItemFile.call(Op::getGreaterOrEqual); s == 0; s = files->quoteItemFile.call(Op::getNext)) {
    files->loadQuoteItemRecord();
    if (files->currentQuoteItem.quoteNumber != "1    ") break;
    ASSERT_EQ(files->quoteItemFile.call(Op::deleteRecord), 0);
    ++deleted;
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(keysOnDisk(location(), quoteItemIndex),
            (std::vector<std::string>{"0    0001", "0    0002", "0    0003", "10   0001", "10   0002", "10   0003",
                                      "2    0001", "2    0002", "2    0003"}));
}

TEST_P(QuoteItems, GetNextAfterDeleteGivesTheRecordThatFollowedTheDeletedOne) {
  files->setItemKey("1", "0002");
  ASSERT_EQ(files->quoteItemFile.call(Op::getEqual), 0);
  ASSERT_EQ(files->quoteItemFile.call(Op::deleteRecord), 0);
  ASSERT_EQ(files->quoteItemFile.call(Op::getNext), 0);
  files->loadQuoteItemRecord();
  EXPECT_EQ(files->currentQuoteItem.quoteNumber + files->currentQuoteItem.itemNumber, "1    0003");
  // The deleted record is gone, not current: it cannot be deleted twice.
  ASSERT_EQ(files->quoteItemFile.call(Op::deleteRecord), 0);
  // The delete just above took 0003. After a delete there is no current record until the next
  // read, though getNext would still know where to go on from.
  EXPECT_EQ(files->quoteItemFile.call(Op::deleteRecord), status::invalidPositioning);
}

// Inside a transaction a walk steps on past the records it updates, as
// re-pricing a quote does; outside one it looks each next record up afresh.
// Either way each record comes once: a record seen twice would be counted
// twice in its quantity.
TEST_P(QuoteItems, UpdatingEveryRecordOfAWalkVisitsEachOnceInKeyOrder) {
  // Enough records for the walk to cross many pages of the file.
  ASSERT_EQ(files->quoteItemFile.call(Op::beginTransaction), 0);
  // Adding 10000 and dropping the first digit pads with zeros: item 7 gives 10007, then "0007".
  // All numbers are thus four digits wide and their byte order is their numeric order.
  for (int item = 0; item < 3000; ++item) insertItem(*files, "5", std::to_string(10000 + item).substr(1));
  ASSERT_EQ(files->quoteItemFile.call(Op::endTransaction), 0);
  // Counts finished walks. Each walk adds 1 to every quantity, so with items that start at 0 the
  // stored quantity must be 1 after the first walk and 2 after the second.
  double walks = 0;
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
    if (inTransaction) {
      ASSERT_EQ(files->quoteItemFile.call(Op::beginTransaction), 0);
    }
    std::vector<std::string> visited;
    // The walk covers the whole file, the fixture's 12 items as well as the 3000 of quote 5.
    for (auto s = files->quoteItemFile.call(Op::getFirst); s == 0; s = files->quoteItemFile.call(Op::getNext)) {
      files->loadQuoteItemRecord();
      visited.push_back(files->currentQuoteItem.quoteNumber + files->currentQuoteItem.itemNumber);
      // The change starts from the loaded record so that its key stays the same; an update with
      // another key is refused.
      QuoteItemRecord changed = files->currentQuoteItem;
      changed.description = "CHANGED";
      changed.quantity += 1;
      files->storeQuoteItemRecord(changed);
      ASSERT_EQ(files->quoteItemFile.call(Op::update), 0);
    }
    if (inTransaction) {
      ASSERT_EQ(files->quoteItemFile.call(Op::endTransaction), 0);
    }
    ++walks;
    // Comparing the whole list catches a record skipped, repeated or out of order. It has to wait
    // for endTransaction, because writes made in a transaction are not on disk before then.
    EXPECT_EQ(visited, keysOnDisk(location(), quoteItemIndex));
    for (const auto& image : imagesOnDisk(location(), quoteItemIndex)) {
      const QuoteItemRecord record = decodeQuoteItemRecord(image);
      // "CHANGED" and 23 blanks fill the 30 bytes of the description.
      ASSERT_EQ(record.description, "CHANGED" + std::string(23, ' '));
      ASSERT_EQ(record.quantity, walks) << record.quoteNumber << record.itemNumber;
    }
  }
}

TEST_P(QuoteItems, WritesInATransactionAreSeenByItsOwnReadsAndStoredAtItsEnd) {
  // Builds the change from the record last loaded, altering the description alone. Calling it
  // twice without a read in between, as for item 0002, updates the same record twice, and the
  // later text must win.
  auto describe = [&](const char* description) {
    QuoteItemRecord changed = files->currentQuoteItem;
    changed.description = description;
    files->storeQuoteItemRecord(changed);
    return files->quoteItemFile.call(Op::update);
  };
  ASSERT_EQ(files->quoteItemFile.call(Op::beginTransaction), 0);
  files->setItemKey("1", "");
  for (auto s = files->quoteItemFile.call(Op::getGreaterOrEqual); s == 0; s = files->quoteItemFile.call(Op::getNext)) {
    files->loadQuoteItemRecord();
    if (files->currentQuoteItem.quoteNumber != "1    ") break;
    if (files->currentQuoteItem.itemNumber == "0003") {
      ASSERT_EQ(files->quoteItemFile.call(Op::deleteRecord), 0);
      // The for loop still runs its getNext after continue, so the walk goes on from the deleted
      // record.
      continue;
    }
    ASSERT_EQ(describe("ONCE"), 0);
    if (files->currentQuoteItem.itemNumber == "0002") {
      ASSERT_EQ(describe("TWICE"), 0);
    }
  }
  files->setItemKey("1", "0002");
  ASSERT_EQ(files->quoteItemFile.call(Op::getEqual), 0);
  files->loadQuoteItemRecord();
  EXPECT_EQ(files->currentQuoteItem.description.substr(0, 5), "TWICE");
  files->setItemKey("1", "0003");
  EXPECT_EQ(files->quoteItemFile.call(Op::getEqual), status::keyNotFound);
  // All 12 records are still there when read from outside the transaction, although its own lookup
  // just above no longer finds 0003.
  EXPECT_EQ(keysOnDisk(location(), quoteItemIndex).size(), 12u) << "nothing is stored before the end";
  ASSERT_EQ(files->quoteItemFile.call(Op::endTransaction), 0);

  std::vector<std::string> quoteOne;
  for (const auto& image : imagesOnDisk(location(), quoteItemIndex)) {
    const QuoteItemRecord record = decodeQuoteItemRecord(image);
    if (record.quoteNumber == "1    ") quoteOne.push_back(record.itemNumber + record.description.substr(0, 5));
  }
  EXPECT_EQ(quoteOne, (std::vector<std::string>{"0001ONCE ", "0002TWICE"}));
  EXPECT_EQ(keysOnDisk(location(), quoteItemIndex).size(), 11u);
}

TEST_P(QuoteItems, UpdateWithAChangedKeyIsRefusedAndChangesNothing) {
  const auto before = imagesOnDisk(location(), quoteItemIndex);
  files->setItemKey("1", "0002");
  ASSERT_EQ(files->quoteItemFile.call(Op::getEqual), 0);
  files->loadQuoteItemRecord();
  QuoteItemRecord moved = files->currentQuoteItem;
  moved.itemNumber = "0009";
  moved.description = "MOVED";
  files->storeQuoteItemRecord(moved);
  EXPECT_EQ(files->quoteItemFile.call(Op::update), status::keyNotModifiable);
  // Whole images are compared, not just keys, so that "MOVED" landing under the old key would show
  // as well.
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);
}

TEST_P(QuoteItems, InsertOfAnExistingKeyIsRefusedAndChangesNothing) {
  const auto before = imagesOnDisk(location(), quoteItemIndex);
  QuoteItemRecord again;
  // The number is given unpadded; it collides with the stored "1    0001" because the key is built
  // at full width.
  again.quoteNumber = "1";
  again.itemNumber = "0001";
  again.description = "AGAIN";
  files->storeQuoteItemRecord(again);
  EXPECT_EQ(files->quoteItemFile.call(Op::insert), status::duplicateKey);
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);
}

// The record manager's own answers to calls it cannot serve.
TEST_P(EveryBackend, ACallItCannotServeIsRefusedWithItsOwnStatus) {
  RecordManager manager(location());
  PositionBlock block{};
  std::vector<std::uint8_t> record(77);
  std::uint16_t length = 77;
  std::string name = "TRVNMAST.DAT";
  // Open takes the file name from the key buffer, ended by a zero byte.
  name.push_back('\0');
  std::vector<std::uint8_t> key(name.begin(), name.end());
  std::int16_t keyNumber = 0;
  std::int16_t result = -1;
  // The lambda captures by reference, so changes made below to length, key and keyNumber take
  // effect in the next call.
  auto call = [&](Op operation, std::span<std::uint8_t> positionBlock) {
    auto code = static_cast<std::uint16_t>(operation);
    manager.recordManagerCall(code, result, positionBlock, record, length, key, keyNumber);
    return result;
  };

  EXPECT_EQ(call(Op::getFirst, block), status::fileNotOpen);
  EXPECT_EQ(call(Op::open, std::span(block).first(127)), status::positionBlockTooShort);
  ASSERT_EQ(call(Op::open, block), 0);
  // The buffer held the 13 bytes of the file name; from here on it is a master key of five bytes.
  key.resize(5);
  EXPECT_EQ(call(Op::getNext, block), status::invalidPositioning) << "nothing read yet";
  EXPECT_EQ(call(Op::getFirst, block), status::endOfFile) << "an empty file";
  // The getFirst that found nothing left no current record to update.
  EXPECT_EQ(call(Op::update, block), status::invalidPositioning);
  EXPECT_EQ(call(Op::endTransaction, block), status::noTransaction);
  // The buffer still has 77 bytes; the length passed along is enough to refuse the insert.
  length = 76;
  EXPECT_EQ(call(Op::insert, block), status::dataBufferTooShort);
  length = 77;
  keyNumber = 1;
  EXPECT_EQ(call(Op::getFirst, block), status::invalidKeyNumber);
  keyNumber = 0;
  EXPECT_EQ(call(static_cast<Op>(7), block), status::invalidOperation);

  // Copied before the close so that the close cannot alter it. The refusal then shows that the
  // manager itself has forgotten the open file, whatever the caller's block still says.
  PositionBlock kept = block;
  ASSERT_EQ(call(Op::close, block), 0);
  EXPECT_EQ(call(Op::getFirst, kept), status::fileNotOpen) << "a block kept after its close";
  ASSERT_EQ(call(Op::stop, block), 0);
  EXPECT_EQ(call(Op::getFirst, block), status::notActive);
}

// A walk under way answers a call it cannot serve as any other call would,
// writes nothing past the buffers it was given, and stays where it was.
TEST_F(StoreTest, ARefusedGetNextInTheMiddleOfAWalkLeavesItWhereItWas) {
  for (const char* number : {"1", "2", "3"}) insertMaster(*files, number);
  KeyedFile& file = files->masterFile;
  ASSERT_EQ(file.call(Op::getFirst), 0);
  std::vector<std::uint8_t> image(77);
  std::vector<std::uint8_t> shortImage(76);
  std::vector<std::uint8_t> key(5);
  std::vector<std::uint8_t> shortKey(4);
  std::uint16_t length = 77;
  std::int16_t keyNumber = 0;
  // Calls the manager directly with the file's own position block, so the walk is the real one
  // while the buffers, their length and the key number can be wrong one at a time. The result
  // starts at -1, so a call that set no status would fail every check below.
  auto getNext = [&](std::span<std::uint8_t> data, std::span<std::uint8_t> keyBytes) {
    auto code = static_cast<std::uint16_t>(Op::getNext);
    std::int16_t result = -1;
    manager->recordManagerCall(code, result, file.positionBlock, data, length, keyBytes, keyNumber);
    return result;
  };

  keyNumber = 1;
  EXPECT_EQ(getNext(image, key), status::invalidKeyNumber);
  keyNumber = 0;
  // Here the length claims 77 over a buffer of 76 bytes; the next call has it the other way round.
  // Either one being short is refused.
  EXPECT_EQ(getNext(shortImage, key), status::dataBufferTooShort);
  length = 76;
  EXPECT_EQ(getNext(image, key), status::dataBufferTooShort);
  length = 77;
  EXPECT_EQ(getNext(image, shortKey), status::keyBufferTooShort);
  PositionBlock stranger = file.positionBlock;
  stranger[16] ^= 1;  // another slot
  std::uint16_t code = static_cast<std::uint16_t>(Op::getNext);
  std::int16_t result = -1;
  manager->recordManagerCall(code, result, stranger, image, length, key, keyNumber);
  EXPECT_EQ(result, status::fileNotOpen);

  // Five calls were refused since getFirst read "1". Had one of them moved the position, this
  // would give "3" or the end of the file.
  ASSERT_EQ(getNext(image, key), 0);
  EXPECT_EQ(std::string(key.begin(), key.end()), "2    ");
  EXPECT_EQ(std::string(image.begin(), image.begin() + 5), "2    ");
}

TEST(OpeningTheFiles, AMissingFileIsReportedAndNeverCreated) {
  TempFolder folder;
  {
    RecordManager manager(folder.path());
    DataFiles files(manager);
    const OpenReport report = files.openDataFiles();
    EXPECT_EQ(report.failed, OpenReport::Failed::Master);
    EXPECT_EQ(report.status, status::fileNotFound);
  }
  // SQLite's plain open can create a missing file, which would put an empty file in the place of a
  // lost one.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  // With the master file present, opening gets one file further and stops at the quote name file.
  createKeyedFile(folder / "TRVNMAST.DAT", keyedFileLayouts[0].description);
  RecordManager manager(folder.path());
  DataFiles files(manager);
  const OpenReport report = files.openDataFiles();
  EXPECT_EQ(report.failed, OpenReport::Failed::QuoteName);
  EXPECT_EQ(report.status, status::fileNotFound);
  EXPECT_FALSE(std::filesystem::exists(folder / "TRVNNAM.DAT"));
}

// The table has the name and columns of a keyed file's own table, so finding "records" with a key
// and an image is not enough to accept a file.
void makeOtherDatabase(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records (key BLOB PRIMARY KEY, image BLOB)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// The temporary stream closes at the end of the statement, so the text is on disk before the test
// takes its copy of the bytes.
void makeText(const std::filesystem::path& path) { std::ofstream(path) << "12345,ONE LINE OF TEXT\r\n"; }

// A keyed file with the key of the quote name file but a record a byte short.
void makeShorterRecords(const std::filesystem::path& path) { createKeyedFile(path, {70, 0, 5}); }

// A keyed file with the quote name file's record length but a shorter key.
void makeShorterKey(const std::filesystem::path& path) { createKeyedFile(path, {71, 0, 4}); }

TEST(OpeningTheFiles, AFileNotOfOursFailsToOpenAndStaysByteForByteAsItWas) {
  const struct {
    const char* what;
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"a text file", makeText},
      {"a database of another program", makeOtherDatabase},
      {"another record length", makeShorterRecords},
      {"another key", makeShorterKey},
  };
  for (const auto& foreign : cases) {
    SCOPED_TRACE(foreign.what);
    TempFolder folder;
    createKeyedFiles(folder.path());
    std::filesystem::remove(folder / "TRVNNAM.DAT");
    foreign.make(folder / "TRVNNAM.DAT");
    const std::string before = fileText(folder / "TRVNNAM.DAT");
    {
      RecordManager manager(folder.path());
      DataFiles files(manager);
      const OpenReport report = files.openDataFiles();
      EXPECT_EQ(report.failed, OpenReport::Failed::QuoteName);
      // The four cases need not share a status, so only failure itself is required.
      EXPECT_NE(report.status, 0);
      files.closeDataFiles();
    }
    // Read after the manager is gone, so a write made while closing would be caught too.
    EXPECT_EQ(fileText(folder / "TRVNNAM.DAT"), before);
    // SQLite keeps its rollback journal under this name while it writes; one left here would mean
    // a write had been started.
    EXPECT_FALSE(std::filesystem::exists(folder / "TRVNNAM.DAT-journal"));
  }
}

TEST_P(EveryBackend, StatusOfTheLastCallIsKeptForAllFilesTogether) {
  files->setMasterKey("NONE");
  EXPECT_EQ(files->masterFile.call(Op::getEqual), status::keyNotFound);
  EXPECT_EQ(files->lastStatus(), status::keyNotFound);
  EXPECT_EQ(files->quoteItemFile.call(Op::getFirst), status::endOfFile);
  EXPECT_EQ(files->lastStatus(), status::endOfFile);
}

TEST_P(EveryBackend, OnlyTheItemFileKeepsItsKeyAsTheCallerSetIt) {
  insertMaster(*files, "2");
  insertItem(*files, "2", "0001");
  files->setMasterKey("1");
  files->setItemKey("1", "");
  ASSERT_EQ(files->masterFile.call(Op::getGreaterOrEqual), 0);
  ASSERT_EQ(files->quoteItemFile.call(Op::getGreaterOrEqual), 0);
  // The master read replaced the key asked for, "1    ", with the one found, "2    ". The item
  // read found "2    0001" but left its nine bytes as set, so a caller can still compare against
  // them.
  EXPECT_EQ(files->masterFile.keyBuffer, "2    ");
  EXPECT_EQ(files->quoteItemFile.keyBuffer, "1        ");
}

TARVEN_ON_EVERY_BACKEND(EveryBackend);
// A TEST_P suite runs only where it is instantiated, and a derived fixture is a suite of its own,
// so the line for EveryBackend does not cover the QuoteItems tests.
TARVEN_ON_EVERY_BACKEND(QuoteItems);

}  // namespace
}  // namespace tarven::store::testing_store
