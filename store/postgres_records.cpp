// The record manager's engine on a shared PostgreSQL database.
//
// Files: each keyed file is a table of key and image (bytea) in the schema
// tarven, described in tarven.keyed_files (postgres_schema.cpp); all files
// share the engine's one connection, so that a transaction spans them.
//
// Position blocks: as in the data folder's engine, each opening sits in a
// slot and its block carries the engine's serial, the slot and the opening
// (engine_slots.h).
//
// Walks: getFirst, getGreaterOrEqual and getNext fetch the records after the
// current one in batches, 16 first and twice as many each time up to 2,048,
// so that a quote's few items cost one round trip and a whole file a few
// dozen. This program's own writes are carried into the batches of every
// opening of the table (an insert drops them); another program's changes
// show from the next batch on.
//
// Other programs: an update or delete outside a transaction replaces the
// record only while the stored image is still the one this program read, in
// the same statement, and is refused with changedElsewhere otherwise. Inside
// a transaction every read locks what it read until the end, so that its
// writes cannot be refused; they are held back and sent together before the
// next statement.
//
// Merges (an import's rows): the table is held against other programs'
// writes until the transaction ends, and the records go to the server a
// batch of keys at a time, the new ones of each batch in one COPY.
//
// Failed transactions: the server throws a whole transaction away at its
// first error; the engine rolls back and answers that status to every call
// until the transaction is ended or aborted, and a COMMIT the server answers
// with a rollback is a failure, not a success.

#include "store/postgres_records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "store/engine_slots.h"
#include "store/postgres_connection.h"

namespace tarven::store {

namespace {

using postgres::Connection;
using postgres::PostgresError;
using postgres::Result;
using Bytes = std::vector<std::uint8_t>;

// A walk fetches this many records first and twice as many each time it
// runs out, up to the largest batch: a short walk over a quote's items costs
// one round trip, a walk over a whole file a few hundred.
constexpr std::size_t firstBatch = 16;
constexpr std::size_t largestBatch = 2048;

std::int16_t statusForError(const PostgresError& error) {
  if (error.connectionLost) return status::ioError;
  const std::string& state = error.sqlState;
  if (error.diskFull()) return status::diskFull;
  if (state == "42501") return status::accessDenied;        // insufficient_privilege
  if (state == "25006") return status::accessDenied;        // read_only_sql_transaction
  if (state == "55P03" || state == "40P01" || state == "40001") return status::fileLocked;
  return status::ioError;
}

struct Row {
  Bytes key;
  Bytes image;
};

// One table as opened through one position block, with its position and
// the records fetched ahead of it.
struct OpenFile {
  std::string name;
  std::string table;   // quoted, with its schema
  std::string prefix;  // of the names of its prepared statements
  FileDescription description;
  std::uint32_t slot = 0;
  std::uint64_t opening = 0;

  // Where getNext goes on: after this key. It outlives the record when that
  // is deleted, so that the record that followed it comes next.
  Bytes currentKey;
  // The image as this program read or wrote it last: an update or delete
  // goes through only while the stored image is still this one.
  Bytes currentImage;
  bool positioned = false;
  bool currentExists = false;

  // The records after the current one, in key order, as fetched; valid
  // until a write of this program makes them stale.
  std::vector<Row> ahead;
  std::size_t nextAhead = 0;
  bool aheadValid = false;
  bool aheadReachesEnd = false;
  // Inside a transaction every record read is locked against other
  // programs until its end: those fetched ahead, and the current one.
  bool aheadLocked = false;
  bool currentLocked = false;
  std::size_t batch = firstBatch;

  void dropAhead() {
    ahead.clear();
    nextAhead = 0;
    aheadValid = false;
    aheadLocked = false;
    batch = firstBatch;
  }
};

// An update or delete of a record locked by this program's transaction,
// which cannot be refused any more: it goes to the server before the next
// statement, in one statement with the like writes before it.
struct PendingWrite {
  std::string table;
  std::string prefix;
  Bytes key;
  Bytes image;  // the new one; none for a delete
  bool isDelete = false;
  bool sameKind(const PendingWrite& other) const { return table == other.table && isDelete == other.isDelete; }
};

// The keys or the images of writes as one bytea array.
Bytes byteaArray(const std::vector<PendingWrite>& writes, std::size_t from, std::size_t to,
                 Bytes PendingWrite::*bytes) {
  return postgres::byteaArray(std::span(writes).subspan(from, to - from),
                              [&](const PendingWrite& write) -> std::span<const std::uint8_t> { return write.*bytes; });
}

// A merge reads, locks and writes the records of this many keys at a time.
constexpr std::size_t mergeBatch = 4096;

std::string limitText(std::size_t limit) { return std::to_string(limit); }

struct PostgresEngine final : RecordEngine {
  using File = OpenFile;

