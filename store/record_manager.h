#pragma once
// The record manager: keyed files of fixed-length records, reached through
// one call of seven arguments. Each file is one SQLite database in the data
// folder, or, when the office shares a database, one table of it; the two
// engines keep the same contract. Only keyed_files.cpp calls it (and tests,
// for its statuses).
//
// Other folders may use: RecordOperation, PositionBlock, FileDescription,
// RecordManager (to construct it and hand it to DataFiles), the status codes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "store/storage_location.h"

namespace tarven::store {

enum class RecordOperation : std::uint16_t {
  open = 0,
  close = 1,
  insert = 2,
  update = 3,
  deleteRecord = 4,
  getEqual = 5,
  getNext = 6,
  getGreaterOrEqual = 9,
  getFirst = 12,
  beginTransaction = 19,
  endTransaction = 20,
  abortTransaction = 21,
  stop = 25,
};

using PositionBlock = std::array<std::uint8_t, 128>;

// The codes follow the tradition of keyed record managers, so that a status
// read in a report or a test means what it has always meant.
namespace status {
inline constexpr std::int16_t ok = 0;
inline constexpr std::int16_t invalidOperation = 1;
inline constexpr std::int16_t ioError = 2;
inline constexpr std::int16_t fileNotOpen = 3;
inline constexpr std::int16_t keyNotFound = 4;
inline constexpr std::int16_t duplicateKey = 5;
inline constexpr std::int16_t invalidKeyNumber = 6;
inline constexpr std::int16_t invalidPositioning = 8;
inline constexpr std::int16_t endOfFile = 9;
inline constexpr std::int16_t keyNotModifiable = 10;
inline constexpr std::int16_t invalidFileName = 11;
inline constexpr std::int16_t fileNotFound = 12;
inline constexpr std::int16_t diskFull = 18;
inline constexpr std::int16_t notActive = 20;
inline constexpr std::int16_t keyBufferTooShort = 21;
inline constexpr std::int16_t dataBufferTooShort = 22;
inline constexpr std::int16_t positionBlockTooShort = 23;
inline constexpr std::int16_t notOurFile = 30;
inline constexpr std::int16_t transactionActive = 37;
inline constexpr std::int16_t noTransaction = 39;
inline constexpr std::int16_t accessDenied = 46;
inline constexpr std::int16_t changedElsewhere = 80;
inline constexpr std::int16_t fileLocked = 85;
}  // namespace status

// What a keyed file says about itself: the length of its records and where
// in a record its key lies.
struct FileDescription {
  int recordLength = 0;
  int keyPosition = 0;
  int keyLength = 0;
  friend bool operator==(const FileDescription&, const FileDescription&) = default;
};

// Records brought into a keyed file all at once (RecordEngine::mergeRecords).
struct RecordMerge {
  // In key order, each key once.
  std::vector<std::span<const std::uint8_t>> images;
  // Writes into result (a record's length) the image to store for
  // images[index] over stored, the record the file holds under its key at
  // the time of the write, or over none when stored is empty.
  std::function<void(std::size_t index, std::span<const std::uint8_t> stored, std::span<std::uint8_t> result)> over;
};

// What a merge did: records added, records changed, and records whose image
// over the stored one was that one, which were left alone.
struct MergeCounts {
  std::int64_t added = 0;
  std::int64_t changed = 0;
  std::int64_t unchanged = 0;
};

// How a merge ended: its status, and when it failed, the kind of call that
// failed (a read, an insert or an update).
struct MergeStatus {
  std::int16_t status = status::ok;
  RecordOperation failedAt = RecordOperation::getEqual;
};

// One engine behind the record manager: the SQLite files of a data folder or
// the tables of a shared database (sqlite_records.cpp, postgres_records.cpp).
// Both answer a call through the same dispatch (engine_slots.h), which
// names what an engine must have.
class RecordEngine {
 public:
  virtual ~RecordEngine() = default;
  // One call as recordManagerCall takes it; an operation code of no known
  // operation is answered with invalidOperation.
  virtual std::int16_t call(RecordOperation operation, std::span<std::uint8_t> positionBlock,
                            std::span<std::uint8_t> dataBuffer, std::uint16_t& dataLength,
                            std::span<std::uint8_t> keyBuffer, std::int16_t keyNumber) = 0;
  virtual std::optional<FileDescription> fileDescription(std::span<const std::uint8_t> positionBlock) const = 0;
  // Whether the engine merges records (below) faster than a caller's
  // inserts, reads and updates one record at a time would: a server's
  // engine sends them in batches. The data folder's has no merge.
  virtual bool mergesRecords() const { return false; }
  // Merges records into the open file inside the caller's transaction, all
  // of them or, once the transaction is aborted, none, and leaves the file
  // without a current record. The file is held against other programs'
  // writes from the first read to the end of the transaction.
  virtual MergeStatus mergeRecords(std::span<std::uint8_t> /*positionBlock*/, const RecordMerge& /*merge*/,
                                   MergeCounts& /*counts*/) {
    return {status::invalidOperation};
  }
};

class RecordManager {
 public:
  // The engine of the location's storage backend: its shared database when
  // it names one, which is connected to at once (raising DatabaseUnavailable
  // when that fails), else the files of its data folder.
  explicit RecordManager(const StorageLocation& location);
  explicit RecordManager(const std::filesystem::path& dataFolder) : RecordManager(StorageLocation(dataFolder)) {}
  ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // One operation on one file; status 0 is success.
  //
  // open: keyBuffer holds the file name ended by a binary zero, looked for in
  // the data folder (an absolute path is taken as it stands); dataLength
  // holds the record length the caller expects, and a file with another one
  // is refused. A missing file is never created.
  //
  // Every other file operation takes the key from keyBuffer (the file's key
  // length) and, for insert and update, the record from dataBuffer; gets copy
  // the record to dataBuffer and its key to keyBuffer. insert and update take
  // the key from the record itself, and update refuses a record whose key is
  // not the current record's. beginTransaction, endTransaction and
  // abortTransaction act on all open files together; stop closes every file
  // and answers notActive from then on.
  //
  // Every call that returns 0 outside a transaction is on disk, and so is a
  // whole transaction once endTransaction returned 0. A walk of gets keeps
  // its file open for reading until the next call on that file; another
  // record manager, in this process or another, that writes to the file
  // meanwhile waits for it, and gives up with fileLocked after five seconds.
  //
  // In a shared database several programs work at once. An update or delete
  // of a record that another program changed since this one read it is
  // refused with changedElsewhere; one that another program deleted meanwhile
  // gets invalidPositioning, as after a delete through another opening. A
  // walk reads ahead in batches and sees another program's changes only from
  // its next batch on.
  void recordManagerCall(std::uint16_t& operation, std::int16_t& status, std::span<std::uint8_t> positionBlock,
                         std::span<std::uint8_t> dataBuffer, std::uint16_t& dataLength,
                         std::span<std::uint8_t> keyBuffer, std::int16_t& keyNumber);

  // The description of the file open with this position block; none when the
  // block belongs to no open file.
  std::optional<FileDescription> fileDescription(std::span<const std::uint8_t> positionBlock) const;

  // The engine's merge (RecordEngine::mergesRecords and mergeRecords).
  bool mergesRecords() const { return engine_->mergesRecords(); }
  MergeStatus mergeRecords(std::span<std::uint8_t> positionBlock, const RecordMerge& merge, MergeCounts& counts);

  const std::filesystem::path& dataFolder() const { return location_.dataFolder; }
  const StorageLocation& location() const { return location_; }

 private:
  StorageLocation location_;
  std::unique_ptr<RecordEngine> engine_;
};

}  // namespace tarven::store
