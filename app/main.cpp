// tarven: the program on this terminal. Reads its settings from the
// environment, takes over the terminal and runs; every way out comes back
// here, after the terminal has been given back.

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/folder_lock.h"
#include "app/run.h"
#include "store/storage_location.h"
#include "ui/failure.h"
#include "ui/terminal_console.h"
#include "version.h"

namespace {

constexpr std::string_view usageLine = "usage: tarven [--help | --version]";

constexpr std::string_view helpText =
    "Job quoting for contractors: master items, quotes and their items, and the\n"
    "estimate, analysis, proposal and list reports.\n"
    "\n"
    "With no arguments it runs on this terminal, which needs at least 80 columns\n"
    "and 25 rows. F1 shows the help of a screen, and F2 on a master or quote number\n"
    "finds the record by name. F1, F2, F4, F8 and F10 may also be typed as Esc\n"
    "followed by 1, 2, 4, 8 or 0.\n"
    "\n"
    "Environment:\n"
    "  TARVEN_DATA     the folder of the data files (default: the current directory)\n"
    "  TARVEN_PRINTER  where reports are printed: unset, appended to PRINTER.TXT in\n"
    "                  the data folder; \"|command\", piped to that command; anything\n"
    "                  else, appended to that file or written to that device\n"
    "  TARVEN_DATABASE a PostgreSQL connection string or URI: the keyed files and\n"
    "                  the settings are kept in that shared database, not in the\n"
    "                  data folder\n";

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int runOnTerminal() {
  tarven::RunSettings settings;
  const std::string dataFolder = environmentText("TARVEN_DATA");
  settings.dataFolder = dataFolder.empty() ? std::filesystem::current_path() : std::filesystem::path(dataFolder);
  settings.printerSetting = environmentText("TARVEN_PRINTER");
  settings.database = environmentText("TARVEN_DATABASE");
  // Before the terminal is taken over, so that the reason stays readable.
  tarven::store::checkDatabaseReachable({settings.dataFolder, settings.database});

  // Two programs on the same keyed files, by whatever folder they reach
  // them, would each hold records the other changes under it; the second is
  // turned away before it touches the screen. A shared database is made for
  // several programs at once: it refuses a write that would overwrite
  // another program's change instead. The lock outlives the record manager
  // of runTarven, as it must.
  std::optional<tarven::DataFolderLock> lock;
  if (settings.database.empty()) lock.emplace(settings.dataFolder);
  if (lock && lock->heldElsewhere()) {
    std::cerr << "tarven: the data folder " << settings.dataFolder.string() << " is in use by another tarven\n";
    return 1;
  }

  std::string farewell;
  int status;
  {
    tarven::ui::TerminalConsole console;
    status = tarven::runTarven(console, settings, farewell);
  }
  if (!farewell.empty()) std::cerr << "tarven: " << farewell << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << usageLine << "\n\n" << helpText;
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tarven " << TARVEN_VERSION << '\n';
    return 0;
  }
  if (argc != 1) {
    std::cerr << usageLine << '\n';
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "tarven: standard input and output must be a terminal\n";
    return 2;
  }
  try {
    return runOnTerminal();
  } catch (const tarven::ui::TerminalUnavailable& unavailable) {
    std::cerr << "tarven: " << unavailable.what() << '\n';
    return 2;
  } catch (const tarven::ProgramExit& ending) {
    if (!ending.farewell.empty()) std::cerr << "tarven: " << ending.farewell << '\n';
    return ending.status;
  } catch (const std::exception& failure) {
    // The console is gone by now, and the terminal with it restored.
    std::cerr << "tarven: " << failure.what() << '\n';
    return 1;
  } catch (...) {
    std::cerr << "tarven: ended by an unexpected failure\n";
    return 1;
  }
}
