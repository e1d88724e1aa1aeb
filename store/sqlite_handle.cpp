#include "store/sqlite_handle.h"

#include <string>

#include "store/storage_seam.h"

namespace tarven::store::sqlite {

// The system error number of a failure: SQLite's own, or else the one the
// storage seam saw, which SQLite does not pass on for every failed step.
SqliteError errorOf(sqlite3* db, int rc) {
  if (!db) return SqliteError(rc, 0, sqlite3_errstr(rc));
  const int systemError = sqlite3_system_errno(db);
  return SqliteError(sqlite3_extended_errcode(db), systemError != 0 ? systemError : failedChangeError(),
                     sqlite3_errmsg(db));
}

void raise(sqlite3* db, int rc) { throw errorOf(db, rc); }

Connection openConnection(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                 storageSeamName());
  Connection db(raw);
  if (rc != SQLITE_OK) raise(db.get(), rc);
  sqlite3_busy_timeout(db.get(), lockWaitMilliseconds());
  return db;
}

namespace {

// The page cache of each file, in KiB. The largest file a contractor has, the
// quote items, takes about 12 MB at 100,000 items; with room for it whole, a
// walk or a lookup reads each page from the file once, where SQLite's own
// 2 MB would read every page again on every pass. Pages are taken only as
// they are read, so a small file costs no more than its size.
constexpr int pageCacheKibibytes = 16 * 1024;

// All of SQLite's memory in the process together, caches included: three
// files of 100,000 records read whole would otherwise keep 30 MB of pages.
// Past this, each cache reuses its own oldest pages instead of growing, and
// the program with its screens stays under 20 MB. It is still room enough
// for the item file of 100,000 records whole.
constexpr sqlite3_int64 memoryBudgetBytes = 13 << 20;

}  // namespace

Connection openForRecords(const std::string& path) {
  Connection db = openConnection(path);
  sqlite3_soft_heap_limit64(memoryBudgetBytes);
  return db;
}

void configureForRecords(sqlite3* db, const std::string& schema) {
  // A commit is the removal of the journal; EXTRA syncs the folder after it,
  // so that a committed write cannot come back as a journal to roll back
  // after a power loss.
  execute(db, ("PRAGMA " + schema + ".journal_mode = DELETE").c_str());
  execute(db, ("PRAGMA " + schema + ".synchronous = EXTRA").c_str());
  execute(db, ("PRAGMA " + schema + ".cache_size = -" + std::to_string(pageCacheKibibytes)).c_str());
}

void execute(sqlite3* db, const char* sql) {
  forgetFailedChange();
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) raise(db, rc);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement_, nullptr);
  if (rc != SQLITE_OK) raise(db, rc);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

namespace {

// A zero-length blob still needs a pointer: a null one would bind NULL.
const std::uint8_t* blobPointer(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t nothing = 0;
  return bytes.empty() ? &nothing : bytes.data();
}

}  // namespace

void Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
  const int rc =
      sqlite3_bind_blob(statement_, index, blobPointer(bytes), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) raise(db_, rc);
}

void Statement::runWith(std::initializer_list<std::span<const std::uint8_t>> blobs) {
  struct LetGo {
    sqlite3_stmt* statement;
    ~LetGo() { sqlite3_clear_bindings(statement); }
  } letGo{statement_};
  int index = 0;
  for (const std::span<const std::uint8_t> bytes : blobs) {
    const int rc =
        sqlite3_bind_blob(statement_, ++index, blobPointer(bytes), static_cast<int>(bytes.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) raise(db_, rc);
  }
  step();
}

void Statement::bindText(int index, std::string_view text) {
  const int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) raise(db_, rc);
}

void Statement::bindInteger(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_, index, value);
  if (rc != SQLITE_OK) raise(db_, rc);
}

bool Statement::finishStep(int rc) {
  if (rc == SQLITE_DONE) {
    sqlite3_reset(statement_);
    return false;
  }
  // The error is read before the reset, which would repeat it but could
  // also overwrite the system error number.
  SqliteError error = errorOf(db_, rc);
  sqlite3_reset(statement_);
  throw error;
}

std::string Statement::text(int column) const {
  const auto* characters = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return characters ? std::string(characters, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
}

}  // namespace tarven::store::sqlite
