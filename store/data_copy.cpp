#include "store/data_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "store/keyed_files.h"
#include "store/postgres_connection.h"
#include "store/postgres_records.h"
#include "store/settings.h"

namespace tarven::store {

namespace {

std::string whereShown(const StorageLocation& location) {
  return location.shared() ? std::string("the database") : location.dataFolder.string();
}

// The source's five files: its keyed files open for reading, its settings
// files read whole at once.
class SourceFiles final : public CopySource {
 public:
  explicit SourceFiles(const StorageLocation& from) : manager_(from), files_(manager_) {
    const SettingsFiles settings(from);
    for (std::size_t file = 0; file < settings_.size(); ++file) settings_[file] = settings.storedBytes(settingsFileNames[file]);
    if (files_.openDataFiles().failed != OpenReport::Failed::None) {
      throw CopyFailure("the keyed files of " + whereShown(from) + " cannot be opened, status " +
                        std::to_string(files_.lastStatus()));
    }
  }

  void eachRecord(std::size_t file, const std::function<void(std::span<const std::uint8_t>)>& take) override {
    KeyedFile& keyed = *std::array{&files_.masterFile, &files_.quoteNameFile, &files_.quoteItemFile}[file];
    for (std::int16_t result = keyed.call(RecordOperation::getFirst); result == status::ok;
         result = keyed.call(RecordOperation::getNext)) {
      take(keyed.recordImage);
    }
    if (keyed.lastStatus != status::endOfFile) {
      throw CopyFailure(keyed.fileName + ": reading stopped with status " + std::to_string(keyed.lastStatus));
    }
  }

  const std::optional<std::string>& settingsBytes(std::size_t file) const override { return settings_[file]; }

 private:
  RecordManager manager_;
  DataFiles files_;
  std::array<std::optional<std::string>, 2> settings_;
};

[[noreturn]] void failWith(const std::filesystem::path& path, const char* what, int error) {
  throw CopyFailure(path.string() + ": " + what + ": " + std::strerror(error));
}

// A hidden folder inside the target where a copy makes its files before it
// puts them in place. It is locked while the copy runs, so that a later copy
// can tell the folder of one whose process is gone, and removes it. Nothing
// outside it refers to what it holds: the record manager's journals of its
// files lie in it too.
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

template <typename Each>
void forEachDataFileName(Each each) {
  for (const KeyedFileLayout& layout : keyedFileLayouts) each(std::string(layout.fileName));
  for (const char* name : settingsFileNames) each(std::string(name));
}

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

// Where each keyed file's records go in target: a keyed file there must be
// one of its layout that holds no records, and a settings file must not be
// there at all.
std::array<KeyedTarget, 3> keyedTargetsIn(const std::filesystem::path& target, const std::filesystem::path& staging) {
  std::array<KeyedTarget, 3> targets;
  std::error_code error;
  for (std::size_t index = 0; index < targets.size(); ++index) {
    const KeyedFileLayout& layout = keyedFileLayouts[index];
    const std::filesystem::path there = target / layout.fileName;
    if (!std::filesystem::exists(std::filesystem::symlink_status(there, error))) {
      targets[index] = {staging / layout.fileName, false};
      continue;
    }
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
  const StagingFolder staging(target);
  const std::array<KeyedTarget, 3> keyed = keyedTargetsIn(target, staging.path());
  for (std::size_t index = 0; index < keyed.size(); ++index) {
    if (keyed[index].inPlace) continue;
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

  std::vector<std::string> placed;
  forEachDataFileName([&](const std::string& name) {
    const std::filesystem::path made = staging.path() / name;
    if (!std::filesystem::exists(made, error)) return;
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, (target / name).c_str(), RENAME_NOREPLACE) != 0) {
      const int failed = errno;
      // Whatever was put in place goes back, so that the target is as it was.
      for (const std::string& back : placed) ::rename((target / back).c_str(), (staging.path() / back).c_str());
      failWith(target / name, "cannot put in place", failed);
    }
    placed.push_back(name);
  });
  const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace

CopyReport copyDataFiles(const StorageLocation& from, const StorageLocation& to) {
  CopyReport report;
  try {
    SourceFiles source(from);
    if (to.shared()) {
      postgres::Connection connection(to.database);
      postgres::receiveSharedCopy(connection, source, report);
    } else {
      copyIntoFolder(source, to.dataFolder, report);
    }
  } catch (const std::exception& failure) {
    return {failure.what(), {}, {}};
  }
  return report;
}

}  // namespace tarven::store
