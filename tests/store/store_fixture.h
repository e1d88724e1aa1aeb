#pragma once
// Three fresh keyed files in a temporary folder or a fresh shared database,
// opened through the program's own DataFiles, and the helpers the store tests
// share: filling a file, and reading its keys back, either through the open
// files or through a fresh record manager, which sees only what reached the
// disk (or was committed).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/keyed_files.h"
#include "support/temp_folder.h"
#include "support/test_database.h"

namespace tarven::store::testing_store {

using testing_support::OwnServer;
using testing_support::TempFolder;
using testing_support::TestDatabase;

enum class Backend { dataFolder, sharedDatabase };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::dataFolder ? "DataFolder" : "SharedDatabase";
}

inline void insertItem(DataFiles& files, std::string_view quote, std::string_view item,
                       std::string_view description = "") {
  QuoteItemRecord record;
  record.quoteNumber = quote;
  record.itemNumber = item;
  record.description = description;
  files.storeQuoteItemRecord(record);
  ASSERT_EQ(files.quoteItemFile.call(RecordOperation::insert), 0) << quote << "/" << item;
}

inline void insertQuote(DataFiles& files, std::string_view quote) {
  QuoteNameRecord record;
  record.quoteNumber = quote;
  files.storeQuoteNameRecord(record);
  ASSERT_EQ(files.quoteNameFile.call(RecordOperation::insert), 0) << quote;
}

inline void insertMaster(DataFiles& files, std::string_view number, std::string_view description = "") {
  MasterRecord record;
  record.masterNumber = number;
  record.description = description;
  files.storeMasterRecord(record);
  ASSERT_EQ(files.masterFile.call(RecordOperation::insert), 0) << number;
}

// The keys of a file in the order a whole-file walk gives them.
inline std::vector<std::string> keysInOrder(KeyedFile& file) {
  std::vector<std::string> keys;
  for (auto status = file.call(RecordOperation::getFirst); status == 0; status = file.call(RecordOperation::getNext)) {
    keys.emplace_back(file.recordImage.begin(), file.recordImage.begin() + file.keyLength);
  }
  return keys;
}

// The whole record images of a file in key order, as a fresh record manager
// finds them on disk.
inline std::vector<std::vector<std::uint8_t>> imagesOnDisk(const StorageLocation& location, int fileIndex) {
  RecordManager manager(location);
  DataFiles files(manager);
  EXPECT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
  KeyedFile* file[] = {&files.masterFile, &files.quoteNameFile, &files.quoteItemFile};
  std::vector<std::vector<std::uint8_t>> images;
  for (auto status = file[fileIndex]->call(RecordOperation::getFirst); status == 0;
       status = file[fileIndex]->call(RecordOperation::getNext)) {
    images.push_back(file[fileIndex]->recordImage);
  }
  files.closeDataFiles();
  return images;
}

inline std::vector<std::string> keysOnDisk(const StorageLocation& location, int fileIndex) {
  std::vector<std::string> keys;
  const int keyLength = keyedFileLayouts[static_cast<std::size_t>(fileIndex)].description.keyLength;
  for (const auto& image : imagesOnDisk(location, fileIndex)) keys.emplace_back(image.begin(), image.begin() + keyLength);
  return keys;
}

inline constexpr int masterIndex = 0;
inline constexpr int quoteNameIndex = 1;
inline constexpr int quoteItemIndex = 2;

// A subclass that fills the files does so in SetUp, after StoreTest's own,
// and only when the test was not skipped.
class StoreTest : public ::testing::Test {
 protected:
  explicit StoreTest(Backend backend = Backend::dataFolder) {
    if (backend == Backend::sharedDatabase) {
      unavailable_ = testing_support::testCluster().unavailable;
      if (!unavailable_.empty()) return;
      database.emplace();
    }
    createKeyedFiles(location());
    reopen();
  }

  void SetUp() override {
    if (!unavailable_.empty()) GTEST_SKIP() << "no shared database to test against: " << unavailable_;
  }

  StorageLocation location() const { return {folder.path(), database ? database->connection() : ""}; }

  // Drops the open files and opens them again through a new record manager.
  void reopen() {
    files.reset();
    manager = std::make_unique<RecordManager>(location());
    files = std::make_unique<DataFiles>(*manager);
    ASSERT_EQ(files->openDataFiles().failed, OpenReport::Failed::None);
  }

  TempFolder folder;
  std::optional<TestDatabase> database;
  std::unique_ptr<RecordManager> manager;
  std::unique_ptr<DataFiles> files;

 private:
  std::string unavailable_;
};

// StoreTest once on each backend. Its tests in every file of the store tests
// are instantiated once, in record_manager_test.cpp.
class EveryBackend : public ::testing::WithParamInterface<Backend>, public StoreTest {
 protected:
  EveryBackend() : StoreTest(GetParam()) {}
};

#define TARVEN_ON_EVERY_BACKEND(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::dataFolder, Backend::sharedDatabase), \
                           backendName)

}  // namespace tarven::store::testing_store
