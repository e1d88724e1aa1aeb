#pragma once
// The user's settings: where the data folder is, where reports are printed
// and which shared database holds the files. Each comes from its environment
// variable when that is set and not empty, else from the settings file
// $XDG_CONFIG_HOME/tarven/tarven.conf (~/.config/tarven/tarven.conf when
// XDG_CONFIG_HOME is unset), else from the default.
//
// The settings file holds lines "NAME = VALUE" for the names data, printer
// and database, comments from a "#" at the start of a line, and blank lines.
// A value is taken as it stands, blanks around it aside; a folder or printer
// path in it begins with "/" or "~/", since the file is read from wherever a
// program starts. Anything else is refused, with its file and line, and
// nothing is guessed.
//
// Other folders may use everything here.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "store/storage_location.h"

namespace tarven::store {

// Where a setting came from.
enum class SettingOrigin { environment, settingsFile, none };

struct Setting {
  const char* name;      // its name in the settings file
  const char* variable;  // its environment variable
  std::string value{};   // empty when none is given
  SettingOrigin origin = SettingOrigin::none;
  int line = 0;  // of the settings file, when it came from there
};

struct UserSettings {
  // Where the settings file is looked for; empty when there is no home
  // folder to look in. It need not exist.
  std::filesystem::path file;
  bool fileFound = false;
  Setting data{"data", "TARVEN_DATA"};
  Setting printer{"printer", "TARVEN_PRINTER"};
  Setting database{"database", "TARVEN_DATABASE"};

  // The data folder, or the default given when none is set.
  std::filesystem::path dataFolderOr(const std::filesystem::path& fallback) const {
    return data.value.empty() ? fallback : std::filesystem::path(data.value);
  }
  // Where the records are: the database when one is set, else the data
  // folder, or the default given.
  StorageLocation locationOr(const std::filesystem::path& fallback) const {
    return {dataFolderOr(fallback), database.value};
  }
};

// A settings file that cannot be read or holds lines not understood. The
// message has one line for each fault, "FILE:LINE: what is wrong".
class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a setting is looked up in the environment: the value of the variable,
// or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the settings file and the environment; raises SettingsFileError. A
// settings file that is not there is no fault. A database line that holds a
// password is refused when others than its owner may read the file.
UserSettings readUserSettings(const EnvironmentLookup& environment);

// Where a setting came from, in words: "environment: TARVEN_DATA",
// "settings file: FILE:LINE", "default".
std::string originInWords(const Setting& setting, const UserSettings& settings);

// The connection string as it may be shown: without its password.
std::string connectionShown(const std::string& connection);

}  // namespace tarven::store
