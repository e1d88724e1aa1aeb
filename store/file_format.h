#pragma once
// The format of a keyed file on disk: one SQLite database holding the record
// images keyed by their key bytes, and one row that describes the file. Here
// such files are made, told apart from other files and checked whole.
//
// Other folders may use: CreateOutcome, CreateResult, createKeyedFile,
// CheckReport, checkKeyedFile, inspectKeyedFile (the file utility and test
// fixtures). readDescription is for the record manager; describeLayout,
// checkedDescription and recordFault for the checks of either engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "store/record_manager.h"

struct sqlite3;

namespace tarven::store {

inline constexpr int formatVersion = 1;

enum class CreateOutcome { created, alreadyExists, failed };

struct CreateResult {
  CreateOutcome outcome = CreateOutcome::failed;
  std::string detail;  // why it was not created
};

// Creates an empty keyed file at path. An existing file, of whatever kind, is
// left exactly as it is. Either the whole file is made or none of it stays.
CreateResult createKeyedFile(const std::filesystem::path& path, const FileDescription& description);

// The description a keyed file gives of itself, or the fault that makes it
// none of ours.
struct DescriptionRead {
  FileDescription description;
  std::string fault;
};

// "record length 88, key at 0 of length 5", for faults that name a layout.
std::string describeLayout(const FileDescription& description);

// The description stored with a file, or the fault that makes it none a
// keyed file can have: an unknown format version, or lengths that do not fit.
DescriptionRead checkedDescription(std::int64_t recordLength, std::int64_t keyPosition, std::int64_t keyLength,
                                   std::int64_t version);

// Why one stored record of a file of this layout is unsound, empty when it is
// sound: its lengths, its key bytes against those in its image, and its key
// above the key before it (none for the first record). The fault follows the
// record's name ("record 3 is out of key order").
std::string recordFault(const FileDescription& layout, std::span<const std::uint8_t> key,
                        std::span<const std::uint8_t> image, std::optional<std::span<const std::uint8_t>> previousKey);

// Reads the description of the database attached to db as schema without
// changing it. A file that is no database at all raises SQLite's error
// (SQLITE_NOTADB); a database of another kind gives a fault.
DescriptionRead readDescription(sqlite3* db, const std::string& schema);

// The same for the file at path, which is opened and closed again; any
// reason why it cannot be read is a fault.
DescriptionRead inspectKeyedFile(const std::filesystem::path& path);

// The fault of a file that is not there at all.
inline constexpr const char* noSuchFile = "no such file";

struct CheckReport {
  std::string fault;  // empty when the file passed
  std::int64_t recordCount = 0;
  bool passed() const { return fault.empty(); }
};

// Verifies the file at path: its format, its description (against expected,
// if given), the database's own integrity, and every record: its length, its
// key bytes, and keys strictly rising in byte order. Reading it rolls back a
// transaction that a crash left unfinished, as opening it would.
CheckReport checkKeyedFile(const std::filesystem::path& path, std::optional<FileDescription> expected);

}  // namespace tarven::store
