// Importing a price list of 100,000 master items into an empty master file,
// beside the floor: SQLite alone inserting the same record images in one
// transaction into the same kind of file, opened as the record manager opens
// its files (rollback journal, synchronous=EXTRA).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/keyed_files.h"
#include "store/price_lists.h"

namespace {

using tarven::store::MasterRecord;

constexpr int itemCount = 100000;

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// Item i, as the price list holds it and as the master file does.
MasterRecord benchItem(int i) {
  return {number(i, 5), "COPPER PIPE TYPE L " + number(i % 1000, 3) + " FT", "LF", 1.25, 0.5, 1234.5 + i % 100,
          0, 2000.75};
}

struct BenchData {
  BenchData() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    priceList = folder / "prices.csv";
    std::ofstream csv(priceList, std::ios::binary);
    csv << "number,description,unit,labor,equipment,materials,outside,price\r\n";
    for (int i = 0; i < itemCount; ++i) {
      const MasterRecord item = benchItem(i);
      csv << item.masterNumber << ',' << item.description << ",LF,1.25,.5," << 1234.5 + i % 100 << ",,\"2,000.75\"\r\n";
      images.emplace_back(tarven::store::masterRecordLength);
      tarven::store::encodeMasterRecord(item, images.back());
    }
  }
  ~BenchData() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // An empty master file in place of the last run's.
  std::filesystem::path freshMasterFile() const {
    const std::filesystem::path path = folder / "TRVNMAST.DAT";
    std::filesystem::remove(path);
    tarven::store::createKeyedFile(path, tarven::store::keyedFileLayouts[0].description);
    return path;
  }

  std::filesystem::path folder;
  std::filesystem::path priceList;
  std::vector<std::vector<std::uint8_t>> images;
};

BenchData& benchData() {
  static BenchData made;
  return made;
}

void BM_ImportPriceList(benchmark::State& state) {
  const BenchData& data = benchData();
  for (auto _ : state) {
    state.PauseTiming();
    data.freshMasterFile();
    state.ResumeTiming();
    const tarven::store::ImportOutcome outcome = tarven::store::importMasterItems(data.folder, data.priceList, false);
    if (outcome.added != itemCount) state.SkipWithError(("import failed: " + outcome.failure).c_str());
  }
  state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_ImportPriceList)->Unit(benchmark::kMillisecond)->Repetitions(9);

void execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_BareSqliteInsert(benchmark::State& state) {
  const BenchData& data = benchData();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = data.freshMasterFile().string();
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    execute(db, "PRAGMA journal_mode = DELETE");
    execute(db, "PRAGMA synchronous = EXTRA");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records (key, image) VALUES (?1, ?2)", -1, &insert, nullptr);
    execute(db, "BEGIN");
    for (const std::vector<std::uint8_t>& image : data.images) {
      sqlite3_bind_blob(insert, 1, image.data(), 5, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 2, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert refused");
      sqlite3_reset(insert);
    }
    execute(db, "COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond)->Repetitions(9);

}  // namespace

BENCHMARK_MAIN();
