#pragma once
// A thin ownership layer over the SQLite C interface: a connection and its
// prepared statements release themselves, and every failing SQLite call turns
// into one SqliteError carrying SQLite's extended code and the system error.
//
// Only store/ uses this header, and the benchmarks, for their floors.

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/storage_seam.h"

namespace tarven::store::sqlite {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, int systemError, const std::string& message)
      : std::runtime_error(message), code(code), systemError(systemError) {}
  const int code;         // extended result code
  const int systemError;  // errno of the failing system call, 0 if none
};

// The SqliteError for result code rc on db (which may be null), and raising it.
SqliteError errorOf(sqlite3* db, int rc);
[[noreturn]] void raise(sqlite3* db, int rc);

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Opens the database file at path through the storage seam, never creating
// it. flags adds to SQLITE_OPEN_READWRITE or replaces it by
// SQLITE_OPEN_READONLY. A lock that another process holds is waited for as
// long as lockWaitMilliseconds() says, so that a program in the middle of a
// write does not make a check or a listing of the file fail.
Connection openConnection(const std::string& path, int flags = SQLITE_OPEN_READWRITE);

// The record manager's connection, opened on its first file: as
// openConnection, with all of SQLite's memory in the process kept within one budget.
// This and configureForRecords are all the record manager asks of SQLite
// before it reads, so that the benchmarks' floors, which use them too, open
// their files exactly as it does.
Connection openForRecords(const std::string& path);

// Sets up the database attached to db as schema as the record manager works
// every keyed file: the rollback journal, syncing to disk, the page cache.
void configureForRecords(sqlite3* db, const std::string& schema);

// Runs statements that take no values and return no rows of interest.
void execute(sqlite3* db, const char* sql);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept : db_(other.db_), statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  ~Statement() { sqlite3_finalize(statement_); }

  // Values are copied at once, so the caller's buffer may change afterwards.
  void bindBlob(int index, std::span<const std::uint8_t> bytes);
  void bindText(int index, std::string_view text);
  void bindInteger(int index, std::int64_t value);

  // Runs a statement that gives no rows once, with the blobs as ?1, ?2 ...
  // They are bound where they lie, not copied, and let go of again before
  // it returns: a write of a record a step costs no copy of its image.
  void runWith(std::initializer_list<std::span<const std::uint8_t>> blobs);

  // True when a row is ready, false when the statement is done.
  bool step() {
    forgetFailedChange();
    const int rc = sqlite3_step(statement_);
    return rc == SQLITE_ROW || finishStep(rc);
  }
  // Makes the statement start afresh at its next step and ends the read it
  // holds open; bindings stay.
  void reset() { sqlite3_reset(statement_); }

  std::span<const std::uint8_t> blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) const;
  int columnType(int column) const { return sqlite3_column_type(statement_, column); }

 private:
  // The end of a step that gave no row: false when done, else the error.
  bool finishStep(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace tarven::store::sqlite
