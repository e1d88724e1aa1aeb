// Re-pricing a quote as CHANGE ALL UNITS does it, on a quote of 10,000
// items and on one of 1,000,000 (item numbers of four letters and digits
// there),
// each between two quotes of 100: scaling every unit price (P) and creating
// new prices (C), each walk one transaction. Beside each its floor, in the
// same run: SQLite alone on a connection opened as the record manager opens
// its files, one transaction that steps the quote's rows in key order and
// writes each back with its new price (worked out by the same arithmetic)
// through one prepared UPDATE. At 10,000 items also the two in turns, with
// the ratio of each pair.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "bench_records.h"
#include "in_turns.h"
#include "costing/costing.h"
#include "quotes/screens.h"
#include "state/costing_figures.h"
#include "store/sqlite_handle.h"

namespace {

using tarven::Program;
using tarven::store::RecordOperation;

constexpr int neighbourItems = 100;
// Where the fields lie in an item image: the key (quote and item number)
// first, the labor cost after the texts, the price after the four costs.
constexpr std::size_t keyLength = 9;
constexpr std::size_t laborCostAt = 41;
constexpr std::size_t priceAt = 73;
constexpr double laborRate = 20;

// The walks only write a message and bring the screen up to date; nothing
// here has a terminal or a keyboard.
class QuietConsole : public tarven::ui::Console {
 public:
  std::optional<tarven::ui::Key> pollKey() override { return std::nullopt; }
  bool keyWaiting() override { return false; }
  tarven::ui::Key waitKey() override { throw std::logic_error("a walk asked for a key"); }
  void present() override {}
  void beep() override {}
  void playTone(int, int) override {}
};

class NoPrinter : public tarven::printing::PrinterPort {
 public:
  void beginJob(const tarven::printing::JobName&) override {}
  void sendLine(std::string_view) override {}
  void endJob() override {}
};

class FixedClock : public tarven::printing::Clock {
 public:
  tarven::printing::Date today() const override { return {2026, 1, 5}; }
};

std::string quoteOf(int items) { return items <= 10000 ? "00500" : "00600"; }

// The whole program state over a file with both big quotes, each between
// two quotes of 100 items, in a folder of its own that goes with it.
struct BenchProgram {
  BenchProgram() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    tarven::store::createKeyedFiles(folder);
    settings = std::make_unique<tarven::store::SettingsFiles>(folder);
    open();
    tarven::store::DataFiles& files = program->files;

    files.quoteItemFile.call(RecordOperation::beginTransaction);
    auto insertItems = [&](const std::string& quote, int count) {
      for (int item = 0; item < count; ++item) {
        files.storeQuoteItemRecord(
            {quote, tarven::bench::keyNumber(item, 4, count), "BENCH ITEM", "EA", 1.25, 2.5, 3.75, 5, 6.25, 10});
        if (files.quoteItemFile.call(RecordOperation::insert) != 0) throw std::runtime_error("insert refused");
      }
    };
    insertItems("00499", neighbourItems);
    insertItems(quoteOf(10000), 10000);
    insertItems("00501", neighbourItems);
    insertItems(quoteOf(1000000), 1000000);
    insertItems("00601", neighbourItems);
    files.quoteItemFile.call(RecordOperation::endTransaction);

