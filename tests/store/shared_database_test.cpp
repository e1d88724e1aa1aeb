// What only a shared database has: several programs at once, a server that
// may be out of reach or go away, and the settings files as rows.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/failure.h"
#include "run_file_utility.h"
#include "store/fault_injection.h"
#include "store/price_lists.h"
#include "store/settings.h"
#include "store_fixture.h"
#include "support/files.h"

namespace tarven::store::testing_store {
namespace {

using Op = RecordOperation;

// This program's files, and another program's on the same database.
class TwoPrograms : public StoreTest {
 protected:
  TwoPrograms() : StoreTest(Backend::sharedDatabase) {
    if (!files) return;  // skipped
    otherManager = std::make_unique<RecordManager>(location());
    other = std::make_unique<DataFiles>(*otherManager);
    EXPECT_EQ(other->openDataFiles().failed, OpenReport::Failed::None);
    insertMaster(*files, "1", "AS FIRST STORED");
  }

  // Reads master 1 through the files given, as a screen does before a change.
  static void readMasterOne(DataFiles& through) {
    through.setMasterKey("1");
    ASSERT_EQ(through.masterFile.call(Op::getEqual), 0);
    through.loadMasterRecord();
  }

  static std::int16_t changeDescription(DataFiles& through, std::string_view description) {
    MasterRecord changed = through.currentMaster;
    changed.description = description;
    through.storeMasterRecord(changed);
    return through.masterFile.call(Op::update);
  }

  std::string storedDescription() {
    const auto images = imagesOnDisk(location(), masterIndex);
    return images.empty() ? "(none)" : decodeMasterRecord(images.front()).description;
  }

  std::unique_ptr<RecordManager> otherManager;
  std::unique_ptr<DataFiles> other;
};

TEST_F(TwoPrograms, TheLaterOfTwoChangesToOneRecordIsRefusedAndTheEarlierStays) {
  readMasterOne(*files);
  readMasterOne(*other);
  ASSERT_EQ(changeDescription(*other, "CHANGED BY THE OTHER"), 0);
  EXPECT_EQ(changeDescription(*files, "CHANGED BY THIS ONE"), status::changedElsewhere);
  EXPECT_EQ(storedDescription().substr(0, 20), "CHANGED BY THE OTHER");
  EXPECT_EQ(files->masterFile.call(Op::deleteRecord), status::changedElsewhere);

  // Read afresh, the record takes this program's change again.
  readMasterOne(*files);
  EXPECT_EQ(changeDescription(*files, "CHANGED BY THIS ONE"), 0);
  EXPECT_EQ(storedDescription().substr(0, 19), "CHANGED BY THIS ONE");
  // A change of this program's own is no reason to refuse its next one.
  EXPECT_EQ(changeDescription(*files, "AND AGAIN"), 0);
}

TEST_F(TwoPrograms, ARecordDeletedElsewhereIsNeitherChangedNorDeletedAgain) {
  readMasterOne(*files);
  readMasterOne(*other);
  ASSERT_EQ(other->masterFile.call(Op::deleteRecord), 0);
  EXPECT_EQ(changeDescription(*files, "BACK FROM THE DEAD"), status::invalidPositioning);
  EXPECT_EQ(files->masterFile.call(Op::deleteRecord), status::invalidPositioning);
  EXPECT_EQ(storedDescription(), "(none)");
}

TEST_F(TwoPrograms, AKeyAddedElsewhereAfterItWasLookedUpIsNotAddedAgain) {
  files->setMasterKey("2");
  ASSERT_EQ(files->masterFile.call(Op::getEqual), status::keyNotFound);
  insertMaster(*other, "2", "ADDED BY THE OTHER");
  MasterRecord mine;
  mine.masterNumber = "2";
  mine.description = "ADDED BY THIS ONE";
  files->storeMasterRecord(mine);
  EXPECT_EQ(files->masterFile.call(Op::insert), status::duplicateKey);
  EXPECT_EQ(decodeMasterRecord(imagesOnDisk(location(), masterIndex).at(1)).description.substr(0, 18),
            "ADDED BY THE OTHER");
}

TEST_F(TwoPrograms, AWalkIsRefusedNothingByAnotherProgramsChangesOfOtherRecords) {
  // A walk fetches records ahead; another program's changes of records it
  // does not write are no reason to refuse its own writes.
  for (const char* number : {"2", "3", "4"}) insertMaster(*files, number);
  ASSERT_EQ(files->masterFile.call(Op::getFirst), 0);
  readMasterOne(*other);
  ASSERT_EQ(changeDescription(*other, "CHANGED BY THE OTHER"), 0);
  int updated = 0;
  for (auto s = files->masterFile.call(Op::getNext); s == 0; s = files->masterFile.call(Op::getNext)) {
    files->loadMasterRecord();
    ASSERT_EQ(changeDescription(*files, "WALKED"), 0) << files->currentMaster.masterNumber;
    ++updated;
  }
  EXPECT_EQ(updated, 3);
}

// Another program holds master 1 locked, as in the middle of its own write,
// past the wait: the change is a failure of 75, as a keyed file of the data
// folder held by another process is, and nothing is written.
TEST_F(TwoPrograms, ARecordHeldByAnotherProgramPastTheWaitIsAFailureOf75) {
  testing::setLockWait(50);
  reopen();
  testing::setLockWait(5000);
  std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(database->connection().c_str()), &PQfinish);
  for (const char* step : {"BEGIN", "SELECT 1 FROM tarven.\"TRVNMAST.DAT\" WHERE key = '1    '::bytea FOR UPDATE"}) {
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(holder.get(), step), &PQclear);
    ASSERT_NE(PQresultStatus(result.get()), PGRES_FATAL_ERROR) << PQerrorMessage(holder.get());
  }
  readMasterOne(*files);
  try {
    changeDescription(*files, "WAITED TOO LONG");
    ADD_FAILURE() << "the held record was written";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::pathAccessError);
  }
  holder.reset();
  EXPECT_EQ(storedDescription().substr(0, 15), "AS FIRST STORED");
  readMasterOne(*files);
  EXPECT_EQ(changeDescription(*files, "WRITTEN ONCE FREE"), 0);
}

