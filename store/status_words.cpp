/*
 * Turns a record manager status into a short phrase through one switch and keeps nothing between
 * calls, so the same status gives the same words each time.
 */
#include "store/status_words.h"

#include "store/record_manager.h"

namespace tarven::store {

// The phrases begin in lower case and end without a full stop, so that they can stand inside a
// longer line, after a file's name for instance.
std::string statusInWords(std::int16_t status) {
  switch (status) {
    case status::ok: return "no fault";
    case status::invalidOperation: return "an operation the record manager does not know";
    case status::ioError: return "an input/output error";
    case status::fileNotOpen: return "the file is not open";
    case status::keyNotFound: return "no record with that key";
    case status::duplicateKey: return "a record with that key is there already";
    case status::invalidKeyNumber: return "a key number the file does not have";
    case status::invalidPositioning: return "no current record";
    case status::endOfFile: return "no further record";
    case status::keyNotModifiable: return "a record's key may not change";
    case status::invalidFileName: return "not a file name";
    case status::fileNotFound: return "not found";
    case status::diskFull: return "the disk is full";
    case status::notActive: return "the record manager has stopped";
    case status::keyBufferTooShort: return "the key buffer is too short";
    case status::dataBufferTooShort: return "the record does not fit the file";
    case status::positionBlockTooShort: return "the position block is too short";
    case status::notOurFile: return "damaged or not a keyed file of this program";
    case status::transactionActive: return "a transaction is under way";
    case status::noTransaction: return "no transaction is under way";
    case status::accessDenied: return "permission denied";
    case status::changedElsewhere: return "the record was changed by another program";
    case status::fileLocked: return "in use by another program";
    // A status without a case of its own keeps its number, so that a report still has something to
    // tell. std::to_string takes the 16-bit value as an int and prints digits, not a character: an
    // unlisted -7 would read "status -7".
    default: return "status " + std::to_string(status);
  }
}

}  // namespace tarven::store