  explicit PostgresEngine(const std::string& connectionString)
      : connection(std::make_unique<Connection>(connectionString)) {}

  std::optional<FileDescription> fileDescription(std::span<const std::uint8_t> block) const override {
    return descriptionNamedBy(*this, block);
  }

  std::int16_t call(RecordOperation operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data,
                    std::uint16_t& dataLength, std::span<std::uint8_t> key, std::int16_t keyNumber) override {
    return dispatchCall<PostgresError>(*this, operation, block, data, dataLength, key, keyNumber);
  }

  // The table is locked against other programs' writes first, as a data
  // folder's file is held by its writer: their saves, and their reads inside
  // a transaction, which lock what they read, wait for the transaction's end
  // (other reads go on), so that no record can be added, changed or held
  // between the reading of a batch and its writing. Each batch of keys is
  // then read in one statement, its new records copied in, and its changes
  // sent together.
  bool mergesRecords() const override { return true; }
  MergeStatus mergeRecords(std::span<std::uint8_t> block, const RecordMerge& merge, MergeCounts& counts) override {
    if (!active) return MergeStatus{status::notActive};
    OpenFile* file = fileOf(block);
    if (!file) return MergeStatus{status::fileNotOpen};
    if (failedTransaction != status::ok) return MergeStatus{failedTransaction};
    if (!inTransaction) return MergeStatus{status::noTransaction};
    const auto keyOfImage = [file](std::span<const std::uint8_t> image) { return keyOf(*file, image); };
    for (std::size_t each = 1; each < merge.images.size(); ++each) {
      if (!std::ranges::lexicographical_compare(keyOfImage(merge.images[each - 1]), keyOfImage(merge.images[each]))) {
        return MergeStatus{status::duplicateKey, RecordOperation::insert};
      }
    }
    RecordOperation step = RecordOperation::getEqual;
    try {
      forEachOpeningOf(*file, [](OpenFile& each) { each.dropAhead(); });
      file->positioned = file->currentExists = false;
      sql(file->prefix + "lockWrites", "LOCK TABLE " + file->table + " IN EXCLUSIVE MODE");
      Bytes result(static_cast<std::size_t>(file->description.recordLength));
      for (std::size_t from = 0; from < merge.images.size(); from += mergeBatch) {
        const auto batch = std::span(merge.images).subspan(from, std::min(mergeBatch, merge.images.size() - from));
        step = RecordOperation::getEqual;
        const Result stored =
            sql(file->prefix + "lockKeys",
                "SELECT key, image FROM " + file->table + " WHERE key = ANY ($1::bytea[]) ORDER BY key",
                {postgres::byteaArray(batch, keyOfImage)});
        std::optional<postgres::CopyIn> added;
        int row = 0;
        for (std::size_t index = 0; index < batch.size(); ++index) {
          const std::span<const std::uint8_t> key = keyOfImage(batch[index]);
          const bool there = row < stored.rows() && std::ranges::equal(stored.bytes(row, 0), key);
          const std::span<const std::uint8_t> storedImage =
              there ? stored.bytes(row++, 1) : std::span<const std::uint8_t>{};
          merge.over(from + index, storedImage, result);
          if (!there) {
            step = RecordOperation::insert;
            if (!added) added.emplace(*connection, file->table);
            added->row(key, result);
            ++counts.added;
          } else if (std::ranges::equal(result, storedImage)) {
            ++counts.unchanged;
          } else {
            pendingWrites.push_back({file->table, file->prefix, Bytes(key.begin(), key.end()), result, false});
            ++counts.changed;
          }
        }
        step = RecordOperation::insert;
        if (added) added->finish();
        step = RecordOperation::update;
        flushPendingWrites();
      }
    } catch (const PostgresError& error) {
      return MergeStatus{failed(error), step};
    }
    return MergeStatus{};
  }

