// The five data files in a data folder: the keyed files as SQLite files, the
// settings files as files of one line, each replaced whole.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "store/sqlite_records.h"
#include "store/storage_backend.h"

namespace tarven::store {

namespace {

// Far more than any line the writer makes (a name and eleven numbers of at
// most some 330 characters each), so that a huge or endless file is read no
// further than this.
constexpr std::size_t readLimit = 64 * 1024;

// The file's first bytes, up to one past the read limit, so that a longer
// file shows as one with something after its line. Nothing when it cannot be
// opened or read. Non-blocking, so that a pipe in the file's place cannot
// hang the program.
std::optional<std::string> readSettingsFile(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string content(readLimit + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    ssize_t got = ::read(descriptor, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  content.resize(filled);
  return content;
}

// Counts the system steps of a save and lets the fault hook fail any of them.
class SaveSteps {
 public:
  explicit SaveSteps(const SaveFaultHook& hook) : hook_(hook) {}

  // Runs one step, a call that returns a negative number with errno set when
  // it fails; gives back its error number, 0 when it succeeded.
  template <class SystemCall>
  int run(SystemCall call) {
    ++step_;
    if (hook_) {
      if (int injected = hook_(step_)) return injected;
    }
    return call() < 0 ? errno : 0;
  }

 private:
  const SaveFaultHook& hook_;
  int step_ = 0;
};

int writeWhole(int descriptor, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(descriptor, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return -1;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A crash or a full disk halfway must never leave half a settings file, so
// the line goes to a new file beside the old one, reaches the disk, and only
// then takes the old file's name.
void replaceSettingsFile(const std::filesystem::path& dataFolder, const char* fileName, const std::string& line,
                         const SaveFaultHook& faultHook) {
  std::filesystem::path target = dataFolder / fileName;
  std::filesystem::path temporary = target;
  temporary += ".new";

  SaveSteps steps(faultHook);
  int descriptor = -1;
  auto fail = [&](int error) {
    if (descriptor >= 0) ::close(descriptor);
    ::unlink(temporary.c_str());
    raiseSystemFailure(error, std::string("saving ") + fileName);
  };
  if (int error = steps.run([&] {
        return descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      })) {
    fail(error);
  }
  if (int error = steps.run([&] { return writeWhole(descriptor, line); })) fail(error);
  if (int error = steps.run([&] { return ::fsync(descriptor); })) fail(error);
  if (int error = steps.run([&] {
        int closed = ::close(descriptor);
        descriptor = -1;
        return closed < 0 && errno == EINTR ? 0 : closed;
      })) {
    fail(error);
  }
  if (int error = steps.run([&] { return ::rename(temporary.c_str(), target.c_str()); })) fail(error);

  // The rename itself reaches the disk with the folder. Should that fail,
  // the old file or the new one is there whole, so it is not a failure.
  int folder = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

// ---- Checking ----

FilesCheck checkFolderFiles(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return {folder.string() + ": no such folder", {}};
  std::vector<CheckReport> reports;
  for (const KeyedFileLayout& layout : keyedFileLayouts) {
    reports.push_back(checkKeyedFile(folder / layout.fileName, layout.description));
  }
  return filesCheckOf(std::move(reports), folder.string() + " holds none of the keyed files; tarven-files create " +
                                              folder.string() + " makes them");
}

// ---- Receiving a copy ----

[[noreturn]] void failWith(const std::filesystem::path& path, const char* what, int error) {
  throw CopyFailure(path.string() + ": " + what + ": " + std::strerror(error));
}

// A hidden folder inside the target where a copy makes its files before it
// puts them in place. It is locked while the copy runs, so that a later copy
// can tell the folder of one whose process is gone, and removes it. Nothing
// outside it needs what it holds: the record manager's journals of the files
// made in it lie in it too, and a transaction that also fills files in place
// keeps its own journal beside those (copyRecords).
constexpr std::string_view stagingPrefix = ".tarven-copy-";

class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& target) {
    std::string pattern = (target / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) failWith(target, "cannot write", errno);
    path_ = pattern;
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
      const int error = errno;
      remove();
      failWith(target, "cannot write", error);
    }
  }
  ~StagingFolder() { remove(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes the folders that copies killed before their end left in target.
  static void removeAbandoned(const std::filesystem::path& target) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target, error)) {
      if (!entry.path().filename().string().starts_with(stagingPrefix) || !entry.is_directory(error)) continue;
      const int folder = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (folder < 0) continue;
      if (::flock(folder, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove_all(entry.path(), error);
      ::close(folder);
    }
  }

 private:
  void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
  }

  std::filesystem::path path_;
  int lock_ = -1;
};

// Where the records of one keyed file go: an empty keyed file the target
// has already, filled where it is, or a new one in the staging folder.
struct KeyedTarget {
  std::filesystem::path path;
  bool inPlace = false;
};

// The records of the source into the keyed files, in one transaction. The
// files already in place are opened first: the record manager's journal of
// a transaction over several files lies beside the first, and it must stay
// beside the files that need it, not go with the staging folder.
void copyRecords(CopySource& source, const std::array<KeyedTarget, 3>& targets, CopyReport& report) {
  RecordManager manager(std::filesystem::path("/"));
  std::int16_t lastStatus = 0;
  std::array<std::unique_ptr<KeyedFile>, 3> files;
  for (const bool inPlace : {true, false}) {
    for (std::size_t index = 0; index < files.size(); ++index) {
      if (targets[index].inPlace != inPlace) continue;
      const std::string path = targets[index].path.string();
      files[index] =
          std::make_unique<KeyedFile>(manager, KeyedFileLayout{path, keyedFileLayouts[index].description}, lastStatus, false);
      if (files[index]->call(RecordOperation::open) != status::ok) {
        throw CopyFailure(path + ": cannot open, status " + std::to_string(lastStatus));
      }
    }
  }
  if (files[0]->call(RecordOperation::beginTransaction) != status::ok) {
    throw CopyFailure("the transaction could not begin, status " + std::to_string(lastStatus));
  }
  for (std::size_t index = 0; index < files.size(); ++index) {
    KeyedFile& file = *files[index];
    // Looked at again inside the transaction, in case a program wrote to
    // the file since it was checked.
    if (targets[index].inPlace && file.call(RecordOperation::getFirst) != status::endOfFile) {
      throw CopyFailure(file.fileName + " holds records");
    }
    source.eachRecord(index, [&](std::span<const std::uint8_t> image) {
      std::copy(image.begin(), image.end(), file.recordImage.begin());
      if (file.call(RecordOperation::insert) != status::ok) {
        throw CopyFailure(file.fileName + ": writing failed, status " + std::to_string(file.lastStatus));
      }
      ++report.records[index];
    });
  }
  if (files[0]->call(RecordOperation::endTransaction) != status::ok) {
    throw CopyFailure("the commit failed, status " + std::to_string(lastStatus));
  }
}

// Which keyed files of target take their records where they are: a keyed
// file there must be one of its layout that holds no records, and a settings
// file must not be there at all. The others get no path yet.
std::array<KeyedTarget, 3> keyedTargetsIn(const std::filesystem::path& target) {
  std::array<KeyedTarget, 3> targets;
  std::error_code error;
  for (std::size_t index = 0; index < targets.size(); ++index) {
    const KeyedFileLayout& layout = keyedFileLayouts[index];
    const std::filesystem::path there = target / layout.fileName;
    if (!std::filesystem::exists(std::filesystem::symlink_status(there, error))) continue;
    const CheckReport checked = checkKeyedFile(there, layout.description);
    if (!checked.passed()) throw CopyFailure(there.string() + ": " + checked.fault);
    if (checked.recordCount > 0) throw CopyFailure(there.string() + " holds records");
    targets[index] = {there, true};
  }
  for (const char* name : settingsFileNames) {
    if (std::filesystem::exists(std::filesystem::symlink_status(target / name, error))) {
      throw CopyFailure(target.string() + " holds " + name + " already");
    }
  }
  return targets;
}

// Into a folder: the keyed files it has (empty, as create makes them) are
// filled where they are, in the same transaction as the new ones, which are
// made whole in a staging folder inside it with the settings files; only
// then are the new ones moved to their names, never over a file.
void copyIntoFolder(CopySource& source, const std::filesystem::path& shownTarget, CopyReport& report) {
  std::error_code error;
  if (!std::filesystem::is_directory(shownTarget, error)) {
    throw CopyFailure(shownTarget.string() + ": no such folder");
  }
  // The keyed files are opened by their whole paths, wherever they lie.
  const std::filesystem::path target = std::filesystem::absolute(shownTarget);
  StagingFolder::removeAbandoned(target);
  std::array<KeyedTarget, 3> keyed = keyedTargetsIn(target);
  const StagingFolder staging(target);
  for (std::size_t index = 0; index < keyed.size(); ++index) {
    if (keyed[index].inPlace) continue;
    keyed[index].path = staging.path() / keyedFileLayouts[index].fileName;
    const CreateResult created = createKeyedFile(keyed[index].path, keyedFileLayouts[index].description);
    if (created.outcome != CreateOutcome::created) {
      throw CopyFailure(keyed[index].path.string() + ": cannot create: " + created.detail);
    }
  }
  const SettingsFiles settings(staging.path());
  for (std::size_t file = 0; file < report.settingsCopied.size(); ++file) {
    if (const std::optional<std::string>& bytes = source.settingsBytes(file)) {
      settings.replaceStoredBytes(settingsFileNames[file], *bytes);
      report.settingsCopied[file] = true;
    }
  }
  copyRecords(source, keyed, report);

  std::vector<std::string_view> placed;
  for (const std::string_view name : dataFileNames) {
    const std::filesystem::path made = staging.path() / name;
    if (!std::filesystem::exists(made, error)) continue;
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, (target / name).c_str(), RENAME_NOREPLACE) != 0) {
      const int failed = errno;
      // Whatever was put in place goes back, so that the target is as it was.
      for (const std::string_view back : placed) ::rename((target / back).c_str(), (staging.path() / back).c_str());
      failWith(target / name, "cannot put in place", failed);
    }
    placed.push_back(name);
  }
  const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

class FolderStorage final : public StorageBackend {
 public:
  explicit FolderStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::unique_ptr<RecordEngine> recordEngine() const override { return makeSqliteEngine(folder_); }
  void checkReachable() const override {}

  std::optional<std::string> settingsBytes(const char* fileName) const override {
    return readSettingsFile(folder_ / fileName);
  }
  void replaceSettingsBytes(const char* fileName, const std::string& bytes,
                            const SaveFaultHook& faultHook) const override {
    replaceSettingsFile(folder_, fileName, bytes, faultHook);
  }

  std::vector<KeyedFileCreation> createKeyedFiles() const override {
    std::vector<KeyedFileCreation> creations;
    for (const KeyedFileLayout& layout : keyedFileLayouts) {
      creations.push_back({layout.fileName, createKeyedFile(folder_ / layout.fileName, layout.description)});
    }
    return creations;
  }
  FilesCheck checkKeyedFiles() const override { return checkFolderFiles(folder_); }

  void receiveCopy(CopySource& source, CopyReport& report) const override { copyIntoFolder(source, folder_, report); }

  std::string shownName() const override { return folder_.string(); }

 private:
  const std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<StorageBackend> makeFolderStorage(const std::filesystem::path& folder) {
  return std::make_unique<FolderStorage>(folder);
}

}  // namespace tarven::store
