/*
 * Copies one storage location's keyed files and settings files to another. copyDataFiles opens the
 * source first, then hands it to the target's backend, which gets at the contents through the
 * CopySource interface. Failures travel up as exceptions, and copyDataFiles turns them into the
 * report's failure text.
 */
#include "store/data_copy.h"

#include "store/keyed_files.h"
#include "store/settings.h"
#include "store/storage_backend.h"

namespace tarven::store {

namespace {

// The source's five files: its keyed files open for reading, its settings
// files read whole at once.
class SourceFiles final : public CopySource {
 public:
  explicit SourceFiles(const StorageLocation& from) : manager_(from), files_(manager_) {
    const SettingsFiles settings(from);
    for (std::size_t file = 0; file < settings_.size(); ++file) settings_[file] = settings.storedBytes(settingsFileNames[file]);
    if (files_.openDataFiles().failed != OpenReport::Failed::None) {
      throw CopyFailure("the keyed files of " + makeStorageBackend(from)->shownName() + " cannot be opened, status " +
                        std::to_string(files_.lastStatus()));
    }
  }

  // file picks the keyed file by position: 0 master, 1 quote names, 2 quote items. It is not
  // checked, so it must stay below 3.
  void eachRecord(std::size_t file, const std::function<void(std::span<const std::uint8_t>)>& take) override {
    KeyedFile& keyed = *std::array{&files_.masterFile, &files_.quoteNameFile, &files_.quoteItemFile}[file];
    for (std::int16_t result = keyed.call(RecordOperation::getFirst); result == status::ok;
         result = keyed.call(RecordOperation::getNext)) {
      take(keyed.recordImage);
    }
    // Any status but ok ends the loop; only endOfFile means that every record was passed on.
    if (keyed.lastStatus != status::endOfFile) {
      throw CopyFailure(keyed.fileName + ": reading stopped with status " + std::to_string(keyed.lastStatus));
    }
  }

  const std::optional<std::string>& settingsBytes(std::size_t file) const override { return settings_[file]; }

 private:
  // Declared before files_, which is constructed from it.
  RecordManager manager_;
  DataFiles files_;
  std::array<std::optional<std::string>, 2> settings_;
};

}  // namespace

CopyReport copyDataFiles(const StorageLocation& from, const StorageLocation& to) {
  CopyReport report;
  try {
    SourceFiles source(from);
    makeStorageBackend(to)->receiveCopy(source, report);
  } catch (const CopyNotInPlace& notInPlace) {
    // What receiveCopy had already entered in the report is kept here.
    report.failure = notInPlace.what();
    report.madeButNotInPlace = true;
  } catch (const std::exception& failure) {
    // A fresh report, so that no partly filled entries go out with the failure.
    return {failure.what(), false, {}, {}};
  }
  return report;
}

}  // namespace tarven::store
