// The record layouts byte for byte, and writes that fail on the way to disk.

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstring>

#include "base/failure.h"
#include "doubles/scripted_console.h"
#include "store/fault_injection.h"
#include "store/file_format.h"
#include "store_fixture.h"
#include "ui/messages.h"

namespace tarven::store::testing_store {
namespace {

using Op = RecordOperation;

// Pins the stored bytes of the three record types, then what a failed write leaves behind. The
// layout tests encode a record into a buffer and read it with textAt and bitsAt, independently of
// the decoder. The EveryBackend tests send records through the store and back. FailingWrites takes
// the images of the master file before a write, makes the write fail through an injected fault or
// a read-only file, and expects the matching Failure code. After an injected fault the images must
// be unchanged.
std::string textAt(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t width) {
  return {image.begin() + static_cast<std::ptrdiff_t>(offset),
          image.begin() + static_cast<std::ptrdiff_t>(offset + width)};
}

// Puts eight bytes together by shifting, lowest byte first, so the result does not depend on the
// byte order of the machine. Each byte is widened to 64 bits before the shift, which goes up to 56
// places and would not fit an int.
std::uint64_t bitsAt(const std::vector<std::uint8_t>& image, std::size_t offset) {
  std::uint64_t bits = 0;
  for (std::size_t byte = 0; byte < 8; ++byte) bits |= std::uint64_t{image[offset + byte]} << (8 * byte);
  return bits;
}

TEST(RecordLayouts, EveryFieldLiesAtItsOffsetAndDoublesLeastSignificantByteFirst) {
  std::vector<std::uint8_t> master(masterRecordLength);
  encodeMasterRecord({"12", "CONCRETE", "CY", 1.5, 2.5, 3.5, 4.5, 5.5}, master);
  // The texts take 5 + 30 + 2 = 37 bytes, so the first double starts at 37 and the fifth at 37 + 4
  // * 8 = 69.
  EXPECT_EQ(textAt(master, 0, 37), "12   CONCRETE                      CY");
  EXPECT_EQ(master[37], 0x00);  // 1.5 is 3FF8000000000000
  // The first and last bytes of the double are looked at directly, so that a mistake in bitsAt
  // cannot hide a reversed byte order.
  EXPECT_EQ(master[44], 0x3F);
  EXPECT_EQ(bitsAt(master, 37), std::bit_cast<std::uint64_t>(1.5));
  EXPECT_EQ(bitsAt(master, 69), std::bit_cast<std::uint64_t>(5.5));

  std::vector<std::uint8_t> quote(quoteNameRecordLength);
  encodeQuoteNameRecord({"7", "SMITH", "GARAGE", 0.06, 21.0}, quote);
  EXPECT_EQ(textAt(quote, 0, 55), "7    SMITH                    GARAGE                   ");
  // The sales tax rate comes first although the screens show it second.
  EXPECT_EQ(bitsAt(quote, 55), std::bit_cast<std::uint64_t>(0.06));
  EXPECT_EQ(bitsAt(quote, 63), std::bit_cast<std::uint64_t>(21.0));

  std::vector<std::uint8_t> item(quoteItemRecordLength);
  encodeQuoteItemRecord({"7", "0003", "FORMS", "SF", 1, 2, 3, 4, 5, 6}, item);
  // Here the texts take 5 + 4 + 30 + 2 = 41 bytes, and the sixth double lies at 41 + 5 * 8 = 81.
  EXPECT_EQ(textAt(item, 0, 41), "7    0003FORMS                         SF");
  EXPECT_EQ(bitsAt(item, 41), std::bit_cast<std::uint64_t>(1.0));
  EXPECT_EQ(bitsAt(item, 81), std::bit_cast<std::uint64_t>(6.0));
}

TEST_P(EveryBackend, TextsAreStoredCutOrPaddedToTheirWidthAndLoadedAtFullWidth) {
  const std::string thirtyOne = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  // Both texts are one character too long, six for a number of five and 31 for a description of
  // 30. The record must then be found under the cut number "12345".
  insertMaster(*files, "123456", thirtyOne);
  files->setMasterKey("12345");
  ASSERT_EQ(files->masterFile.call(Op::getEqual), 0);
  files->loadMasterRecord();
  EXPECT_EQ(files->currentMaster.masterNumber, "12345");
  EXPECT_EQ(files->currentMaster.description, thirtyOne.substr(0, 30));
  EXPECT_EQ(files->currentMaster.unit, "  ");

  files->setItemKey("123456", "12345");
  // Each part of the key is cut by itself, "123456" to five characters and "12345" to four, and
  // the two are joined without a separator.
  EXPECT_EQ(files->quoteItemFile.keyBuffer, "123451234");
  files->setQuoteNameKey("9");
  EXPECT_EQ(files->quoteNameFile.keyBuffer, "9    ");
}

TEST_P(EveryBackend, DoublesComeBackFromDiskBitForBit) {
  const std::uint64_t patterns[] = {
      0x0000000000000000,  // 0
      0x8000000000000000,  // -0
      0x3FB999999999999A,  // 0.1
      0x0000000000000001,  // the smallest subnormal
      0x800FFFFFFFFFFFFF,  // the largest negative subnormal
      0x7FEFFFFFFFFFFFFF,  // the largest finite
      0xFFF0000000000000,  // minus infinity
      0x7FF8000000000123,  // a quiet NaN with a payload
      0x7FF0000000000001,  // a signalling NaN
      0xFFFFFFFFFFFFFFFF,  // a negative NaN with every payload bit set
  };
  char itemNumber = 'A';
  for (const std::uint64_t bits : patterns) {
    const double value = std::bit_cast<double>(bits);
    // The items are named A, B, C and so on, so key order is the order of the patterns and
    // images[index] belongs to patterns[index].
    const std::string item(1, itemNumber++);
    insertItem(*files, "1", item);
    files->setItemKey("1", item);
    ASSERT_EQ(files->quoteItemFile.call(Op::getEqual), 0);
    files->loadQuoteItemRecord();
    QuoteItemRecord record = files->currentQuoteItem;
    record.laborCost = record.equipmentCost = record.materialCost = record.outsideCost = record.price = value;
    record.quantity = value;
    files->storeQuoteItemRecord(record);
    // The update applies to the record that getEqual has just found, so the insert and the lookup
    // have to come first.
    ASSERT_EQ(files->quoteItemFile.call(Op::update), 0);
  }
  const auto images = imagesOnDisk(location(), quoteItemIndex);
  ASSERT_EQ(images.size(), std::size(patterns));
  for (std::size_t index = 0; index < images.size(); ++index) {
    const QuoteItemRecord record = decodeQuoteItemRecord(images[index]);
    SCOPED_TRACE(::testing::Message() << std::hex << patterns[index]);
    for (const double field : {record.laborCost, record.equipmentCost, record.materialCost, record.outsideCost,
                               record.price, record.quantity}) {
      // Compared as bits, because as doubles a NaN differs even from itself and -0 equals 0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(field), patterns[index]);
    }
  }
}

class FailingWrites : public StoreTest {
 protected:
  FailingWrites() {
    for (const char* number : {"1", "2", "3"}) insertMaster(*files, number, "BEFORE");
    before = imagesOnDisk(folder.path(), masterIndex);
  }
  // The fault is set through a free function and outlives the fixture. Clearing it here keeps it
  // out of the next test even when an ASSERT leaves this one early.
  ~FailingWrites() override { testing::clearWriteFault(); }

