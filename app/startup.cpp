#include <exception>
#include <new>
#include <string>

#include "app/run.h"
#include "app/main_menu.h"
#include "masters/screens.h"
#include "store/status_words.h"
#include "ui/failure.h"
#include "ui/kit.h"
#include "ui/messages.h"

namespace tarven {

namespace {

// A number as the open report prints it: the blank of its sign, its digits
// and one trailing blank.
std::string reportNumber(int number) { return (number < 0 ? "" : " ") + std::to_string(number) + " "; }

void openKeyedFiles(Program& program) {
  const store::OpenReport report = program.files.openDataFiles();
  using Failed = store::OpenReport::Failed;
  if (report.failed == Failed::None) return;
  ui::Console& console = program.console;
  // The screen says no more than that a file failed; standard error names
  // it, why in words, and its status.
  const char* name = report.failed == Failed::Master      ? "TRVNMAST.DAT"
                     : report.failed == Failed::QuoteName ? "TRVNNAM.DAT"
                                                          : "TRVNITM.DAT";
  if (report.failed == Failed::Master) {
    console.clearScreen();
    ui::showMessage(console, program.form, "MASTER FILE NOT FOUND!");
  } else {
    ui::writeAt(console, 23, 20,
                "Operation is " + reportNumber(static_cast<int>(store::RecordOperation::open)) + "status is " +
                    reportNumber(report.status));
  }
  std::string farewell = std::string(name) + ": will not open: " + store::statusInWords(report.status) +
                         " (status " + std::to_string(report.status) + ")";
  // The file is left as it is; the check reads it whole and names the fault.
  if (report.status == store::status::notOurFile) farewell += "; tarven-files check names the fault";
  throw ProgramExit{1, farewell};
}

// What a report printed before a failure of something else reaches the
// printer before the trap waits for Enter. A printer that fails now has
// nothing to add to the failure being reported.
void handOverHeldLines(Program& program) {
  try {
    program.printer.flushHeldLines();
  } catch (...) {
  }
}

}  // namespace

void runProgram(Program& program) {
  masters::loadCompanyDataAtStartUp(program);
  // From here on every unexpected failure reaches the error trap.
  try {
    openKeyedFiles(program);
    mainMenu(program);
  } catch (const Failure& failure) {
    handOverHeldLines(program);
    ui::errorTrap(program.console, program.form, failure.code(), failure.what());
  } catch (const std::bad_alloc&) {
    handOverHeldLines(program);
    ui::errorTrap(program.console, program.form, failure::outOfMemory, "out of memory");
  } catch (const std::exception& failure) {
    handOverHeldLines(program);
    // What the library refuses is an operation given what it cannot take.
    ui::errorTrap(program.console, program.form, failure::badArgument,
                  std::string("an unexpected failure: ") + failure.what());
  }
}

}  // namespace tarven
