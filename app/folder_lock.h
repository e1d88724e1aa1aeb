#pragma once
// One program a data folder: an advisory lock on the folder itself, taken at
// start-up and held for the whole run. The kernel lets go of it however the
// program ends, so a program that was killed never locks the folder out.
//
// The lock is flock(2) on the folder, not on a file in it: it adds no file
// to the folder, and it stays clear of the record manager, whose locks on
// the keyed files are fcntl locks, which flock locks do not touch (and
// closing a descriptor of a keyed file to take one would drop them). The
// file utility takes no lock, so it works beside a running program.
//
// Only main uses this.

#include <filesystem>

namespace tarven {

class DataFolderLock {
 public:
  // Takes the lock without waiting. A folder that cannot be opened, or
  // whose file system has no such locks, is not locked and not refused:
  // start-up then reports what it finds there as it always does.
  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // True when another program holds the folder.
  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  int descriptor_ = -1;
  bool heldElsewhere_ = false;
};

}  // namespace tarven
