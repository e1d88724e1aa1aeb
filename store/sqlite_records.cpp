// The record manager's engine on the files of a data folder.
//
// Files: each keyed file is one SQLite database (file_format.h). The first
// file opened becomes the main database of the engine's one connection and
// every other file is attached to it, so that one transaction spans all open
// files and commits them all or none; the connection closes with the last
// file.
//
// Position blocks: each opening sits in a slot of the engine, and its block
// carries the engine's serial, the slot and the opening (engine_slots.h), so
// that a block kept after its file was closed, or one of another engine, is
// refused.
//
// Walks: the statement that delivered the current record keeps stepping, so
// that getNext costs a step, not a lookup; it is served before the rest of
// the dispatch. An insert or a delete in the file ends the walk (a statement's
// view of a table it steps through is not defined once rows come or go), and
// the next read looks up the key after the current one afresh; the current
// key outlives a deleted record, so that the record after it comes next. An
// update of the current record inside a transaction keeps its own walk
// stepping, as a re-pricing walk updates record after record: SQLite lets a
// statement step on past a row updated under it, and since the key stays,
// the walk only makes sure that the row does not come round again.
//
// Failed transactions: a step that fails inside a transaction rolls it back
// at once (SQLite may have done so already), and its status is answered to
// every call until the transaction is ended or aborted, so that nothing done
// after the failure can pass for part of a whole. Outside a transaction every
// call that returns 0 is on disk: a rollback journal, synced with the folder
// (sqlite_handle.h).

#include "store/sqlite_records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "store/engine_slots.h"
#include "store/file_format.h"
#include "store/sqlite_handle.h"
#include "store/storage_seam.h"

namespace tarven::store {

namespace {

using sqlite::SqliteError;
using sqlite::Statement;

std::int16_t statusForSystemError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return status::diskFull;
    case EACCES:
    case EPERM:
    case EROFS: return status::accessDenied;
    default: return status::ioError;
  }
}

std::int16_t statusForError(const SqliteError& error) {
  switch (error.code & 0xff) {
    case SQLITE_FULL: return status::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return status::accessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return status::fileLocked;
    case SQLITE_NOTADB: return status::notOurFile;
    // A journal that cannot be made in a read-only folder, a full disk met
    // while syncing: the system's own error number tells these apart.
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: return statusForSystemError(error.systemError);
    default: return status::ioError;
  }
}

// Copies a key of a few bytes. Its length is known only at run time, which
// makes a plain memcpy a call into the C library that costs a walk about as
// much as all the rest of a getNext; keys of 4 to 16 bytes are copied in two
// overlapping moves instead.
template <typename Word>
void copyOverlapping(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
}

void copyKey(std::uint8_t* to, std::span<const std::uint8_t> key) {
  if (key.size() >= 8 && key.size() <= 16) {
    copyOverlapping<std::uint64_t>(to, key.data(), key.size());
  } else if (key.size() >= 4 && key.size() < 8) {
    copyOverlapping<std::uint32_t>(to, key.data(), key.size());
  } else {
    std::memcpy(to, key.data(), key.size());
  }
}

bool isConstraintViolation(const SqliteError& error) { return (error.code & 0xff) == SQLITE_CONSTRAINT; }

// One database file on the manager's connection. The first file opened is
// the connection's main database and the others are attached to it: one
// connection is what lets a transaction span several files and commit them
// all or none.
struct AttachedDatabase {
  std::string schema;
  std::filesystem::path path;
  FileDescription description;
  int openCount = 0;
};

// One file as opened through one position block, with its position.
struct OpenFile {
  OpenFile(sqlite3* db, AttachedDatabase& database, std::uint32_t slot, std::uint64_t opening)
      : database(database),
        slot(slot),
        opening(opening),
        description(database.description),
        currentKey(static_cast<std::size_t>(database.description.keyLength)),
        findEqual(db, "SELECT image FROM " + database.schema + ".records WHERE key = ?1"),
        findFirst(db, "SELECT image FROM " + database.schema + ".records ORDER BY key"),
        findFrom(db, "SELECT image FROM " + database.schema + ".records WHERE key >= ?1 ORDER BY key"),
        findAfter(db, "SELECT image FROM " + database.schema + ".records WHERE key > ?1 ORDER BY key"),
        insertRecord(db, "INSERT INTO " + database.schema + ".records (key, image) VALUES (?1, ?2)"),
        updateRecord(db, "UPDATE " + database.schema + ".records SET image = ?2 WHERE key = ?1"),
        deleteRecord(db, "DELETE FROM " + database.schema + ".records WHERE key = ?1") {}