// The connection of every program on the database but the caller's is cut,
// as when the server goes down or the network goes away.
void cutOtherConnections(const TestDatabase& database) {
  database.run(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()");
}

TEST_F(TwoPrograms, AConnectionLostInTheMiddleOfATransactionRaisesAFailureAndChangesNothing) {
  for (const char* item : {"0001", "0002", "0003"}) insertItem(*files, "1", item);
  const auto before = imagesOnDisk(location(), quoteItemIndex);
  files->quoteItemFile.call(Op::beginTransaction);
  files->setItemKey("1", "");
  ASSERT_EQ(files->quoteItemFile.call(Op::getGreaterOrEqual), 0);
  ASSERT_EQ(files->quoteItemFile.call(Op::deleteRecord), 0);
  cutOtherConnections(*database);
  try {
    files->quoteItemFile.call(Op::getNext);
    files->quoteItemFile.call(Op::deleteRecord);
    files->quoteItemFile.call(Op::endTransaction);
    ADD_FAILURE() << "the lost connection went unnoticed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::deviceIoError);
  }
  EXPECT_EQ(imagesOnDisk(location(), quoteItemIndex), before);
}

// Every price of a quote of 3,000 items raised in one transaction, as the
// change of all units does; the server stops at once after the 1,500th. The
// walk ends in a failure before its last item (the writes of a transaction
// travel in batches, so not necessarily at the next one), and once the
// server is back the items are as they were before the walk began.
TEST(SharedDatabase, AServerStoppedInTheMiddleOfAWalkRaisesAFailureAndChangesNothing) {
  TARVEN_SKIP_WITHOUT_SERVER();
  OwnServer server;
  TempFolder folder;
  const StorageLocation location(folder.path(), server.connection());
  createKeyedFiles(location);
  constexpr int items = 3000;
  {
    RecordManager manager(location);
    DataFiles files(manager);
    ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
    inOneTransaction(files.quoteItemFile, [&] {
      for (int number = 1; number <= items; ++number) {
        char item[8];
        std::snprintf(item, sizeof item, "%04d", number);
        files.storeQuoteItemRecord({"1", item, "WALKED", "EA", 1, 2, 3, 4, 10, 1});
        ASSERT_EQ(files.quoteItemFile.call(Op::insert), 0) << item;
      }
    });
  }
  const auto before = imagesOnDisk(location, quoteItemIndex);
  ASSERT_EQ(before.size(), std::size_t{items});

  RecordManager manager(location);
  DataFiles files(manager);
  ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
  int changed = 0;
  try {
    inOneTransaction(files.quoteItemFile, [&] {
      files.setItemKey("1", "");
      for (auto s = files.quoteItemFile.call(Op::getGreaterOrEqual); s == 0;
           s = files.quoteItemFile.call(Op::getNext)) {
        QuoteItemRecord item = decodeQuoteItemRecord(files.quoteItemFile.recordImage);
        item.price *= 1.1;
        files.storeQuoteItemRecord(item);
        ASSERT_EQ(files.quoteItemFile.call(Op::update), 0) << item.itemNumber;
        if (++changed == items / 2) server.halt();
      }
    });
    ADD_FAILURE() << "the stopped server went unnoticed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::deviceIoError);
  }
  EXPECT_LT(changed, items);
  server.resume();
  const auto after = imagesOnDisk(location, quoteItemIndex);
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (std::size_t at = 0; at < after.size(); ++at) differing += after[at] != before[at];
  EXPECT_EQ(differing, 0) << "items changed by the walk that failed";
}

TEST(SharedDatabase, AServerOutOfReachIsNamedInOneLineWithoutThePassword) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder folder;
  for (const char* connection : {"host=/nonexistent dbname=office user=estimator password=hunter2",
                                 "postgresql://estimator:hunter2@/office?host=/nonexistent"}) {
    SCOPED_TRACE(connection);
    try {
      RecordManager manager(StorageLocation(folder.path(), connection));
      ADD_FAILURE() << "connected";
    } catch (const std::runtime_error& unreachable) {
      const std::string line = unreachable.what();
      EXPECT_NE(line.find("host=/nonexistent"), std::string::npos) << line;
      EXPECT_NE(line.find("dbname=office"), std::string::npos) << line;
      EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

TEST(SharedDatabase, SettingsAreRowsHoldingTheFilesBytes) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder folder;
  TestDatabase database;
  const StorageLocation location(folder.path(), database.connection());
  createKeyedFiles(location);
  const SettingsFiles settings(location);
  CompanyData data;
  EXPECT_FALSE(settings.loadCompanyData(data)) << "none saved yet";
  EXPECT_EQ(data.defaultLaborRate, 1);

  data.companyName = "ACME \"ROOFING\"";
  data.payrollTaxRate = 0.15;
  data.defaultLaborRate = 14;
  settings.saveCompanyData(data);
  CompanyData loaded;
  ASSERT_TRUE(settings.loadCompanyData(loaded));
  EXPECT_EQ(loaded.companyName, "ACME 'ROOFING'");
  EXPECT_EQ(loaded.payrollTaxRate, 0.15);
  EXPECT_EQ(settings.storedBytes("TRVNCDTA.DAT"), "\"ACME 'ROOFING'\",.15,0,0,0,0,0,0,0,0,14,0\r\n");
  EXPECT_FALSE(settings.storedBytes("TRVNNADR.DAT"));
  // The data folder holds none of it.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(SharedDatabase, TheFileUtilityCreatesOnceAndCopiesTheFiveFilesThereAndBack) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder from, back;
  TestDatabase database;
  const StorageLocation shared(from.path(), database.connection());
  {
    RecordManager manager(from.path());
    createKeyedFiles(from.path());
    DataFiles folderFiles(manager);
    ASSERT_EQ(folderFiles.openDataFiles().failed, OpenReport::Failed::None);
    for (const char* number : {"2", "10", "1"}) insertMaster(folderFiles, number, "BRICK");
    insertQuote(folderFiles, "7");
    insertItem(folderFiles, "7", "0001");
  }
  SettingsFiles(from.path()).saveCompanyAddress({"ACME", "555-0100", "1 MAIN ST", "SPRINGFIELD"});

  const UtilityRun there = runFileUtility({"copy", from.path().string(), "database"}, shared);
  ASSERT_EQ(there.exitStatus, 0) << there.err;
  const UtilityRun again = runFileUtility({"copy", from.path().string(), "database"}, shared);
  EXPECT_EQ(again.exitStatus, 1) << "a database that holds files is never copied over";
  EXPECT_EQ(runFileUtility({"create"}, shared).exitStatus, 1) << "nor created over";
  const UtilityRun check = runFileUtility({"check"}, shared);
  EXPECT_EQ(check.out, "TRVNMAST.DAT: 3 records\nTRVNNAM.DAT: 1 record\nTRVNITM.DAT: 1 record\n") << check.err;

  const UtilityRun home = runFileUtility({"copy", "database", back.path().string()}, shared);
  ASSERT_EQ(home.exitStatus, 0) << home.err;
  for (const char* name : {"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT"}) {
    SCOPED_TRACE(name);
    const UtilityRun original = runFileUtility({"dump", name}, from.path().c_str());
    EXPECT_EQ(runFileUtility({"dump", name}, shared).out, original.out);
    EXPECT_EQ(runFileUtility({"dump", name}, back.path().c_str()).out, original.out);
  }
  EXPECT_EQ(readWhole(back / "TRVNNADR.DAT"), readWhole(from / "TRVNNADR.DAT"));
  EXPECT_FALSE(std::filesystem::exists(back / "TRVNCDTA.DAT")) << "a file that was not there is not made";
}

// The lines of README's shared database set-up that run tarven-files, as
// README writes them.
std::vector<std::string> readmeSetUpCommands() {
  std::ifstream readme(TARVEN_README);
  std::vector<std::string> commands;
  bool inSetUp = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("Setting one up")) inSetUp = true;
    if (inSetUp && line.starts_with("    TARVEN_DATABASE=")) commands.push_back(line.substr(4));
    if (inSetUp && !commands.empty() && line.empty()) break;
  }
  return commands;
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// README's set-up of a shared database, run as it stands (create, then
// copy), with this test's database and folder in the place of README's:
// the copy goes into the tables that create has just made.
TEST(SharedDatabase, ReadmesSetUpCommandsCopyADataFolderIntoTheNewDatabase) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder data, desk;
  TestDatabase database;
  createKeyedFiles(data.path());
  {
    RecordManager manager(data.path());
    DataFiles files(manager);
    ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
    insertMaster(files, "10", "BRICK");
    insertQuote(files, "7");
    insertItem(files, "7", "0001", "BRICK WALL");
  }
  SettingsFiles(data.path()).saveCompanyData({"ACME", 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0.06});

  const std::vector<std::string> commands = readmeSetUpCommands();
  ASSERT_EQ(commands.size(), 2u) << "README's set-up has changed; this test follows it";
  const std::string program = std::filesystem::path(TARVEN_FILES_PROGRAM).parent_path();
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string line = replaced(replaced(command, "dbname=office", database.connection()), "/path/to/data",
                                      data.path().string());
    const std::string shell = "cd '" + desk.path().string() + "' && PATH='" + program + "':\"$PATH\" " + line +
                              " >out 2>&1";
    EXPECT_EQ(std::system(shell.c_str()), 0) << readWhole(desk / "out");
  }
  const StorageLocation shared(desk.path(), database.connection());
  for (const char* name : {"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT"}) {
    EXPECT_EQ(runFileUtility({"dump", name}, shared).out, runFileUtility({"dump", name}, data.path().c_str()).out)
        << name;
  }
  EXPECT_EQ(SettingsFiles(shared).storedBytes("TRVNCDTA.DAT"), SettingsFiles(data.path()).storedBytes("TRVNCDTA.DAT"));
}

