// tarven_make_bench_files DIR [RECORDS [ITEMS]]: makes the three keyed files
// in DIR, which must not hold them yet, with RECORDS records each (100,000
// unless given), through the record manager as the program writes them, and
// the company data and address, so that the program starts on its menu. The
// item file holds quotes of ITEMS items (100 unless given): quote 00000
// first, then 00001 and on. Numbers are digits while the file's records fit
// them (100,000 masters and quotes, 10,000 items a quote); past that, all of
// them are letters and digits, still in key order. Prices and costs are
// three-decimal values such as the entry screens store; the measures of
// run_benchmarks.sh read these files.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench_records.h"
#include "store/keyed_files.h"
#include "store/settings.h"

namespace {

using namespace tarven::store;

using tarven::bench::keyNumber;
using tarven::bench::amount;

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
  fill(files, files.masterFile, records, [records](DataFiles& files, int r) {
    files.storeMasterRecord({keyNumber(r, 5, records), "MASTER ITEM " + std::to_string(r), "EA", amount(r, 0),
                             amount(r, 1), amount(r, 2), amount(r, 3), amount(r, 4)});
  });
  fill(files, files.quoteNameFile, records, [records](DataFiles& files, int r) {
    files.storeQuoteNameRecord(tarven::bench::benchQuote(keyNumber(r, 5, records), r));
  });
  fill(files, files.quoteItemFile, records, [records, itemsAQuote](DataFiles& files, int r) {
    files.storeQuoteItemRecord(tarven::bench::benchItem(keyNumber(r / itemsAQuote, 5, records),
                                                        keyNumber(r % itemsAQuote, 4, itemsAQuote), r));
  });
  files.closeDataFiles();
  const SettingsFiles settings(folder);
  settings.saveCompanyData(tarven::bench::benchCompany());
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