  // Ends the walk: the next read looks its key up afresh.
  void dropWalk() {
    if (walk) walk->reset();
    walk = nullptr;
    updatedInWalk = false;
  }

  AttachedDatabase& database;
  const std::uint32_t slot;
  const std::uint64_t opening;
  const FileDescription description;
  // Where getNext goes on: after this key, always the file's key length. It
  // outlives the record when that is deleted, so that the record that
  // followed it comes next.
  std::vector<std::uint8_t> currentKey;
  // The walk: the statement that delivered the current record and can step
  // straight on to the next one. Reading on keeps it stepping, which costs a
  // fraction of a fresh lookup; any write to the file ends it, since a
  // statement's view of a table it is stepping through is not defined once
  // the table changes. All other statements are reset between calls. (What
  // reading on looks at comes first, so that it lies together.)
  Statement* walk = nullptr;
  // The current record was updated since the walk delivered it.
  bool updatedInWalk = false;
  bool positioned = false;
  // The record with currentKey is there to update or delete.
  bool currentExists = false;
  Statement findEqual, findFirst, findFrom, findAfter, insertRecord, updateRecord, deleteRecord;
};

struct SqliteEngine final : RecordEngine {
  using File = OpenFile;

  explicit SqliteEngine(std::filesystem::path folder) : folder(std::move(folder)) {}
  ~SqliteEngine() override { stop(); }

  std::optional<FileDescription> fileDescription(std::span<const std::uint8_t> block) const override {
    return descriptionNamedBy(*this, block);
  }

  std::int16_t call(RecordOperation operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data,
                    std::uint16_t& dataLength, std::span<std::uint8_t> key, std::int16_t keyNumber) override {
    // Reading on through a walk is by far the most frequent call, a hundred
    // thousand in a row for a whole file: it is served first, and looks at no
    // more than it must. Anything it does not serve takes the full road,
    // which answers every refusal.
    if (operation == RecordOperation::getNext && active && keyNumber == 0 &&
        block.size() >= sizeof(PositionBlock) && failedTransaction == status::ok) {
      OpenFile* file = fileOf(block);
      if (file && file->walk && fitsRecord(*file, data, dataLength, key)) {
        try {
          return readOn(*file, data, dataLength, key);
        } catch (const SqliteError& error) {
          return failed(error);
        }
      }
    }
    return anyCall(operation, block, data, dataLength, key, keyNumber);
  }

  [[gnu::noinline]] std::int16_t anyCall(RecordOperation operation, std::span<std::uint8_t> block,
                                         std::span<std::uint8_t> data, std::uint16_t& dataLength,
                                         std::span<std::uint8_t> key, std::int16_t keyNumber) {
    return dispatchCall<SqliteError>(*this, operation, block, data, dataLength, key, keyNumber);
  }

  [[gnu::noinline]] std::int16_t failed(const SqliteError& error) {
    const std::int16_t result = statusForError(error);
    // SQLite may already have rolled the transaction back; either way none
    // of it may reach the disk now, and nothing after it either.
    if (inTransaction) {
      rollbackQuietly();
      failedTransaction = result;
    }
    return result;
  }

  static bool fitsRecord(const OpenFile& file, std::span<const std::uint8_t> data, std::uint16_t dataLength,
                         std::span<const std::uint8_t> key) {
    const auto recordLength = static_cast<std::size_t>(file.description.recordLength);
    return dataLength >= recordLength && data.size() >= recordLength &&
           key.size() >= static_cast<std::size_t>(file.description.keyLength);
  }

  OpenFile* fileOf(std::span<const std::uint8_t> block) const { return fileNamedBy(files, serial, block); }

  sqlite3* db() const { return connection.get(); }

