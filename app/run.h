#pragma once
// The whole run of the program on a console: start-up, the main menu and the
// exit. Returns the exit status (0 after choice 12, 1 after the error trap or
// a failed open of the keyed files).

#include <filesystem>
#include <string_view>

#include "ui/console.h"

namespace tarven {

struct RunSettings {
  std::filesystem::path dataFolder;  // TARVEN_DATA, else the current directory
  std::string printerSetting;        // TARVEN_PRINTER
};

int runTarven(ui::Console& console, const RunSettings& settings);

}  // namespace tarven
