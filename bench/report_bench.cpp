// The estimate of a quote of 1,000 and of 10,000 items, printed to a file as
// menu choice 5 prints it, beside its floor in the same run: SQLite alone
// stepping the same item rows, and the same bytes written to a file; and the
// two in turns, with the ratio of each pair. Each measure also reports how
// far the memory in use rose, at its highest, while it ran.
//
// Run from a Release build, as run_benchmarks.sh does, with repetitions:
// build-release/bench/tarven_report_bench --benchmark_repetitions=10.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_records.h"
#include "in_turns.h"
#include "doubles/scripted_console.h"
#include "printing/printer.h"
#include "reports/reports.h"
#include "state/program.h"
#include "store/keyed_files.h"
#include "store/settings.h"

namespace {

using tarven::store::RecordOperation;

// The quotes of the file, in key order: the two measured ones, and a later
// one, so that each walk ends where a quote ends, as it does in use.
const std::string smallQuote = "00001";
const std::string bigQuote = "00002";
const std::string laterQuote = "00003";

std::string quoteOf(int items) { return items == 1000 ? smallQuote : bigQuote; }

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

class FixedClock : public tarven::printing::Clock {
 public:
  tarven::printing::Date today() const override { return {1994, 3, 7}; }
};

// The data folder of the run, with the program's state over it.
struct ReportBench {
  ReportBench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarven-report-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    printerFile = folder / "estimate.txt";
    tarven::store::createKeyedFiles(folder);
    records = std::make_unique<tarven::store::RecordManager>(folder);
    settings = std::make_unique<tarven::store::SettingsFiles>(folder);
    port = tarven::printing::makePrinterPort(printerFile.string(), folder);
    program = std::make_unique<tarven::Program>(console, *records, *settings, *port, clock);
    tarven::store::DataFiles& files = program->files;
    if (files.openDataFiles().failed != tarven::store::OpenReport::Failed::None) throw std::runtime_error("open");

    // The quotes and items of tarven_make_bench_files, so that the estimate
    // printed here is the one that bench/terminal_estimate.py prints.
    files.storeQuoteNameRecord(tarven::bench::benchQuote(bigQuote, 0));
    files.quoteNameFile.call(RecordOperation::insert);
    files.storeQuoteNameRecord(tarven::bench::benchQuote(smallQuote, 0));
    files.quoteNameFile.call(RecordOperation::insert);
    files.quoteItemFile.call(RecordOperation::beginTransaction);
    const auto addItems = [&](const std::string& quote, int count) {
      for (int item = 0; item < count; ++item) {
        files.storeQuoteItemRecord(tarven::bench::benchItem(quote, number(item, 4), item));
        if (files.quoteItemFile.call(RecordOperation::insert) != 0) throw std::runtime_error("insert refused");
      }
    };
    addItems(smallQuote, 1000);
    addItems(bigQuote, 10000);
    addItems(laterQuote, 10);
    files.quoteItemFile.call(RecordOperation::endTransaction);
    program->companyData = tarven::bench::benchCompany();
  }
  ~ReportBench() {
    program.reset();
    port.reset();
    records.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void emptyPrinterFile() const { std::ofstream(printerFile, std::ios::trunc); }

  std::filesystem::path folder;
  std::filesystem::path printerFile;
  tarven::ui::ScriptedConsole console;
  FixedClock clock;
  std::unique_ptr<tarven::store::RecordManager> records;
  std::unique_ptr<tarven::store::SettingsFiles> settings;
  std::unique_ptr<tarven::printing::PrinterPort> port;
  std::unique_ptr<tarven::Program> program;
};

ReportBench& bench() {
  static ReportBench made;
  return made;
}

// Heap bytes in use, and their high-water mark, for what C++ allocates;
// SQLite keeps its own count of what it allocates.
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

void countAllocation(void* block) {
  const std::size_t now = heapInUse += malloc_usable_size(block);
  std::size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
}

// How far the memory in use rose above what was in use when the measure
// started, at its highest: the C++ heap (our code, the record manager's
// buffers) and SQLite's allocations (its page cache above all), apart.
// Unlike the resident set, this sees memory that was taken and given back
// within the measure even when the allocator had it at hand already.
class PeakMemory {
 public:
  PeakMemory() : heapStart_(heapInUse.load()), sqliteStart_(sqlite3_memory_used()) {
    heapPeak = heapStart_;
    sqlite3_memory_highwater(1);
  }
  void report(benchmark::State& state) const {
    const double heapRise = static_cast<double>(heapPeak.load() - heapStart_);
    const double sqliteRise = static_cast<double>(sqlite3_memory_highwater(0) - sqliteStart_);
    state.counters["heap_peak_rise_KiB"] = heapRise / 1024;
    state.counters["sqlite_peak_rise_KiB"] = sqliteRise / 1024;
  }

