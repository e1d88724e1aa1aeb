/*
 * Builds the real storage, printer port and clock, runs the program on them and turns the
 * ProgramExit that ends it into an exit status and a farewell.
 */
#include "app/run.h"

#include <memory>

#include "reports/printer.h"
#include "state/screen_help.h"
#include "store/record_manager.h"
#include "store/settings.h"
#include "ui/failure.h"

namespace tarven {

int runTarven(ui::Console& console, const RunSettings& settings, std::string& farewell) {
  const store::StorageLocation location(settings.dataFolder, settings.database);
  store::RecordManager records(location);
  store::SettingsFiles settingsFiles(location);
  std::unique_ptr<reports::PrinterPort> port = reports::makePrinterPort(settings.printerSetting, settings.dataFolder);
  reports::SystemClock clock;
  Program program(console, records, settingsFiles, *port, clock);
  program.reportDestination = reportDestination(settings.printerSetting, settings.dataFolder);
  // runProgram never returns, so no return is needed after the block; exceptions other than
  // ProgramExit pass on to the caller.
  try {
    runProgram(program);
  } catch (const ProgramExit& exit) {
    farewell = exit.farewell;
    return exit.status;
  }
}

}  // namespace tarven