    rates.materialSalesTaxRate = 0.05;
    rates.generalOverheadRate = 0.10;
    rates.payrollTaxRate = 0.08;
    rates.quoteInsuranceRate = 0.03;
    rates.commissionRate = 0.02;
  }
  ~BenchProgram() {
    close();
    settings.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The program with its files open, as it starts.
  void open() {
    records = std::make_unique<tarven::store::RecordManager>(folder);
    program = std::make_unique<Program>(console, *records, *settings, printer, clock);
    if (program->files.openDataFiles().failed != tarven::store::OpenReport::Failed::None) {
      throw std::runtime_error("open failed");
    }
  }
  void close() {
    if (program) program->files.closeDataFiles();
    program.reset();
    records.reset();
  }

  std::filesystem::path folder;
  QuietConsole console;
  NoPrinter printer;
  FixedClock clock;
  std::unique_ptr<tarven::store::RecordManager> records;
  std::unique_ptr<tarven::store::SettingsFiles> settings;
  std::unique_ptr<Program> program;
  tarven::store::CompanyData rates;
};

BenchProgram& bench() {
  static BenchProgram made;
  return made;
}

// Doubling and halving keep the prices exact, so that every run of the walk
// writes every record and the figures stay alike from run to run.
double factorForRun(std::int64_t run) { return run % 2 == 0 ? 2.0 : 0.5; }

// SQLite leaves a page alone when a record is written back unchanged, so
// each run of new prices takes another mark-up for every price to change.
double markUpForRun(std::int64_t run) { return run % 2 == 0 ? 1.2 : 1.3; }

void BM_ScalePrices(benchmark::State& state) {
  BenchProgram& b = bench();
  const int items = static_cast<int>(state.range(0));
  std::int64_t run = 0;
  for (auto _ : state) {
    if (!tarven::quotes::adjustUnitValues(*b.program, 'P', factorForRun(run++), quoteOf(items))) {
      state.SkipWithError("the walk found no items");
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_CreateNewPrices(benchmark::State& state) {
  BenchProgram& b = bench();
  const int items = static_cast<int>(state.range(0));
  std::int64_t run = 0;
  for (auto _ : state) {
    if (!tarven::quotes::createNewPrices(*b.program, markUpForRun(run++), quoteOf(items), laborRate, b.rates)) {
      state.SkipWithError("the walk found no items");
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void check(sqlite3* db, int rc, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLite alone, with nothing of ours in between: one transaction stepping
// the quote's rows in key order on a connection opened and set up as the
// record manager's, each image given its new price by newPriceOf and
// written back by one prepared UPDATE while the walk steps on. A row
// written under the walk may come round again; keys only rise, so a row
// not after the last one is passed over, as the record manager does.
class FloorWalk {
 public:
  explicit FloorWalk(const std::filesystem::path& itemFile)
      : connection_(tarven::store::sqlite::openForRecords(itemFile.string())) {
    sqlite3* const db = connection_.get();
    tarven::store::sqlite::configureForRecords(db, "main");
    check(db, sqlite3_prepare_v3(db, "SELECT key, image FROM records WHERE key >= ?1 ORDER BY key", -1,
                                 SQLITE_PREPARE_PERSISTENT, &select_, nullptr));
    check(db, sqlite3_prepare_v3(db, "UPDATE records SET image = ?2 WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                 &update_, nullptr));
  }
  ~FloorWalk() {
    sqlite3_finalize(select_);
    sqlite3_finalize(update_);
  }
  FloorWalk(const FloorWalk&) = delete;
  FloorWalk& operator=(const FloorWalk&) = delete;

  // Returns the number of rows written.
  template <typename NewPrice>
  int reprice(const std::string& quote, NewPrice newPriceOf, std::int64_t run) {
    sqlite3* const db = connection_.get();
    const std::string first = quote + "    ";
    unsigned char key[keyLength];
    std::uint8_t image[tarven::store::quoteItemRecordLength];
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_bind_blob(select_, 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
    int rows = 0;
    bool any = false;
    while (sqlite3_step(select_) == SQLITE_ROW) {
      const void* rowKey = sqlite3_column_blob(select_, 0);
      if (std::memcmp(rowKey, quote.data(), quote.size()) != 0) break;
      if (any && std::memcmp(rowKey, key, keyLength) <= 0) continue;
      any = true;
      std::memcpy(key, rowKey, keyLength);
      std::memcpy(image, sqlite3_column_blob(select_, 1), sizeof image);
      tarven::store::putNumberAt(image, priceAt, newPriceOf(std::span<const std::uint8_t>(image), run));
      sqlite3_bind_blob(update_, 1, key, keyLength, SQLITE_STATIC);
      sqlite3_bind_blob(update_, 2, image, sizeof image, SQLITE_STATIC);
      check(db, sqlite3_step(update_), SQLITE_DONE);
      sqlite3_reset(update_);
      ++rows;
    }
    sqlite3_reset(select_);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    return rows;
  }

 private:
  tarven::store::sqlite::Connection connection_;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
};

template <typename NewPrice>
void repriceFloor(benchmark::State& state, NewPrice newPriceOf) {
  BenchProgram& b = bench();
  const int items = static_cast<int>(state.range(0));
  // The program's files close meanwhile, so that the floor has the memory
  // budget that the record manager keeps for all of SQLite's memory in the
  // process to itself, as the program's own connection has it in its walks.
  b.close();
  {
    FloorWalk floor(b.folder / "TRVNITM.DAT");
    std::int64_t run = 0;
    for (auto _ : state) {
      if (floor.reprice(quoteOf(items), newPriceOf, run++) != items) state.SkipWithError("the floor missed rows");
    }
  }
  b.open();
  state.SetItemsProcessed(state.iterations() * items);
}

// The program's walk and its floor in turns (InTurnsWithFloor), each on a
// connection opened for it (one walk's writes leave the other connection's
// pages stale anyway), each walk taking the next factor, so that every walk
// changes every price.
template <typename ProgramWalk, typename NewPrice>
void repriceInTurns(benchmark::State& state, ProgramWalk programWalk, NewPrice newPriceOf) {
  using Clock = std::chrono::steady_clock;
  BenchProgram& b = bench();
  const int items = static_cast<int>(state.range(0));
  std::int64_t walks = 0;
  const auto timedProgram = [&] {
    b.open();
    const Clock::time_point start = Clock::now();
    if (!programWalk(*b.program, walks++)) state.SkipWithError("the walk found no items");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    b.close();
    return seconds;
  };
  const auto timedFloor = [&] {
    FloorWalk floor(b.folder / "TRVNITM.DAT");
    const Clock::time_point start = Clock::now();
    if (floor.reprice(quoteOf(items), newPriceOf, walks++) != items) state.SkipWithError("the floor missed rows");
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  tarven::bench::InTurnsWithFloor inTurns(state);
  b.close();
  inTurns.run(state, timedProgram, timedFloor);
  b.open();
}

using Image = std::span<const std::uint8_t>;

double scaledPrice(Image image, std::int64_t run) {
  return tarven::costing::scaledValue(tarven::store::numberAt(image, priceAt), factorForRun(run));
}

// The floor's new price of an image, as the program's walk makes it.
auto newPriceOfImage() {
  return [overheads = tarven::overheadRates(bench().rates)](Image image, std::int64_t run) {
    // The four unit costs stand before the price, eight bytes each.
    const tarven::costing::Item item{tarven::store::numberAt(image, laborCostAt),
                                     tarven::store::numberAt(image, laborCostAt + 8),
                                     tarven::store::numberAt(image, laborCostAt + 16),
                                     tarven::store::numberAt(image, laborCostAt + 24), 0, 0};
    return tarven::costing::newPrice(item, laborRate, overheads, markUpForRun(run));
  };
}

void BM_ScalePrices_Floor(benchmark::State& state) { repriceFloor(state, scaledPrice); }

void BM_CreateNewPrices_Floor(benchmark::State& state) { repriceFloor(state, newPriceOfImage()); }

void BM_ScalePrices_InTurnsWithFloor(benchmark::State& state) {
  const std::string quote = quoteOf(static_cast<int>(state.range(0)));
  repriceInTurns(
      state,
      [&](Program& program, std::int64_t run) {
        return tarven::quotes::adjustUnitValues(program, 'P', factorForRun(run), quote);
      },
      scaledPrice);
}

void BM_CreateNewPrices_InTurnsWithFloor(benchmark::State& state) {
  const std::string quote = quoteOf(static_cast<int>(state.range(0)));
  repriceInTurns(
      state,
      [&](Program& program, std::int64_t run) {
        return tarven::quotes::createNewPrices(program, markUpForRun(run), quote, laborRate, bench().rates);
      },
      newPriceOfImage());
}

void sizes(benchmark::internal::Benchmark* measure) {
  measure->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ScalePrices)->Apply(sizes);
BENCHMARK(BM_ScalePrices_Floor)->Apply(sizes);
BENCHMARK(BM_CreateNewPrices)->Apply(sizes);
BENCHMARK(BM_CreateNewPrices_Floor)->Apply(sizes);
// In turns at 10,000 items only: a pair at 1,000,000 takes some seconds,
// more than the repetitions of a whole run can afford.
BENCHMARK(BM_ScalePrices_InTurnsWithFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CreateNewPrices_InTurnsWithFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
