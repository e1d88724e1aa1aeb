#pragma once
// Where a program keeps its records: the data folder of this desk and, when
// an office shares them, the connection string of its database.
//
// Other folders may use everything here.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tarven::store {

struct StorageLocation {
  // A folder alone is the data folder backend, so that a path serves
  // wherever a location is asked for.
  StorageLocation(std::filesystem::path dataFolder, std::string database = {})  // NOLINT: implicit on purpose
      : dataFolder(std::move(dataFolder)), database(std::move(database)) {}

  // PRINTER.TXT and the printed files stay here in either case.
  std::filesystem::path dataFolder;
  // A libpq connection string or URI; empty when the keyed files and the
  // settings files are in the data folder.
  std::string database;

  bool shared() const { return !database.empty(); }
};

// Connects to the location's database and lets go again; raises a
// std::runtime_error whose message, one line, names the connection without
// its password when the server cannot be reached. Nothing for a data folder.
void checkDatabaseReachable(const StorageLocation& location);

// A keyed file of the location as messages name it: its path in a data
// folder, its name alone in a shared database.
std::string shownFileName(const StorageLocation& location, std::string_view fileName);

}  // namespace tarven::store
