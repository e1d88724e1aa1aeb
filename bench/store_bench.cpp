// The keyed files on a file of 100,000 quote items: reads by key, a whole
// walk, a durable insert, and deleting a quote of 10,000 items in one
// transaction; beside the first two their floors, SQLite alone looking up
// the same keys and stepping through the same records in key order.
//
// With TARVEN_BENCH_DATABASE set to a connection string, the same
// benchmarks run a second time on a shared database there (named .../Shared),
// beside their own floor: libpq alone fetching the same records in key order
// in one statement. bench/shared_store_bench starts a server for them.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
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
#include "store/sqlite_handle.h"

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

// The record manager keeps all of SQLite's memory in the process within a
// budget that leaves room for the item file's pages once. Here a floor's
// connection holds the same pages a second time, and within that budget the
// two would push each other's pages out; each is to find its cache as the
// program finds its own, so the budget is lifted after every opening.
void liftMemoryBudget() { sqlite3_soft_heap_limit64(0); }

// The files of the whole run, in a folder of their own that goes with them,
// or in the shared database given.
struct BenchFiles {
  explicit BenchFiles(const std::string& database = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    const tarven::store::StorageLocation location(folder, database);
    for (const auto& creation : tarven::store::createKeyedFiles(location)) {
      if (creation.result.outcome != tarven::store::CreateOutcome::created) {
        throw std::runtime_error(std::string(creation.fileName) + ": " + creation.result.detail);
      }
    }
    manager = std::make_unique<RecordManager>(location);
    files = std::make_unique<DataFiles>(*manager);
    if (files->openDataFiles().failed != OpenReport::Failed::None) throw std::runtime_error("open failed");
    liftMemoryBudget();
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

const char* sharedDatabase() { return std::getenv("TARVEN_BENCH_DATABASE"); }

// Whether the benchmark running now is one of the .../Shared ones.
bool onSharedDatabase = false;

BenchFiles& benchFiles() {
  if (onSharedDatabase) {
    static BenchFiles shared(sharedDatabase());
    return shared;
  }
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

// The floors: SQLite alone, with nothing of ours in between, on a connection
// opened and set up exactly as the record manager opens its files (flags,
// file layer, lock wait, journal, syncing, page cache) and with statements
// prepared as it prepares its own. Each floor does only what any caller
// needs: it copies the record image out.
class Floor {
 public:
  explicit Floor(const char* sql)
      : db_(tarven::store::sqlite::openForRecords((benchFiles().folder / "TRVNITM.DAT").string())) {
    tarven::store::sqlite::configureForRecords(db_.get(), "main");
    liftMemoryBudget();
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_.get()));
    }
  }
  ~Floor() { sqlite3_finalize(statement_); }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  sqlite3_stmt* statement() { return statement_; }

  bool stepAndCopy() {
    if (sqlite3_step(statement_) != SQLITE_ROW) return false;
    std::memcpy(image_, sqlite3_column_blob(statement_, 0),
                static_cast<std::size_t>(sqlite3_column_bytes(statement_, 0)));
    benchmark::DoNotOptimize(image_);
    return true;
  }

 private:
  tarven::store::sqlite::Connection db_;
  sqlite3_stmt* statement_ = nullptr;
  unsigned char image_[tarven::store::quoteItemRecordLength];
};

// The fastest any walk over these records can be.
void BM_WholeWalk_Floor(benchmark::State& state) {
  Floor floor("SELECT image FROM records ORDER BY key");
  std::int64_t records = 0;
  for (auto _ : state) {
    while (floor.stepAndCopy()) ++records;
    sqlite3_reset(floor.statement());
  }
  if (records != recordCount * state.iterations()) state.SkipWithError("the floor missed records");
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_WholeWalk_Floor)->Unit(benchmark::kMillisecond);

