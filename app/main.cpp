// tarven: the program on this terminal. Reads its settings from the
// environment and the settings file, looks at what it is to work on, takes
// over the terminal and runs; every way out comes back here, after the
// terminal has been given back.

#include <getopt.h>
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
#include "app/start_checks.h"
#include "base/failure.h"
#include "printing/printer.h"
#include "store/data_copy.h"
#include "store/storage_location.h"
#include "store/user_settings.h"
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
    "Options:\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Environment (each overrides its line of the settings file):\n"
    "  TARVEN_DATA     the data folder (default: the current directory)\n"
    "  TARVEN_PRINTER  where reports are printed (default: appended to PRINTER.TXT\n"
    "                  in the data folder):\n"
    "                    |COMMAND  each report piped, as one job, to /bin/sh -c\n"
    "                              COMMAND, with its job name in TARVEN_JOB\n"
    "                    pdf:DIR   each report one PDF file in the folder DIR\n"
    "                    PATH      appended to that file or written to that device\n"
    "  TARVEN_DATABASE a PostgreSQL connection string or URI: the keyed files and\n"
    "                  the settings are kept in that shared database, not in the\n"
    "                  data folder; libpq's own variables (PGPASSWORD ...) apply\n"
    "  XDG_CONFIG_HOME the folder of the settings file (default: ~/.config)\n"
    "  TERM            the terminal type\n"
    "\n"
    "Settings file: $XDG_CONFIG_HOME/tarven/tarven.conf, lines such as\n"
    "  data = ~/quotes\n"
    "  printer = |lp -d office -t \"$TARVEN_JOB\"\n"
    "  database = dbname=office\n"
    "'tarven-files where' shows the settings in use and where each comes from.\n";

// What the command line asks for.
enum class Request { run, help, version };

// Ends the program before the screen: its line on standard error, and the
// exit status.
[[noreturn]] void refuse(const std::string& line, int status) { throw tarven::ProgramExit{status, line}; }

// Reads the options as GNU programs do; a usage error is refused with its
// one line and status 2.
Request readCommandLine(int argc, char** argv) {
  enum : int { helpOption = 256, versionOption };
  static const option options[] = {
      {"help", no_argument, nullptr, helpOption},
      {"version", no_argument, nullptr, versionOption},
      {nullptr, 0, nullptr, 0},
  };
  std::string wrong;
  bool help = false;
  bool version = false;
  opterr = 0;
  // "-" hands an operand over where it stands, whatever POSIXLY_CORRECT says.
  for (int found; wrong.empty() && (found = getopt_long(argc, argv, "-:", options, nullptr)) != -1;) {
    if (found == 1) {
      wrong = std::string("unexpected argument '") + optarg + "'";
    } else if (found == helpOption) {
      help = true;
    } else if (found == versionOption) {
      version = true;
    } else if (optopt != 0) {
      // A short option, none of which is known, or a long one given a value.
      const std::string_view given = argv[optind - 1];
      wrong = optopt < 256 ? std::string("unknown option '-") + static_cast<char>(optopt) + "'"
                           : "option '" + std::string(given.substr(0, given.find('='))) + "' takes no value";
    } else {
      wrong = std::string("unknown option '") + argv[optind - 1] + "'";
    }
  }
  if (wrong.empty() && optind < argc) wrong = std::string("unexpected argument '") + argv[optind] + "'";
  if (!wrong.empty()) refuse(wrong + "; " + std::string(usageLine), 2);
  return help ? Request::help : version ? Request::version : Request::run;
}

int runOnTerminal() {
  tarven::store::UserSettings user;
  try {
    user = tarven::store::readUserSettings(std::getenv);
  } catch (const tarven::store::SettingsFileError& error) {
    // A line for each fault, naming the file and its line.
    std::cerr << error.what() << '\n';
    return 2;
  }
  tarven::RunSettings settings;
  settings.dataFolder = user.dataFolderOr(std::filesystem::current_path());
  settings.printerSetting = user.printer.value;
  settings.database = user.database.value;

  // Before the terminal is taken over, so that the reasons stay readable,
  // and before anything is written.
  if (const std::string fault = tarven::printing::printerSettingFault(settings.printerSetting); !fault.empty()) {
    refuse("the printer '" + tarven::oneLineText(settings.printerSetting) + "' (" +
               originInWords(user.printer, user) + ") cannot work: " + fault,
           1);
  }
  const tarven::store::StorageLocation location(settings.dataFolder, settings.database);
  const std::string dataOrigin =
      user.data.origin == tarven::store::SettingOrigin::none ? "the current directory" : originInWords(user.data, user);
  // A copy into the data folder that was cut short is settled before the
  // folder is looked at, as every use of it through the store settles it.
  tarven::store::settleCutShortCopies(location);
  if (const std::string fault = tarven::dataFolderFault(settings.dataFolder, dataOrigin, !location.shared());
      !fault.empty()) {
    refuse(fault, 1);
  }
  tarven::store::checkDatabaseReachable(location);
  if (location.shared()) {
    if (const std::string fault = tarven::databaseFault(location); !fault.empty()) refuse(fault, 1);
  }

  // Two programs on the same keyed files, by whatever folder they reach
  // them, would each hold records the other changes under it; the second is
  // turned away before it touches the screen. A shared database is made for
  // several programs at once: it refuses a write that would overwrite
  // another program's change instead. The lock outlives the record manager
  // of runTarven, as it must.
  std::optional<tarven::DataFolderLock> lock;
  if (!location.shared()) lock.emplace(settings.dataFolder);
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
  if (!farewell.empty()) std::cerr << "tarven: " << tarven::oneLineText(farewell) << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    switch (readCommandLine(argc, argv)) {
      case Request::help: std::cout << usageLine << "\n\n" << helpText; return 0;
      case Request::version: std::cout << "tarven " << TARVEN_VERSION << '\n'; return 0;
      case Request::run: break;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) refuse("standard input and output must be a terminal", 2);
    return runOnTerminal();
  } catch (const tarven::ui::TerminalUnavailable& unavailable) {
    std::cerr << "tarven: " << unavailable.what() << '\n';
    return 2;
  } catch (const tarven::ProgramExit& ending) {
    if (!ending.farewell.empty()) std::cerr << "tarven: " << tarven::oneLineText(ending.farewell) << '\n';
    return ending.status;
  } catch (const std::exception& failure) {
    // The console is gone by now, and the terminal with it restored.
    std::cerr << "tarven: " << tarven::oneLineText(failure.what()) << '\n';
    return 1;
  } catch (...) {
    std::cerr << "tarven: ended by an unexpected failure\n";
    return 1;
  }
}
