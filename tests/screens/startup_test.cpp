#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "base/failure.h"
#include "doubles/memory_printer.h"
#include "doubles/scripted_console.h"
#include "store/keyed_files.h"
#include "support/temp_folder.h"

namespace tarven {
namespace {

using testing_support::TempFolder;

class FixedClock : public printing::Clock {
 public:
  printing::Date today() const override {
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

  int run(printing::PrinterPort& port) {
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
  printing::MemoryPrinter printer;
  FixedClock clock;
  std::string farewell;
};

TEST_F(StartUp, GoesToTheMenuAndEndsOnTwelve) {
  console.type("12<Enter>");
  EXPECT_EQ(run(), 0);
}

TEST_F(StartUp, AMissingOrDamagedMasterFileShowsTheMessageOnAClearedScreenAndNamesItsStatus) {
  const struct {
    const char* what;
    const char* content;  // none: no file
    const char* farewell;
  } cases[] = {
      {"missing", nullptr, "TRVNMAST.DAT: Operation is  0 status is  12 "},
      {"damaged", "not a keyed file at all", "TRVNMAST.DAT: Operation is  0 status is  30 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder / "TRVNMAST.DAT");
    if (c.content) std::ofstream(folder / "TRVNMAST.DAT", std::ios::binary) << c.content;
    console.then([&] {
      EXPECT_EQ(console.text(21, 26, 48), "BTRIEVE FILE NOT FOUND!");
      EXPECT_EQ(console.row(5), std::string(80, ' '));
    });
    console.type("<Enter>");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(farewell, c.farewell);
    EXPECT_EQ(std::filesystem::exists(folder / "TRVNMAST.DAT"), c.content != nullptr)
        << "the program never creates or removes a keyed file";
  }
}

TEST_F(StartUp, WithoutTheQuoteFilesPrintsTheOperationLineAndEndsAtOnce) {
  for (const char* name : {"TRVNNAM.DAT", "TRVNITM.DAT"}) {
    SCOPED_TRACE(name);
    store::createKeyedFiles(folder.path());
    std::filesystem::remove(folder / name);
    console.clearScreen();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(console.text(23, 20, 49), "Operation is  0 status is  12 ");
    EXPECT_NE(farewell.find("Operation is  0 status is  12 "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
  }
}

TEST_F(StartUp, AFailureAfterStartUpReachesTheErrorTrap) {
  // A company data printout on a printer without paper, from menu choice 11.
  printer.failAfterLines(0, failure::outOfPaper);
  console.type("11<Enter><F8>").then([&] {
    EXPECT_EQ(console.text(21, 26, 48), "PRINTER ERROR DETECTED!");
    EXPECT_EQ(console.row(3), std::string(80, ' ')) << "the trap shows its message on a cleared screen";
  });
  console.type("<Enter>");
  EXPECT_EQ(run(), 1);
}

// A printer that holds its lines until it is told to hand them over.
struct HoldingPort : printing::PrinterPort {
  void beginJob(const printing::JobName&) override {}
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
  struct RefusingPort : printing::PrinterPort {
    void beginJob(const printing::JobName&) override {}
    void sendLine(std::string_view) override { throw std::length_error("a line longer than a string can hold"); }
    void endJob() override {}
  } port;
  console.type("11<Enter><F8>").then([&] { EXPECT_EQ(console.text(21, 26, 47), "ERROR  5 HAS OCCURRED!"); });
  console.type("<Enter>");
  EXPECT_EQ(run(port), 1);
}

}  // namespace
}  // namespace tarven
