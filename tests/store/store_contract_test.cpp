// What the screens rely on the record manager for where a wrong answer would
// cost a user data: positioning, the current record, transactions, and the
// failures of a file held elsewhere or a disk that fills.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "base/failure.h"
#include "base/text.h"
#include "store/fault_injection.h"
#include "store_fixture.h"
#include "support/lock_holder.h"

namespace tarven::store::testing_store {
namespace {

using Op = RecordOperation;

class Positioning : public StoreTest {
 protected:
  explicit Positioning(Backend backend = Backend::dataFolder) : StoreTest(backend) {
    if (!files) return;  // skipped
    for (const char* number : {"00010", "00020", "00030"}) insertMaster(*files, number, std::string("MASTER ") + number);
  }

  std::string currentKey() {
    files->loadMasterRecord();
    return files->currentMaster.masterNumber;
  }

  std::int16_t onMaster(const char* key, Op operation) {
    files->setMasterKey(key);
    return files->masterFile.call(operation);
  }
};

// The contract that both backends keep.
class Contract : public ::testing::WithParamInterface<Backend>, public Positioning {
 protected:
  Contract() : Positioning(GetParam()) {}
};

TEST_P(Contract, GetGreaterOrEqualGivesTheRecordOfAStoredKeyElseTheNext) {
  ASSERT_EQ(onMaster("00020", Op::getGreaterOrEqual), 0);
  EXPECT_EQ(currentKey(), "00020");
  EXPECT_EQ(files->currentMaster.description, fitText("MASTER 00020", 30));
  ASSERT_EQ(onMaster("00011", Op::getGreaterOrEqual), 0);
  EXPECT_EQ(currentKey(), "00020");
  EXPECT_EQ(onMaster("00031", Op::getGreaterOrEqual), status::endOfFile);
}

TEST_P(Contract, GetNextRightAfterGetEqualGivesTheFollowingKey) {
  ASSERT_EQ(onMaster("00020", Op::getEqual), 0);
  ASSERT_EQ(files->masterFile.call(Op::getNext), 0);
  EXPECT_EQ(currentKey(), "00030");
  EXPECT_EQ(files->masterFile.call(Op::getNext), status::endOfFile);
}

TEST_P(Contract, AGetEqualThatFindsNothingLeavesNoRecordToDeleteOrUpdate) {
  const auto before = imagesOnDisk(location(), masterIndex);
  ASSERT_EQ(onMaster("00010", Op::getEqual), 0);
  ASSERT_EQ(onMaster("00015", Op::getEqual), status::keyNotFound);
  EXPECT_NE(files->masterFile.call(Op::deleteRecord), 0);
  files->storeMasterRecord({"00010", "CHANGED", "EA", 1, 1, 1, 1, 1});
  EXPECT_NE(files->masterFile.call(Op::update), 0);
  EXPECT_EQ(imagesOnDisk(location(), masterIndex), before);
}

// The record was read for a change, and meanwhile someone else deleted it:
// through a second opening in this program, or from another program.
TEST_P(Contract, AnUpdateOfARecordDeletedMeanwhileElsewhereFails) {
  const std::function<void(RecordManager&)> deleters[] = {
      [&](RecordManager&) {
        DataFiles second(*manager);
        ASSERT_EQ(second.openDataFiles().failed, OpenReport::Failed::None);
        second.setMasterKey("00010");
        ASSERT_EQ(second.masterFile.call(Op::getEqual), 0);
        ASSERT_EQ(second.masterFile.call(Op::deleteRecord), 0);
        // Only its own openings: closing all the data files stops the manager.
        for (KeyedFile* file : {&second.masterFile, &second.quoteNameFile, &second.quoteItemFile}) {
          ASSERT_EQ(file->call(Op::close), 0);
        }
      },
      [&](RecordManager&) {
        RecordManager other(location());
        DataFiles otherFiles(other);
        ASSERT_EQ(otherFiles.openDataFiles().failed, OpenReport::Failed::None);
        otherFiles.setMasterKey("00020");
        ASSERT_EQ(otherFiles.masterFile.call(Op::getEqual), 0);
        ASSERT_EQ(otherFiles.masterFile.call(Op::deleteRecord), 0);
        otherFiles.closeDataFiles();
      },
  };
  const char* keys[] = {"00010", "00020"};
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "another opening" : "another program");
    ASSERT_EQ(onMaster(keys[which], Op::getEqual), 0);
    deleters[which](*manager);
    files->storeMasterRecord({keys[which], "CHANGED", "EA", 1, 1, 1, 1, 1});
    EXPECT_NE(files->masterFile.call(Op::update), 0);
  }
  EXPECT_EQ(keysOnDisk(location(), masterIndex), (std::vector<std::string>{"00030"}));
}

class Transactions : public Positioning {
 protected:
  ~Transactions() override { testing::clearWriteFault(); }
};

