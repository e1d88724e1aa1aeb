/*
 * Makes keyed files as SQLite databases and decides whether a given file is one. Creation writes
 * the application mark, the two tables and the description row in one transaction. Recognition in
 * readDescription compares a file with the same constants, so changing one of them changes both
 * what is written and what is accepted. Inspecting stops at the description, while the full check
 * goes on to SQLite's own integrity test and then walks the records in key order. Faults come back
 * as text; readDescription lets SQLite's errors pass, and its callers here turn them into faults.
 */
#include "store/file_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "store/sqlite_handle.h"

namespace tarven::store {

namespace {

using sqlite::SqliteError;
using sqlite::Statement;

// "TRVK" in the database header, where SQLite keeps an application's mark.
constexpr std::int64_t applicationId = 0x5452564B;

// The two tables exactly as created; a file with any other schema, even one
// more trigger or index, is not one of ours.
constexpr const char* descriptionTableSql =
    "CREATE TABLE description (recordLength INTEGER NOT NULL, keyPosition INTEGER NOT NULL, "
    "keyLength INTEGER NOT NULL, formatVersion INTEGER NOT NULL)";
// Compared as text with what SQLite stored at creation, so even a changed space would make
// existing files be refused. Keys are BLOBs, which SQLite orders byte by byte, the order
// recordFault expects.
constexpr const char* recordsTableSql =
    "CREATE TABLE records (key BLOB NOT NULL PRIMARY KEY, image BLOB NOT NULL) WITHOUT ROWID";

// Data lengths travel in 16 bits, and keys longer than this serve no file.
constexpr std::int64_t longestRecord = 65535;
constexpr std::int64_t longestKey = 255;

// Makes the new directory entry as durable as the file's own contents.
void syncFolderOf(const std::filesystem::path& path) {
  // A bare file name has an empty parent path, so the current folder stands in for it. Failures
  // here are ignored, as the file itself is already committed.
  const int folder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

}  // namespace

// Claims the name with an empty file, which SQLite accepts as a database with nothing in it, then
// opens it again through SQLite to fill it.
CreateResult createKeyedFile(const std::filesystem::path& path, const FileDescription& description) {
  // O_EXCL makes "does it exist" and "create it" one step, so an existing
  // file is never opened for writing at all.
  const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (created < 0) {
    // Kept at once, since a later library call may overwrite errno. With O_EXCL even a dangling
    // symbolic link at path counts as existing.
    const int error = errno;
    return {error == EEXIST ? CreateOutcome::alreadyExists : CreateOutcome::failed, std::strerror(error)};
  }
  ::close(created);
  try {
    sqlite::Connection db = sqlite::openConnection(path.string());
    // Comes before BEGIN because SQLite does not let this setting change inside a transaction.
    sqlite::execute(db.get(), "PRAGMA synchronous = EXTRA");
    sqlite::execute(db.get(), "BEGIN");
    sqlite::execute(db.get(), ("PRAGMA application_id = " + std::to_string(applicationId)).c_str());
    sqlite::execute(db.get(), descriptionTableSql);
    sqlite::execute(db.get(), recordsTableSql);
    Statement insert(db.get(), "INSERT INTO description VALUES (?1, ?2, ?3, ?4)");
    insert.bindInteger(1, description.recordLength);
    insert.bindInteger(2, description.keyPosition);
    insert.bindInteger(3, description.keyLength);
    insert.bindInteger(4, formatVersion);
    insert.step();
    sqlite::execute(db.get(), "COMMIT");
  } catch (const SqliteError& error) {
    // The file is ours since the O_EXCL above; a half-made one would only be
    // refused later as not ours.
    std::error_code ignored;
    // Leaving the try block has already destroyed the statement and the connection, so the file is
    // closed when it is removed.
    std::filesystem::remove(path, ignored);
    return {CreateOutcome::failed, error.what()};
  }
  syncFolderOf(path);
  return {CreateOutcome::created, ""};
}

std::string describeLayout(const FileDescription& description) {
  return "record length " + std::to_string(description.recordLength) + ", key at " +
         std::to_string(description.keyPosition) + " of length " + std::to_string(description.keyLength);
}

DescriptionRead checkedDescription(std::int64_t recordLength, std::int64_t keyPosition, std::int64_t keyLength,
                                   std::int64_t version) {
  // Comes first, because the other numbers can only be judged by the rules of a known version.
  if (version != formatVersion) return {{}, "format version " + std::to_string(version) + " is not known"};
  // The key must lie wholly inside the record: with record length 88, a key of length 5 may start
  // at 83, but at 84 it would end at 89 and is refused.
  if (recordLength < 1 || recordLength > longestRecord || keyLength < 1 || keyLength > longestKey ||
      keyPosition < 0 || keyPosition + keyLength > recordLength) {
    return {{}, "the file description is impossible"};
  }
  return {{static_cast<int>(recordLength), static_cast<int>(keyPosition), static_cast<int>(keyLength)}, ""};
}

std::string recordFault(const FileDescription& layout, std::span<const std::uint8_t> key,
                        std::span<const std::uint8_t> image, std::optional<std::span<const std::uint8_t>> previousKey) {
  // Must come before the key comparison, whose subspan needs an image of the full record length.
  // The layout itself must already have its key inside the record.
  if (std::cmp_not_equal(image.size(), layout.recordLength) || std::cmp_not_equal(key.size(), layout.keyLength)) {
    return " has the wrong length";
  }
  if (!std::ranges::equal(key, image.subspan(layout.keyPosition, layout.keyLength))) {
    return " is filed under another key than its own";
  }
  // The comparison is strict, so a key equal to the one before it is a fault too.
  if (previousKey && !std::ranges::lexicographical_compare(*previousKey, key)) return " is out of key order";
  return {};
}

DescriptionRead readDescription(sqlite3* db, const std::string& schema) {
  Statement mark(db, "PRAGMA " + schema + ".application_id");
  // The checks run from mark to schema to row, so that the query on the description names columns
  // already known to exist.
  if (!mark.step() || mark.integer(0) != applicationId) return {{}, "not a keyed file of this program"};

  Statement tables(db, "SELECT type, name, sql FROM " + schema + ".sqlite_schema ORDER BY name");
  // Three texts for each schema entry, in name order. An extra index or trigger makes nine texts
  // instead of six, and the lists differ.
  const std::vector<std::string> expected = {"table", "description", descriptionTableSql,
                                             "table", "records",     recordsTableSql};
  std::vector<std::string> found;
  while (tables.step()) {
    for (int column = 0; column < 3; ++column) found.push_back(tables.text(column));
  }
  if (found != expected) return {{}, "the tables are not those of a keyed file"};

  Statement row(db, "SELECT recordLength, keyPosition, keyLength, formatVersion FROM " + schema + ".description");
  if (!row.step()) return {{}, "the file description is missing"};
  // An INTEGER column in SQLite can still hold text or a BLOB, which would otherwise be converted
  // to some number, often 0, without notice.
  for (int column = 0; column < 4; ++column) {
    if (row.columnType(column) != SQLITE_INTEGER) return {{}, "the file description is damaged"};
  }
  // All four values are taken before the next step, which leaves this row to look for a second
  // one.
  const std::int64_t recordLength = row.integer(0);
  const std::int64_t keyPosition = row.integer(1);
  const std::int64_t keyLength = row.integer(2);
  const std::int64_t version = row.integer(3);
  const bool single = !row.step();
  if (!single) return {{}, "the file description is given twice"};
  return checkedDescription(recordLength, keyPosition, keyLength, version);
}

DescriptionRead inspectKeyedFile(const std::filesystem::path& path) {
  std::error_code error;
  // A folder, or a path that cannot be examined, gets this same answer; the error code is not
  // looked at.
  if (!std::filesystem::is_regular_file(path, error)) return {{}, noSuchFile};
  try {
    sqlite::Connection db = sqlite::openConnection(path.string());
    return readDescription(db.get(), "main");
  } catch (const SqliteError& failure) {
    return {{}, failure.what()};
  }
}

CheckReport checkKeyedFile(const std::filesystem::path& path, std::optional<FileDescription> expected) {
  CheckReport report;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    report.fault = noSuchFile;
    return report;
  }
  try {
    // Opened for writing where it may be, so that a journal left by a crash
    // is rolled back first, as the program itself would do.
    sqlite::Connection db = sqlite::openConnection(path.string());
    const DescriptionRead read = readDescription(db.get(), "main");
    if (!read.fault.empty()) {
      report.fault = read.fault;
      return report;
    }
    if (expected && *expected != read.description) {
      report.fault = describeLayout(read.description) + " where " + describeLayout(*expected) + " belongs";
      return report;
    }

    Statement integrity(db.get(), "PRAGMA integrity_check");
    // SQLite gives a single row "ok" for a sound database and otherwise one row for each problem,
    // of which only the first is reported.
    if (integrity.step() && integrity.text(0) != "ok") {
      report.fault = "damaged: " + integrity.text(0);
      return report;
    }

    const FileDescription& layout = read.description;
    Statement records(db.get(), "SELECT key, image FROM records ORDER BY key");
    std::vector<std::uint8_t> previousKey;
    while (records.step()) {
      // Counted before it is checked, so a fault in the third record names "record 3" and leaves
      // recordCount at 3, the bad record included.
      ++report.recordCount;
      const std::string where = "record " + std::to_string(report.recordCount);
      // The BLOB columns would accept other types as well, so the declared type proves nothing
      // about a stored value.
      if (records.columnType(0) != SQLITE_BLOB || records.columnType(1) != SQLITE_BLOB) {
        report.fault = where + " is not stored as bytes";
        return report;
      }
      // A view of SQLite's own memory, valid only until the next step; that is why the key is
      // copied into previousKey at the end of the round.
      const std::span<const std::uint8_t> key = records.blob(0);
      std::string fault = recordFault(layout, key, records.blob(1),
                                      report.recordCount > 1 ? std::optional(std::span(previousKey)) : std::nullopt);
      if (!fault.empty()) {
        report.fault = where + fault;
        return report;
      }
      previousKey.assign(key.begin(), key.end());
    }
  } catch (const SqliteError& failure) {
    // When reading breaks off midway, recordCount keeps the number of records reached, so only an
    // empty fault makes it the file's full count.
    report.fault = failure.what();
  }
  return report;
}

}  // namespace tarven::store