  [[gnu::noinline]] std::int16_t open(std::span<std::uint8_t> block, std::uint16_t dataLength,
                                      std::span<const std::uint8_t> key, std::int16_t mode) {
    if (inTransaction) return status::transactionActive;
    if (mode != 0) return status::invalidKeyNumber;
    const auto nameEnd = std::find(key.begin(), key.end(), std::uint8_t{0});
    if (nameEnd == key.begin() || nameEnd == key.end()) return status::invalidFileName;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(folder / std::string(key.begin(), nameEnd), error);
    if (error) return statusForSystemError(error.value());
    const std::filesystem::file_status found = std::filesystem::status(path, error);
    if (found.type() == std::filesystem::file_type::not_found) return status::fileNotFound;
    if (error) return statusForSystemError(error.value());
    if (!std::filesystem::is_regular_file(found)) return status::notOurFile;

    AttachedDatabase* database = attachedAt(path);
    if (!database) {
      const std::int16_t attached = attach(path, database);
      if (attached != status::ok) return attached;
    }
    if (database->description.recordLength != dataLength) {
      release(*database);
      return status::notOurFile;
    }
    const std::uint32_t slot = freeSlotOf(files);
    try {
      files[slot] = std::make_unique<OpenFile>(db(), *database, slot, ++openings);
    } catch (const SqliteError&) {
      release(*database);
      throw;
    }
    ++database->openCount;
    writeBlock(block, {serial, openings, slot});
    return status::ok;
  }

  // A file opened again shares its database with the earlier opening, each
  // with its own position.
  AttachedDatabase* attachedAt(const std::filesystem::path& path) {
    for (AttachedDatabase& database : databases) {
      std::error_code error;
      if (std::filesystem::equivalent(database.path, path, error)) return &database;
    }
    return nullptr;
  }

  std::int16_t attach(const std::filesystem::path& path, AttachedDatabase*& attached) {
    const bool first = !connection;
    const std::string schema = first ? "main" : "file" + std::to_string(++schemasMade);
    if (first) {
      connection = sqlite::openForRecords(path.string());
    } else {
      Statement attachFile(db(), "ATTACH DATABASE ?1 AS " + schema);
      attachFile.bindText(1, path.string());
      attachFile.step();
    }
    AttachedDatabase& database = databases.emplace_back(AttachedDatabase{schema, path, {}, 0});
    try {
      // Nothing is written before the file has shown that it is ours.
      const DescriptionRead read = readDescription(db(), schema);
      if (!read.fault.empty()) {
        release(database);
        return status::notOurFile;
      }
      database.description = read.description;
      sqlite::configureForRecords(db(), schema);
      if (first) {
        beginStatement = Statement(db(), "BEGIN");
        commitStatement = Statement(db(), "COMMIT");
        rollbackStatement = Statement(db(), "ROLLBACK");
      }
    } catch (const SqliteError&) {
      release(database);
      throw;
    }
    attached = &database;
    return status::ok;
  }

  // Lets go of a database no opening uses any more. The main database holds
  // the connection that the others are attached to, so it goes only with the
  // last of them.
  void release(AttachedDatabase& database) {
    if (database.openCount > 0) return;
    if (database.schema != "main") {
      // Failing to detach leaves the file attached until the connection
      // closes, which is harmless.
      sqlite3_exec(db(), ("DETACH DATABASE " + database.schema).c_str(), nullptr, nullptr, nullptr);
      databases.remove_if([&](const AttachedDatabase& each) { return &each == &database; });
    }
    if (std::none_of(databases.begin(), databases.end(), [](const auto& each) { return each.openCount > 0; })) {
      closeConnection();
    }
  }

  void closeConnection() {
    beginStatement = Statement();
    commitStatement = Statement();
    rollbackStatement = Statement();
    databases.clear();
    connection.reset();
    inTransaction = false;
    failedTransaction = status::ok;
  }

  [[gnu::noinline]] std::int16_t close(OpenFile& file, std::span<std::uint8_t> block) {
    if (inTransaction) return status::transactionActive;
    AttachedDatabase& database = file.database;
    files[file.slot].reset();
    --database.openCount;
    release(database);
    std::fill(block.begin(), block.end(), 0);
    return status::ok;
  }

  // Closing the connection rolls back a transaction still open.
  void stop() {
    files.clear();
    closeConnection();
    active = false;
  }

  [[gnu::noinline]] std::int16_t beginTransaction() {
    if (!connection) return status::fileNotOpen;
    if (inTransaction) return status::transactionActive;
    beginStatement.step();
    inTransaction = true;
    return status::ok;
  }

