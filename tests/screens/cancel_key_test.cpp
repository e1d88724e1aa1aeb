// The cancel key that the reports poll after each item: which keys cancel,
// and the lines that a printer holds back going out before a waiting key is
// read.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "doubles/memory_printer.h"
#include "doubles/scripted_console.h"
#include "printing/printer.h"
#include "reports/item_visit.h"
#include "support/case_names.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace tarven::reports {
namespace {

using printing::MemoryPrinter;
using printing::PrinterPort;
using printing::ReportPrinter;
using printing::makePrinterPort;
using testing_support::TempFolder;
using testing_support::fileText;

struct CancelKeyCase {
  const char* what;
  std::optional<ui::Key> key;
  bool cancels;
};

void PrintTo(const CancelKeyCase& c, std::ostream* out) { *out << c.what; }

// The key waiting when a report looks for the cancel letter C: the letter in
// either case cancels, and any key is consumed.
class PollCancelKey : public testing::TestWithParam<CancelKeyCase> {};

TEST_P(PollCancelKey, CancelsOnlyOnTheLetterAndConsumesTheKey) {
  const CancelKeyCase& c = GetParam();
  ui::ScriptedConsole console;
  MemoryPrinter port;
  ReportPrinter printer(port);
  if (c.key) console.press(*c.key);
  EXPECT_EQ(pollCancelKey(console, printer, 'C'), c.cancels);
  EXPECT_EQ(console.pendingKeys(), 0u) << "the key was not consumed";
}

INSTANTIATE_TEST_SUITE_P(
    ReportPrinter, PollCancelKey,
    testing::Values(CancelKeyCase{"no key goes on", std::nullopt, false},
                    CancelKeyCase{"small c cancels", ui::Key::character('c'), true},
                    CancelKeyCase{"capital C cancels", ui::Key::character('C'), true},
                    CancelKeyCase{"x goes on", ui::Key::character('x'), false},
                    CancelKeyCase{"F8 goes on", ui::Key::extended(ui::scan::f8), false},
                    // An extended key whose scan code happens to be the letter's code.
                    CancelKeyCase{"an extended key of scan code C goes on", ui::Key::extended('C'), false}),
    testing_support::NamedByWhat());

// A console that notes what the printer file holds whenever a key is polled.
class FileWatchingConsole : public ui::ScriptedConsole {
 public:
  explicit FileWatchingConsole(std::filesystem::path path) : path_(std::move(path)) {}
  std::optional<ui::Key> pollKey() override {
    seenAtPoll = fileText(path_);
    return ScriptedConsole::pollKey();
  }
  std::string seenAtPoll;

 private:
  std::filesystem::path path_;
};

// Lines stay held while no key waits, and all that ended go out before a
// waiting key is read.
TEST(PrinterPortTest, APrinterFileHandsOverEveryEndedLineBeforeAWaitingKeyIsRead) {
  TempFolder folder;
  const std::filesystem::path path = folder / "office.prn";
  std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder.path());
  ReportPrinter printer(*port);
  FileWatchingConsole console(path);
  printer.printLine("ONE");
  EXPECT_FALSE(pollCancelKey(console, printer, 'C'));
  EXPECT_EQ(fileText(path), "") << "a poll with no key waiting wrote the held lines";
  printer.printLine("TWO");
  printer.printText("NOT ENDED");
  console.type("x");
  EXPECT_FALSE(pollCancelKey(console, printer, 'C'));
  EXPECT_EQ(console.seenAtPoll, "ONE\r\nTWO\r\n");
  printer.endLine();
  printer.endReport();
  EXPECT_EQ(fileText(path), "ONE\r\nTWO\r\nNOT ENDED\r\n");
}

// A printer file that may grow no further fails a write of held-back lines
// at the next key poll: with the code of its error, before the key is taken,
// and with the job let go, so that the next line opens the file afresh.
TEST(PrinterPortTest, AFailedWriteOfHeldBackLinesComesBeforeTheKeyWithItsCode) {
  TempFolder folder;
  const std::filesystem::path path = folder / "small.prn";
  const std::optional<int> status = testing_support::exitStatusUnderFileSizeLimit(16, [&] {
    std::unique_ptr<PrinterPort> port = makePrinterPort(path.string(), folder.path());
    ReportPrinter printer(*port);
    ui::ScriptedConsole console;
    console.type("C");
    int code = 0;
    try {
      printer.printLine(std::string(40, 'X'));
      pollCancelKey(console, printer, 'C');
    } catch (const Failure& failure) {
      code = failure.code();
    }
    if (console.pendingKeys() != 1) return 251;
    int again = 0;
    try {
      printer.printLine("AGAIN");
      pollCancelKey(console, printer, 'C');
    } catch (const Failure& failure) {
      again = failure.code();
    }
    return again == code ? code : 252;
  });
  ASSERT_TRUE(status) << "the child did not run to its end";
  EXPECT_EQ(*status, failureCodeForErrno(EFBIG));
  // What fitted was written, as when each line went out on its own.
  EXPECT_EQ(fileText(path), std::string(16, 'X'));
}

}  // namespace
}  // namespace tarven::reports