// A target whose keyed files hold no records takes a copy; one whose keyed
// files hold a record refuses it and keeps it, folder or database alike.
TEST(SharedDatabase, ACopyGoesIntoEmptyKeyedFilesAndNeverBesideARecord) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder source, emptyFolder, folderWithARecord, desk;
  TestDatabase emptyDatabase, databaseWithARecord;
  createKeyedFiles(source.path());
  {
    RecordManager manager(source.path());
    DataFiles files(manager);
    ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
    insertMaster(files, "1", "FROM THE SOURCE");
  }
  const struct {
    const char* what;
    StorageLocation target;
    bool holdsARecord;
  } cases[] = {
      {"a folder create made", {emptyFolder.path()}, false},
      {"a database create made", {desk.path(), emptyDatabase.connection()}, false},
      {"a folder with an item", {folderWithARecord.path()}, true},
      {"a database with an item", {desk.path(), databaseWithARecord.connection()}, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    createKeyedFiles(each.target);
    if (each.holdsARecord) {
      RecordManager manager(each.target);
      DataFiles files(manager);
      ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
      insertQuote(files, "7");
    }
    const UtilityRun run = runFileUtility(
        {"copy", source.path().string(), each.target.shared() ? "database" : each.target.dataFolder.string()},
        each.target);
    EXPECT_EQ(run.exitStatus, each.holdsARecord ? 1 : 0) << run.err;
    EXPECT_EQ(keysOnDisk(each.target, masterIndex),
              each.holdsARecord ? std::vector<std::string>{} : std::vector<std::string>{"1    "});
    EXPECT_EQ(keysOnDisk(each.target, quoteNameIndex),
              each.holdsARecord ? std::vector<std::string>{"7    "} : std::vector<std::string>{});
  }
}

