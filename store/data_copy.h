#pragma once
// Copying the five data files (the three keyed files and the two settings
// files) from one location to another: a data folder or a shared database
// either way, all or nothing.
//
// Other folders may use: CopyReport, copyDataFiles (the file utility),
// settleCutShortCopies (the program).
// CopySource and CopyFailure are for the two kinds of target in store/.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "store/storage_location.h"

namespace tarven::store {

struct CopyReport {
  // Why nothing was copied; empty when everything was.
  std::string failure;
  // Set with failure when the copy was made all the same, but some of its
  // files could not be put in place: they wait in the target, and the next
  // use of it puts them there.
  bool madeButNotInPlace = false;
  // The records of each keyed file, in the order of keyedFileLayouts.
  std::array<std::int64_t, 3> records{};
  // Whether each settings file, in the order of settingsFileNames, was there
  // to copy.
  std::array<bool, 2> settingsCopied{};
};

// Copies the five files from one location to the other, all together or not
// at all: a copy that fails, or is killed, leaves the target as it was, and
// can simply be run again. The target's keyed files must hold no records
// (empty ones, as tarven-files create makes them, are filled) and it must
// hold no settings files.
CopyReport copyDataFiles(const StorageLocation& from, const StorageLocation& to);

// A copy that fails or is cut short before it is made leaves the target as
// it was; one cut short after it is made, while its files were put in place,
// is put in place by the next use of the target. Either is settled by
// whatever next uses the target through the store; the program settles its
// data folder before it looks at it.
void settleCutShortCopies(const StorageLocation& location);

// What a target cannot take; it has changed nothing when it is raised.
class CopyFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A copy made whose files could not all be put in place.
class CopyNotInPlace : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The source of a copy as its target reads it.
class CopySource {
 public:
  virtual ~CopySource() = default;
  // Hands every record image of the keyed file (its index in
  // keyedFileLayouts) to take, in key order; a file that cannot be read
  // raises a CopyFailure.
  virtual void eachRecord(std::size_t file, const std::function<void(std::span<const std::uint8_t>)>& take) = 0;
  // The bytes of the settings file (its index in settingsFileNames), none
  // when the source has none.
  virtual const std::optional<std::string>& settingsBytes(std::size_t file) const = 0;
};

}  // namespace tarven::store
