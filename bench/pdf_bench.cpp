// The estimate of a big quote printed to a PDF file and, in the same run, the
// same report to a plain printer file, the floor that any destination pays
// for building the lines. The report has the estimate's shape: a 10-line first
// heading, 4-line item blocks (an item line and two lines of four costs)
// through the estimate's pictures, an 8-line heading on every further page,
// the closing lines and a page of totals. Besides the time, each case is run
// once more in a child process, whose peak resident memory is reported
// against that of a child that prints nothing.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "printing/pdf_port.h"
#include "printing/printer.h"

namespace {

using tarven::Picture;
using tarven::printing::PrinterPort;
using tarven::printing::ReportPrinter;

const std::string doubleRule(78, '=');

void printHeading(ReportPrinter& printer, bool firstPage) {
  printer.printLine("   ");
  printer.printLine("");
  printer.printLine("");
  printer.printLine(doubleRule);
  if (firstPage) {
    printer.usePicture(Picture("EST NO. \\   \\   \\                       \\ \\                       \\ 03-07-1994"));
    printer.printValue("00042");
    printer.printValue("SMITH KITCHEN REMODEL");
    printer.printValue("CABINETS AND COUNTERTOPS");
    printer.endLine();
    printer.printLine(std::string(78, '-'));
  }
  printer.printLine(" ITEM  DESCRIPTION                  UNIT    QUANTITY        PRICE    EXTENSION");
  printer.printLine("           LABOR   EQUIPMENT   MATERIALS     OUTSIDE");
  printer.printLine(doubleRule);
  printer.printLine("");
  printer.printedLineCount = firstPage ? 10 : 8;
}

// The lines of an estimate of so many items; gives back its pages.
int printEstimate(ReportPrinter& printer, int itemCount) {
  const Picture itemLine("#####  \\                            \\ \\\\   #####.###  #######.### #####,###.##");
  const Picture costLine("     #######.### #######.### #######.### #######.###");
  int pages = 1;
  double total = 0;
  printer.nameReport({"estimate", "00042", "ACME"});
  printHeading(printer, true);
  for (int item = 1; item <= itemCount; ++item) {
    const double quantity = 1 + item % 37 * 0.25;
    const double price = 12.5 + item % 101 * 3.75;
    total += quantity * price;
    printer.usePicture(itemLine);
    printer.printValue(item);
    printer.printValue("BASE CABINET, MAPLE, " + std::to_string(item % 48) + " IN");
    printer.printValue("EA");
    printer.printValue(quantity);
    printer.printValue(price);
    printer.printValue(quantity * price);
    printer.endLine();
    for (double factor : {1.0, quantity}) {
      printer.usePicture(costLine);
      for (double cost : {4.5, 0.75, 6.25, 1.125}) printer.printValue(cost * item / 100 * factor);
      printer.endLine();
    }
    printer.printLine("");
    printer.printedLineCount += 4;
    if (printer.printedLineCount > 60) {
      printer.fillPage();
      printHeading(printer, false);
      ++pages;
    }
  }
  printer.printLine(std::string(65, ' ') + "-------------");
  printer.printText("       *** QUOTE TOTAL");
  printer.usePicture(Picture("                                          ###,###,###.##"));
  printer.printValue(total);
  printer.endLine();
  printer.printedLineCount += 2;
  printer.fillPage();
  // The page of totals: a heading and some twenty lines.
  printHeading(printer, true);
  for (int line = 0; line < 20; ++line) printer.printLine("   DIRECT LABOR                         " + std::to_string(total));
  printer.printedLineCount += 20;
  printer.fillPage();
  printer.endReport();
  return pages + 1;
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
  void empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path)) std::filesystem::remove(entry.path());
  }
  std::filesystem::path path;
};

// Peak resident memory of a child process that does the work, in MiB.
double childPeakMiB(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child failed");
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// The counters of every measure: the pages, and the peak resident memory of
// a child process that prints the report once on a port of its own, with its
// growth over a child that prints nothing.
void reportPagesAndMemory(benchmark::State& state, int pages, const std::function<void()>& printOnce) {
  const double idle = childPeakMiB([] {});
  const double peak = childPeakMiB(printOnce);
  state.counters["pages"] = pages;
  state.counters["peak_MiB"] = peak;
  state.counters["growth_MiB"] = peak - idle;
}

using MakePort = std::function<std::unique_ptr<PrinterPort>(const std::filesystem::path& folder)>;

void runEstimate(benchmark::State& state, int itemCount, const MakePort& makePort) {
  BenchFolder folder;
  // One port for the run, as the program has; its first job pays for
  // finding the font, which is measured apart.
  std::unique_ptr<PrinterPort> port = makePort(folder.path);
  ReportPrinter printer(*port);
  int pages = printEstimate(printer, 1);
  folder.empty();
  for (auto _ : state) {
    pages = printEstimate(printer, itemCount);
    state.PauseTiming();
    folder.empty();
    state.ResumeTiming();
  }
  reportPagesAndMemory(state, pages, [&] {
    std::unique_ptr<PrinterPort> childPort = makePort(folder.path);
    ReportPrinter childPrinter(*childPort);
    printEstimate(childPrinter, itemCount);
  });
  folder.empty();
}

std::unique_ptr<PrinterPort> pdfPort(const std::filesystem::path& folder) {
  return tarven::printing::makePdfPort({.folder = folder});
}

std::unique_ptr<PrinterPort> plainFilePort(const std::filesystem::path& folder) {
  return tarven::printing::makePrinterPort((folder / "PRINTER.TXT").string(), folder);
}

// The PDF file of the estimate, and its floor in the same run: the same
// estimate to a plain printer file. 10,000 items make some 700 pages; 35,000
// items some 2,500, to show that the memory stays where it is as the pages
// grow. The time is the real time (the column that bench/run_benchmarks.sh
// reads); the floor's name is the measure's with _Floor after it.
void registerEstimates() {
  for (const int items : {10'000, 35'000}) {
    const std::string name = "BM_EstimateToPdf_" + std::to_string(items);
    benchmark::RegisterBenchmark(name.c_str(), runEstimate, items, MakePort(pdfPort))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "_Floor").c_str(), runEstimate, items, MakePort(plainFilePort))
        ->Unit(benchmark::kMillisecond);
  }
}

// A one-page report on a fresh PDF port: the font is looked up and loaded.
void BM_FirstPdfReport(benchmark::State& state) {
  BenchFolder folder;
  const auto printOnce = [&] {
    std::unique_ptr<PrinterPort> port = pdfPort(folder.path);
    ReportPrinter printer(*port);
    printer.nameReport({"company-data", "", "ACME"});
    for (int line = 0; line < tarven::printing::pageLength; ++line) printer.printLine("COMPANY DATA");
    printer.endReport();
  };
  for (auto _ : state) {
    printOnce();
    state.PauseTiming();
    folder.empty();
    state.ResumeTiming();
  }
  reportPagesAndMemory(state, 1, printOnce);
  folder.empty();
}
BENCHMARK(BM_FirstPdfReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  registerEstimates();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