// Rows of a price list for master numbers from to to - 1 (five digits, the
// key's width), with all its columns, as an export writes them.
std::string priceListRows(int from, int to, std::string_view unit) {
  std::string rows;
  for (int number = from; number < to; ++number) {
    const std::string digits = std::to_string(number);
    rows += std::string(5 - digits.size(), '0') + digits + ",ITEM " + std::to_string(number) + "," +
            std::string(unit) + ",1.5,0,2.25,0," + std::to_string(number) + ".125\r\n";
  }
  return rows;
}

// The database takes an import's rows some thousands at a time. A row that
// another program holds, past the first batch, fails the import with the
// fault that a write of one row at a time names, and none of the rows before
// it land; once the row is free, every row lands as the list gives it,
// across the batches.
TEST_F(TwoPrograms, AnImportOfManyBatchesLandsWholeOrNotAtAllWhateverBatchARowHeldElsewhereIsIn) {
  files.reset();
  const std::string header = "number,description,unit,labor,equipment,materials,outside,price\r\n";
  const std::filesystem::path first = folder / "first.csv", changed = folder / "changed.csv";
  testing_support::writeFile(first, header + priceListRows(0, 10000, "EA"));
  testing_support::writeFile(changed, header + priceListRows(0, 10003, "EB"));
  // Master 1, which the list leaves alone, sorts between 09999 and 10000.
  const std::string master1 = "1,AS FIRST STORED,,0,0,0,0,0\r\n";
  const std::string asFirstImported = header + priceListRows(0, 10000, "EA") + master1;
  const UtilityRun made = runFileUtility({"import", "masters", first.string()}, location());
  ASSERT_EQ(made.out, "added 10000, changed 0, unchanged 0\n") << made.err;
  EXPECT_EQ(runFileUtility({"export", "masters"}, location()).out, asFirstImported);

  // Read inside a transaction, item 06000 is locked until its end.
  ASSERT_EQ(other->masterFile.call(Op::beginTransaction), 0);
  other->setMasterKey("06000");
  ASSERT_EQ(other->masterFile.call(Op::getEqual), 0);
  testing::setLockWait(200);
  const ImportOutcome held = importMasterItems(location(), changed, false);
  testing::setLockWait(5000);
  EXPECT_EQ(held.failure, "TRVNMAST.DAT: reading failed: in use by another program (status 85)");
  EXPECT_EQ(held.added + held.changed + held.unchanged, 0);
  EXPECT_EQ(runFileUtility({"export", "masters"}, location()).out, asFirstImported);

  ASSERT_EQ(other->masterFile.call(Op::abortTransaction), 0);
  const ImportOutcome free = importMasterItems(location(), changed, false);
  EXPECT_EQ(free.failure, "");
  EXPECT_EQ(free.added, 3);
  EXPECT_EQ(free.changed, 10000);
  EXPECT_EQ(runFileUtility({"export", "masters"}, location()).out,
            header + priceListRows(0, 10000, "EB") + master1 + priceListRows(10000, 10003, "EB"));
}

