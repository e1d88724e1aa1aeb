#pragma once
// How a record engine finds the open file a position block names: each
// opening sits in a slot of the engine, and the block carries the engine's
// serial, the slot and the opening, so that a block kept after its file was
// closed is refused, not mistaken for the next file opened in that slot, and
// a block of another engine in the process is refused too.
//
// Both engines also answer a call the same way, through dispatchCall, and
// DispatchedEngine says what that asks of them.
//
// Only the record engines use this header.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "store/record_manager.h"

namespace tarven::store {

struct BlockContents {
  std::uint64_t manager = 0;
  std::uint64_t opening = 0;
  std::uint32_t slot = 0;
};

inline BlockContents readBlock(std::span<const std::uint8_t> block) {
  BlockContents contents;
  std::memcpy(&contents.manager, block.data(), sizeof contents.manager);
  std::memcpy(&contents.opening, block.data() + 8, sizeof contents.opening);
  std::memcpy(&contents.slot, block.data() + 16, sizeof contents.slot);
  return contents;
}

inline void writeBlock(std::span<std::uint8_t> block, const BlockContents& contents) {
  std::fill(block.begin(), block.end(), 0);
  std::memcpy(block.data(), &contents.manager, sizeof contents.manager);
  std::memcpy(block.data() + 8, &contents.opening, sizeof contents.opening);
  std::memcpy(block.data() + 16, &contents.slot, sizeof contents.slot);
}

// The serial of a new engine, of either kind: no two in the process share one.
inline std::uint64_t nextEngineSerial() {
  static std::atomic<std::uint64_t> enginesMade{0};
  return ++enginesMade;
}

// The open file of the engine with this serial that block names, or none.
template <typename File>
File* fileNamedBy(const std::vector<std::unique_ptr<File>>& files, std::uint64_t serial,
                  std::span<const std::uint8_t> block) {
  const BlockContents contents = readBlock(block);
  if (contents.manager != serial || contents.slot >= files.size()) return nullptr;
  File* file = files[contents.slot].get();
  return file && file->opening == contents.opening ? file : nullptr;
}

// The description of the open file that block names, none when it names
// none; as RecordEngine::fileDescription answers it.
template <typename Engine>
std::optional<FileDescription> descriptionNamedBy(const Engine& engine, std::span<const std::uint8_t> block) {
  const auto* file = engine.fileOf(block);
  if (!file) return std::nullopt;
  return file->description;
}

// The first empty slot, made when there is none.
template <typename File>
std::uint32_t freeSlotOf(std::vector<std::unique_ptr<File>>& files) {
  const auto free = std::find(files.begin(), files.end(), nullptr);
  if (free != files.end()) return static_cast<std::uint32_t>(free - files.begin());
  files.emplace_back();
  return static_cast<std::uint32_t>(files.size() - 1);
}

// What the dispatch asks of an engine: the state that every call looks at,
// the open file a position block names, and one operation of its own for
// each kind of call, each answering a status. Error is what the engine's
// operations raise, and failed turns it into the status of the call.
template <typename Engine, typename Error>
concept DispatchedEngine = requires(Engine& engine, const Engine& constEngine, typename Engine::File& file,
                                    std::span<std::uint8_t> block, std::span<const std::uint8_t> bytes,
                                    std::uint16_t& dataLength, const Error& error) {
  { constEngine.active } -> std::convertible_to<bool>;
  { constEngine.failedTransaction } -> std::convertible_to<std::int16_t>;
  { constEngine.fileOf(bytes) } -> std::same_as<typename Engine::File*>;
  { file.description } -> std::convertible_to<FileDescription>;
  // The file name ended by a binary zero in the key buffer, the record
  // length the caller expects and the open mode.
  { engine.open(block, std::uint16_t{}, bytes, std::int16_t{}) } -> std::same_as<std::int16_t>;
  { engine.beginTransaction() } -> std::same_as<std::int16_t>;
  { engine.endTransaction() } -> std::same_as<std::int16_t>;
  { engine.abortTransaction() } -> std::same_as<std::int16_t>;
  { engine.stop() } -> std::same_as<void>;
  { engine.close(file, block) } -> std::same_as<std::int16_t>;
  // The record, exactly the file's record length.
  { engine.insert(file, bytes) } -> std::same_as<std::int16_t>;
  { engine.update(file, bytes) } -> std::same_as<std::int16_t>;
  { engine.deleteCurrent(file) } -> std::same_as<std::int16_t>;
  // The four gets, with the caller's key buffer and the key cut to the
  // file's key length.
  { engine.get(RecordOperation::getEqual, file, block, dataLength, block, bytes) } -> std::same_as<std::int16_t>;
  { engine.failed(error) } -> std::same_as<std::int16_t>;
};

// The road every call of an engine takes: the refusals every operation
// shares, then the engine's own operation. An Error the engine raises
// becomes the status its failed() makes of it.
template <typename Error, typename Engine>
  requires DispatchedEngine<Engine, Error>
std::int16_t dispatchCall(Engine& engine, RecordOperation operation, std::span<std::uint8_t> block,
                          std::span<std::uint8_t> data, std::uint16_t& dataLength, std::span<std::uint8_t> key,
                          std::int16_t keyNumber) {
  if (!engine.active) return status::notActive;
  if (block.size() < sizeof(PositionBlock)) return status::positionBlockTooShort;
  try {
    switch (operation) {
      case RecordOperation::open: return engine.open(block, dataLength, key, keyNumber);
      case RecordOperation::beginTransaction: return engine.beginTransaction();
      case RecordOperation::endTransaction: return engine.endTransaction();
      case RecordOperation::abortTransaction: return engine.abortTransaction();
      case RecordOperation::stop: engine.stop(); return status::ok;
      case RecordOperation::close:
      case RecordOperation::insert:
      case RecordOperation::update:
      case RecordOperation::deleteRecord:
      case RecordOperation::getEqual:
      case RecordOperation::getNext:
      case RecordOperation::getGreaterOrEqual:
      case RecordOperation::getFirst: {
        auto* file = engine.fileOf(block);
        if (!file) return status::fileNotOpen;
        if (keyNumber != 0) return status::invalidKeyNumber;
        if (engine.failedTransaction != status::ok) return engine.failedTransaction;
        const auto recordLength = static_cast<std::size_t>(file->description.recordLength);
        const auto keyLength = static_cast<std::size_t>(file->description.keyLength);
        switch (operation) {
          case RecordOperation::close: return engine.close(*file, block);
          case RecordOperation::insert:
          case RecordOperation::update:
            if (dataLength != recordLength || data.size() < recordLength) return status::dataBufferTooShort;
            return operation == RecordOperation::insert ? engine.insert(*file, data.first(recordLength))
                                                        : engine.update(*file, data.first(recordLength));
          case RecordOperation::deleteRecord: return engine.deleteCurrent(*file);
          default: break;
        }
        if (dataLength < recordLength || data.size() < recordLength) return status::dataBufferTooShort;
        if (key.size() < keyLength) return status::keyBufferTooShort;
        return engine.get(operation, *file, data, dataLength, key, key.first(keyLength));
      }
    }
    return status::invalidOperation;
  } catch (const Error& error) {
    return engine.failed(error);
  }
}

}  // namespace tarven::store
