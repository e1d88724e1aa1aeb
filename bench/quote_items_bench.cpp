// Re-pricing a quote of 10,000 items as CHANGE ALL UNITS does it: scaling
// every unit price (P) and creating new prices (C), each walk one
// transaction. Beside them the floor: SQLite alone reading the same rows and
// updating them in one transaction, on the same file with the same journal
// and sync settings as the record manager.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.h"
#include "quotes/screens.h"

namespace {

using tarven::Program;
using tarven::store::RecordOperation;

constexpr int bigQuoteItems = 10000;
constexpr int neighbourItems = 100;
const std::string bigQuote = "00500";
constexpr std::size_t priceAt = 73;  // where the price lies in an item image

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

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// The whole program state over a file with the big quote between two quotes
// of 100 items each, in a folder of its own that goes with it.
struct BenchProgram {
  BenchProgram() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    tarven::store::createKeyedFiles(folder);
    records = std::make_unique<tarven::store::RecordManager>(folder);
    settings = std::make_unique<tarven::store::SettingsFiles>(folder);
    program = std::make_unique<Program>(console, *records, *settings, printer, clock);
    tarven::store::DataFiles& files = program->files;
    if (files.openDataFiles().failed != tarven::store::OpenReport::Failed::None) throw std::runtime_error("open failed");

    files.quoteItemFile.call(RecordOperation::beginTransaction);
    auto insertItems = [&](const std::string& quote, int count) {
      for (int item = 0; item < count; ++item) {
        files.storeQuoteItemRecord({quote, number(item, 4), "BENCH ITEM", "EA", 1.25, 2.5, 3.75, 5, 6.25, 10});
        if (files.quoteItemFile.call(RecordOperation::insert) != 0) throw std::runtime_error("insert refused");
      }
    };
    insertItems("00499", neighbourItems);
    insertItems(bigQuote, bigQuoteItems);
    insertItems("00501", neighbourItems);
    files.quoteItemFile.call(RecordOperation::endTransaction);

    rates.materialSalesTaxRate = 0.05;
    rates.generalOverheadRate = 0.10;
    rates.payrollTaxRate = 0.08;
    rates.quoteInsuranceRate = 0.03;
    rates.commissionRate = 0.02;
  }
  ~BenchProgram() {
    program.reset();
    settings.reset();
    records.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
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

void BM_ScalePrices(benchmark::State& state) {
  BenchProgram& b = bench();
  std::int64_t run = 0;
  for (auto _ : state) {
    if (!tarven::quotes::adjustUnitValues(*b.program, 'P', factorForRun(run++), bigQuote)) {
      state.SkipWithError("the walk found no items");
    }
  }
  state.SetItemsProcessed(state.iterations() * bigQuoteItems);
}
BENCHMARK(BM_ScalePrices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateNewPrices(benchmark::State& state) {
  BenchProgram& b = bench();
  std::int64_t run = 0;
  for (auto _ : state) {
    // SQLite leaves a page alone when a record is written back unchanged, so
    // each run takes another mark-up for every price to change.
    const double markUp = run++ % 2 == 0 ? 1.2 : 1.3;
    if (!tarven::quotes::createNewPrices(*b.program, markUp, bigQuote, 20, b.rates)) {
      state.SkipWithError("the walk found no items");
    }
  }
  state.SetItemsProcessed(state.iterations() * bigQuoteItems);
}
BENCHMARK(BM_CreateNewPrices)->Unit(benchmark::kMillisecond)->UseRealTime();

void check(sqlite3* db, int rc, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLite alone, with nothing of ours in between: one connection on the item
// file with the record manager's journal and sync settings, one transaction
// that reads the quote's rows in key order, scales each price as the walk
// does and writes the row back with one prepared UPDATE.
void BM_SqliteFloor(benchmark::State& state) {
  BenchProgram& b = bench();
  const std::string path = (b.folder / "TRVNITM.DAT").string();
  sqlite3* db = nullptr;
  check(db, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
  sqlite3_busy_timeout(db, 5000);
  check(db, sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr));
  check(db, sqlite3_exec(db, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr));
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;
  check(db, sqlite3_prepare_v2(db, "SELECT key, image FROM records WHERE key >= ?1 AND key < ?2 ORDER BY key", -1,
                               &select, nullptr));
  check(db, sqlite3_prepare_v2(db, "UPDATE records SET image = ?2 WHERE key = ?1", -1, &update, nullptr));
  const std::string first = bigQuote + "    ", after = "00501    ";
  sqlite3_bind_blob(select, 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
  sqlite3_bind_blob(select, 2, after.data(), static_cast<int>(after.size()), SQLITE_STATIC);

  struct Row {
    std::vector<unsigned char> key, image;
  };
  std::vector<Row> rows;
  std::int64_t run = 0;
  for (auto _ : state) {
    const double factor = factorForRun(run++);
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    // Read first and write afterwards: a statement's view of a table that
    // changes under it is not defined.
    rows.clear();
    while (sqlite3_step(select) == SQLITE_ROW) {
      const auto* key = static_cast<const unsigned char*>(sqlite3_column_blob(select, 0));
      const auto* image = static_cast<const unsigned char*>(sqlite3_column_blob(select, 1));
      rows.push_back({{key, key + sqlite3_column_bytes(select, 0)}, {image, image + sqlite3_column_bytes(select, 1)}});
    }
    sqlite3_reset(select);
    for (Row& row : rows) {
      // Doubles are stored least significant byte first.
      std::uint64_t bits = 0;
      for (std::size_t byte = 0; byte < 8; ++byte) bits |= std::uint64_t{row.image[priceAt + byte]} << (8 * byte);
      const double scaled = std::bit_cast<double>(bits) * factor;
      const double price = tarven::numericValue(tarven::threeDecimalText(scaled));
      bits = std::bit_cast<std::uint64_t>(price);
      for (std::size_t byte = 0; byte < 8; ++byte) row.image[priceAt + byte] = static_cast<unsigned char>(bits >> (8 * byte));
      sqlite3_bind_blob(update, 1, row.key.data(), static_cast<int>(row.key.size()), SQLITE_STATIC);
      sqlite3_bind_blob(update, 2, row.image.data(), static_cast<int>(row.image.size()), SQLITE_STATIC);
      check(db, sqlite3_step(update), SQLITE_DONE);
      sqlite3_reset(update);
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    if (rows.size() != bigQuoteItems) state.SkipWithError("the floor missed rows");
  }
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * bigQuoteItems);
}
BENCHMARK(BM_SqliteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