// The records of a copy go to the server as they are read. A source file
// that cannot be read to its end, past the records already sent, leaves the
// database as it was: nothing of that file, nor of the files before it.
TEST(SharedDatabase, ACopyWhoseSourceFailsHalfWayLeavesTheDatabaseAsItWas) {
  TARVEN_SKIP_WITHOUT_SERVER();
  TempFolder source, desk;
  createKeyedFiles(source.path());
  {
    RecordManager manager(source.path());
    DataFiles files(manager);
    ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
    insertMaster(files, "1", "BRICK");
    insertQuote(files, "7");
    inOneTransaction(files.quoteItemFile, [&] {
      for (int item = 0; item < 3000; ++item) insertItem(files, "7", std::to_string(item));
    });
  }
  // A record cut short, some hundred kilobytes into the item file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((source / "TRVNITM.DAT").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE records SET image = x'00' WHERE key = (SELECT key FROM records ORDER BY key "
                             "LIMIT 1 OFFSET 2000)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  for (const bool created : {false, true}) {
    SCOPED_TRACE(created ? "into the files create made" : "into a new database");
    TestDatabase database;
    const StorageLocation target(desk.path(), database.connection());
    if (created) {
      ASSERT_EQ(runFileUtility({"create"}, target).exitStatus, 0);
    }
    const UtilityRun run = runFileUtility({"copy", source.path().string(), "database"}, target);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("TRVNITM.DAT: reading failed: an input/output error (status 2)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was copied"), std::string::npos) << run.err;
    const UtilityRun check = runFileUtility({"check"}, target);
    EXPECT_EQ(check.out, created ? "TRVNMAST.DAT: 0 records\nTRVNNAM.DAT: 0 records\nTRVNITM.DAT: 0 records\n" : "")
        << check.err;
    if (!created) {
      EXPECT_NE(check.err.find("holds none of the keyed files"), std::string::npos) << check.err;
    }
  }
}

}  // namespace
}  // namespace tarven::store::testing_store
