#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <span>

#include "base/file_identity.h"
#include "store/keyed_files.h"

namespace tarven {

namespace {

// Whether the file with this status is open on one of the descriptors.
bool isOneOf(const struct stat& file, std::span<const int> descriptors) {
  for (int descriptor : descriptors) {
    struct stat other {};
    if (descriptor >= 0 && ::fstat(descriptor, &other) == 0 && sameFile(other, file)) {
      return true;
    }
  }
  return false;
}

// The record manager locks bytes near the first gigabyte of a file; this
// one lies as far from them as a file offset can.
constexpr off_t lockedByte = std::numeric_limits<off_t>::max() - 1;

static_assert(store::keyedFileLayouts.size() == 3);

// Locks one file through a descriptor of its own, left in descriptor (-1 when
// the file is not locked); false only when another program holds it. A file
// that may only be read is locked for reading, which still keeps out any
// program that could write it. A file already locked here under another name
// is left alone: two locks of this program on it would meet each other.
// Close-on-exec, so that a printer command that outlives its job could never
// keep the file locked.
bool lockFile(const std::filesystem::path& path, int& descriptor, std::span<const int> lockedBefore) {
  short type = F_WRLCK;
  descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && (errno == EACCES || errno == EROFS)) {
    type = F_RDLCK;
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (descriptor < 0) return true;
  // Nothing but this descriptor has the file open yet, so closing it here
  // cannot drop anybody's lock.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || isOneOf(status, lockedBefore)) {
    ::close(descriptor);
    descriptor = -1;
    return true;
  }
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = lockedByte;
  lock.l_len = 1;
  if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return true;
  const bool held = errno == EAGAIN || errno == EACCES;
  ::close(descriptor);
  descriptor = -1;
  return !held;
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
  for (std::size_t file = 0; file < descriptors_.size(); ++file) {
    const std::filesystem::path path = folder / store::keyedFileLayouts[file].fileName;
    const std::span<const int> lockedBefore(descriptors_.data(), file);
    if (!lockFile(path, descriptors_[file], lockedBefore)) {
      heldElsewhere_ = true;
      // The program ends without opening any keyed file.
      release();
      return;
    }
  }
}

DataFolderLock::~DataFolderLock() { release(); }

void DataFolderLock::release() {
  for (int& descriptor : descriptors_) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
  }
}

}  // namespace tarven
