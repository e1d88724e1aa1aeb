#pragma once
// The record manager: keyed files of fixed-length records, each file one
// SQLite database in the data folder, reached through one call of seven
// arguments. Only keyed_files.cpp calls it.
//
// Other folders may use: RecordOperation, PositionBlock, RecordManager (to
// construct it and hand it to DataFiles), the status codes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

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

namespace status {
inline constexpr std::int16_t ok = 0;
inline constexpr std::int16_t ioError = 2;
inline constexpr std::int16_t keyNotFound = 4;
inline constexpr std::int16_t duplicateKey = 5;
inline constexpr std::int16_t invalidPositioning = 8;
inline constexpr std::int16_t endOfFile = 9;
inline constexpr std::int16_t fileNotFound = 12;
inline constexpr std::int16_t diskFull = 18;
inline constexpr std::int16_t notActive = 20;
inline constexpr std::int16_t positionBlockTooShort = 23;
inline constexpr std::int16_t accessDenied = 46;
}  // namespace status

class RecordManager {
 public:
  explicit RecordManager(std::filesystem::path dataFolder);
  ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // For open, keyBuffer holds the file name ended by a binary zero, looked
  // for in the data folder; otherwise the key of the file's key length.
  void recordManagerCall(std::uint16_t& operation, std::int16_t& status, std::span<std::uint8_t> positionBlock,
                         std::span<std::uint8_t> dataBuffer, std::uint16_t& dataLength,
                         std::span<std::uint8_t> keyBuffer, std::int16_t& keyNumber);

  const std::filesystem::path& dataFolder() const { return dataFolder_; }

 private:
  std::filesystem::path dataFolder_;
};

}  // namespace tarven::store
