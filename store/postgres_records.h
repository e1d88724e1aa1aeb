#pragma once
// The record manager's engine on a shared PostgreSQL database, and the
// schema that it and the file utility work on.
//
// Only store/ uses this header.

#include <memory>
#include <string>
#include <vector>

#include "store/file_format.h"
#include "store/record_manager.h"

namespace tarven::store {

class CopySource;
struct CopyReport;
struct FilesCheck;

namespace postgres {
class Connection;
}

// Connects at once; raises DatabaseUnavailable when the server cannot be
// reached.
std::unique_ptr<RecordEngine> makePostgresEngine(const std::string& connection);

// The statements that describe the keyed files of the schema, and the table
// of each one. Names are the file names, quoted as identifiers.
namespace postgres {

// Creates the schema, the catalogue of keyed files and the settings table
// when missing, then each keyed file of the list that is not there yet;
// nothing that exists is changed.
std::vector<CreateResult> createSharedFiles(Connection& connection,
                                            const std::vector<std::pair<std::string, FileDescription>>& files);

// The description the catalogue holds for the file, or the fault that makes
// it none.
DescriptionRead readSharedDescription(Connection& connection, const std::string& name);

// Verifies one keyed file of the schema as checkKeyedFile does a file of
// the data folder.
CheckReport checkSharedFile(Connection& connection, const std::string& name, const FileDescription& expected);

// Checks the three keyed files of the schema; a database without any of
// them, not even the catalogue, is the one fault that says so.
FilesCheck checkSharedFiles(Connection& connection);

// Receives a copy into the database in one transaction: the schema and the
// tables where they are missing, the records of the three keyed files and
// the settings rows, all committed together or none of them. A database whose
// keyed files hold records, or that holds a settings file, is refused with a
// CopyFailure; empty keyed files, as create makes them, are filled.
void receiveSharedCopy(Connection& connection, CopySource& source, CopyReport& report);

}  // namespace postgres

}  // namespace tarven::store
