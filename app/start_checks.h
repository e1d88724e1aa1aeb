#pragma once
// What is looked at before the program touches the screen or writes
// anything: a data folder that is missing, not a folder, not to be read or
// never prepared, and a shared database without the keyed files. Each is
// one line on standard error and exit status 1, where the program would
// otherwise ask for the company data first and only then fail.
//
// Only main uses this.

#include <filesystem>
#include <string>

#include "store/storage_location.h"

namespace tarven {

// Why the program cannot start on this data folder, in one line naming it
// and where it was set (origin, in words); empty when it can. With
// holdsKeyedFiles the folder must hold at least one of the three keyed
// files: a folder that holds none was never prepared, and the line says how
// to prepare it.
std::string dataFolderFault(const std::filesystem::path& folder, const std::string& origin, bool holdsKeyedFiles);

// Why the program cannot start on the shared database of the location, in
// one line; empty when it can: a database that holds none of the keyed
// files was never prepared. Raises DatabaseUnavailable when the server
// cannot be reached.
std::string databaseFault(const store::StorageLocation& location);

// The text as one word of a shell command line, quoted where it must be.
std::string shellWord(const std::string& text);

}  // namespace tarven
