// Importing price lists as `tarven-files import masters` does, each beside
// its floor: SQLite alone inserting the same number of master records in one
// transaction, into an empty master file opened as the record manager opens
// its files (rollback journal, synchronous=EXTRA).
//
// The lists: good rows of distinct numbers, all added; the same rows with a
// price changed, over a master file that holds them, all changed; rows that
// all name one master number, refused after the first (the floor inserts
// them with INSERT OR IGNORE); rows whose price does not read, refused (the
// floor inserts as many good records); and blank lines around one row. Each
// at several sizes, so that the growth with the rows shows. The plan (reading,
// checking, sorting, matching) and the write (the time the write lock is
// held) are counted apart. Peak memory is that of a whole tarven-files
// process importing the list once, and its growth over one that only prints
// its version, as GNU time (/usr/bin/time) measures them.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/keyed_files.h"
#include "store/price_lists.h"

extern char** environ;

namespace {

using tarven::store::MasterRecord;
using tarven::store::masterRecordLength;

enum class ListKind { good, changed, oneKey, badFigures, blankLines };

// A master number of five letters and digits, so that lists of millions of
// rows still have a number for each.
std::string masterNumber(int value) {
  constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(5, '0');
  for (int place = 4; place >= 0 && value > 0; --place, value /= 36) text[place] = digits[value % 36];
  return text;
}

MasterRecord benchItem(int i, double price) {
  char description[32];
  std::snprintf(description, sizeof description, "COPPER PIPE TYPE L %03d FT", i % 1000);
  return {masterNumber(i), description, "LF", 1.25, 0.5, 1234.5 + i % 100, 0, price};
}

// The row of item i as a price list gives it, with the price as written.
std::string csvRow(const MasterRecord& item, std::string_view price) {
  char materials[32];
  std::snprintf(materials, sizeof materials, "%g", item.materialCost);
  return item.masterNumber + "," + item.description + ",LF,1.25,.5," + materials + ",," + std::string(price) + "\r\n";
}

struct BenchFolder {
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// One price list of a kind and size, with the record images its floor
// inserts, and for the changed rows the master file they change.
struct BenchList {
  BenchList(ListKind kind, std::int64_t size) {
    priceList = folder.path / "prices.csv";
    std::ofstream csv(priceList, std::ios::binary);
    csv << "number,description,unit,labor,equipment,materials,outside,price\r\n";
    const auto image = [this](const MasterRecord& item) {
      images.resize(images.size() + masterRecordLength);
      tarven::store::encodeMasterRecord(item, std::span(images).last(masterRecordLength));
    };
    switch (kind) {
      case ListKind::good:
      case ListKind::changed:
        for (int i = 0; i < size; ++i) {
          const MasterRecord item = benchItem(i, 2000.75);
          csv << csvRow(item, kind == ListKind::good ? "\"2,000.75\"" : "2100");
          image(item);
        }
        if (kind == ListKind::changed) {
          filledMasterFile = folder.path / "filled.DAT";
          tarven::store::createKeyedFile(filledMasterFile, tarven::store::keyedFileLayouts[0].description);
          insertImages(filledMasterFile, "INSERT INTO records (key, image) VALUES (?1, ?2)");
        }
        break;
      case ListKind::oneKey:
        for (int i = 0; i < size; ++i) {
          const MasterRecord item = benchItem(1, 2000.75);
          csv << csvRow(item, "2000.75");
          image(item);
        }
        break;
      case ListKind::badFigures:
        // size is the list's bytes.
        for (int i = 0; csv.tellp() < size; ++i) {
          const MasterRecord item = benchItem(i, 2000.75);
          csv << csvRow(item, "2000.75x");
          image(item);
        }
        break;
      case ListKind::blankLines:
        csv << std::string(static_cast<std::size_t>(size), '\n') << csvRow(benchItem(1, 1), "1");
        break;
    }
    rows = static_cast<std::int64_t>(images.size() / masterRecordLength);
  }

  // An empty master file in place of the last run's, or the filled one.
  void freshMasterFile() const {
    const std::filesystem::path path = folder.path / "TRVNMAST.DAT";
    std::filesystem::remove(path);
    if (filledMasterFile.empty()) {
      tarven::store::createKeyedFile(path, tarven::store::keyedFileLayouts[0].description);
    } else {
      std::filesystem::copy_file(filledMasterFile, path);
    }
  }

  // The floor: every image inserted by one prepared statement in one
  // transaction.
  void insertImages(const std::filesystem::path& path, const char* insertSql) const;

