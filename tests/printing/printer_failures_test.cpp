// What a printer file or device that goes wrong ends in: the failure code
// that the error trap then names.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/failure.h"
#include "print_report.h"
#include "printing/printer.h"
#include "small_disk.h"
#include "support/temp_folder.h"

namespace tarven::printing {
namespace {

using testing_support::TempFolder;

// Every report line is a full rule, so that a few thousand fill a pipe.
const std::string rule(78, '=');

TEST(PrinterFailures, APathThatCannotBeAFileIsNamedForWhatItIs) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "REPORTS");
  const struct {
    std::string setting;
    int code;
  } cases[] = {
      {(folder / "no-such-folder" / "PRINTER.TXT").string(), failure::fileNotFound},
      {(folder / "REPORTS").string(), failure::pathAccessError},
  };
  for (const auto& c : cases) {
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
    EXPECT_EQ(printReport(*port, 1, rule), c.code) << c.setting;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}

TEST(PrinterFailures, ADeviceThatStopsTakingDataTimesOut) {
  TempFolder folder;
  // A named pipe whose reader takes nothing: once the pipe is full, the
  // printer waits for room that never comes.
  const std::filesystem::path device = folder / "lp";
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
  const int reader = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<PrinterPort> port = makePrinterPort(device.string(), folder.path(), std::chrono::milliseconds(100));
  EXPECT_EQ(printReport(*port, 10000, rule), failure::deviceTimeout);
  ::close(reader);
}

// PRINTER.TXT on a disk that fills.
TEST(PrinterFailures, AFullDiskUnderPrinterTxtIsADiskFullFailure) {
  TempFolder folder;
  const std::optional<int> code = onSmallDisk(folder.path(), "16k", [&] {
    std::unique_ptr<PrinterPort> port = makePrinterPort("", folder.path());
    return printReport(*port, 1000, rule);
  });
  if (!code) GTEST_SKIP() << "no namespaces here to mount a small file system in";
  EXPECT_EQ(*code, failure::diskFull);
}

}  // namespace
}  // namespace tarven::printing
