// What reaches the disk: every acknowledged write survives a kill, and a
// transaction is kept whole or not at all, whenever it is cut short.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

#include "base/failure.h"
#include "run_file_utility.h"
#include "store/fault_injection.h"
#include "store_fixture.h"

namespace tarven::store::testing_store {
namespace {

using Op = RecordOperation;

std::string itemKey(std::uint32_t number) {
  char key[16];
  std::snprintf(key, sizeof key, "%05u%04u", number / 10000, number % 10000);
  return key;
}

// Runs body in a child process that ends only when it is killed; the parent
// gets the read end of the pipe the child writes to.
template <class Body>
pid_t startChild(int& readEnd, Body body) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Whatever happens, the child must not return into the test program,
    // which would go on running its tests as a second copy.
    close(channel[0]);
    try {
      body(channel[1]);
    } catch (...) {
    }
    _exit(3);
  }
  close(channel[1]);
  readEnd = channel[0];
  return child;
}

bool endedByKill(pid_t child) {
  kill(child, SIGKILL);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  return WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL;
}

TEST(Durability, EveryWriteAcknowledgedBeforeAKillIsThereAfterwards) {
  TempFolder folder;
  createKeyedFiles(folder.path());
  std::set<std::string> acknowledged;
  // Three kills at whatever moment the child has reached, each run going on
  // where the last one's file ends.
  for (std::uint32_t first = 0, round = 0; round < 3; ++round) {
    int acknowledgements = -1;
    const pid_t child = startChild(acknowledgements, [&](int channel) {
      RecordManager manager(folder.path());
      DataFiles files(manager);
      if (files.openDataFiles().failed != OpenReport::Failed::None) _exit(2);
      for (std::uint32_t number = first;; ++number) {
        const std::string key = itemKey(number);
        files.storeQuoteItemRecord({key.substr(0, 5), key.substr(5), "WRITTEN", "EA", 1, 2, 3, 4, 5, 6});
        if (files.quoteItemFile.call(Op::insert) != 0) _exit(2);
        if (write(channel, &number, sizeof number) != sizeof number) _exit(2);
      }
    });
    ASSERT_GT(child, 0);
    std::uint32_t number = 0;
    for (int count = 0; count < 20 && read(acknowledgements, &number, sizeof number) == sizeof number; ++count) {
      acknowledged.insert(itemKey(number));
    }
    EXPECT_TRUE(endedByKill(child)) << "the child ended before it was killed";
    while (read(acknowledgements, &number, sizeof number) == sizeof number) acknowledged.insert(itemKey(number));
    close(acknowledgements);
    first = number + 2;

    const UtilityRun check = runFileUtility({"check"}, folder.path());
    ASSERT_EQ(check.exitStatus, 0) << check.out << check.err;
    const std::vector<std::string> keys = keysOnDisk(folder.path(), quoteItemIndex);
    const std::set<std::string> onDisk(keys.begin(), keys.end());
    EXPECT_TRUE(std::includes(onDisk.begin(), onDisk.end(), acknowledged.begin(), acknowledged.end()));
    // At most the write under way when the kill came, if it was done.
    EXPECT_LE(onDisk.size(), acknowledged.size() + round + 1);
  }
}

// Quote 1 with five items (or as many as asked, up to 10,000: item 10,000
// is numbered 0000), quote 2 with two.
class QuoteDeletion : public StoreTest {
 public:
  explicit QuoteDeletion(Backend backend = Backend::dataFolder, int itemsOfQuoteOne = 5) : StoreTest(backend) {
    if (!files) return;  // skipped
    insertQuote(*files, "1");
    insertQuote(*files, "2");
    // One commit for them all, or a large quote would take seconds to fill.
    files->quoteItemFile.call(Op::beginTransaction);
    for (int number = 1; number <= itemsOfQuoteOne; ++number) {
      char item[8];
      std::snprintf(item, sizeof item, "%04d", number % 10000);
      insertItem(*files, "1", item);
    }
    files->quoteItemFile.call(Op::endTransaction);
    for (const char* item : {"0001", "0002"}) insertItem(*files, "2", item);
    quotesBefore = keysOnDisk(location(), quoteNameIndex);
    itemsBefore = keysOnDisk(location(), quoteItemIndex);
  }

  // As the quote name screen deletes a quote with its items.
  // afterEach is told how many items are gone so far.
  static void deleteQuoteOne(DataFiles& files, bool end = true, const std::function<void(int)>& afterEach = {}) {
    files.quoteItemFile.call(Op::beginTransaction);
    files.setQuoteNameKey("1");
    if (files.quoteNameFile.call(Op::getEqual) == 0) files.quoteNameFile.call(Op::deleteRecord);
    files.setItemKey("1", "");
    int deleted = 0;
    for (auto s = files.quoteItemFile.call(Op::getGreaterOrEqual); s == 0; s = files.quoteItemFile.call(Op::getNext)) {
      files.loadQuoteItemRecord();
      if (files.currentQuoteItem.quoteNumber != "1    ") break;
      files.quoteItemFile.call(Op::deleteRecord);
      if (afterEach) afterEach(++deleted);
    }
    if (end) files.quoteItemFile.call(Op::endTransaction);
  }

  bool untouched() const {
    return keysOnDisk(location(), quoteNameIndex) == quotesBefore &&
           keysOnDisk(location(), quoteItemIndex) == itemsBefore;
  }

  bool wholeQuoteDeleted() const {
    return keysOnDisk(location(), quoteNameIndex) == std::vector<std::string>{"2    "} &&
           keysOnDisk(location(), quoteItemIndex) == std::vector<std::string>{"2    0001", "2    0002"};
  }