TEST_P(Contract, AnAbortLeavesTheFilesAsTheyWereAndALaterWriteLasts) {
  const auto mastersBefore = imagesOnDisk(location(), masterIndex);
  ASSERT_EQ(files->masterFile.call(Op::beginTransaction), 0);
  ASSERT_EQ(onMaster("00010", Op::getEqual), 0);
  files->storeMasterRecord({"00010", "CHANGED", "EA", 1, 1, 1, 1, 1});
  ASSERT_EQ(files->masterFile.call(Op::update), 0);
  ASSERT_EQ(onMaster("00020", Op::getEqual), 0);
  ASSERT_EQ(files->masterFile.call(Op::deleteRecord), 0);
  insertMaster(*files, "00040");
  insertQuote(*files, "00001");
  ASSERT_EQ(files->masterFile.call(Op::abortTransaction), 0);

  // The record itself as this session reads it, and every byte on disk.
  ASSERT_EQ(onMaster("00010", Op::getEqual), 0);
  files->loadMasterRecord();
  EXPECT_EQ(files->currentMaster.description, fitText("MASTER 00010", 30));
  EXPECT_EQ(files->currentMaster.price, 0);
  EXPECT_EQ(imagesOnDisk(location(), masterIndex), mastersBefore);
  EXPECT_TRUE(imagesOnDisk(location(), quoteNameIndex).empty());

  insertMaster(*files, "00050");
  files->closeDataFiles();
  EXPECT_EQ(keysOnDisk(location(), masterIndex), (std::vector<std::string>{"00010", "00020", "00030", "00050"}));
}

// A write raises a Failure on the way to the error trap; the test goes on as
// if the trap had not ended the program, as a caller that caught it would.
int failureCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

TEST_F(Transactions, AWriteThatFailsLeavesTheTransactionFailedUntilItIsAborted) {
  const auto mastersBefore = imagesOnDisk(folder.path(), masterIndex);
  ASSERT_EQ(files->masterFile.call(Op::beginTransaction), 0);
  insertQuote(*files, "00001");
  testing::failWritesWith(testing::WriteFault::deviceError);
  files->storeMasterRecord({"00040", "", "", 0, 0, 0, 0, 0});
  EXPECT_EQ(failureCodeOf([&] { files->masterFile.call(Op::insert); }), failure::deviceIoError);
  testing::clearWriteFault();

  // The disk works again, but the transaction stays failed.
  files->storeQuoteNameRecord({"00002", "", "", 0, 0});
  EXPECT_NE(failureCodeOf([&] { files->quoteNameFile.call(Op::insert); }), 0);
  files->storeMasterRecord({"00050", "", "", 0, 0, 0, 0, 0});
  EXPECT_NE(failureCodeOf([&] { files->masterFile.call(Op::insert); }), 0);
  EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), mastersBefore);
  EXPECT_TRUE(imagesOnDisk(folder.path(), quoteNameIndex).empty());

  ASSERT_EQ(files->masterFile.call(Op::abortTransaction), 0);
  EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), mastersBefore);
  EXPECT_TRUE(imagesOnDisk(folder.path(), quoteNameIndex).empty());
  insertQuote(*files, "00003");
  EXPECT_EQ(keysOnDisk(folder.path(), quoteNameIndex), (std::vector<std::string>{"00003"}));
}

TEST_F(Transactions, AFileHeldByAnotherProcessPastTheWaitIsAFailureOf75) {
  testing::setLockWait(50);
  reopen();
  {
    testing_support::LockHolder holder(folder / "TRVNMAST.DAT");
    files->storeMasterRecord({"00040", "", "", 0, 0, 0, 0, 0});
    EXPECT_EQ(failureCodeOf([&] { files->masterFile.call(Op::insert); }), failure::pathAccessError);
  }
  testing::setLockWait(5000);
  insertMaster(*files, "00050");
  EXPECT_EQ(keysOnDisk(folder.path(), masterIndex), (std::vector<std::string>{"00010", "00020", "00030", "00050"}));
}

// The system says ENOSPC at whichever step fills the disk: the journal's
// write, the file's write, either flush, or the journal's removal.
TEST_F(Transactions, ADiskThatFillsAtAnyStepOfAWriteIsADiskFullFailure) {
  const auto before = imagesOnDisk(folder.path(), masterIndex);
  int steps = 0;
  for (;; ++steps) {
    SCOPED_TRACE(::testing::Message() << "failing after " << steps << " steps");
    testing::failSystemCallsWith(ENOSPC, steps);
    files->storeMasterRecord({"00040", "", "", 0, 0, 0, 0, 0});
    const int code = failureCodeOf([&] { EXPECT_EQ(files->masterFile.call(Op::insert), 0); });
    testing::clearWriteFault();
    if (code == 0) break;
    EXPECT_EQ(code, failure::diskFull);
    EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
    ASSERT_LT(steps, 100) << "the write never went through";
    reopen();
  }
  EXPECT_GE(steps, 3) << "a write has a journal write, a file write and flushes to fail in";
}

TARVEN_ON_EVERY_BACKEND(Contract);

}  // namespace
}  // namespace tarven::store::testing_store
