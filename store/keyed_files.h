#pragma once
// The three keyed files and the only routines through which screens and
// reports reach them: one call of the record manager per operation, the
// decoding of a record image into the current record, and its encoding back.
//
// Other folders may use: DataFiles, KeyedFile, RecordOperation,
// inOneTransaction, OpenReport, the layouts and codecs, imageFieldsOf,
// numberAt and putNumberAt (listings and imports of images),
// createKeyedFiles (the file utility, test fixtures).

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_format.h"
#include "store/record_manager.h"
#include "store/records.h"
#include "store/storage_location.h"

namespace tarven::store {

struct KeyedFileLayout {
  std::string_view fileName;
  FileDescription description;
};

// In the order in which they are opened.
inline constexpr std::array<KeyedFileLayout, 3> keyedFileLayouts{{
    {"TRVNMAST.DAT", {masterRecordLength, 0, 5}},
    {"TRVNNAM.DAT", {quoteNameRecordLength, 0, 5}},
    {"TRVNITM.DAT", {quoteItemRecordLength, 0, 9}},
}};

class KeyedFile {
 public:
  // lastStatusOfAnyFile is shared by the files of one DataFiles. The item
  // file keeps its key buffer as the caller set it; the others take the key
  // of each record a get returns.
  KeyedFile(RecordManager& manager, const KeyedFileLayout& layout, std::int16_t& lastStatusOfAnyFile,
            bool keepsCallerKey);

  // One record manager call with this file's position block, record image,
  // data length, key buffer and key number 0. Stores and returns the status.
  // A call that fails for an input/output reason (disk full, read-only file
  // or folder, device error, a file held by another process) raises a
  // Failure instead of returning quietly; only open, close and stop return
  // such a status.
  std::int16_t call(RecordOperation operation);

  // The record manager's merge of many records into this file, where its
  // engine has one (RecordEngine::mergesRecords and mergeRecords). Stores and
  // returns the status; a failure for an input/output reason raises a
  // Failure naming the kind of call that failed, as call does.
  bool mergesRecords() const { return manager_.mergesRecords(); }
  std::int16_t merge(const RecordMerge& merge, MergeCounts& counts);

  const std::string fileName;
  const int recordLength;
  const int keyLength;
  std::vector<std::uint8_t> recordImage;
  std::uint16_t dataLength;
  PositionBlock positionBlock{};
  std::string keyBuffer;  // exactly the key length
  std::int16_t lastStatus = 0;  // of this file's most recent call

 private:
  std::int16_t open();
  [[noreturn, gnu::cold]] void raiseFailure(std::uint16_t code, std::int16_t result) const;

  RecordManager& manager_;
  std::int16_t& lastStatusOfAnyFile_;
  const bool keepsCallerKey_;
  std::vector<std::uint8_t> callerKeyCopy_;  // the key handed over when the caller's is kept
};

// Runs work as one transaction, begun and ended through file; the
// transaction spans all open files, whichever file asks for it. Anything work
// raises, and a failed end, aborts it, leaving every file as it was, and is
// raised on.
template <typename Work>
void inOneTransaction(KeyedFile& file, Work&& work) {
  file.call(RecordOperation::beginTransaction);
  try {
    work();
    file.call(RecordOperation::endTransaction);
  } catch (...) {
    file.call(RecordOperation::abortTransaction);
    throw;
  }
}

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
  // that fails and reports it. Files already opened stay open. A file with
  // another record length or key than its own is refused like one missing.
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
  std::int16_t lastStatus_ = 0;
};

// The record layouts. Texts are cut or padded with blanks to their width and
// come back at full width; doubles are copied bit for bit, least significant
// byte first. An image must be at least the record's length.
MasterRecord decodeMasterRecord(std::span<const std::uint8_t> image);
QuoteNameRecord decodeQuoteNameRecord(std::span<const std::uint8_t> image);
QuoteItemRecord decodeQuoteItemRecord(std::span<const std::uint8_t> image);
void encodeMasterRecord(const MasterRecord& record, std::span<std::uint8_t> image);
void encodeQuoteNameRecord(const QuoteNameRecord& record, std::span<std::uint8_t> image);
void encodeQuoteItemRecord(const QuoteItemRecord& record, std::span<std::uint8_t> image);

// One field of a record image: where it lies, and whether it holds a double
// or text.
struct ImageField {
  std::size_t offset = 0;
  std::size_t width = 0;
  bool isNumber = false;
};

// The fields of the record of this length in their order in its image, as
// the layouts above give them; none for a length that is no record of ours.
std::span<const ImageField> imageFieldsOf(int recordLength);

// The double stored at offset in image, and the storing of one there: least
// significant byte first, whatever the machine.
double numberAt(std::span<const std::uint8_t> image, std::size_t offset);
void putNumberAt(std::span<std::uint8_t> image, std::size_t offset, double value);
// Where one number of a quote item lies in its image, for a walk that
// changes it in record after record without decoding them.
std::size_t quoteItemNumberOffset(double QuoteItemRecord::*field);

struct KeyedFileCreation {
  std::string_view fileName;
  CreateResult result;
};

// Creates the three empty keyed files of the location, in the order of
// keyedFileLayouts: in its data folder, or in its shared database, where the
// schema and its tables are made when missing. An existing file is left as
// it is and reported, and the others are still created.
std::vector<KeyedFileCreation> createKeyedFiles(const StorageLocation& location);

struct FilesCheck {
  // Why no file could be checked: the location holds none of the three, or
  // its folder or database cannot be reached; one line that says what makes
  // it right. Empty otherwise.
  std::string fault;
  // Otherwise one report a file, in the order of keyedFileLayouts.
  std::vector<CheckReport> reports;
};

// Checks the three keyed files of the location as checkKeyedFile does a
// file of the data folder.
FilesCheck checkKeyedFiles(const StorageLocation& location);

}  // namespace tarven::store