  std::int16_t failed(const PostgresError& error) {
    const std::int16_t result = statusForError(error);
    // The server throws the whole transaction away on an error; nothing
    // after it may be taken as done either.
    if (inTransaction) {
      rollbackQuietly();
      failedTransaction = result;
    }
    return result;
  }

  OpenFile* fileOf(std::span<const std::uint8_t> block) const { return fileNamedBy(files, serial, block); }

  std::int16_t open(std::span<std::uint8_t> block, std::uint16_t dataLength, std::span<const std::uint8_t> key,
                    std::int16_t mode) {
    if (inTransaction) return status::transactionActive;
    if (mode != 0) return status::invalidKeyNumber;
    const auto nameEnd = std::find(key.begin(), key.end(), std::uint8_t{0});
    if (nameEnd == key.begin() || nameEnd == key.end()) return status::invalidFileName;
    const std::string name(key.begin(), nameEnd);

    DescriptionRead read;
    try {
      read = postgres::readSharedDescription(*connection, name);
    } catch (const PostgresError& error) {
      // The schema or the table not being there means no file of that name.
      if (error.missingTable()) return status::fileNotFound;
      throw;
    }
    if (read.fault == noSuchFile) return status::fileNotFound;
    if (!read.fault.empty()) return status::notOurFile;
    if (read.description.recordLength != dataLength) return status::notOurFile;

    auto file = std::make_unique<OpenFile>();
    file->name = name;
    file->table = connection->tableName(name);
    file->prefix = "t" + std::to_string(tableNumber(name)) + ".";
    file->description = read.description;
    file->slot = freeSlotOf(files);
    file->opening = ++openings;
    writeBlock(block, {serial, file->opening, file->slot});
    files[file->slot] = std::move(file);
    return status::ok;
  }

  // Statements are prepared once for each table on the connection.
  std::size_t tableNumber(const std::string& name) {
    return tableNumbers.try_emplace(name, tableNumbers.size()).first->second;
  }

  std::int16_t close(OpenFile& file, std::span<std::uint8_t> block) {
    if (inTransaction) return status::transactionActive;
    files[file.slot].reset();
    std::fill(block.begin(), block.end(), 0);
    return status::ok;
  }

  // Closing the connection makes the server roll back a transaction still open.
  void stop() {
    files.clear();
    pendingWrites.clear();
    pendingUpdates.clear();
    connection.reset();
    inTransaction = false;
    failedTransaction = status::ok;
    active = false;
  }

  // Every statement goes through here, so that the writes held back go
  // first.
  Result sql(const std::string& name, const std::string& text, std::initializer_list<postgres::Value> values = {}) {
    flushPendingWrites();
    return connection->run(name, text, values);
  }

  void flushPendingWrites() {
    const std::vector<PendingWrite> writes = std::exchange(pendingWrites, {});
    pendingUpdates.clear();
    for (std::size_t from = 0; from < writes.size();) {
      std::size_t to = from;
      while (to < writes.size() && writes[to].sameKind(writes[from])) ++to;
      const PendingWrite& first = writes[from];
      const Bytes keys = byteaArray(writes, from, to, &PendingWrite::key);
      if (first.isDelete) {
        connection->run(first.prefix + "deleteLocked", "DELETE FROM " + first.table + " WHERE key = ANY ($1::bytea[])",
                        {keys});
      } else {
        connection->run(first.prefix + "updateLocked",
                        "UPDATE " + first.table + " AS t SET image = v.image FROM unnest($1::bytea[], $2::bytea[]) "
                        "AS v(key, image) WHERE t.key = v.key",
                        {keys, byteaArray(writes, from, to, &PendingWrite::image)});
      }
      from = to;
    }
  }

  // Reads inside a transaction lock what they read.
  std::string locking() const { return inTransaction ? " FOR UPDATE" : ""; }
  std::string lockingName(const char* name) const { return inTransaction ? std::string(name) + "Locking" : name; }