 private:
  std::size_t heapStart_;
  sqlite3_int64 sqliteStart_;
};

// The estimate as menu choice 5 prints it: the quote selection screen, the
// items, the quote total page, all into the printer file; each one after
// pause idle, as a user's estimate comes after keys and screens.
void printEstimates(benchmark::State& state, std::chrono::milliseconds pause) {
  ReportBench& run = bench();
  const int items = static_cast<int>(state.range(0));
  std::uintmax_t bytes = 0;
  const PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    run.emptyPrinterFile();
    run.console.presented.clear();  // the test console keeps every screen shown
    run.console.type(quoteOf(items) + "<Enter>");
    std::this_thread::sleep_for(pause);
    state.ResumeTiming();
    tarven::reports::printEstimate(*run.program);
    state.PauseTiming();
    bytes = std::filesystem::file_size(run.printerFile);
    state.ResumeTiming();
  }
  peak.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["report_KiB"] = static_cast<double>(bytes) / 1024;
  // The walk ends on the record of the quote after, which it reads but does
  // not load: the current item is the quote's last.
  const tarven::store::QuoteItemRecord& last = run.program->files.currentQuoteItem;
  if (last.quoteNumber != quoteOf(items) || last.itemNumber != number(items - 1, 4)) {
    state.SkipWithError("the walk stopped early");
  }
}

void BM_PrintEstimate(benchmark::State& state) { printEstimates(state, std::chrono::milliseconds(0)); }

// The same after 20 ms idle each: the machine's caches and the core as
// they are when the estimate is asked for in a running program.
void BM_PrintEstimate_AfterPause(benchmark::State& state) { printEstimates(state, std::chrono::milliseconds(20)); }

// A printer that takes every line and keeps nothing.
class DiscardingPort : public tarven::printing::PrinterPort {
 public:
  void beginJob(const tarven::printing::JobName&) override {}
  void sendLine(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
  void endJob() override {}
};

// The same estimate to a printer that discards its lines: the report and
// the item walk without the hand-over of each line to the file.
void BM_PrintEstimateDiscarded(benchmark::State& state) {
  ReportBench& run = bench();
  const int items = static_cast<int>(state.range(0));
  DiscardingPort discarding;
  tarven::store::RecordManager records(run.folder);
  tarven::Program program(run.console, records, *run.settings, discarding, run.clock);
  program.companyData = run.program->companyData;
  if (program.files.openDataFiles().failed != tarven::store::OpenReport::Failed::None) {
    state.SkipWithError("open failed");
    return;
  }
  const PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    run.console.presented.clear();  // the test console keeps every screen shown
    run.console.type(quoteOf(items) + "<Enter>");
    state.ResumeTiming();
    tarven::reports::printEstimate(program);
  }
  peak.report(state);
  program.files.closeDataFiles();
}

