/*
 * Passes each call on to the one engine chosen at construction, so the manager itself keeps no
 * state about open files.
 */
#include "store/record_manager.h"

#include "store/storage_backend.h"

namespace tarven::store {

// The backend is needed only to make the engine; the manager keeps the engine alone.
RecordManager::RecordManager(const StorageLocation& location)
    : location_(location), engine_(makeStorageBackend(location)->recordEngine()) {}

RecordManager::~RecordManager() = default;

void RecordManager::recordManagerCall(std::uint16_t& operation, std::int16_t& status,
                                      std::span<std::uint8_t> positionBlock, std::span<std::uint8_t> dataBuffer,
                                      std::uint16_t& dataLength, std::span<std::uint8_t> keyBuffer,
                                      std::int16_t& keyNumber) {
  // The cast is unchecked: a code without an enumerator, such as 7, reaches the engine, which
  // answers invalidOperation. Only dataLength can come back changed, since operation and keyNumber
  // go on by value.
  status = engine_->call(static_cast<RecordOperation>(operation), positionBlock, dataBuffer, dataLength, keyBuffer,
                         keyNumber);
}

std::optional<FileDescription> RecordManager::fileDescription(std::span<const std::uint8_t> positionBlock) const {
  // A block under 128 bytes is answered here, before the engine sees it.
  if (positionBlock.size() < sizeof(PositionBlock)) return std::nullopt;
  return engine_->fileDescription(positionBlock);
}

MergeStatus RecordManager::mergeRecords(std::span<std::uint8_t> positionBlock, const RecordMerge& merge,
                                        MergeCounts& counts) {
  return engine_->mergeRecords(positionBlock, merge, counts);
}

}  // namespace tarven::store
