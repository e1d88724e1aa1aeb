// The keyed files on a file of 100,000 quote items: reads by key, a whole
// walk, a durable insert, and deleting a quote of 10,000 items in one
// transaction; beside them the floor, SQLite alone stepping one prepared
// SELECT through the same records in key order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "store/keyed_files.h"

namespace {

using tarven::store::DataFiles;
using tarven::store::OpenReport;
using tarven::store::QuoteItemRecord;
using tarven::store::RecordManager;
using tarven::store::RecordOperation;

constexpr int quoteCount = 1000;
constexpr int itemsPerQuote = 100;
constexpr int recordCount = quoteCount * itemsPerQuote;
constexpr int bigQuoteItems = 10000;

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

void insertItem(DataFiles& files, const std::string& quote, const std::string& item) {
  files.storeQuoteItemRecord({quote, item, "BENCH ITEM", "EA", 1.25, 2.5, 3.75, 5, 6.25, 10});
  if (files.quoteItemFile.call(RecordOperation::insert) != 0) throw std::runtime_error("insert refused");
}

// The files of the whole run, in a folder of their own that goes with them.
struct BenchFiles {
  BenchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    tarven::store::createKeyedFiles(folder);
    manager = std::make_unique<RecordManager>(folder);
    files = std::make_unique<DataFiles>(*manager);
    if (files->openDataFiles().failed != OpenReport::Failed::None) throw std::runtime_error("open failed");
    files->quoteItemFile.call(RecordOperation::beginTransaction);
    for (int quote = 0; quote < quoteCount; ++quote) {
      for (int item = 0; item < itemsPerQuote; ++item) insertItem(*files, number(quote, 5), number(item, 4));
    }
    files->quoteItemFile.call(RecordOperation::endTransaction);
  }
  ~BenchFiles() {
    files.reset();
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<RecordManager> manager;
  std::unique_ptr<DataFiles> files;
};

BenchFiles& benchFiles() {
  static BenchFiles made;
  return made;
}

void BM_GetEqualAtRandomKeys(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  std::mt19937 random(12);
  std::uniform_int_distribution<int> anyRecord(0, recordCount - 1);
  for (auto _ : state) {
    const int record = anyRecord(random);
    files.setItemKey(number(record / itemsPerQuote, 5), number(record % itemsPerQuote, 4));
    if (files.quoteItemFile.call(RecordOperation::getEqual) != 0) state.SkipWithError("record not found");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetEqualAtRandomKeys);

void BM_WholeWalk(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  std::int64_t records = 0;
  for (auto _ : state) {
    files.setItemKey("", "");
    for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
         status = files.quoteItemFile.call(RecordOperation::getNext)) {
      benchmark::DoNotOptimize(files.quoteItemFile.recordImage.data());
      ++records;
    }
  }
  if (records != recordCount * state.iterations()) state.SkipWithError("the walk missed records");
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_WholeWalk)->Unit(benchmark::kMillisecond);

// SQLite alone, with nothing of ours in between: the fastest any walk over
// these records can be.
void BM_SqliteFloor(benchmark::State& state) {
  const std::string path = (benchFiles().folder / "TRVNITM.DAT").string();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, image FROM records ORDER BY key", -1, &select, nullptr);
  unsigned char image[tarven::store::quoteItemRecordLength];
  std::int64_t records = 0;
  for (auto _ : state) {
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::memcpy(image, sqlite3_column_blob(select, 1), sizeof image);
      benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
      benchmark::DoNotOptimize(image);
      ++records;
    }
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  if (records != recordCount * state.iterations()) state.SkipWithError("the floor missed records");
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_SqliteFloor)->Unit(benchmark::kMillisecond);

// Each insert is its own transaction, on disk when the call returns.
void BM_DurableInsert(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  int inserted = 0;
  for (auto _ : state) insertItem(files, "90000", number(inserted++, 4));
  state.SetItemsProcessed(state.iterations());

  // The file is left as the other benchmarks expect it.
  files.quoteItemFile.call(RecordOperation::beginTransaction);
  files.setItemKey("90000", "");
  for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
       status = files.quoteItemFile.call(RecordOperation::getNext)) {
    files.quoteItemFile.call(RecordOperation::deleteRecord);
  }
  files.quoteItemFile.call(RecordOperation::endTransaction);
}
BENCHMARK(BM_DurableInsert)->Unit(benchmark::kMillisecond);

// As the quote name screen deletes a quote's items: getGreaterOrEqual, then
// deleteRecord and getNext, all in one transaction.
void BM_DeleteQuoteOf10000Items(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  const std::string quote = "99999";
  for (auto _ : state) {
    state.PauseTiming();
    files.quoteItemFile.call(RecordOperation::beginTransaction);
    for (int item = 0; item < bigQuoteItems; ++item) insertItem(files, quote, number(item, 4));
    files.quoteItemFile.call(RecordOperation::endTransaction);
    state.ResumeTiming();

    int deleted = 0;
    files.quoteItemFile.call(RecordOperation::beginTransaction);
    files.setItemKey(quote, "");
    for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
         status = files.quoteItemFile.call(RecordOperation::getNext)) {
      files.loadQuoteItemRecord();
      if (files.currentQuoteItem.quoteNumber != quote) break;
      files.quoteItemFile.call(RecordOperation::deleteRecord);
      ++deleted;
    }
    files.quoteItemFile.call(RecordOperation::endTransaction);
    if (deleted != bigQuoteItems) state.SkipWithError("the walk missed items");
  }
}
BENCHMARK(BM_DeleteQuoteOf10000Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
