#pragma once
// The record manager's engine on the keyed files of a data folder, each one
// SQLite database.
//
// Only store/ uses this header.

#include <filesystem>
#include <memory>

#include "store/record_manager.h"

namespace tarven::store {

std::unique_ptr<RecordEngine> makeSqliteEngine(std::filesystem::path folder);

}  // namespace tarven::store