  std::vector<std::string> quotesBefore;
  std::vector<std::string> itemsBefore;
};

class QuoteDeletionOnEveryBackend : public ::testing::WithParamInterface<Backend>, public QuoteDeletion {
 protected:
  QuoteDeletionOnEveryBackend() : QuoteDeletion(GetParam()) {}
};

TEST_P(QuoteDeletionOnEveryBackend, ReachesTheDiskAtTheEndOfTheTransactionOnly) {
  deleteQuoteOne(*files, false);
  EXPECT_TRUE(untouched()) << "before the end";
  EXPECT_EQ(files->quoteItemFile.call(Op::endTransaction), 0);
  EXPECT_TRUE(wholeQuoteDeleted());
}

TEST_P(QuoteDeletionOnEveryBackend, AnAbortedTransactionLeavesEverything) {
  deleteQuoteOne(*files, false);
  EXPECT_EQ(files->quoteItemFile.call(Op::abortTransaction), 0);
  EXPECT_TRUE(untouched());
  // The files are still open and positioned sensibly afterwards.
  files->setItemKey("1", "");
  ASSERT_EQ(files->quoteItemFile.call(Op::getGreaterOrEqual), 0);
  files->loadQuoteItemRecord();
  EXPECT_EQ(files->currentQuoteItem.itemNumber, "0001");
}

TEST_P(QuoteDeletionOnEveryBackend, KilledBeforeItsEndLeavesEverything) {
  files.reset();
  manager.reset();
  int progress = -1;
  const pid_t child = startChild(progress, [&](int channel) {
    RecordManager childManager(location());
    DataFiles childFiles(childManager);
    if (childFiles.openDataFiles().failed != OpenReport::Failed::None) _exit(2);
    deleteQuoteOne(childFiles, false);
    const char done = 1;
    if (write(channel, &done, 1) != 1) _exit(2);
    pause();
  });
  ASSERT_GT(child, 0);
  char done = 0;
  ASSERT_EQ(read(progress, &done, 1), 1);
  close(progress);
  EXPECT_TRUE(endedByKill(child));
  EXPECT_TRUE(untouched());
  EXPECT_EQ(runFileUtility({"check"}, location()).exitStatus, 0);
}

TARVEN_ON_EVERY_BACKEND(QuoteDeletionOnEveryBackend);

class LargeQuoteDeletionOnEveryBackend : public ::testing::WithParamInterface<Backend>, public QuoteDeletion {
 protected:
  static constexpr int items = 10000;
  LargeQuoteDeletionOnEveryBackend() : QuoteDeletion(GetParam(), items) {}
};

// A quote of 10,000 items, killed halfway through its items and then while
// its commit is under way: a fresh look finds the quote whole or gone with
// all its items, never part of them.
TEST_P(LargeQuoteDeletionOnEveryBackend, KilledInTheMiddleOrInItsCommitLeavesAllOrNone) {
  files.reset();
  manager.reset();
  for (const int killedAfter : {items / 2, items}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << killedAfter << " items");
    int progress = -1;
    const pid_t child = startChild(progress, [&](int channel) {
      RecordManager childManager(location());
      DataFiles childFiles(childManager);
      if (childFiles.openDataFiles().failed != OpenReport::Failed::None) _exit(2);
      deleteQuoteOne(childFiles, true, [&](int deleted) {
        if (deleted != killedAfter) return;
        const char reached = 1;
        if (write(channel, &reached, 1) != 1) _exit(2);
        // Halfway, the kill is awaited; after the last item the commit
        // goes ahead and meets it.
        if (deleted < items) pause();
      });
      pause();
    });
    ASSERT_GT(child, 0);
    char reached = 0;
    ASSERT_EQ(read(progress, &reached, 1), 1);
    EXPECT_TRUE(endedByKill(child));
    close(progress);
    const bool deleted = wholeQuoteDeleted();
    EXPECT_TRUE(deleted || untouched());
    if (killedAfter < items) {
      EXPECT_FALSE(deleted);
    }
    EXPECT_EQ(runFileUtility({"check"}, location()).exitStatus, 0);
  }
}

TARVEN_ON_EVERY_BACKEND(LargeQuoteDeletionOnEveryBackend);

// The commit of a deletion in two files fails at its first step that changes
// the disk, then its second, and so on: every time, a fresh look at the files
// finds the quote either whole or gone with all its items.
TEST(CommitFailures, AQuoteDeletionFailingAtAnyStepIsAllOrNothing) {
  int steps = 0;
  for (bool failed = true; failed; ++steps) {
    SCOPED_TRACE(::testing::Message() << "failing after " << steps << " steps");
    ASSERT_LT(steps, 200) << "the deletion never went through";
    struct Deletion : QuoteDeletion {
      void TestBody() override {}
      using StoreTest::files, StoreTest::manager, StoreTest::folder;
    } deletion;
    testing::failWritesWith(testing::WriteFault::deviceError, steps);
    failed = false;
    try {
      QuoteDeletion::deleteQuoteOne(*deletion.files);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), failure::deviceIoError);
      failed = true;
      deletion.files->quoteItemFile.call(Op::abortTransaction);
    }
    testing::clearWriteFault();
    deletion.files.reset();
    deletion.manager.reset();
    const bool deleted = deletion.wholeQuoteDeleted();
    EXPECT_TRUE(deleted || deletion.untouched());
    if (!failed) {
      EXPECT_TRUE(deleted);
    }
    EXPECT_EQ(runFileUtility({"check"}, deletion.folder.path()).exitStatus, 0);
  }
  EXPECT_GT(steps, 3) << "the fault never met the commit";
}

}  // namespace
}  // namespace tarven::store::testing_store