  [[gnu::noinline]] std::int16_t endTransaction() {
    if (!inTransaction) return status::noTransaction;
    inTransaction = false;
    if (failedTransaction != status::ok) {
      const std::int16_t failed = failedTransaction;
      failedTransaction = status::ok;
      return failed;
    }
    dropAllWalks();
    try {
      commitStatement.step();
    } catch (const SqliteError&) {
      // A commit refused for want of a lock would leave the transaction
      // open; it is thrown away like any other failed one.
      rollbackQuietly();
      throw;
    }
    return status::ok;
  }

  [[gnu::noinline]] std::int16_t abortTransaction() {
    if (!inTransaction) return status::noTransaction;
    dropAllWalks();
    rollbackQuietly();
    inTransaction = false;
    failedTransaction = status::ok;
    return status::ok;
  }

  // If even the rollback fails, the journal stays behind and SQLite rolls it
  // back when the file is next read.
  void rollbackQuietly() {
    if (sqlite3_get_autocommit(db())) return;
    dropAllWalks();
    try {
      rollbackStatement.step();
    } catch (const SqliteError&) {
    }
  }

  void dropAllWalks() {
    for (const auto& file : files) {
      if (file) file->dropWalk();
    }
  }

  void dropWalksOn(const AttachedDatabase& database) {
    for (const auto& file : files) {
      if (file && &file->database == &database) file->dropWalk();
    }
  }

  // The four gets; wanted is the caller's key cut to the file's key length.
  std::int16_t get(RecordOperation operation, OpenFile& file, std::span<std::uint8_t> data,
                   std::uint16_t& dataLength, std::span<std::uint8_t> key, std::span<const std::uint8_t> wanted) {
    switch (operation) {
      case RecordOperation::getEqual: {
        file.dropWalk();
        file.findEqual.bindBlob(1, wanted);
        const bool found = file.findEqual.step();
        const std::int16_t result = found ? deliver(file, file.findEqual, data, dataLength, key) : status::keyNotFound;
        file.findEqual.reset();
        if (!found) file.positioned = file.currentExists = false;
        return result;
      }
      case RecordOperation::getFirst: file.dropWalk(); return startWalk(file, file.findFirst, data, dataLength, key);
      case RecordOperation::getGreaterOrEqual:
        file.dropWalk();
        file.findFrom.bindBlob(1, wanted);
        return startWalk(file, file.findFrom, data, dataLength, key);
      case RecordOperation::getNext: return getNext(file, data, dataLength, key);
      default: return status::invalidOperation;
    }
  }

  std::int16_t startWalk(OpenFile& file, Statement& statement, std::span<std::uint8_t> data,
                         std::uint16_t& dataLength, std::span<std::uint8_t> key) {
    if (!statement.step()) {
      file.positioned = file.currentExists = false;
      return status::endOfFile;
    }
    file.walk = &statement;
    return deliver(file, statement, data, dataLength, key);
  }

  std::int16_t getNext(OpenFile& file, std::span<std::uint8_t> data, std::uint16_t& dataLength,
                       std::span<std::uint8_t> key) {
    if (!file.positioned) return status::invalidPositioning;
    if (!file.walk) {
      file.findAfter.bindBlob(1, file.currentKey);
      file.walk = &file.findAfter;
    }
    return readOn(file, data, dataLength, key);
  }

  // The next record of the walk.
  std::int16_t readOn(OpenFile& file, std::span<std::uint8_t> data, std::uint16_t& dataLength,
                      std::span<std::uint8_t> key) {
    Statement* walk = std::exchange(file.walk, nullptr);
    do {
      if (!walk->step()) {
        // Past the last record; another getNext finds the end again.
        file.currentExists = false;
        file.updatedInWalk = false;
        return status::endOfFile;
      }
    } while (file.updatedInWalk && !afterCurrentKey(file, *walk));
    file.updatedInWalk = false;
    file.walk = walk;
    return deliver(file, *walk, data, dataLength, key);
  }

