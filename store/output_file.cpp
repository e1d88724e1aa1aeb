#include "store/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/file_identity.h"

namespace tarven::store {

namespace {

// Where the chain of symbolic links that starts at path ends: the first path
// on it that is not a link, which need not exist. Gives up, as the system
// does, after 40 links.
std::filesystem::path linkTarget(std::filesystem::path path, int& error) {
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::error_code readError;
    const std::filesystem::path next = std::filesystem::read_symlink(path, readError);
    if (readError) {
      error = readError.value();
      return path;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  error = ELOOP;
  return path;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// The data file whose place in dataFolder path takes, though it may not be
// there: a price list written there would stand in for it.
std::string dataFileNameAt(const std::filesystem::path& path, const std::filesystem::path& dataFolder) {
  struct stat folder {};
  struct stat data {};
  if (::stat(folderOf(path).c_str(), &folder) != 0 || ::stat(dataFolder.c_str(), &data) != 0) return {};
  if (!sameFile(folder, data)) return {};
  for (const std::string_view name : dataFileNames) {
    if (path.filename() == name) return std::string(name);
  }
  return {};
}

// A name no file in folder has yet, hidden, that says whose it is.
std::filesystem::path hiddenNameBeside(const std::filesystem::path& target) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(8, ' ');
  for (char& letter : suffix) letter = letters[random() % (sizeof letters - 1)];
  return folderOf(target) / ("." + target.filename().string() + "." + suffix);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, const std::filesystem::path& dataFolder)
    : shownPath_(path) {
  int error = 0;
  target_ = linkTarget(path, error);
  if (error) {
    failed("cannot write", error);
    return;
  }
  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  std::string dataFile(exists ? dataFileWithStatus(status, dataFolder) : dataFileNameAt(target_, dataFolder));
  if (dataFile.empty() && exists && S_ISDIR(status.st_mode)) {
    fault_ = shownPath_.string() + ": is a folder";
    return;
  }
  if (dataFile.empty() && exists && !S_ISREG(status.st_mode)) {
    straightThrough_ = true;
    descriptor_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) {
      failed("cannot write", errno);
      return;
    }
    // The path may have been turned into a data file since it was looked at.
    if (::fstat(descriptor_, &status) == 0) dataFile = std::string(dataFileWithStatus(status, dataFolder));
  }
  if (!dataFile.empty()) {
    abandon();
    fault_ = shownPath_.string() + ": is the data file " + dataFile + ", which is never written over";
    return;
  }
  if (!straightThrough_) openTemporary(exists ? &status : nullptr);
}

OutputFile::~OutputFile() { abandon(); }

std::string OutputFile::failed(const std::string& what, int error) {
  fault_ = shownPath_.string() + ": " + what + ": " + std::strerror(error);
  abandon();
  return fault_;
}

// The file that takes the target's name keeps the permissions of the one it
// replaces; a new one gets those the user's umask gives.
void OutputFile::openTemporary(const struct stat* replaced) {
  const std::filesystem::path folder = folderOf(target_);
  descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // Where the file system has no files without a name, a hidden one stands in.
  if (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    do {
      namedTemporary_ = hiddenNameBeside(target_);
      descriptor_ = ::open(namedTemporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor_ < 0 && errno == EEXIST);
  }
  if (descriptor_ < 0) {
    namedTemporary_.clear();
    failed("cannot write", errno);
    return;
  }
  if (replaced && ::fchmod(descriptor_, replaced->st_mode & 0777) != 0) failed("cannot write", errno);
}

void OutputFile::abandon() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!namedTemporary_.empty()) ::unlink(namedTemporary_.c_str());
  namedTemporary_.clear();
}

bool OutputFile::write(std::string_view bytes) {
  if (descriptor_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      failed("writing failed", errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string OutputFile::finish() {
  if (descriptor_ < 0) return fault_;
  if (straightThrough_) {
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    return closed != 0 && errno != EINTR ? failed("writing failed", errno) : std::string();
  }
  if (::fsync(descriptor_) != 0) return failed("writing failed", errno);
  if (namedTemporary_.empty()) {
    // A file without a name gets a hidden one first, since a link never
    // replaces a file; the rename that follows does.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    int linked = 0;
    std::filesystem::path name;
    do {
      name = hiddenNameBeside(target_);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    } while (linked != 0 && errno == EEXIST);
    if (linked != 0) return failed("cannot write", errno);
    namedTemporary_ = name;
  }
  if (::rename(namedTemporary_.c_str(), target_.c_str()) != 0) return failed("cannot write", errno);
  namedTemporary_.clear();
  ::close(descriptor_);
  descriptor_ = -1;
  // The new name reaches the disk with its folder.
  const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace tarven::store