  void unlockAll() {
    for (const auto& file : files) {
      if (file) file->aheadLocked = file->currentLocked = false;
    }
  }

  bool anyFileOpen() const {
    return std::any_of(files.begin(), files.end(), [](const auto& file) { return file != nullptr; });
  }

  std::int16_t beginTransaction() {
    if (!anyFileOpen()) return status::fileNotOpen;
    if (inTransaction) return status::transactionActive;
    sql("begin", "BEGIN");
    inTransaction = true;
    return status::ok;
  }

  std::int16_t endTransaction() {
    if (!inTransaction) return status::noTransaction;
    unlockAll();
    if (failedTransaction != status::ok) {
      inTransaction = false;
      const std::int16_t failed = failedTransaction;
      failedTransaction = status::ok;
      return failed;
    }
    // A transaction the server has already given up answers COMMIT with a
    // rollback, not an error.
    const Result committed = [&] {
      try {
        return sql("commit", "COMMIT");
      } catch (const PostgresError&) {
        // Whatever failed, the transaction is over.
        inTransaction = false;
        rollbackQuietly();
        throw;
      }
    }();
    inTransaction = false;
    if (committed.command() != "COMMIT") {
      dropAllAhead();
      return status::ioError;
    }
    return status::ok;
  }

  std::int16_t abortTransaction() {
    if (!inTransaction) return status::noTransaction;
    rollbackQuietly();
    inTransaction = false;
    failedTransaction = status::ok;
    return status::ok;
  }

  // Records fetched ahead inside the transaction may be gone with it.
  void rollbackQuietly() {
    dropAllAhead();
    unlockAll();
    pendingWrites.clear();
    pendingUpdates.clear();
    try {
      connection->run("rollback", "ROLLBACK");
    } catch (const PostgresError&) {
      // A lost connection has rolled back on the server already.
    }
  }

  void dropAllAhead() {
    for (const auto& file : files) {
      if (file) file->dropAhead();
    }
  }

  template <typename Change>
  void forEachOpeningOf(const OpenFile& file, Change change) {
    for (const auto& each : files) {
      if (each && each->name == file.name) change(*each);
    }
  }

  // The record with this key among those fetched ahead and not yet
  // delivered, which are in key order; none when it is not there.
  static Row* aheadRow(OpenFile& file, const Bytes& key) {
    const auto from = file.ahead.begin() + static_cast<std::ptrdiff_t>(file.nextAhead);
    const auto found = std::lower_bound(from, file.ahead.end(), key,
                                        [](const Row& row, const Bytes& wanted) { return row.key < wanted; });
    return found != file.ahead.end() && found->key == key ? &*found : nullptr;
  }

  // The four gets; wanted is the caller's key cut to the file's key length.
  std::int16_t get(RecordOperation operation, OpenFile& file, std::span<std::uint8_t> data,
                   std::uint16_t& dataLength, std::span<std::uint8_t> key, std::span<const std::uint8_t> wanted) {
    switch (operation) {
      case RecordOperation::getEqual: {
        file.dropAhead();
        const Result found = sql(file.prefix + lockingName("equal"),
                                 "SELECT key, image FROM " + file.table + " WHERE key = $1" + locking(), {wanted});
        if (found.rows() == 0) {
          file.positioned = file.currentExists = false;
          return status::keyNotFound;
        }
        file.currentLocked = inTransaction;
        return deliver(file, found.bytes(0, 0), found.bytes(0, 1), data, dataLength, key);
      }
      case RecordOperation::getFirst:
        return startWalk(file,
                         sql(file.prefix + lockingName("first"),
                             "SELECT key, image FROM " + file.table + " ORDER BY key LIMIT $1" + locking(),
                             {limitText(firstBatch)}),
                         data, dataLength, key);
      case RecordOperation::getGreaterOrEqual:
        return startWalk(file,
                         sql(file.prefix + lockingName("from"),
                             "SELECT key, image FROM " + file.table + " WHERE key >= $1 ORDER BY key LIMIT $2" +
                                 locking(),
                             {wanted, limitText(firstBatch)}),
                         data, dataLength, key);
      case RecordOperation::getNext: return getNext(file, data, dataLength, key);
      default: return status::invalidOperation;
    }
  }

