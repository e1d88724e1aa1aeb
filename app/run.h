#pragma once
// The whole run of the program: start-up, the main menu and the exit.
//
// main.cpp and the tests may use everything here.

#include <filesystem>
#include <string>

#include "state/program.h"
#include "ui/console.h"

namespace tarven {

struct RunSettings {
  std::filesystem::path dataFolder;  // TARVEN_DATA, else the current directory
  std::string printerSetting;        // TARVEN_PRINTER
  std::string database{};            // TARVEN_DATABASE: the office's shared database, if any
};

// Runs the program on the console with the real record manager, settings
// files, printer port and clock; a shared database that cannot be reached
// raises DatabaseUnavailable before anything is shown. Returns the exit status: 0 after choice 12,
// 1 after the error trap or a failed open of the keyed files. The farewell
// of a ProgramExit, if any, is left in farewell for main to print.
int runTarven(ui::Console& console, const RunSettings& settings, std::string& farewell);

// Start-up, then the main menu until the program ends; ends by throwing
// ProgramExit.
[[noreturn]] void runProgram(Program& program);

}  // namespace tarven
