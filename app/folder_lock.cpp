#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tarven {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
  // Close-on-exec, so that a printer command that outlives its job could
  // never keep the folder locked.
  descriptor_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) return;
  int result;
  while ((result = ::flock(descriptor_, LOCK_EX | LOCK_NB)) < 0 && errno == EINTR) {
  }
  heldElsewhere_ = result < 0 && errno == EWOULDBLOCK;
}

DataFolderLock::~DataFolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace tarven