  void takeAhead(OpenFile& file, const Result& fetched, std::size_t limit) {
    file.ahead.clear();
    for (int row = 0; row < fetched.rows(); ++row) {
      const auto rowKey = fetched.bytes(row, 0);
      const auto rowImage = fetched.bytes(row, 1);
      file.ahead.push_back({Bytes(rowKey.begin(), rowKey.end()), Bytes(rowImage.begin(), rowImage.end())});
    }
    file.nextAhead = 0;
    file.aheadValid = true;
    file.aheadLocked = inTransaction;
    file.aheadReachesEnd = std::cmp_less(fetched.rows(), limit);
  }

  std::int16_t startWalk(OpenFile& file, const Result& fetched, std::span<std::uint8_t> data,
                         std::uint16_t& dataLength, std::span<std::uint8_t> key) {
    file.dropAhead();
    takeAhead(file, fetched, firstBatch);
    if (file.ahead.empty()) {
      file.positioned = file.currentExists = false;
      return status::endOfFile;
    }
    return deliverAhead(file, data, dataLength, key);
  }

  std::int16_t getNext(OpenFile& file, std::span<std::uint8_t> data, std::uint16_t& dataLength,
                       std::span<std::uint8_t> key) {
    if (!file.positioned) return status::invalidPositioning;
    if (!file.aheadValid || (file.nextAhead == file.ahead.size() && !file.aheadReachesEnd)) {
      if (file.aheadValid) file.batch = std::min(file.batch * 2, largestBatch);
      const std::size_t limit = file.batch;
      takeAhead(file,
                sql(file.prefix + lockingName("after"),
                    "SELECT key, image FROM " + file.table + " WHERE key > $1 ORDER BY key LIMIT $2" + locking(),
                    {std::span<const std::uint8_t>(file.currentKey), limitText(limit)}),
                limit);
    }
    if (file.nextAhead == file.ahead.size()) {
      // Past the last record; another getNext finds the end again.
      file.currentExists = false;
      return status::endOfFile;
    }
    return deliverAhead(file, data, dataLength, key);
  }

  std::int16_t deliverAhead(OpenFile& file, std::span<std::uint8_t> data, std::uint16_t& dataLength,
                            std::span<std::uint8_t> key) {
    // Moved out before it is copied back in as the current record.
    const Row row = std::move(file.ahead[file.nextAhead++]);
    file.currentLocked = file.aheadLocked;
    return deliver(file, row.key, row.image, data, dataLength, key);
  }

  static std::int16_t deliver(OpenFile& file, std::span<const std::uint8_t> storedKey,
                              std::span<const std::uint8_t> image, std::span<std::uint8_t> data,
                              std::uint16_t& dataLength, std::span<std::uint8_t> key) {
    // Only a damaged table stores a record of another length; the file
    // utility's check names it.
    if (std::cmp_not_equal(image.size(), file.description.recordLength) ||
        std::cmp_not_equal(storedKey.size(), file.description.keyLength)) {
      return status::ioError;
    }
    std::copy(image.begin(), image.end(), data.begin());
    dataLength = static_cast<std::uint16_t>(image.size());
    std::copy(storedKey.begin(), storedKey.end(), key.begin());
    file.currentKey.assign(storedKey.begin(), storedKey.end());
    file.currentImage.assign(image.begin(), image.end());
    file.positioned = file.currentExists = true;
    return status::ok;
  }

  static std::span<const std::uint8_t> keyOf(const OpenFile& file, std::span<const std::uint8_t> image) {
    return image.subspan(static_cast<std::size_t>(file.description.keyPosition),
                         static_cast<std::size_t>(file.description.keyLength));
  }

  std::int16_t insert(OpenFile& file, std::span<const std::uint8_t> image) {
    const std::span<const std::uint8_t> newKey = keyOf(file, image);
    // Inserting never fails on a key that is there, so that a refused
    // insert does not cost the transaction around it.
    const Result inserted = sql(
        file.prefix + "insert",
        "INSERT INTO " + file.table + " (key, image) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING", {newKey, image});
    if (inserted.changed() == 0) return status::duplicateKey;
    forEachOpeningOf(file, [](OpenFile& each) { each.dropAhead(); });
    file.currentKey.assign(newKey.begin(), newKey.end());
    file.currentImage.assign(image.begin(), image.end());
    file.positioned = file.currentExists = true;
    return status::ok;
  }

