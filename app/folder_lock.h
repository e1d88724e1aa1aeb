#pragma once
// One program a data folder: a lock on each of the folder's three keyed
// files, taken at start-up and held for the whole run. It is on the files
// themselves, on their device and inode, so a second program is refused
// however it reaches them: the same folder by another path, or another
// folder of links to the same files. The kernel lets go of it however the
// program ends, so a program that was killed never locks the files out.
//
// Each lock is an open file description lock on one byte far beyond the
// bytes the record manager locks, so it neither meets the record manager's
// own locks nor the file utility's, which works beside a running program.
// The descriptors stay open until the lock is destroyed: closing any
// descriptor of a file drops every POSIX lock the process holds on it, the
// record manager's included, so the lock must outlive the record manager.
//
// Only main uses this.

#include <array>
#include <filesystem>

namespace tarven {

class DataFolderLock {
 public:
  // Takes the locks without waiting. A keyed file that cannot be opened, or
  // whose file system has no such locks, is not locked and not refused:
  // start-up then reports what it finds as it always does. When another
  // program holds one of the files, nothing is kept locked.
  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // True when another program holds one of the keyed files.
  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  void release();

  std::array<int, 3> descriptors_{-1, -1, -1};
  bool heldElsewhere_ = false;
};

}  // namespace tarven
