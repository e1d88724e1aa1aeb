// tarven_make_bench_files DIR [RECORDS [ITEMS]]: makes the three keyed files
// in DIR, which must not hold them yet, with RECORDS records each (100,000
// unless given), through the record manager as the program writes them, and
// the company data and address, so that the program starts on its menu. The
// item file holds quotes of ITEMS items (100 unless given): quote 00000
// first, then 00001 and on. Prices and costs are three-decimal values such
// as the entry screens store; the whole-process measures of
// run_benchmarks.sh read these files.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/keyed_files.h"
#include "store/settings.h"

namespace {

using namespace tarven::store;

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// A three-decimal amount that differs from record to record.
double amount(int record, int field) { return static_cast<double>((record * 7919 + field * 104729) % 1000000) / 1000; }

template <typename Store>
void fill(DataFiles& files, KeyedFile& file, int records, Store store) {
  file.call(RecordOperation::beginTransaction);
  for (int record = 0; record < records; ++record) {
    store(files, record);
    if (file.call(RecordOperation::insert) != status::ok) throw std::runtime_error("insert refused");
  }
  if (file.call(RecordOperation::endTransaction) != status::ok) throw std::runtime_error("commit refused");
}

int make(const std::filesystem::path& folder, int records, int itemsAQuote) {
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
  fill(files, files.quoteItemFile, records, [itemsAQuote](DataFiles& files, int r) {
    files.storeQuoteItemRecord({number(r / itemsAQuote, 5), number(r % itemsAQuote, 4), "QUOTE ITEM " + std::to_string(r),
                                "SF", amount(r, 0), amount(r, 1), amount(r, 2), amount(r, 3), amount(r, 4),
                                amount(r, 7)});
  });
  files.closeDataFiles();
  const SettingsFiles settings(folder);
  settings.saveCompanyData({"BENCH CONTRACTING", 0.0765, 0.04, 0.02, 0.01, 0.005, 0.03, 0.0775, 0.1, 0.12, 22.5, 0.06});
  settings.saveCompanyAddress({"BENCH CONTRACTING", "555-0100", "1 MAIN STREET", "SPRINGFIELD"});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc >= 3 ? std::atoi(argv[2]) : 100000;
  const int itemsAQuote = argc == 4 ? std::atoi(argv[3]) : 100;
  if (argc < 2 || argc > 4 || argv[1][0] == '-' || records < 0 || itemsAQuote < 1 || itemsAQuote > 10000) {
    std::fputs("usage: tarven_make_bench_files DIR [RECORDS [ITEMS]]   (ITEMS 1 to 10000)\n", stderr);
    return 2;
  }
  try {
    return make(argv[1], records, itemsAQuote);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarven_make_bench_files: %s\n", failure.what());
    return 1;
  }
}
