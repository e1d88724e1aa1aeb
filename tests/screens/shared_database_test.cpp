// The screens on a shared database, with another program writing the same
// records in between: its change is kept and this one is told so.

#include <memory>
#include <optional>

#include "masters/screens.h"
#include "program_fixture.h"
#include "quotes/screens.h"
#include "support/test_database.h"

namespace tarven {
namespace {

using store::RecordOperation;
using testing_support::TestDatabase;

// Runs a screen and a second program side by side on one database. Each has its own RecordManager,
// so a write made through other can reach the screen only by way of the database, as between two
// running programs.
class SharedDatabaseScreens : public testing::Test {
 protected:
  // Without a test cluster the constructor returns at once, and program, other and the record
  // managers stay null. Otherwise location must hold the connection before createKeyedFiles and
  // both record managers are given it.
  SharedDatabaseScreens() {
    unavailable = testing_support::testCluster().unavailable;
    if (!unavailable.empty()) return;
    database.emplace();
    location.database = database->connection();
    store::createKeyedFiles(location);
    records = std::make_unique<store::RecordManager>(location);
    settings = std::make_unique<store::SettingsFiles>(location);
    program = std::make_unique<Program>(console, *records, *settings, printer, clock);
    EXPECT_EQ(program->files.openDataFiles().failed, store::OpenReport::Failed::None);
    otherRecords = std::make_unique<store::RecordManager>(location);
    other = std::make_unique<store::DataFiles>(*otherRecords);
    EXPECT_EQ(other->openDataFiles().failed, store::OpenReport::Failed::None);
  }

  // The skip keeps the test bodies from running, as they use program and other without testing for
  // null.
  void SetUp() override {
    if (!unavailable.empty()) GTEST_SKIP() << "no shared database to test against: " << unavailable;
  }

  // fitText pads the message to the 30 columns from 26 to 55, so text left over from a longer
  // message fails the check too.
  void expectChangedElsewhereMessage() {
    EXPECT_EQ(console.text(21, 26, 55), ui::fitText("RECORD CHANGED ELSEWHERE!", 30));
  }

  std::string unavailable;
  testing_support::TempFolder folder;
  std::optional<TestDatabase> database;
  // Initialised from folder.path(), so folder must stay declared above it. Members are destroyed
  // from the last to the first, so the database also outlives the record managers that use its
  // connection.
  store::StorageLocation location{folder.path()};
  ui::ScriptedConsole console;
  std::unique_ptr<store::RecordManager> records;
  std::unique_ptr<store::SettingsFiles> settings;
  reports::MemoryPrinter printer;
  testing_support::FixedClock clock;
  std::unique_ptr<Program> program;
  std::unique_ptr<store::RecordManager> otherRecords;
  std::unique_ptr<store::DataFiles> other;  // another program's files
};

TEST_F(SharedDatabaseScreens, AMasterItemChangedElsewhereMeanwhileKeepsThatChange) {
  other->storeMasterRecord({"12", "CONCRETE FOOTING", "CY", 1, 2, 3, 4, 100});
  ASSERT_EQ(other->masterFile.call(RecordOperation::insert), 0);

  // The whole script is queued before masterMaintenance is called. This step plays once the screen
  // has read item 12 and before it tries to save.
  console.type("12<Enter>").then([&] {
    other->setMasterKey("12");
    ASSERT_EQ(other->masterFile.call(RecordOperation::getEqual), 0);
    // Loads the stored record and changes a copy of it, so that the update differs from what the
    // screen read in the price alone, 250 for 100.
    other->loadMasterRecord();
    store::MasterRecord changed = other->currentMaster;
    changed.price = 250;
    other->storeMasterRecord(changed);
    ASSERT_EQ(other->masterFile.call(RecordOperation::update), 0);
  });
  // The screen still holds the item as it read it, price 100, so a save that went through here
  // would undo the other program's 250.
  console.type("REBAR<Enter><Enter><Enter><Enter><Enter><Enter><Enter>").then([&] { expectChangedElsewhereMessage(); });
  // The screen starts again at the selection; found afresh, the item shows
  // the other program's price.
  console.type("<Enter>12<Enter>").then([&] { EXPECT_EQ(console.text(17, 31, 45), "Price:  250.000"); });
  console.type("<F8><F10>");
  masters::masterMaintenance(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);

  // Read back through the other program's files: the description shows that REBAR was not stored,
  // and the price that the 250 was kept.
  other->setMasterKey("12");
  ASSERT_EQ(other->masterFile.call(RecordOperation::getEqual), 0);
  other->loadMasterRecord();
  EXPECT_EQ(other->currentMaster.description, ui::fitText("CONCRETE FOOTING", 30));
  EXPECT_EQ(other->currentMaster.price, 250);
}

TEST_F(SharedDatabaseScreens, AnItemNumberTakenElsewhereMeanwhileIsStoredOnceAndTheNextIsOffered) {
  other->storeQuoteNameRecord({"12", "SMITH", "GARAGE", 0, 1});
  ASSERT_EQ(other->quoteNameFile.call(RecordOperation::insert), 0);
  other->storeMasterRecord({"B1", "BRICK", "EA", 1, 2, 3, 4, 5});
  ASSERT_EQ(other->masterFile.call(RecordOperation::insert), 0);

  // Number 1 is free when it is typed. The other program stores it as 0001 while the screen waits
  // for the quantity.
  console.type("12<Enter>1<Enter>B1<Enter>").then([&] {
    other->storeQuoteItemRecord({"12", "0001", "FROM THE OTHER", "EA", 0, 0, 0, 0, 0, 9});
    ASSERT_EQ(other->quoteItemFile.call(RecordOperation::insert), 0);
  });
  console.type("5<Enter>").then([&] { expectChangedElsewhereMessage(); });
  // Closing the message moves the screen on to number 2, as number 1 now belongs to the other
  // program's item.
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(8, 13, 16), "2   "); });
  console.type("<F10>");
  quotes::enterQuoteItems(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);

  other->setItemKey("12", "");
  ASSERT_EQ(other->quoteItemFile.call(RecordOperation::getGreaterOrEqual), 0);
  other->loadQuoteItemRecord();
  // The quantity tells the two items apart: 9 came from the other program, 5 was typed on the
  // screen.
  EXPECT_EQ(other->currentQuoteItem.quantity, 9);
  EXPECT_NE(other->quoteItemFile.call(RecordOperation::getNext), 0) << "the item is stored once";
}

