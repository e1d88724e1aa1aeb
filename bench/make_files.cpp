// tarven_make_bench_files DIR [RECORDS]: makes the three keyed files in DIR,
// which must not hold them yet, with RECORDS records each (100,000 unless
// given), through the record manager as the program writes them. The item
// file holds quotes of 100 items. Prices and costs are three-decimal values
// such as the entry screens store; the whole-process measures of
// run_benchmarks.sh read these files.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/keyed_files.h"

namespace {

using namespace tarven::store;

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// A three-decimal amount that differs from record to record.
double amount(int record, int field) { return static_cast<double>((record * 7919 + field * 104729) % 1000000) / 1000; }

void fill(DataFiles& files, KeyedFile& file, int records, void (*store)(DataFiles&, int)) {
  file.call(RecordOperation::beginTransaction);
  for (int record = 0; record < records; ++record) {
    store(files, record);
    if (file.call(RecordOperation::insert) != status::ok) throw std::runtime_error("insert refused");
  }
  if (file.call(RecordOperation::endTransaction) != status::ok) throw std::runtime_error("commit refused");
}

int make(const std::filesystem::path& folder, int records) {
  for (const KeyedFileCreation& creation : createKeyedFiles(folder)) {
    if (creation.result.outcome != CreateOutcome::created) {
      std::fprintf(stderr, "tarven_make_bench_files: %s: not created\n", std::string(creation.fileName).c_str());
      return 1;
    }
  }
  RecordManager manager(folder);
  DataFiles files(manager);
  if (files.openDataFiles().failed != OpenReport::Failed::None) throw std::runtime_error("open failed");
  fill(files, files.masterFile, records, [](DataFiles& files, int r) {
    files.storeMasterRecord({number(r, 5), "MASTER ITEM " + std::to_string(r), "EA", amount(r, 0), amount(r, 1),
                             amount(r, 2), amount(r, 3), amount(r, 4)});
  });
  fill(files, files.quoteNameFile, records, [](DataFiles& files, int r) {
    files.storeQuoteNameRecord({number(r, 5), "JOB " + std::to_string(r), "DESCRIPTION", amount(r, 5) / 100,
                                amount(r, 6)});
  });
  fill(files, files.quoteItemFile, records, [](DataFiles& files, int r) {
    files.storeQuoteItemRecord({number(r / 100, 5), number(r % 100, 4), "QUOTE ITEM " + std::to_string(r), "SF",
                                amount(r, 0), amount(r, 1), amount(r, 2), amount(r, 3), amount(r, 4), amount(r, 7)});
  });
  files.closeDataFiles();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fputs("usage: tarven_make_bench_files DIR [RECORDS]\n", stderr);
    return 2;
  }
  try {
    return make(argv[1], argc == 3 ? std::atoi(argv[2]) : 100000);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarven_make_bench_files: %s\n", failure.what());
    return 1;
  }
}
