// tarven_store_memory DIR: opens the three keyed files in DIR as the program
// does and reads them as its heaviest runs would (the master list and the
// name list walk their files whole, the reports walk every quote's items,
// the entry screens look records up by key), twice over; then prints the
// peak resident memory of the process in KiB.

#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "store/keyed_files.h"

namespace {

using namespace tarven::store;

long walkWhole(KeyedFile& file) {
  long records = 0;
  for (auto result = file.call(RecordOperation::getFirst); result == status::ok;
       result = file.call(RecordOperation::getNext)) {
    ++records;
  }
  return records;
}

long walkEveryQuote(DataFiles& files) {
  long items = 0;
  for (auto quote = files.quoteNameFile.call(RecordOperation::getFirst); quote == status::ok;
       quote = files.quoteNameFile.call(RecordOperation::getNext)) {
    files.loadQuoteNameRecord();
    files.setItemKey(files.currentQuoteName.quoteNumber, "");
    for (auto item = files.quoteItemFile.call(RecordOperation::getGreaterOrEqual); item == status::ok;
         item = files.quoteItemFile.call(RecordOperation::getNext)) {
      files.loadQuoteItemRecord();
      if (files.currentQuoteItem.quoteNumber != files.currentQuoteName.quoteNumber) break;
      ++items;
    }
  }
  return items;
}

long lookUp(DataFiles& files, long count) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anyNumber(0, 99999);
  long found = 0;
  for (long lookup = 0; lookup < count; ++lookup) {
    char number[8];
    std::snprintf(number, sizeof number, "%05d", anyNumber(random));
    files.setMasterKey(number);
    if (files.masterFile.call(RecordOperation::getEqual) == status::ok) ++found;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: tarven_store_memory DIR\n", stderr);
    return 2;
  }
  try {
    RecordManager manager(argv[1]);
    DataFiles files(manager);
    if (files.openDataFiles().failed != OpenReport::Failed::None) throw std::runtime_error("open failed");
    long read = 0;
    for (int pass = 0; pass < 2; ++pass) {
      read += walkWhole(files.masterFile) + walkWhole(files.quoteNameFile) + walkEveryQuote(files);
      read += lookUp(files, 10000);
    }
    files.closeDataFiles();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    std::fprintf(stderr, "tarven_store_memory: %ld records read\n", read);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarven_store_memory: %s\n", failure.what());
    return 1;
  }
}
