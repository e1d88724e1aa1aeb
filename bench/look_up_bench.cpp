// The look-up list of the master numbers (F2) on a master file of 100,000
// items: opening it, beside its floor in the same run, the bare walk of the
// same file through the same keyed-file operations that touches nothing;
// and a typed key narrowing the open list, on the whole list (the slowest
// key: each scans every record) and typing a query of three words and
// taking it back. Opening also reports the memory the open list holds,
// against the texts it shows.
//
// With TARVEN_BENCH_DATABASE set to a connection string, every measure runs
// a second time on a shared database there (named .../Shared):
// TARVEN_BENCH_PROGRAM=tarven_look_up_bench bench/shared_store_bench BUILD.
//
// Run from a Release build: build-release/bench/tarven_look_up_bench
// --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true; the repetitions interleaved at
// random, so that a list and its floor meet the same load.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reports/memory_printer.h"
#include "state/look_ups.h"
#include "state/program.h"
#include "store/keyed_files.h"
#include "store/settings.h"
#include "ui/scripted_console.h"

namespace {

using tarven::store::RecordOperation;
using tarven::ui::Key;
using tarven::ui::LookUpList;

constexpr int masterCount = 100000;

const char* sharedDatabase() { return std::getenv("TARVEN_BENCH_DATABASE"); }
bool onSharedDatabase = false;

class FixedClock : public tarven::reports::Clock {
 public:
  tarven::reports::Date today() const override { return {1994, 3, 7}; }
};

// Descriptions of three words of a contractor's price book and a size, so
// that a word narrows the list to a part of it as it would in use.
std::string description(std::mt19937& random) {
  static const char* const words[] = {
      "CONCRETE", "SLAB",   "REBAR",  "FOOTING", "DOOR",    "WINDOW",  "FRAME",   "CAULK",  "PIPE",   "COPPER",
      "PVC",      "DRYWALL", "PAINT", "PRIMER",  "TILE",    "GROUT",   "ROOF",    "SHINGLE", "GUTTER", "INSULATION",
      "STUD",     "JOIST",  "BEAM",   "SIDING",  "FLASHING", "VALVE",  "WIRE",    "CONDUIT", "OUTLET", "SWITCH",
      "CARPET",   "VINYL",  "OAK",    "PINE",    "CEDAR",   "BRICK",   "BLOCK",   "MORTAR", "GRAVEL", "SAND",
  };
  std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
  std::uniform_int_distribution<int> size(1, 24);
  return std::string(words[word(random)]) + " " + words[word(random)] + " " + words[word(random)] + " " +
         std::to_string(size(random)) + " IN";
}

// The program's state over a master file of masterCount items, in a folder
// of its own or in the shared database given.
struct LookUpBench {
  explicit LookUpBench(const std::string& database = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-look-up-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    const tarven::store::StorageLocation location(folder, database);
    tarven::store::createKeyedFiles(location);
    records = std::make_unique<tarven::store::RecordManager>(location);
    settings = std::make_unique<tarven::store::SettingsFiles>(location);
    program = std::make_unique<tarven::Program>(console, *records, *settings, printer, clock);
    tarven::store::DataFiles& files = program->files;
    if (files.openDataFiles().failed != tarven::store::OpenReport::Failed::None) throw std::runtime_error("open");
    std::mt19937 random(7);
    files.masterFile.call(RecordOperation::beginTransaction);
    for (int master = 0; master < masterCount; ++master) {
      char number[8];
      std::snprintf(number, sizeof number, "%05d", master);
      files.storeMasterRecord({number, description(random), "EA", 1.25, 0.5, 12.75, 0, 24.95 + master % 100});
      if (files.masterFile.call(RecordOperation::insert) != 0) throw std::runtime_error("insert refused");
    }
    files.masterFile.call(RecordOperation::endTransaction);
  }
  ~LookUpBench() {
    program.reset();
    records.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The list as F2 opens it on a master number field.
  LookUpList open() {
    const tarven::ui::LookUp lookUp = tarven::masterLookUp(*program);
    return LookUpList(console, lookUp.title, std::move(*lookUp.read()));
  }

  std::filesystem::path folder;
  tarven::ui::ScriptedConsole console;
  tarven::reports::MemoryPrinter printer;
  FixedClock clock;
  std::unique_ptr<tarven::store::RecordManager> records;
  std::unique_ptr<tarven::store::SettingsFiles> settings;
  std::unique_ptr<tarven::Program> program;
};

LookUpBench& bench() {
  if (onSharedDatabase) {
    static LookUpBench shared(sharedDatabase());
    return shared;
  }
  static LookUpBench inFolder;
  return inFolder;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// F2 on a master number: every master read, the list drawn over the screen.
void BM_OpenList(benchmark::State& state) {
  LookUpBench& files = bench();
  for (auto _ : state) {
    LookUpList list = files.open();
    if (list.matching().size() != masterCount) state.SkipWithError("the list missed masters");
  }
  // What an open list holds, against the lines it shows.
  const std::size_t before = heapInUse();
  const LookUpList list = files.open();
  const std::size_t held = heapInUse() - before;
  std::size_t shown = 0;
  for (std::size_t row = 0; row < list.records().size(); ++row) shown += list.records().line(row).size();
  state.counters["held_bytes_per_master"] = static_cast<double>(held) / masterCount;
  state.counters["shown_bytes_per_master"] = static_cast<double>(shown) / masterCount;
  state.counters["held_to_shown"] = static_cast<double>(held) / static_cast<double>(shown);
}

// The floor: the same walk of the same file, touching nothing it reads.
void BM_OpenList_Floor(benchmark::State& state) {
  tarven::store::KeyedFile& file = bench().program->files.masterFile;
  for (auto _ : state) {
    int masters = 0;
    for (auto status = file.call(RecordOperation::getFirst); status == 0;
         status = file.call(RecordOperation::getNext)) {
      ++masters;
    }
    if (masters != masterCount) state.SkipWithError("the walk missed masters");
  }
}

// The time of one key, of the keys that each iteration presses.
benchmark::Counter perKey(double keys) {
  return benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void press(benchmark::State& state, LookUpList& list, std::string_view keys) {
  for (char c : keys) {
    const Key key = Key::character(c == '\b' ? tarven::ui::keycode::backspace : static_cast<std::uint8_t>(c));
    if (list.press(key) != LookUpList::Outcome::Open) state.SkipWithError("the list closed");
  }
}

// One key on the whole list and its Backspace: each looks at every master.
void BM_KeyOnTheWholeList(benchmark::State& state) {
  LookUpList list = bench().open();
  for (auto _ : state) press(state, list, "c\b");
  state.counters["per_key"] = perKey(2);
}

// "slab 12 copper" typed key by key, then taken back key by key.
void BM_TypingAQuery(benchmark::State& state) {
  LookUpList list = bench().open();
  const std::string query = "slab 12 copper";
  const std::string back(query.size(), '\b');
  for (auto _ : state) {
    press(state, list, query);
    if (list.matching().empty() || list.matching().size() > 1000) state.SkipWithError("the query did not narrow");
    press(state, list, back);
  }
  state.counters["per_key"] = perKey(static_cast<double>(2 * query.size()));
}

void registerAll(const std::string& suffix) {
  const auto add = [&](const char* name, void (*run)(benchmark::State&), bool shared) {
    return benchmark::RegisterBenchmark((name + suffix).c_str(), [run, shared](benchmark::State& state) {
      onSharedDatabase = shared;
      run(state);
    });
  };
  const bool shared = !suffix.empty();
  add("BM_OpenList", BM_OpenList, shared)->Unit(benchmark::kMillisecond);
  add("BM_OpenList_Floor", BM_OpenList_Floor, shared)->Unit(benchmark::kMillisecond);
  add("BM_KeyOnTheWholeList", BM_KeyOnTheWholeList, shared)->Unit(benchmark::kMillisecond);
  add("BM_TypingAQuery", BM_TypingAQuery, shared)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll("");
  if (sharedDatabase()) registerAll("/Shared");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
