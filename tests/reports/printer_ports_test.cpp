// The printer destinations on real files, devices and commands.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "reports/printer.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "ui/failure.h"

namespace tarven::reports {
namespace {

using testing_support::TempFolder;
using testing_support::fileText;
using testing_support::writeFile;


// Prints the lines as one report and gives back the code of the failure it
// met, 0 when there was none.
int printReport(PrinterPort& port, int lineCount, const std::string& line = "LINE") {
  ReportPrinter printer(port);
  try {
    for (int i = 0; i < lineCount; ++i) printer.printLine(line);
    printer.endReport();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

TEST(PrinterPortTest, AppendsToPrinterTxtInTheDataFolderByDefault) {
  TempFolder folder;
  writeFile(folder / "PRINTER.TXT", "EARLIER\r\n");
  std::unique_ptr<PrinterPort> port = makePrinterPort("", folder.path());
  ReportPrinter printer(*port);
  printer.printLine("   ");
  printer.printLine("");
  printer.endReport();
  printer.printLine("SECOND");
  printer.endReport();
  EXPECT_EQ(fileText(folder / "PRINTER.TXT"), "EARLIER\r\n   \r\n\r\nSECOND\r\n");
}

TEST(PrinterPortTest, AppendsToTheFileThatThePathNames) {
  TempFolder folder;
  std::filesystem::path path = folder / "office.prn";
  std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder / "unused");
  EXPECT_EQ(printReport(*port, 2), 0);
  EXPECT_EQ(printReport(*port, 1), 0);
  EXPECT_EQ(fileText(path), "LINE\r\nLINE\r\nLINE\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "unused" / "PRINTER.TXT"));
}

TEST(PrinterPortTest, PipesEachReportToItsOwnRunOfTheCommand) {
  TempFolder folder;
  std::string out = "'" + (folder / "piped.txt").string() + "'";
  // The command marks the end of every run, so the file shows each job.
  std::unique_ptr<PrinterPort> port = makePrinterPort("|cat >> " + out + "; echo JOB >> " + out, folder.path());
  ReportPrinter printer(*port);
  printer.printLine("FIRST");
  printer.printLine("");
  printer.endReport();
  // The job is over once endReport returns, not at some later time.
  EXPECT_EQ(fileText(folder / "piped.txt"), "FIRST\r\n\r\nJOB\n");
  printer.printLine("SECOND");
  printer.endReport();
  EXPECT_EQ(fileText(folder / "piped.txt"), "FIRST\r\n\r\nJOB\nSECOND\r\nJOB\n");
}

TEST(PrinterPortTest, AFullDeviceIsAPrinterOutOfPaper) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempFolder folder;
  std::unique_ptr<PrinterPort> port = makePrinterPort("/dev/full", folder.path());
  EXPECT_EQ(printReport(*port, 1), failure::outOfPaper);
}

TEST(PrinterPortTest, ADeviceThatWillNotOpenIsAPrinterFailure) {
  TempFolder folder;
  // A named pipe that nobody reads refuses a non-blocking open, as a device
  // with no printer behind it does.
  const std::filesystem::path pipe = folder / "lp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::unique_ptr<PrinterPort> port = makePrinterPort(pipe.string(), folder.path());
  EXPECT_EQ(printReport(*port, 1), failure::deviceIoError);
}

TEST(PrinterPortTest, ACommandThatFailsIsAWriteFault) {
  const struct {
    const char* setting;
    int lineCount;
  } cases[] = {
      {"|cat > /dev/null; exit 3", 1},
      {"|tarven-no-such-printer-command", 1},
      // Far more than a pipe holds, for a command that reads nothing: the
      // pipe breaks, and the program must outlive the SIGPIPE.
      {"|exit 0", 5000},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    std::unique_ptr<PrinterPort> port = makePrinterPort(c.setting, folder.path());
    EXPECT_EQ(printReport(*port, c.lineCount, std::string(78, '=')), failure::deviceFault) << c.setting;
    // A failed job leaves the port ready for the next one.
    EXPECT_EQ(printReport(*port, 0), 0) << c.setting;
  }
  std::unique_ptr<PrinterPort> port = makePrinterPort("|cat > /dev/null", folder.path());
  EXPECT_EQ(printReport(*port, 3), 0);
}

TEST(PrinterPortTest, APrinterThatTakesNothingTimesOut) {
  TempFolder folder;
  // The command never reads, so once the pipe is full nothing more goes in;
  // it is stopped when the time-out comes, so the test does not wait for it.
  std::unique_ptr<PrinterPort> port = makePrinterPort("|sleep 30", folder.path(), std::chrono::milliseconds(100));
  EXPECT_EQ(printReport(*port, 100000, std::string(78, '-')), failure::deviceTimeout);
}

}  // namespace
}  // namespace tarven::reports
