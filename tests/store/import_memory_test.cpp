// The price list import when memory runs out. This program replaces the
// global allocation functions, so that a test can refuse every large
// allocation, as a machine without the memory for a file's rows would; the
// other store tests keep the usual ones.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "store/keyed_files.h"
#include "store/price_lists.h"
#include "support/temp_folder.h"

namespace {

std::atomic<bool> refuseLarge{false};
constexpr std::size_t large = 1 << 20;

void* allocate(std::size_t size) {
  if (refuseLarge.load(std::memory_order_relaxed) && size >= large) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace tarven::store {
namespace {

// The rows of the list need more than a megabyte; memory runs out while they
// are read. The import says the file is too large in words, and the master
// file is not touched.
TEST(PriceListImport, SaysAFileWhoseRowsDoNotFitIsTooLarge) {
  testing_support::TempFolder folder;
  createKeyedFiles(folder.path());
  const std::filesystem::path list = folder / "big.csv";
  {
    std::ofstream out(list, std::ios::binary);
    out << "number,description,price\n";
    for (int row = 0; row < 50000; ++row) out << row << ",ITEM " << row << ",1.5\n";
  }
  refuseLarge = true;
  const ImportOutcome outcome = importMasterItems(folder.path(), list, false);
  refuseLarge = false;
  EXPECT_EQ(outcome.failure, list.string() + ": too large: its rows do not fit in memory");
  EXPECT_EQ(outcome.added, 0);

  RecordManager manager(folder.path());
  DataFiles files(manager);
  ASSERT_EQ(files.openDataFiles().failed, OpenReport::Failed::None);
  EXPECT_EQ(files.masterFile.call(RecordOperation::getFirst), status::endOfFile);
}

}  // namespace
}  // namespace tarven::store
