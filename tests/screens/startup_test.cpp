#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "reports/memory_printer.h"
#include "store/fault_injection.h"
#include "store/keyed_files.h"
#include "support/lock_holder.h"
#include "support/temp_folder.h"
#include "ui/failure.h"
#include "ui/scripted_console.h"

namespace tarven {
namespace {

using testing_support::TempFolder;

class FixedClock : public reports::Clock {
 public:
  reports::Date today() const override {
    if (++reads == failingRead) throw Failure(failure::deviceFault, "the clock cannot be read");
    return {1994, 3, 7};
  }
  // The read of the date that fails, counting from 1; 0 for none.
  int failingRead = 0;
  mutable int reads = 0;
};

// Start-up as a user meets it: a data folder, keys typed, and the program
// run until it ends.
class StartUp : public testing::Test {
 protected:
  StartUp() {
    store::createKeyedFiles(folder.path());
    std::ofstream(folder / "TRVNCDTA.DAT", std::ios::binary) << "\"ACME\",0,0,0,0,0,0,0,0,0,1,0\r\n";
  }

  int run() { return run(printer); }

  int run(reports::PrinterPort& port) {
    store::RecordManager records(folder.path());
    store::SettingsFiles settings(folder.path());
    Program program(console, records, settings, port, clock);
    try {
      runProgram(program);
    } catch (const ProgramExit& exit) {
      farewell = exit.farewell;
      return exit.status;
    }
  }

  TempFolder folder;
  ui::ScriptedConsole console;
  reports::MemoryPrinter printer;
  FixedClock clock;
  std::string farewell;
};

TEST_F(StartUp, GoesToTheMenuAndEndsOnTwelve) {
  console.type("12<Enter>");
  EXPECT_EQ(run(), 0);
}

// What makes a keyed file unfit to open, done to the file at path.
using Spoil = void (*)(const std::filesystem::path& path);

void removeFile(const std::filesystem::path& path) { std::filesystem::remove(path); }
void overwriteWithText(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a keyed file at all";
}
void forbidReading(const std::filesystem::path& path) { std::filesystem::permissions(path, {}); }

struct OpenFailure {
  const char* what;
  const char* file;
  Spoil spoil;
  // The master file's message in its box, or the others' line at row 23.
  const char* shown;
  const char* farewell;
};

const OpenFailure openFailures[] = {
    {"missing", "TRVNMAST.DAT", removeFile, "MASTER FILE NOT FOUND!",
     "TRVNMAST.DAT: will not open: not found (status 12)"},
    {"damaged", "TRVNMAST.DAT", overwriteWithText, "MASTER FILE NOT FOUND!",
     "TRVNMAST.DAT: will not open: damaged or not a keyed file of this program (status 30); "
     "tarven-files check names the fault"},
    {"not to be read", "TRVNMAST.DAT", forbidReading, "MASTER FILE NOT FOUND!",
     "TRVNMAST.DAT: will not open: permission denied (status 46)"},
    {"quote names missing", "TRVNNAM.DAT", removeFile, "Operation is  0 status is  12 ",
     "TRVNNAM.DAT: will not open: not found (status 12)"},
    {"quote items damaged", "TRVNITM.DAT", overwriteWithText, "Operation is  0 status is  30 ",
     "TRVNITM.DAT: will not open: damaged or not a keyed file of this program (status 30); "
     "tarven-files check names the fault"},
};

// The master file's message on a cleared screen, the others' operation
// line; standard error names the file and why in words. The file is left
// as it was.
TEST_F(StartUp, AKeyedFileThatWillNotOpenIsNamedWithWhyInWords) {
  for (const OpenFailure& c : openFailures) {
    SCOPED_TRACE(c.what);
    if (c.spoil == forbidReading && ::geteuid() == 0) continue;  // the superuser reads anything
    store::createKeyedFiles(folder.path());
    const std::filesystem::path path = folder / c.file;
    c.spoil(path);
    const bool existed = std::filesystem::exists(path);
    const bool master = std::string_view(c.file) == "TRVNMAST.DAT";
    console.clearScreen();
    if (master) {
      console.then([&] {
        EXPECT_EQ(console.text(21, 26, 47), c.shown);
        EXPECT_EQ(console.row(5), std::string(80, ' '));
      });
      console.type("<Enter>");
    }
    EXPECT_EQ(run(), 1);
    if (!master) {
      EXPECT_EQ(console.text(23, 20, 49), c.shown);
    }
    EXPECT_EQ(farewell, c.farewell);
    EXPECT_EQ(std::filesystem::exists(path), existed) << "the program never creates or removes a keyed file";
    if (existed) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    std::filesystem::remove(path);
  }
}

// Another program in the middle of a write past the lock wait: the file is
// in use, which a second start a moment later gets past.
TEST_F(StartUp, AKeyedFileHeldByAnotherProgramIsInUse) {
  store::testing::setLockWait(50);
  {
    const testing_support::LockHolder holder(folder / "TRVNITM.DAT");
    EXPECT_EQ(run(), 1);
  }
  store::testing::setLockWait(5000);
  EXPECT_EQ(farewell, "TRVNITM.DAT: will not open: in use by another program (status 85)");
}

// The box has room for the code; the cause in words is the farewell that
// standard error gets once the terminal is restored.
TEST_F(StartUp, AFailureAfterStartUpReachesTheErrorTrapAndLeavesItsCauseInWords) {
  // A company data printout on a printer without paper, from menu choice 11.
  printer.failAfterLines(0, failure::outOfPaper);
  console.type("11<Enter><F8>").then([&] {
    EXPECT_EQ(console.text(21, 26, 48), "PRINTER ERROR DETECTED!");
    EXPECT_EQ(console.row(3), std::string(80, ' ')) << "the trap shows its message on a cleared screen";
  });
  console.type("<Enter>");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(farewell, "printer failure planned by a test");
}

// A printer that holds its lines until it is told to hand them over.
struct HoldingPort : reports::PrinterPort {
  void beginJob(const reports::JobName&) override {}
  void sendLine(std::string_view line) override { held.emplace_back(line); }
  void flush() override {
    printed.insert(printed.end(), held.begin(), held.end());
    held.clear();
  }
  void endJob() override { flush(); }
  std::vector<std::string> held;
  std::vector<std::string> printed;
};

TEST_F(StartUp, LinesHeldBackReachThePrinterBeforeTheTrapWaitsForEnter) {
  HoldingPort port;
  // The first read is the start-up's report date; the second is the printout's
  // own, after its first four lines.
  clock.failingRead = 2;
  console.type("11<Enter><F8>").then([&] {
    EXPECT_EQ(console.text(21, 26, 48), "ERROR  25 HAS OCCURRED!");
    EXPECT_EQ(port.printed.size(), 4u) << "what was printed before the failure is on the printer";
  });
  console.type("<Enter>");
  EXPECT_EQ(run(port), 1);
}

TEST_F(StartUp, AFailureOfTheLibraryReachesTheErrorTrapToo) {
  struct RefusingPort : reports::PrinterPort {
    void beginJob(const reports::JobName&) override {}
    void sendLine(std::string_view) override { throw std::length_error("a line longer than a string can hold"); }
    void endJob() override {}
  } port;
  console.type("11<Enter><F8>").then([&] { EXPECT_EQ(console.text(21, 26, 47), "ERROR  5 HAS OCCURRED!"); });
  console.type("<Enter>");
  EXPECT_EQ(run(port), 1);
  EXPECT_EQ(farewell, "an unexpected failure: a line longer than a string can hold");
}

}  // namespace
}  // namespace tarven