  // The key is read from the image, where it lies: a record is filed under
  // its own key, which the file utility's check makes sure of, so reading
  // the key column as well would only cost a second copy.
  [[gnu::always_inline]] std::int16_t deliver(OpenFile& file, const Statement& statement,
                                              std::span<std::uint8_t> data, std::uint16_t& dataLength,
                                              std::span<std::uint8_t> key) {
    const std::span<const std::uint8_t> image = statement.blob(0);
    // Only a damaged file stores a record of another length; the file
    // utility's check names it.
    if (std::cmp_not_equal(image.size(), file.description.recordLength)) return status::ioError;
    std::memcpy(data.data(), image.data(), image.size());
    dataLength = static_cast<std::uint16_t>(image.size());
    const std::span<const std::uint8_t> recordKey = keyOf(file, data);
    copyKey(key.data(), recordKey);
    copyKey(file.currentKey.data(), recordKey);
    file.positioned = file.currentExists = true;
    return status::ok;
  }

  // Whether the row the statement stands on comes after the current key: a
  // walk's keys only ever rise.
  static bool afterCurrentKey(const OpenFile& file, const Statement& statement) {
    const std::span<const std::uint8_t> image = statement.blob(0);
    const auto position = static_cast<std::size_t>(file.description.keyPosition);
    if (image.size() < position + file.currentKey.size()) return true;
    return std::memcmp(image.data() + position, file.currentKey.data(), file.currentKey.size()) > 0;
  }

  static std::span<const std::uint8_t> keyOf(const OpenFile& file, std::span<const std::uint8_t> image) {
    return image.subspan(static_cast<std::size_t>(file.description.keyPosition),
                         static_cast<std::size_t>(file.description.keyLength));
  }

  [[gnu::noinline]] std::int16_t insert(OpenFile& file, std::span<const std::uint8_t> image) {
    const std::span<const std::uint8_t> newKey = keyOf(file, image);
    dropWalksOn(file.database);
    try {
      file.insertRecord.runWith({newKey, image});
    } catch (const SqliteError& error) {
      if (isConstraintViolation(error)) return status::duplicateKey;
      throw;
    }
    std::memcpy(file.currentKey.data(), newKey.data(), newKey.size());
    file.positioned = file.currentExists = true;
    return status::ok;
  }

  [[gnu::noinline]] std::int16_t update(OpenFile& file, std::span<const std::uint8_t> image) {
    if (!file.currentExists) return status::invalidPositioning;
    const std::span<const std::uint8_t> imageKey = keyOf(file, image);
    if (!std::equal(imageKey.begin(), imageKey.end(), file.currentKey.begin(), file.currentKey.end())) {
      return status::keyNotModifiable;
    }
    // The walks of other openings of the file end; inside a transaction
    // this one's steps on. Outside one the walk ends too: the update is
    // committed only once no statement of the connection is stepping.
    Statement* const ownWalk = inTransaction ? std::exchange(file.walk, nullptr) : nullptr;
    dropWalksOn(file.database);
    file.walk = ownWalk;
    file.updatedInWalk = ownWalk != nullptr;
    file.updateRecord.runWith({imageKey, image});
    if (sqlite3_changes(db()) == 0) {
      // Deleted through another opening of the same file.
      file.currentExists = false;
      file.dropWalk();
      return status::invalidPositioning;
    }
    return status::ok;
  }

  [[gnu::noinline]] std::int16_t deleteCurrent(OpenFile& file) {
    if (!file.currentExists) return status::invalidPositioning;
    dropWalksOn(file.database);
    file.deleteRecord.runWith({file.currentKey});
    file.currentExists = false;
    return sqlite3_changes(db()) == 0 ? status::invalidPositioning : status::ok;
  }

  // What every call looks at first, together.
  const std::uint64_t serial = nextEngineSerial();
  std::vector<std::unique_ptr<OpenFile>> files;  // by slot; empty slots are free
  bool active = true;
  bool inTransaction = false;
  // Once a step of a transaction failed, its status, answered to everything
  // until the transaction is ended or aborted.
  std::int16_t failedTransaction = status::ok;

  const std::filesystem::path folder;
  sqlite::Connection connection;
  Statement beginStatement, commitStatement, rollbackStatement;
  std::list<AttachedDatabase> databases;
  std::uint64_t openings = 0;
  int schemasMade = 0;
};

}  // namespace

std::unique_ptr<RecordEngine> makeSqliteEngine(std::filesystem::path folder) {
  return std::make_unique<SqliteEngine>(std::move(folder));
}

}  // namespace tarven::store