  // Each kind of write, prepared up to its call.
  std::int16_t write(Op operation) {
    // An insert needs a number not yet in the file, 4. The other operations act on a current
    // record, so record 2 is looked up first.
    if (operation == Op::insert) {
      files->storeMasterRecord({"4", "NEW", "EA", 0, 0, 0, 0, 0});
    } else {
      files->setMasterKey("2");
      EXPECT_EQ(files->masterFile.call(Op::getEqual), 0);
      files->storeMasterRecord({"2", "CHANGED", "EA", 0, 0, 0, 0, 0});
    }
    return files->masterFile.call(operation);
  }

  std::vector<std::vector<std::uint8_t>> before;
};

TEST_F(FailingWrites, AFullDiskReachesTheErrorTrapAndTheFileKeepsWhatItHeld) {
  testing::failWritesWith(testing::WriteFault::diskFull);
  // Stays 0 if nothing is thrown, so a write that goes through by mistake fails the ASSERT below.
  int code = 0;
  try {
    write(Op::insert);
  } catch (const Failure& failure) {
    code = failure.code();
  }
  ASSERT_EQ(code, failure::diskFull);

  ui::ScriptedConsole console;
  ui::FieldForm form;
  // The key is queued beforehand because errorTrap does not return: it ends by throwing
  // ProgramExit.
  console.type("<Enter>");
  EXPECT_THROW(ui::errorTrap(console, form, code), ProgramExit);
  EXPECT_EQ(console.text(21, 26, 41), "DISK FULL ERROR!");

  testing::clearWriteFault();
  EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
  EXPECT_TRUE(checkKeyedFile(folder / "TRVNMAST.DAT", keyedFileLayouts[0].description).passed());
}

// Like the fault loops of SQLite's own tests: fail the first step that
// changes the disk, then the second, and so on, until the write goes through;
// after every failure the file must hold exactly what it held before.
class FailingAtEveryStep : public FailingWrites, public ::testing::WithParamInterface<Op> {};

TEST_P(FailingAtEveryStep, LeavesTheFileAsItWas) {
  // steps is how many changes to the disk succeed before one fails. If a write makes three, the
  // passes with 0, 1 and 2 fail, and the pass with 3 goes through and ends the loop.
  for (int steps = 0;; ++steps) {
    SCOPED_TRACE(::testing::Message() << "failing after " << steps << " steps");
    testing::failWritesWith(testing::WriteFault::deviceError, steps);
    bool failed = false;
    try {
      EXPECT_EQ(write(GetParam()), 0);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), failure::deviceIoError);
      failed = true;
    }
    testing::clearWriteFault();
    if (!failed) break;
    EXPECT_EQ(imagesOnDisk(folder.path(), masterIndex), before);
    // Keeps the loop from running for ever if the fault strikes however many steps are allowed.
    ASSERT_LT(steps, 100) << "the write never went through";
    // The error trap would end the program here; the next run opens afresh.
    reopen();
  }
  // Without this, a write that reported success and changed nothing would pass.
  EXPECT_NE(imagesOnDisk(folder.path(), masterIndex), before) << "the write went through in the end";
}

INSTANTIATE_TEST_SUITE_P(Writes, FailingAtEveryStep, ::testing::Values(Op::insert, Op::update, Op::deleteRecord));

TEST_F(FailingWrites, AWriteToAReadOnlyFileReachesTheErrorTrap) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes to read-only files";
  // The files are closed before the permissions change, since a descriptor already open for
  // writing keeps that right. The data files go before the manager they are built on.
  files.reset();
  manager.reset();
  std::filesystem::permissions(folder / "TRVNMAST.DAT", std::filesystem::perms::owner_read);
  reopen();
  try {
    write(Op::update);
    ADD_FAILURE() << "the write was not refused";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), failure::permissionDenied);
  }
}

}  // namespace
}  // namespace tarven::store::testing_store
