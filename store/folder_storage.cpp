// The five data files in a data folder: the keyed files as SQLite files, the
// settings files as files of one line, each replaced whole.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/failure.h"
#include "store/sqlite_handle.h"
#include "store/sqlite_records.h"
#include "store/storage_backend.h"
#include "store/storage_seam.h"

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

// Makes the changes of a folder's entries reach the disk.
void syncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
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
  syncFolder(dataFolder);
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
//
// A copy into a folder is made in a hidden staging folder inside it, then put
// in place:
// 1. The files the folder lacks are made in the staging folder (keyed files
//    without records, the settings files whole), and a mark, a keyed file of
//    the staging folder's own.
// 2. One transaction takes the records into the keyed files, those the
//    folder has (empty, as create makes them) where they stand and the new
//    ones in the staging folder, and one record into the mark. The mark is
//    opened first: the record manager's journal of a transaction over
//    several files lies beside the first file, so it lies in the staging
//    folder. The commit makes the copy: before it every file is as it was;
//    after it the mark holds its record.
// 3. The new files move to their names, never over a file, and the staging
//    folder is removed.
// A copy cut short is settled by the next use of the folder, whatever it
// is: making the folder's storage backend puts a made copy in place, and
// clears away the staging folder of one that was not made, as the next
// reader of a keyed file rolls back a write cut short. A staging folder is
// locked while its copy runs, so that only one whose copy has ended is
// settled.

[[noreturn]] void failWith(const std::filesystem::path& path, const char* what, int error) {
  throw CopyFailure(path.string() + ": " + what + ": " + std::strerror(error));
}

constexpr std::string_view stagingPrefix = ".tarven-copy-";
constexpr const char* markName = "MADE";
// Any layout serves the mark; this one has the shortest record.
constexpr FileDescription markDescription = keyedFileLayouts[1].description;

void removeFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

enum class Mark { made, notMade, unknown };

// What the mark in a staging folder says of its copy. Reading it rolls back
// its part of a transaction cut short.
Mark markIn(const std::filesystem::path& staging) {
  const std::filesystem::path mark = staging / markName;
  std::error_code error;
  const bool there = std::filesystem::exists(mark, error);
  if (error) return Mark::unknown;
  if (!there) return Mark::notMade;
  try {
    const sqlite::Connection db = sqlite::openConnection(mark.string());
    // A mark cut short while it was made never took part in a transaction.
    if (!readDescription(db.get(), "main").fault.empty()) return Mark::notMade;
    sqlite::Statement records(db.get(), "SELECT count(*) FROM records");
    return records.step() && records.integer(0) > 0 ? Mark::made : Mark::notMade;
  } catch (const sqlite::SqliteError&) {
    return Mark::unknown;
  }
}

// Rolls back the keyed files of target that a transaction cut short left
// half written. Their journals name the transaction's own journal, which
// lies in the staging folder: once that is gone they are no longer in
// force, so this comes before the staging folder goes. Reading a file rolls
// it back. False when one could not be.
bool rolledBackInPlace(const std::filesystem::path& target) {
  for (const KeyedFileLayout& layout : keyedFileLayouts) {
    const std::filesystem::path file = target / layout.fileName;
    std::filesystem::path journal = file;
    journal += "-journal";
    std::error_code error;
    if (!std::filesystem::exists(journal, error)) {
      if (error) return false;
      continue;
    }
    try {
      const sqlite::Connection db = sqlite::openConnection(file.string());
      sqlite::execute(db.get(), "SELECT count(*) FROM sqlite_schema");
    } catch (const sqlite::SqliteError&) {
      return false;
    }
  }
  return true;
}

// Moves the new files of a made copy from its staging folder to their names
// in target, never over a file, and makes the moves durable. What stopped
// it, or nothing when all are in place; a file moved already is not moved
// again.
std::string putInPlace(const std::filesystem::path& staging, const std::filesystem::path& target) {
  for (const std::string_view name : dataFileNames) {
    const std::filesystem::path made = staging / name;
    struct stat status {};
    int failed = ::lstat(made.c_str(), &status) == 0 ? 0 : errno;
    if (failed == ENOENT) continue;
    if (failed == 0) failed = outsideChangeStep();
    if (failed == 0 && ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, (target / name).c_str(), RENAME_NOREPLACE) != 0) {
      failed = errno;
    }
    if (failed != 0) return (target / name).string() + ": cannot put in place: " + std::strerror(failed);
  }
  syncFolder(target);
  return {};
}

enum class Settled { inPlace, clearedAway, kept };

// Settles the copy of a staging folder in target that has ended: a made copy
// is put in place, the folder of one not made is removed once the files it
// filled in place are rolled back. Otherwise the folder stays for the next
// use of target; why says what kept a made copy from its place.
Settled settle(const std::filesystem::path& staging, const std::filesystem::path& target, std::string& why) {
  switch (markIn(staging)) {
    case Mark::made:
      why = putInPlace(staging, target);
      if (!why.empty()) return Settled::kept;
      removeFolder(staging);
      return Settled::inPlace;
    case Mark::notMade:
      if (!rolledBackInPlace(target)) return Settled::kept;
      removeFolder(staging);
      return Settled::clearedAway;
    case Mark::unknown: break;
  }
  return Settled::kept;
}