// The fastest lookup of one record by its key, at the same random keys, made
// the same way, as BM_GetEqualAtRandomKeys.
void BM_GetEqualAtRandomKeys_Floor(benchmark::State& state) {
  Floor floor("SELECT image FROM records WHERE key = ?1");
  std::mt19937 random(12);
  std::uniform_int_distribution<int> anyRecord(0, recordCount - 1);
  for (auto _ : state) {
    const int record = anyRecord(random);
    const std::string key = number(record / itemsPerQuote, 5) + number(record % itemsPerQuote, 4);
    sqlite3_bind_blob(floor.statement(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (!floor.stepAndCopy()) state.SkipWithError("record not found");
    sqlite3_reset(floor.statement());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetEqualAtRandomKeys_Floor);

// Each insert is its own transaction, on disk when the call returns.
void BM_DurableInsert(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  int inserted = 0;
  // Quote 90000 takes items 0000 to 9999, 90001 the next ten thousand, so
  // that however many iterations the benchmark makes, no key comes twice.
  for (auto _ : state) {
    insertItem(files, number(90000 + inserted / 10000, 5), number(inserted % 10000, 4));
    ++inserted;
  }
  state.SetItemsProcessed(state.iterations());

  // The file is left as the other benchmarks expect it: nothing from quote
  // 90000 on.
  files.quoteItemFile.call(RecordOperation::beginTransaction);
  files.setItemKey("90000", "");
  for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
       status = files.quoteItemFile.call(RecordOperation::getNext)) {
    files.quoteItemFile.call(RecordOperation::deleteRecord);
  }
  files.quoteItemFile.call(RecordOperation::endTransaction);
}
BENCHMARK(BM_DurableInsert)->Unit(benchmark::kMillisecond);

// Puts a quote of bigQuoteItems items into the item file, in one transaction.
void insertBigQuote(DataFiles& files, const std::string& quote) {
  files.quoteItemFile.call(RecordOperation::beginTransaction);
  for (int item = 0; item < bigQuoteItems; ++item) insertItem(files, quote, number(item, 4));
  files.quoteItemFile.call(RecordOperation::endTransaction);
}

// Deletes every item of quote as the quote name screen does: getGreaterOrEqual,
// then deleteRecord and getNext, all in one transaction. Returns how many
// items went.
int deleteItemsOf(DataFiles& files, const std::string& quote) {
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
  return deleted;
}

// As the quote name screen deletes a quote's items.
void BM_DeleteQuoteOf10000Items(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  const std::string quote = "99999";
  for (auto _ : state) {
    state.PauseTiming();
    insertBigQuote(files, quote);
    state.ResumeTiming();

    if (deleteItemsOf(files, quote) != bigQuoteItems) state.SkipWithError("the walk missed items");
  }
}
BENCHMARK(BM_DeleteQuoteOf10000Items)->Unit(benchmark::kMillisecond);

// As change all units re-prices a quote: getGreaterOrEqual, then update and
// getNext, all in one transaction.
void BM_RepriceQuoteOf10000Items(benchmark::State& state) {
  DataFiles& files = *benchFiles().files;
  const std::string quote = "99998";
  insertBigQuote(files, quote);
  double price = 0;
  for (auto _ : state) {
    int updated = 0;
    price += 1;
    files.quoteItemFile.call(RecordOperation::beginTransaction);
    files.setItemKey(quote, "");
    for (auto status = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); status == 0;
         status = files.quoteItemFile.call(RecordOperation::getNext)) {
      files.loadQuoteItemRecord();
      if (files.currentQuoteItem.quoteNumber != quote) break;
      QuoteItemRecord repriced = files.currentQuoteItem;
      repriced.price = price;
      files.storeQuoteItemRecord(repriced);
      if (files.quoteItemFile.call(RecordOperation::update) != 0) state.SkipWithError("update refused");
      ++updated;
    }
    files.quoteItemFile.call(RecordOperation::endTransaction);
    if (updated != bigQuoteItems) state.SkipWithError("the walk missed items");
  }

  deleteItemsOf(files, quote);
}
BENCHMARK(BM_RepriceQuoteOf10000Items)->Unit(benchmark::kMillisecond);

// libpq alone, with nothing of ours in between: all records in key order in
// one statement, in binary, each image copied out once.
void BM_PostgresFloor(benchmark::State& state) {
  benchFiles();
  PGconn* connection = PQconnectdb(sharedDatabase());
  std::int64_t records = 0;
  for (auto _ : state) {
    PGresult* result = PQexecParams(connection, "SELECT key, image FROM tarven.\"TRVNITM.DAT\" ORDER BY key", 0,
                                    nullptr, nullptr, nullptr, nullptr, 1);
    unsigned char image[tarven::store::quoteItemRecordLength];
    for (int row = 0; row < PQntuples(result); ++row) {
      std::memcpy(image, PQgetvalue(result, row, 1), sizeof image);
      benchmark::DoNotOptimize(PQgetvalue(result, row, 0));
      benchmark::DoNotOptimize(image);
      ++records;
    }
    PQclear(result);
  }
  PQfinish(connection);
  if (records != recordCount * state.iterations()) state.SkipWithError("the floor missed records");
  state.SetItemsProcessed(records);
}

void registerShared(const char* name, void (*run)(benchmark::State&),
                    benchmark::TimeUnit unit = benchmark::kMillisecond) {
  benchmark::RegisterBenchmark((std::string(name) + "/Shared").c_str(),
                               [run](benchmark::State& state) {
                                 onSharedDatabase = true;
                                 run(state);
                                 onSharedDatabase = false;
                               })
      ->Unit(unit);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (sharedDatabase()) {
    registerShared("BM_GetEqualAtRandomKeys", BM_GetEqualAtRandomKeys, benchmark::kMicrosecond);
    registerShared("BM_WholeWalk", BM_WholeWalk);
    registerShared("BM_PostgresFloor", BM_PostgresFloor);
    registerShared("BM_DurableInsert", BM_DurableInsert);
    registerShared("BM_DeleteQuoteOf10000Items", BM_DeleteQuoteOf10000Items);
    registerShared("BM_RepriceQuoteOf10000Items", BM_RepriceQuoteOf10000Items);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
