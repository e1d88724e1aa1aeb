#pragma once
// The three keyed files and the only routines through which screens and
// reports reach them: one call of the record manager per operation, the
// decoding of a record image into the current record, and its encoding back.
//
// Other folders may use: DataFiles, KeyedFile, RecordOperation, OpenReport.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_manager.h"
#include "store/records.h"

namespace tarven::store {

class KeyedFile {
 public:
  KeyedFile(RecordManager& manager, std::string fileName, int recordLength, int keyLength);

  // One record manager call with this file's position block, record image,
  // data length, key buffer and key number 0. Stores and returns the status.
  // A write that fails for an input/output reason (disk full, read-only,
  // device error) raises a Failure instead of returning quietly.
  std::int16_t call(RecordOperation operation);

  const std::string fileName;
  const int recordLength;
  std::vector<std::uint8_t> recordImage;
  std::uint16_t dataLength;
  PositionBlock positionBlock{};
  std::string keyBuffer;  // exactly the key length
  std::int16_t lastStatus = 0;

 private:
  RecordManager& manager_;
};

// Which file failed to open, and with which status.
struct OpenReport {
  enum class Failed { None, Master, QuoteName, QuoteItem };
  Failed failed = Failed::None;
  std::int16_t status = 0;
};

class DataFiles {
 public:
  // The file names are looked for in the record manager's data folder.
  explicit DataFiles(RecordManager& manager);

  // Opens master, quote name, quote item in that order; stops at the first
  // that fails and reports it. Files already opened stay open.
  OpenReport openDataFiles();
  // Closes quote names, quote items, master, then stops the record manager.
  void closeDataFiles();

  // Key buffers, fitted with blanks or cut to their width.
  void setMasterKey(std::string_view number);
  void setQuoteNameKey(std::string_view number);
  void setItemKey(std::string_view quoteNumber, std::string_view itemNumber);

  void loadMasterRecord();
  void loadQuoteNameRecord();
  void loadQuoteItemRecord();
  void storeMasterRecord(const MasterRecord& record);
  void storeQuoteNameRecord(const QuoteNameRecord& record);
  void storeQuoteItemRecord(const QuoteItemRecord& record);

  // Status of the most recent call on any file.
  std::int16_t lastStatus() const { return lastStatus_; }

  KeyedFile masterFile;
  KeyedFile quoteNameFile;
  KeyedFile quoteItemFile;

  MasterRecord currentMaster;
  QuoteNameRecord currentQuoteName;
  QuoteItemRecord currentQuoteItem;

 private:
  RecordManager& manager_;
  std::int16_t lastStatus_ = 0;
  friend class KeyedFile;
};

}  // namespace tarven::store