  // Why a write of the current record touched nothing: another program
  // changed it since it was read, or it is gone.
  std::int16_t refusal(OpenFile& file) {
    const Result stored = sql(file.prefix + "exists", "SELECT 1 FROM " + file.table + " WHERE key = $1",
                                          {std::span<const std::uint8_t>(file.currentKey)});
    if (stored.rows() > 0) return status::changedElsewhere;
    file.currentExists = false;
    return status::invalidPositioning;
  }

  std::int16_t update(OpenFile& file, std::span<const std::uint8_t> image) {
    if (!file.currentExists) return status::invalidPositioning;
    const std::span<const std::uint8_t> imageKey = keyOf(file, image);
    if (!std::equal(imageKey.begin(), imageKey.end(), file.currentKey.begin(), file.currentKey.end())) {
      return status::keyNotModifiable;
    }
    if (file.currentLocked) {
      // Locked since it was read, the record is as read: the update cannot
      // be refused and waits for the next statement.
      // One statement updates a record once; a second update of it goes
      // after the first.
      if (!pendingUpdates.insert({file.table, file.currentKey}).second) {
        flushPendingWrites();
        pendingUpdates.insert({file.table, file.currentKey});
      }
      pendingWrites.push_back({file.table, file.prefix, file.currentKey, Bytes(image.begin(), image.end()), false});
      imageWritten(file, image);
      return status::ok;
    }
    // The stored image is compared in the same statement that replaces it,
    // so that no other program's write can come in between.
    const Result updated = sql(
        file.prefix + "update", "UPDATE " + file.table + " SET image = $3 WHERE key = $1 AND image = $2",
        {imageKey, std::span<const std::uint8_t>(file.currentImage), image});
    if (updated.changed() == 0) return refusal(file);
    imageWritten(file, image);
    return status::ok;
  }

  void imageWritten(OpenFile& file, std::span<const std::uint8_t> image) {
    const Bytes written(image.begin(), image.end());
    forEachOpeningOf(file, [&](OpenFile& each) {
      if (each.currentKey == file.currentKey) each.currentImage = written;
      if (Row* row = aheadRow(each, file.currentKey)) row->image = written;
    });
  }

  std::int16_t deleteCurrent(OpenFile& file) {
    if (!file.currentExists) return status::invalidPositioning;
    if (file.currentLocked) {
      // Locked since it was read, the record is as read: the delete cannot
      // be refused and waits for the next statement.
      pendingWrites.push_back({file.table, file.prefix, file.currentKey, {}, true});
      forgetDeleted(file);
      return status::ok;
    }
    const Result deleted =
        sql(file.prefix + "delete", "DELETE FROM " + file.table + " WHERE key = $1 AND image = $2",
                        {std::span<const std::uint8_t>(file.currentKey), std::span<const std::uint8_t>(file.currentImage)});
    if (deleted.changed() == 0) return refusal(file);
    forgetDeleted(file);
    return status::ok;
  }

  void forgetDeleted(OpenFile& file) {
    file.currentExists = false;
    forEachOpeningOf(file, [&](OpenFile& each) {
      if (Row* row = aheadRow(each, file.currentKey)) each.ahead.erase(each.ahead.begin() + (row - each.ahead.data()));
    });
  }

  const std::uint64_t serial = nextEngineSerial();
  std::unique_ptr<Connection> connection;
  std::vector<std::unique_ptr<OpenFile>> files;  // by slot; empty slots are free
  std::map<std::string, std::size_t> tableNumbers;
  std::vector<PendingWrite> pendingWrites;
  std::set<std::pair<std::string, Bytes>> pendingUpdates;  // table and key of each
  std::uint64_t openings = 0;
  bool active = true;
  bool inTransaction = false;
  // Once a step of a transaction failed, its status, answered to everything
  // until the transaction is ended or aborted.
  std::int16_t failedTransaction = status::ok;
};

}  // namespace

std::unique_ptr<RecordEngine> makePostgresEngine(const std::string& connection) {
  return std::make_unique<PostgresEngine>(connection);
}

}  // namespace tarven::store
