#include "store/keyed_files.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "store/status_words.h"
#include "store/storage_backend.h"

namespace tarven::store {

namespace {

// Reads the fields of an image one after another, in record order.
class ImageReader {
 public:
  explicit ImageReader(std::span<const std::uint8_t> image) : image_(image) {}

  void text(std::string& value, std::size_t width) {
    const auto field = image_.subspan(offset_, width);
    offset_ += width;
    // Copied over the string's own characters, which are as many after the
    // first record: the string keeps its buffer and copies a fixed width.
    value.resize(width);
    std::memcpy(value.data(), field.data(), width);
  }

  void number(double& value) {
    value = numberAt(image_, offset_);
    offset_ += 8;
  }

  std::size_t offset() const { return offset_; }

 private:
  std::span<const std::uint8_t> image_;
  std::size_t offset_ = 0;
};

// Writes the fields of an image one after another, in record order.
class ImageWriter {
 public:
  explicit ImageWriter(std::span<std::uint8_t> image) : image_(image) {}

  void text(std::string_view value, std::size_t width) {
    const std::string field = fitText(value, width);
    std::copy(field.begin(), field.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ += width;
  }

  // Byte by byte rather than a copy of the double, so that the file is the
  // same whatever the byte order of the machine that writes it.
  void number(double value) {
    putNumberAt(image_, offset_, value);
    offset_ += 8;
  }

  std::size_t offset() const { return offset_; }

 private:
  std::span<std::uint8_t> image_;
  std::size_t offset_ = 0;
};

std::span<std::uint8_t> bytesOf(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

bool isInputOutputFailure(std::int16_t result) {
  return result == status::ioError || result == status::diskFull || result == status::accessDenied ||
         result == status::fileLocked;
}

int failureCodeFor(std::int16_t result) {
  switch (result) {
    case status::diskFull: return failure::diskFull;
    case status::accessDenied: return failure::permissionDenied;
    case status::fileLocked: return failure::pathAccessError;
    default: return failure::deviceIoError;
  }
}

}  // namespace

namespace {

// The fields of each record in their order in its image, for reading and
// writing alike, so that the two can never disagree.
template <typename Record, typename Image>
void masterFields(Record& record, Image& image) {
  image.text(record.masterNumber, 5);
  image.text(record.description, 30);
  image.text(record.unit, 2);
  image.number(record.laborCost);
  image.number(record.equipmentCost);
  image.number(record.materialCost);
  image.number(record.outsideCost);
  image.number(record.price);
}

// The sales tax rate stands before the labor rate, although the screens show
// the labor rate first.
template <typename Record, typename Image>
void quoteNameFields(Record& record, Image& image) {
  image.text(record.quoteNumber, 5);
  image.text(record.name, 25);
  image.text(record.description, 25);
  image.number(record.salesTaxRate);
  image.number(record.laborRate);
}

template <typename Record, typename Image>
void quoteItemFields(Record& record, Image& image) {
  image.text(record.quoteNumber, 5);
  image.text(record.itemNumber, 4);
  image.text(record.description, 30);
  image.text(record.unit, 2);
  image.number(record.laborCost);
  image.number(record.equipmentCost);
  image.number(record.materialCost);
  image.number(record.outsideCost);
  image.number(record.price);
  image.number(record.quantity);
}

}  // namespace

namespace {

// Notes where each field lies instead of reading or writing it.
class FieldCollector {
 public:
  void text(const std::string&, std::size_t width) { add(width, false); }
  void number(const double&) { add(8, true); }
  std::vector<ImageField> fields;

 private:
  void add(std::size_t width, bool isNumber) {
    const std::size_t offset = fields.empty() ? 0 : fields.back().offset + fields.back().width;
    fields.push_back({offset, width, isNumber});
  }
};

template <typename Record>
std::vector<ImageField> collectFields(void (*fieldsOfRecord)(const Record&, FieldCollector&)) {
  FieldCollector collector;
  fieldsOfRecord(Record{}, collector);
  return collector.fields;
}

}  // namespace

std::span<const ImageField> imageFieldsOf(int recordLength) {
  static const std::vector<ImageField> master = collectFields<MasterRecord>(masterFields);
  static const std::vector<ImageField> quoteName = collectFields<QuoteNameRecord>(quoteNameFields);
  static const std::vector<ImageField> quoteItem = collectFields<QuoteItemRecord>(quoteItemFields);
  switch (recordLength) {
    case masterRecordLength: return master;
    case quoteNameRecordLength: return quoteName;
    case quoteItemRecordLength: return quoteItem;
    default: return {};
  }
}

// The eight bytes of a number lie lowest first, whatever the machine: one
// load or store on a machine that orders them so, as most do.
double numberAt(std::span<const std::uint8_t> image, std::size_t offset) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, image.data() + offset, sizeof bits);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  return std::bit_cast<double>(bits);
}

void putNumberAt(std::span<std::uint8_t> image, std::size_t offset, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  std::memcpy(image.data() + offset, &bits, sizeof bits);
}

namespace {

// Notes the offset of one number of a record as its fields go by.
class NumberFinder {
 public:
  explicit NumberFinder(const double& wanted) : wanted_(&wanted) {}
  void text(const std::string&, std::size_t width) { offset_ += width; }
  void number(const double& value) {
    if (&value == wanted_) found = offset_;
    offset_ += 8;
  }
  std::size_t found = 0;