// Settles every copy into folder whose staging folder no copy holds.
void settleCopiesCutShort(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> stagings;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(stagingPrefix)) stagings.push_back(entry.path());
  }
  for (const std::filesystem::path& staging : stagings) {
    const int lock = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;
    std::string why;
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) settle(staging, folder, why);
    ::close(lock);
  }
}

// A staging folder of a copy into target, locked while the copy runs.
class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& target) {
    std::string pattern = (target / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) failWith(target, "cannot write", errno);
    path_ = pattern;
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
      const int error = errno;
      removeFolder(path_);
      failWith(target, "cannot write", error);
    }
    // The journal of the transaction must not outlast a power cut less
    // than the journals beside the files filled in place, which name it.
    syncFolder(target);
  }
  ~StagingFolder() {
    if (lock_ >= 0) ::close(lock_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
};

// Where the records of one keyed file go: an empty keyed file the target
// has already, filled where it is, or a new one in the staging folder.
struct KeyedTarget {
  std::filesystem::path path;
  bool inPlace = false;
};

// The records of the source into the keyed files, and the mark's record, in
// one transaction.
void copyRecords(CopySource& source, const std::filesystem::path& staging, const std::array<KeyedTarget, 3>& targets,
                 CopyReport& report) {
  RecordManager manager(staging);
  std::int16_t lastStatus = 0;
  const auto opened = [&](const std::filesystem::path& path, const FileDescription& description) {
    auto file = std::make_unique<KeyedFile>(manager, KeyedFileLayout{path.string(), description}, lastStatus, false);
    if (file->call(RecordOperation::open) != status::ok) {
      throw CopyFailure(path.string() + ": cannot open, status " + std::to_string(lastStatus));
    }
    return file;
  };
  const std::unique_ptr<KeyedFile> mark = opened(staging / markName, markDescription);
  std::array<std::unique_ptr<KeyedFile>, 3> files;
  for (std::size_t index = 0; index < files.size(); ++index) {
    files[index] = opened(targets[index].path, keyedFileLayouts[index].description);
  }
  if (mark->call(RecordOperation::beginTransaction) != status::ok) {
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
  std::fill(mark->recordImage.begin(), mark->recordImage.end(), ' ');
  if (mark->call(RecordOperation::insert) != status::ok || mark->call(RecordOperation::endTransaction) != status::ok) {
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

// Makes the copy in the staging folder and the keyed files that target has.
void makeCopy(CopySource& source, const std::filesystem::path& staging, std::array<KeyedTarget, 3> keyed,
              CopyReport& report) {
  const auto create = [](const std::filesystem::path& path, const FileDescription& description) {
    const CreateResult created = createKeyedFile(path, description);
    if (created.outcome != CreateOutcome::created) {
      throw CopyFailure(path.string() + ": cannot create: " + created.detail);
    }
  };
  create(staging / markName, markDescription);
  for (std::size_t index = 0; index < keyed.size(); ++index) {
    if (keyed[index].inPlace) continue;
    keyed[index].path = staging / keyedFileLayouts[index].fileName;
    create(keyed[index].path, keyedFileLayouts[index].description);
  }
  const SettingsFiles settings(staging);
  for (std::size_t file = 0; file < report.settingsCopied.size(); ++file) {
    if (const std::optional<std::string>& bytes = source.settingsBytes(file)) {
      settings.replaceStoredBytes(settingsFileNames[file], *bytes);
      report.settingsCopied[file] = true;
    }
  }
  copyRecords(source, staging, keyed, report);
}

void copyIntoFolder(CopySource& source, const std::filesystem::path& shownTarget, CopyReport& report) {
  std::error_code error;
  if (!std::filesystem::is_directory(shownTarget, error)) {
    throw CopyFailure(shownTarget.string() + ": no such folder");
  }
  // The keyed files are opened by their whole paths, wherever they lie.
  const std::filesystem::path target = std::filesystem::absolute(shownTarget);
  const std::array<KeyedTarget, 3> keyed = keyedTargetsIn(target);
  const StagingFolder staging(target);
  std::exception_ptr failure;
  try {
    makeCopy(source, staging.path(), keyed, report);
  } catch (...) {
    failure = std::current_exception();
  }
  std::string why;
  if (!failure) {
    why = putInPlace(staging.path(), target);
    if (why.empty()) {
      removeFolder(staging.path());
      return;
    }
  } else {
    // A commit that reports a failure may have gone through all the same:
    // the mark says.
    switch (settle(staging.path(), target, why)) {
      case Settled::inPlace: return;
      case Settled::clearedAway: std::rethrow_exception(failure);
      case Settled::kept:
        if (why.empty()) std::rethrow_exception(failure);
        break;
    }
  }
  throw CopyNotInPlace(why + "; the records are copied, and the files not yet in place wait in " +
                       staging.path().string() + " for the next use of " + shownTarget.string());
}

class FolderStorage final : public StorageBackend {
 public:
  // Whatever reaches the folder's files comes through here first, so a copy
  // into the folder that was cut short is settled before anything looks at
  // them.
  explicit FolderStorage(std::filesystem::path folder) : folder_(std::move(folder)) {
    settleCopiesCutShort(folder_);
  }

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
  std::string shownFileName(std::string_view fileName) const override { return (folder_ / fileName).string(); }

 private:
  const std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<StorageBackend> makeFolderStorage(const std::filesystem::path& folder) {
  return std::make_unique<FolderStorage>(folder);
}

}  // namespace tarven::store
