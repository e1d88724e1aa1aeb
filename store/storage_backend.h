#pragma once
// Where the five data files live: the files of a data folder, or the tables
// and rows of a shared database. One backend is made from a storage location
// and serves everything that reaches the files, so that which of the two a
// location names is decided here and nowhere else: the record engine, the
// bytes of the settings files, and creating, checking and copying into the
// keyed files.
//
// Only store/ uses this header.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_identity.h"
#include "store/data_copy.h"
#include "store/keyed_files.h"
#include "store/record_manager.h"
#include "store/settings.h"
#include "store/storage_location.h"

namespace tarven::store {

// The data files as the ground floor names them (dataFileNames): the keyed
// files, then the settings files.
static_assert(dataFileNames[0] == keyedFileLayouts[0].fileName && dataFileNames[1] == keyedFileLayouts[1].fileName &&
              dataFileNames[2] == keyedFileLayouts[2].fileName &&
              dataFileNames[3] == std::string_view(settingsFileNames[0]) &&
              dataFileNames[4] == std::string_view(settingsFileNames[1]));

// The check of a location from the reports of its three files: when none of
// the files is there, the one fault noneThere in their place.
FilesCheck filesCheckOf(std::vector<CheckReport> reports, std::string noneThere);

class StorageBackend {
 public:
  virtual ~StorageBackend() = default;

  // The record engine; a shared database is connected to at once, raising
  // DatabaseUnavailable when the server cannot be reached.
  virtual std::unique_ptr<RecordEngine> recordEngine() const = 0;
  // Raises DatabaseUnavailable when a shared database cannot be reached.
  virtual void checkReachable() const = 0;

  // The bytes of a settings file as stored, none when it is not there.
  virtual std::optional<std::string> settingsBytes(const char* fileName) const = 0;
  // Replaces them whole, so that a failure leaves the old bytes as they
  // were; raises a Failure (a full disk is 61). faultHook may fail the
  // system steps of a save in a data folder (settings.h).
  virtual void replaceSettingsBytes(const char* fileName, const std::string& bytes,
                                    const SaveFaultHook& faultHook) const = 0;

  // As createKeyedFiles and checkKeyedFiles of keyed_files.h say.
  virtual std::vector<KeyedFileCreation> createKeyedFiles() const = 0;
  virtual FilesCheck checkKeyedFiles() const = 0;

  // Takes the source's five files in, all of them or none; raises a
  // CopyFailure (or a Failure) having changed nothing. Counts into report
  // what it took.
  virtual void receiveCopy(CopySource& source, CopyReport& report) const = 0;

  // The location as messages name it: its folder, or "the database"; and
  // one of its keyed files: its path, or its name alone.
  virtual std::string shownName() const = 0;
  virtual std::string shownFileName(std::string_view fileName) const = 0;
};

std::unique_ptr<StorageBackend> makeStorageBackend(const StorageLocation& location);

// The two backends, for the factory.
std::unique_ptr<StorageBackend> makeFolderStorage(const std::filesystem::path& folder);
std::unique_ptr<StorageBackend> makeDatabaseStorage(const std::string& connection);

}  // namespace tarven::store