// A look-up list reads the records when it opens, what another program
// stored a moment before included; a record picked that the other program
// deleted meanwhile is looked up as a number typed by hand, and missing.
TEST_F(SharedDatabaseScreens, ALookUpListShowsWhatIsStoredWhenItOpensAndARecordDeletedMeanwhileIsMissing) {
  other->storeQuoteNameRecord({"12", "SMITH", "GARAGE", 0, 1});
  ASSERT_EQ(other->quoteNameFile.call(RecordOperation::insert), 0);
  other->storeMasterRecord({"B1", "BRICK", "EA", 1, 2, 3, 4, 5});
  ASSERT_EQ(other->masterFile.call(RecordOperation::insert), 0);

  // B2 is stored while the screen already waits at the master number, so the list can show it only
  // if F2 reads the records afresh.
  console.type("12<Enter>1<Enter>").then([&] {
    other->storeMasterRecord({"B2", "BRICK VENEER", "SF", 1, 2, 3, 4, 6});
    ASSERT_EQ(other->masterFile.call(RecordOperation::insert), 0);
  });
  console.type("<F2>").then([&] {
    EXPECT_EQ(console.text(5, 7, 11), "B1   ");
    EXPECT_EQ(console.text(6, 7, 11), "B2   ") << "added by the other program before the list opened";
    other->setMasterKey("B2");
    ASSERT_EQ(other->masterFile.call(RecordOperation::getEqual), 0);
    ASSERT_EQ(other->masterFile.call(RecordOperation::deleteRecord), 0);
  });
  // The typed word narrows the list: B2, whose description has VENEER, moves up from row 6 to row
  // 5 although its record is already deleted.
  console.type("veneer").then([&] { EXPECT_EQ(console.text(5, 7, 11), "B2   ") << "the list keeps what it read"; });
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(21, 26, 55), ui::fitText("NO MASTER ITEM FOUND!", 30)); });
  console.type("<Enter><F10>");
  quotes::enterQuoteItems(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);

  // On QUOTES MASTER FILE a number that finds nothing is a new item.
  console.type("<F2>").then([&] {
    other->setMasterKey("B1");
    ASSERT_EQ(other->masterFile.call(RecordOperation::getEqual), 0);
    ASSERT_EQ(other->masterFile.call(RecordOperation::deleteRecord), 0);
  });
  // The list was opened while B1 was stored. Picking it after the deletion gives the same screen
  // as typing a number not on file, not an error message.
  console.type("<Enter>").then([&] { EXPECT_EQ(console.text(12, 24, 31), "New Item"); });
  console.type("<F10>");
  masters::masterMaintenance(*program);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

}  // namespace
}  // namespace tarven
