#pragma once
// The whole program state on a scripted console, over three empty keyed
// files in a temporary folder, an in-memory printer and a fixed clock. Screen
// tests queue keys, run a screen, then check the cells, the records on disk
// and the printed lines.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/memory_printer.h"
#include "doubles/scripted_console.h"
#include "state/program.h"
#include "store/keyed_files.h"
#include "support/temp_folder.h"
#include "ui/kit.h"

namespace tarven::testing_support {

class FixedClock : public printing::Clock {
 public:
  printing::Date today() const override { return date; }
  printing::Date date{1994, 3, 7};
};

// The keys of records read back, in their order: master numbers, quote
// numbers, and quote and item numbers together.
inline std::vector<std::string> masterKeys(const std::vector<store::MasterRecord>& masters) {
  std::vector<std::string> keys;
  for (const store::MasterRecord& record : masters) keys.push_back(record.masterNumber);
  return keys;
}
inline std::vector<std::string> quoteKeys(const std::vector<store::QuoteNameRecord>& quotes) {
  std::vector<std::string> keys;
  for (const store::QuoteNameRecord& record : quotes) keys.push_back(record.quoteNumber);
  return keys;
}
inline std::vector<std::string> itemKeys(const std::vector<store::QuoteItemRecord>& items) {
  std::vector<std::string> keys;
  for (const store::QuoteItemRecord& record : items) keys.push_back(record.quoteNumber + record.itemNumber);
  return keys;
}

class ProgramFixture : public testing::Test {
 protected:
  ProgramFixture() {
    store::createKeyedFiles(folder.path());
    program = std::make_unique<Program>(console, records, settings, printer, clock);
    EXPECT_EQ(program->files.openDataFiles().failed, store::OpenReport::Failed::None);
  }

  ~ProgramFixture() override {
    EXPECT_EQ(console.pendingChecks(), 0u) << "a queued screen check never ran";
  }

  // A fresh record manager and files over the same folder, so that what a
  // test reads back is what reached the disk, not what one session holds.
  std::vector<store::MasterRecord> mastersOnDisk() {
    return recordsOnDisk(&store::DataFiles::masterFile, &store::DataFiles::loadMasterRecord,
                         &store::DataFiles::currentMaster);
  }
  std::vector<store::QuoteNameRecord> quotesOnDisk() {
    return recordsOnDisk(&store::DataFiles::quoteNameFile, &store::DataFiles::loadQuoteNameRecord,
                         &store::DataFiles::currentQuoteName);
  }
  std::vector<store::QuoteItemRecord> quoteItemsOnDisk() {
    return recordsOnDisk(&store::DataFiles::quoteItemFile, &store::DataFiles::loadQuoteItemRecord,
                         &store::DataFiles::currentQuoteItem);
  }

  // Raw record images as stored, for byte-for-byte comparisons.
  std::vector<std::uint8_t> masterImageOnDisk(const std::string& number) {
    store::RecordManager manager(folder.path());
    store::DataFiles files(manager);
    EXPECT_EQ(files.openDataFiles().failed, store::OpenReport::Failed::None);
    files.setMasterKey(number);
    std::vector<std::uint8_t> image;
    if (files.masterFile.call(store::RecordOperation::getEqual) == 0) image = files.masterFile.recordImage;
    files.closeDataFiles();
    return image;
  }

  // Types each step's keys and checks where the cursor then stands.
  struct CursorStep {
    const char* keys;
    int row, column;
  };
  void expectCursorSteps(std::initializer_list<CursorStep> steps) {
    for (const CursorStep& step : steps) {
      console.type(step.keys).then([&console = console, step] {
        EXPECT_EQ(console.cursorRow(), step.row) << "after " << step.keys;
        EXPECT_EQ(console.cursorColumn(), step.column) << "after " << step.keys;
      });
    }
  }

  void addMaster(const store::MasterRecord& record) {
    program->files.storeMasterRecord(record);
    ASSERT_EQ(program->files.masterFile.call(store::RecordOperation::insert), 0);
  }
  void addQuote(const store::QuoteNameRecord& record) {
    program->files.storeQuoteNameRecord(record);
    ASSERT_EQ(program->files.quoteNameFile.call(store::RecordOperation::insert), 0);
  }
  void addQuoteItem(const store::QuoteItemRecord& record) {
    program->files.storeQuoteItemRecord(record);
    ASSERT_EQ(program->files.quoteItemFile.call(store::RecordOperation::insert), 0);
  }

  // Every record of one file, in key order, read through its own session.
  template <typename Record>
  std::vector<Record> recordsOnDisk(store::KeyedFile store::DataFiles::*file, void (store::DataFiles::*load)(),
                                    Record store::DataFiles::*current) {
    store::RecordManager manager(folder.path());
    store::DataFiles files(manager);
    EXPECT_EQ(files.openDataFiles().failed, store::OpenReport::Failed::None);
    std::vector<Record> all;
    for (auto s = (files.*file).call(store::RecordOperation::getFirst); s == 0;
         s = (files.*file).call(store::RecordOperation::getNext)) {
      (files.*load)();
      all.push_back(files.*current);
    }
    files.closeDataFiles();
    return all;
  }

  TempFolder folder;
  ui::ScriptedConsole console;
  store::RecordManager records{folder.path()};
  store::SettingsFiles settings{folder.path()};
  printing::MemoryPrinter printer;
  FixedClock clock;
  std::unique_ptr<Program> program;
};

}  // namespace tarven::testing_support