 private:
  const double* wanted_;
  std::size_t offset_ = 0;
};

}  // namespace

std::size_t quoteItemNumberOffset(double QuoteItemRecord::*field) {
  const QuoteItemRecord record;
  NumberFinder finder(record.*field);
  quoteItemFields(record, finder);
  return finder.found;
}

namespace {

// Reads or writes a whole image through the fields of its record, which must
// fill the image exactly.
template <typename Record, typename Fields>
void decodeImageInto(Record& record, std::span<const std::uint8_t> image, [[maybe_unused]] int recordLength,
                     Fields fields) {
  ImageReader reader(image);
  fields(record, reader);
  assert(reader.offset() == static_cast<std::size_t>(recordLength));
}

template <typename Record, typename Fields>
Record decodeImage(std::span<const std::uint8_t> image, int recordLength, Fields fields) {
  Record record;
  decodeImageInto(record, image, recordLength, fields);
  return record;
}

template <typename Record, typename Fields>
void encodeImage(const Record& record, std::span<std::uint8_t> image, [[maybe_unused]] int recordLength,
                 Fields fields) {
  ImageWriter writer(image);
  fields(record, writer);
  assert(writer.offset() == static_cast<std::size_t>(recordLength));
}

}  // namespace

MasterRecord decodeMasterRecord(std::span<const std::uint8_t> image) {
  return decodeImage<MasterRecord>(image, masterRecordLength, [](auto& r, auto& i) { masterFields(r, i); });
}

void encodeMasterRecord(const MasterRecord& record, std::span<std::uint8_t> image) {
  encodeImage(record, image, masterRecordLength, [](auto& r, auto& i) { masterFields(r, i); });
}

QuoteNameRecord decodeQuoteNameRecord(std::span<const std::uint8_t> image) {
  return decodeImage<QuoteNameRecord>(image, quoteNameRecordLength, [](auto& r, auto& i) { quoteNameFields(r, i); });
}

void encodeQuoteNameRecord(const QuoteNameRecord& record, std::span<std::uint8_t> image) {
  encodeImage(record, image, quoteNameRecordLength, [](auto& r, auto& i) { quoteNameFields(r, i); });
}

QuoteItemRecord decodeQuoteItemRecord(std::span<const std::uint8_t> image) {
  return decodeImage<QuoteItemRecord>(image, quoteItemRecordLength, [](auto& r, auto& i) { quoteItemFields(r, i); });
}

void encodeQuoteItemRecord(const QuoteItemRecord& record, std::span<std::uint8_t> image) {
  encodeImage(record, image, quoteItemRecordLength, [](auto& r, auto& i) { quoteItemFields(r, i); });
}

KeyedFile::KeyedFile(RecordManager& manager, const KeyedFileLayout& layout, std::int16_t& lastStatusOfAnyFile,
                     bool keepsCallerKey)
    : fileName(layout.fileName),
      recordLength(layout.description.recordLength),
      keyLength(layout.description.keyLength),
      recordImage(static_cast<std::size_t>(recordLength), 0),
      dataLength(static_cast<std::uint16_t>(recordLength)),
      keyBuffer(static_cast<std::size_t>(keyLength), ' '),
      manager_(manager),
      lastStatusOfAnyFile_(lastStatusOfAnyFile),
      keepsCallerKey_(keepsCallerKey) {
  callerKeyCopy_.reserve(keyBuffer.size());
}

std::int16_t KeyedFile::call(RecordOperation operation) {
  std::uint16_t code = static_cast<std::uint16_t>(operation);
  std::int16_t result = status::ok;
  std::int16_t keyNumber = 0;
  if (operation == RecordOperation::open) {
    result = open();
  } else if (keepsCallerKey_) {
    // The item file's key parts are handed over as a copy, so that the key a
    // get returns does not overwrite them. getNext and getFirst read no key,
    // so for them the copy need not be brought up to date.
    const bool readsKey = operation != RecordOperation::getNext && operation != RecordOperation::getFirst;
    if (readsKey || callerKeyCopy_.size() != keyBuffer.size()) {
      callerKeyCopy_.assign(keyBuffer.begin(), keyBuffer.end());
    }
    manager_.recordManagerCall(code, result, positionBlock, recordImage, dataLength, callerKeyCopy_, keyNumber);
  } else {
    manager_.recordManagerCall(code, result, positionBlock, recordImage, dataLength, bytesOf(keyBuffer), keyNumber);
  }
  lastStatus = result;
  lastStatusOfAnyFile_ = result;

  const bool endsSomething = operation == RecordOperation::open || operation == RecordOperation::close ||
                             operation == RecordOperation::stop;
  if (result != status::ok && !endsSomething && isInputOutputFailure(result)) raiseFailure(code, result);
  return result;
}

std::int16_t KeyedFile::merge(const RecordMerge& merge, MergeCounts& counts) {
  const MergeStatus merged = manager_.mergeRecords(positionBlock, merge, counts);
  lastStatus = merged.status;
  lastStatusOfAnyFile_ = merged.status;
  if (isInputOutputFailure(merged.status)) raiseFailure(static_cast<std::uint16_t>(merged.failedAt), merged.status);
  return merged.status;
}

std::int16_t KeyedFile::open() {
  std::uint16_t code = static_cast<std::uint16_t>(RecordOperation::open);
  std::int16_t result = status::ok;
  std::int16_t keyNumber = 0;
  // Open takes the file name ended by a binary zero where other operations
  // take the key.
  std::string name = fileName + '\0';
  manager_.recordManagerCall(code, result, positionBlock, recordImage, dataLength, bytesOf(name), keyNumber);
  // The open takes the record length from the caller; the key it can only
  // check once the file has described itself.
  if (result == status::ok && manager_.fileDescription(positionBlock) != FileDescription{recordLength, 0, keyLength}) {
    call(RecordOperation::close);
    result = status::notOurFile;
  }
  return result;
}

namespace {

// What a failed call was doing, as its report says it.
std::string operationInWords(std::uint16_t code) {
  switch (static_cast<RecordOperation>(code)) {
    case RecordOperation::insert: return "adding a record";
    case RecordOperation::update: return "changing a record";
    case RecordOperation::deleteRecord: return "deleting a record";
    case RecordOperation::beginTransaction:
    case RecordOperation::endTransaction:
    case RecordOperation::abortTransaction: return "a change of several records";
    default: return "reading";
  }
}

}  // namespace

void KeyedFile::raiseFailure(std::uint16_t code, std::int16_t result) const {
  throw Failure(failureCodeFor(result), fileName + ": " + operationInWords(code) + " failed: " +
                                            statusInWords(result) + " (status " + std::to_string(result) + ")");
}

DataFiles::DataFiles(RecordManager& manager)
    : masterFile(manager, keyedFileLayouts[0], lastStatus_, false),
      quoteNameFile(manager, keyedFileLayouts[1], lastStatus_, false),
      quoteItemFile(manager, keyedFileLayouts[2], lastStatus_, true) {}

OpenReport DataFiles::openDataFiles() {
  const std::array<std::pair<KeyedFile*, OpenReport::Failed>, 3> order{{
      {&masterFile, OpenReport::Failed::Master},
      {&quoteNameFile, OpenReport::Failed::QuoteName},
      {&quoteItemFile, OpenReport::Failed::QuoteItem},
  }};
  for (const auto& [file, failed] : order) {
    file->dataLength = static_cast<std::uint16_t>(file->recordLength);
    const std::int16_t result = file->call(RecordOperation::open);
    if (result != status::ok) return {failed, result};
  }
  return {};
}

void DataFiles::closeDataFiles() {
  quoteNameFile.call(RecordOperation::close);
  quoteItemFile.call(RecordOperation::close);
  masterFile.call(RecordOperation::close);
  masterFile.call(RecordOperation::stop);
}

void DataFiles::setMasterKey(std::string_view number) { masterFile.keyBuffer = fitText(number, 5); }

void DataFiles::setQuoteNameKey(std::string_view number) { quoteNameFile.keyBuffer = fitText(number, 5); }

void DataFiles::setItemKey(std::string_view quoteNumber, std::string_view itemNumber) {
  quoteItemFile.keyBuffer = fitText(quoteNumber, 5) + fitText(itemNumber, 4);
}

void DataFiles::loadMasterRecord() { currentMaster = decodeMasterRecord(masterFile.recordImage); }

void DataFiles::loadQuoteNameRecord() { currentQuoteName = decodeQuoteNameRecord(quoteNameFile.recordImage); }

// Into the record there already, keeping the buffers of its texts, so that a
// walk that loads record after record allocates nothing.
void DataFiles::loadQuoteItemRecord() {
  decodeImageInto(currentQuoteItem, quoteItemFile.recordImage, quoteItemRecordLength,
                  [](auto& r, auto& i) { quoteItemFields(r, i); });
}

void DataFiles::storeMasterRecord(const MasterRecord& record) { encodeMasterRecord(record, masterFile.recordImage); }

void DataFiles::storeQuoteNameRecord(const QuoteNameRecord& record) {
  encodeQuoteNameRecord(record, quoteNameFile.recordImage);
}

void DataFiles::storeQuoteItemRecord(const QuoteItemRecord& record) {
  encodeQuoteItemRecord(record, quoteItemFile.recordImage);
}

std::vector<KeyedFileCreation> createKeyedFiles(const StorageLocation& location) {
  return makeStorageBackend(location)->createKeyedFiles();
}

FilesCheck checkKeyedFiles(const StorageLocation& location) { return makeStorageBackend(location)->checkKeyedFiles(); }

FilesCheck filesCheckOf(std::vector<CheckReport> reports, std::string noneThere) {
  const bool none = std::all_of(reports.begin(), reports.end(), [](const CheckReport& report) {
    return report.fault == noSuchFile;
  });
  if (none) return {std::move(noneThere), {}};
  return {{}, std::move(reports)};
}

}  // namespace tarven::store