// The bytes of one printed estimate, for the floor to write.
const std::string& estimateBytes(int items) {
  static std::string small, big;
  std::string& bytes = items == 1000 ? small : big;
  if (bytes.empty()) {
    ReportBench& run = bench();
    run.emptyPrinterFile();
    run.console.type(quoteOf(items) + "<Enter>");
    tarven::reports::printEstimate(*run.program);
    std::ifstream file(run.printerFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  return bytes;
}

// SQLite alone over the item file, opened with the program's flags and
// journal settings (through SQLite's own file layer, which the store's seam
// passes every call on to unchanged) and stepping the same statement from
// the quote's key to the first row of the next quote.
class BareScan {
 public:
  BareScan() {
    const std::string path = (bench().folder / "TRVNITM.DAT").string();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                        nullptr) != SQLITE_OK) {
      throw std::runtime_error("open failed");
    }
    sqlite3_exec(db_, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
    sqlite3_prepare_v3(db_, "SELECT key, image FROM main.records WHERE key >= ?1 ORDER BY key", -1,
                       SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
  }
  ~BareScan() {
    sqlite3_finalize(select_);
    sqlite3_close(db_);
  }

  // Returns the number of rows of the quote.
  int scan(const std::string& quote) {
    const std::string key = quote + "    ";
    sqlite3_bind_blob(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rows = 0;
    unsigned char image[tarven::store::quoteItemRecordLength];
    while (sqlite3_step(select_) == SQLITE_ROW) {
      if (std::memcmp(sqlite3_column_blob(select_, 0), quote.data(), quote.size()) != 0) break;
      std::memcpy(image, sqlite3_column_blob(select_, 1), sizeof image);
      benchmark::DoNotOptimize(image);
      ++rows;
    }
    sqlite3_reset(select_);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

void BM_BareScan(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  BareScan scan;
  const PeakMemory peak;
  for (auto _ : state) {
    if (scan.scan(quoteOf(items)) != items) state.SkipWithError("the scan missed rows");
  }
  peak.report(state);
}

// Writes bytes to the printer file, opened as the printer opens it, in
// pieces of at most chunk bytes.
void writeOut(const std::string& bytes, const std::filesystem::path& path, std::size_t chunk) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    if (::write(descriptor, bytes.data() + at, std::min(chunk, bytes.size() - at)) < 0) {
      throw std::runtime_error("write failed");
    }
  }
  ::close(descriptor);
}

// The floor of the estimate: the scan, then the estimate's bytes written in
// pieces of 64 KiB.
void BM_PrintEstimate_Floor(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const std::string& bytes = estimateBytes(items);
  BareScan scan;
  const PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    bench().emptyPrinterFile();
    state.ResumeTiming();
    if (scan.scan(quoteOf(items)) != items) state.SkipWithError("the scan missed rows");
    writeOut(bytes, bench().printerFile, 64 * 1024);
  }
  peak.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

// The estimate and its floor in turns (InTurnsWithFloor).
void BM_PrintEstimate_InTurnsWithFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ReportBench& run = bench();
  const int items = static_cast<int>(state.range(0));
  const std::string& bytes = estimateBytes(items);
  BareScan scan;
  const auto timedEstimate = [&] {
    run.emptyPrinterFile();
    run.console.presented.clear();  // the test console keeps every screen shown
    run.console.type(quoteOf(items) + "<Enter>");
    const Clock::time_point start = Clock::now();
    tarven::reports::printEstimate(*run.program);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto timedFloor = [&] {
    run.emptyPrinterFile();
    const Clock::time_point start = Clock::now();
    if (scan.scan(quoteOf(items)) != items) state.SkipWithError("the scan missed rows");
    writeOut(bytes, run.printerFile, 64 * 1024);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  tarven::bench::InTurnsWithFloor inTurns(state);
  const PeakMemory peak;
  inTurns.run(state, timedEstimate, timedFloor);
  peak.report(state);
}

// The estimate's bytes as lines, each with its ending.
std::vector<std::string> estimateLines(int items) {
  const std::string& bytes = estimateBytes(items);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at) + 1;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The same bytes alone, in one write for every linesPerWrite lines.
void writeLines(benchmark::State& state, int linesPerWrite) {
  const int items = static_cast<int>(state.range(0));
  const std::vector<std::string> lines = estimateLines(items);
  std::string piece;
  for (auto _ : state) {
    state.PauseTiming();
    bench().emptyPrinterFile();
    state.ResumeTiming();
    const int descriptor = ::open(bench().printerFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    for (std::size_t at = 0; at < lines.size(); at += linesPerWrite) {
      piece.clear();
      for (std::size_t line = at; line < std::min(at + linesPerWrite, lines.size()); ++line) piece += lines[line];
      if (::write(descriptor, piece.data(), piece.size()) < 0) state.SkipWithError("write failed");
    }
    ::close(descriptor);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(estimateBytes(items).size()) * state.iterations());
}

// One write a line: how the printer file took the estimate before it held
// lines back.
void BM_BytesLineByLine(benchmark::State& state) { writeLines(state, 1); }

// One write every four lines, an item's block: about as many writes as the
// printer file would make if it handed over what it holds at every poll of
// the cancel key, once an item, instead of only when a key is waiting.
void BM_BytesItemByItem(benchmark::State& state) { writeLines(state, 4); }

void measured(benchmark::internal::Benchmark* measure) {
  measure->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PrintEstimate)->Apply(measured);
BENCHMARK(BM_PrintEstimate_AfterPause)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintEstimateDiscarded)->Apply(measured);
BENCHMARK(BM_BareScan)->Apply(measured);
BENCHMARK(BM_PrintEstimate_Floor)->Apply(measured);
BENCHMARK(BM_PrintEstimate_InTurnsWithFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BytesLineByLine)->Apply(measured);
BENCHMARK(BM_BytesItemByItem)->Apply(measured);

}  // namespace

// Every C++ allocation of the run passes through here to be counted. These
// replace the global operators, which take their blocks from malloc and give
// them back to free; GCC, seeing a free inlined where an operator new's
// block ends, takes that for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  countAllocation(block);
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  if (!block) return;
  heapInUse -= malloc_usable_size(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
