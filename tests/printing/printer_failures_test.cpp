// What a printer file or device that goes wrong ends in: the failure code
// that the error trap then names.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/picture.h"
#include "print_report.h"
#include "printing/printer.h"
#include "small_disk.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace tarven::printing {
namespace {

using testing_support::TempFolder;
using testing_support::writeFile;

// Every report line is a full rule, so that a few thousand fill a pipe.
const std::string rule(78, '=');

TEST(PrinterFailures, APathThatCannotBeAFileIsNamedForWhatItIs) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "REPORTS");
  const std::string missing = (folder / "no-such-folder" / "PRINTER.TXT").string();
  const std::string aFolder = (folder / "REPORTS").string();
  const struct {
    std::string setting;
    int code;
    std::string cause;
  } cases[] = {
      {missing, failure::fileNotFound, "opening the printer " + missing + ": no such folder"},
      {aFolder, failure::pathAccessError, "opening the printer " + aFolder + ": Is a directory"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
    const PrintFailure failed = printReportFailure(*port, 1, rule);
    EXPECT_EQ(failed.code, c.code) << c.setting;
    EXPECT_EQ(failed.cause, c.cause);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}

// Settings that no printer could ever serve are found before any report.
TEST(PrinterFailures, ASettingThatCannotWorkAtAllIsSaidBeforeAnyReport) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "pdfs");
  writeFile(folder / "a-file", "");
  const std::string longPath = "/" + std::string(PATH_MAX, 'x');
  const std::string longName = (folder / std::string(NAME_MAX + 1, 'x')).string();
  const struct {
    std::string setting;
    std::string fault;
  } cases[] = {
      {"", ""},
      {"|lp -d office", ""},
      {"| \t", "the command is empty"},
      {"pdf:" + (folder / "pdfs").string(), ""},
      {"pdf:", "it names no folder"},
      {"pdf:" + (folder / "missing").string(), "the folder " + (folder / "missing").string() + " does not exist"},
      {"pdf:" + (folder / "a-file").string(), (folder / "a-file").string() + " is not a folder"},
      {"pdf:" + longPath, "it is longer than a path may be (4095 bytes)"},
      // A printer file may be made, and a device plugged in, later.
      {(folder / "missing" / "PRINTER.TXT").string(), ""},
      {longPath, "it is longer than a path may be (4095 bytes)"},
      {longName, "a part of it is longer than a file name may be (255 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(printerSettingFault(c.setting), c.fault) << c.setting.substr(0, 80);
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

// A printer file builds a report's lines of a picture where it holds them
// back. When handing them over fails, the job is let go as after any failed
// line: the next line opens the file afresh, and fails with the same code,
// not with one of a file that was closed under it.
TEST(PrinterFailures, APictureLineWhoseHandOverFailsLetsTheJobGo) {
  TempFolder folder;
  const std::filesystem::path path = folder / "small.prn";
  const std::optional<int> status = testing_support::exitStatusUnderFileSizeLimit(16, [&] {
    std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder.path());
    ReportPrinter printer(*port);
    const Picture line(R"(\                    \ #######.###)");
    const auto printUntilItFails = [&] {
      try {
        // Far more than the file holds back before it writes.
        for (int count = 0; count < 100000; ++count) printer.printLine(line, {"AMOUNT", 1234.5});
        printer.endReport();
      } catch (const Failure& failure) {
        return failure.code();
      }
      return 0;
    };
    const int first = printUntilItFails();
    const int again = printUntilItFails();
    return first != 0 && again == first ? first : 252;
  });
  ASSERT_TRUE(status) << "the child did not run to its end";
  EXPECT_EQ(*status, failureCodeForErrno(EFBIG));
  // What fitted was written.
  EXPECT_EQ(testing_support::fileText(path), "AMOUNT" + std::string(10, ' '));
}

}  // namespace
}  // namespace tarven::printing