  BenchFolder folder;
  std::filesystem::path priceList;
  std::filesystem::path filledMasterFile;
  std::vector<std::uint8_t> images;  // masterRecordLength bytes each
  std::int64_t rows = 0;
};

void execute(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

void BenchList::insertImages(const std::filesystem::path& path, const char* insertSql) const {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  execute(db, "PRAGMA journal_mode = DELETE");
  execute(db, "PRAGMA synchronous = EXTRA");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, insertSql, -1, &insert, nullptr);
  execute(db, "BEGIN");
  for (std::size_t at = 0; at < images.size(); at += masterRecordLength) {
    sqlite3_bind_blob(insert, 1, images.data() + at, 5, SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, images.data() + at, masterRecordLength, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert refused");
    sqlite3_reset(insert);
  }
  execute(db, "COMMIT");
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

const BenchList& benchList(ListKind kind, std::int64_t size) {
  static std::map<std::pair<ListKind, std::int64_t>, std::unique_ptr<BenchList>> made;
  std::unique_ptr<BenchList>& list = made[{kind, size}];
  if (!list) list = std::make_unique<BenchList>(kind, size);
  return *list;
}

// Peak resident memory in MiB of the built tarven-files run with these
// arguments on the data folder, or a negative number when GNU time is not
// there to tell it. It is taken by time, a small process that starts the
// program: a child started straight from this large one would count this
// one's memory as its own.
double processPeakMiB(const std::vector<std::string>& arguments, const std::filesystem::path& dataFolder) {
  const std::filesystem::path peakFile = dataFolder / "peak.txt";
  std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peakFile.string(), TARVEN_FILES_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string dataVariable = "TARVEN_DATA=" + dataFolder.string();
  char* envp[] = {dataVariable.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  // The figure is the last line; a line before it may say that the
  // program ended with status 1, as a refused import does.
  std::ifstream peak(peakFile);
  std::string line;
  std::string last;
  while (std::getline(peak, line)) last = line;
  return last.empty() ? -1 : std::stod(last) / 1024;
}

void reportPeakMemory(benchmark::State& state, const BenchList& list) {
  list.freshMasterFile();
  const double idle = processPeakMiB({"--version"}, list.folder.path);
  const double peak = processPeakMiB({"import", "masters", list.priceList.string()}, list.folder.path);
  if (idle < 0 || peak < 0) return;  // no /usr/bin/time (Debian package time)
  state.counters["peak_MiB"] = peak;
  state.counters["growth_MiB"] = peak - idle;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Import(benchmark::State& state, ListKind kind, std::int64_t size) {
  const BenchList& list = benchList(kind, size);
  double planned = 0;
  double written = 0;
  std::int64_t outcomeRows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.freshMasterFile();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    tarven::store::PlannedImport plan = tarven::store::planMasterImport(list.folder.path, list.priceList);
    const auto planEnd = std::chrono::steady_clock::now();
    const tarven::store::ImportOutcome outcome = tarven::store::writeMasterImport(list.folder.path, std::move(plan));
    planned += std::chrono::duration<double, std::milli>(planEnd - start).count();
    written += millisecondsSince(planEnd);
    if (!outcome.failure.empty()) state.SkipWithError(("import failed: " + outcome.failure).c_str());
    outcomeRows = outcome.added + outcome.changed + static_cast<std::int64_t>(outcome.faultCount);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["plan_ms"] = planned / iterations;
  state.counters["write_ms"] = written / iterations;
  state.counters["rows"] = static_cast<double>(list.rows);
  // What the import keeps of a row: its line, its record image and its plan.
  state.counters["rows_kept_MiB"] =
      kind == ListKind::badFigures || kind == ListKind::blankLines ? 0 : static_cast<double>(list.rows) * 88 / (1 << 20);
  if (kind != ListKind::blankLines && outcomeRows < list.rows - 1) state.SkipWithError("rows went missing");
  reportPeakMemory(state, list);
}

void BM_Import_Floor(benchmark::State& state, ListKind kind, std::int64_t size) {
  const BenchList& list = benchList(kind, size);
  const char* insert = kind == ListKind::oneKey ? "INSERT OR IGNORE INTO records (key, image) VALUES (?1, ?2)"
                                                : "INSERT INTO records (key, image) VALUES (?1, ?2)";
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path path = list.folder.path / "TRVNMAST.DAT";
    std::filesystem::remove(path);
    tarven::store::createKeyedFile(path, tarven::store::keyedFileLayouts[0].description);
    state.ResumeTiming();
    list.insertImages(path, insert);
  }
  state.counters["rows"] = static_cast<double>(list.rows);
}

constexpr std::int64_t megabyte = 1000 * 1000;

// Each measure beside its floor, named so that the floor is the measure's
// name with _Floor after it.
void registerAll() {
  const struct {
    const char* name;
    ListKind kind;
    std::int64_t size;
    bool floor;
  } measures[] = {
      {"GoodRows_50000", ListKind::good, 50000, true},
      {"GoodRows_100000", ListKind::good, 100000, true},
      {"GoodRows_200000", ListKind::good, 200000, true},
      {"ChangedRows_100000", ListKind::changed, 100000, false},
      {"OneKey_40000", ListKind::oneKey, 40000, true},
      {"OneKey_80000", ListKind::oneKey, 80000, true},
      {"OneKey_160000", ListKind::oneKey, 160000, true},
      {"BadFigures_25MB", ListKind::badFigures, 25 * megabyte, true},
      {"BadFigures_100MB", ListKind::badFigures, 100 * megabyte, true},
      {"BlankLines_100MB", ListKind::blankLines, 100 * megabyte, false},
  };
  for (const auto& each : measures) {
    const std::string name = std::string("BM_Import") + each.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_Import, each.kind, each.size)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (each.floor) {
      benchmark::RegisterBenchmark((name + "_Floor").c_str(), BM_Import_Floor, each.kind, each.size)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  double load[3] = {};
  const auto loadText = [&load] {
    if (getloadavg(load, 3) != 3) return std::string("unknown");
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return std::string(text);
  };
  benchmark::AddCustomContext("load_average_at_start", loadText());
  benchmark::RunSpecifiedBenchmarks();
  std::printf("load average at the end: %s\n", loadText().c_str());
  benchmark::Shutdown();
}
