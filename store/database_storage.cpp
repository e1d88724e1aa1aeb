// The five data files in a shared database: the keyed files as tables of the
// schema, the settings files as rows holding their bytes.

#include "store/postgres_connection.h"
#include "store/postgres_records.h"
#include "store/postgres_settings.h"
#include "store/storage_backend.h"

namespace tarven::store {

namespace {

// Holds only the connection string, so no connection stays open between calls. Creating, checking,
// probing and receiving a copy each make one of their own, which closes when the method returns.
class DatabaseStorage final : public StorageBackend {
 public:
  explicit DatabaseStorage(std::string connection) : connection_(std::move(connection)) {}

  std::unique_ptr<RecordEngine> recordEngine() const override { return makePostgresEngine(connection_); }
  // Connecting is the whole check: the probe is dropped at once, and whatever its constructor
  // raises goes to the caller.
  void checkReachable() const override { postgres::Connection probe(connection_); }

  std::optional<std::string> settingsBytes(const char* fileName) const override {
    return postgres::readSettingsRow(connection_, fileName);
  }
  // The hook counts the system calls that save a settings file in a folder, so it is not called
  // for a row.
  void replaceSettingsBytes(const char* fileName, const std::string& bytes, const SaveFaultHook&) const override {
    postgres::writeSettingsRow(connection_, fileName, bytes);
  }

  std::vector<KeyedFileCreation> createKeyedFiles() const override {
    std::vector<std::pair<std::string, FileDescription>> files;
    for (const KeyedFileLayout& layout : keyedFileLayouts) files.emplace_back(layout.fileName, layout.description);
    std::vector<CreateResult> results;
    try {
      postgres::Connection connection(connection_);
      results = postgres::createSharedFiles(connection, files);
    } catch (const postgres::DatabaseUnavailable& unavailable) {
      // Without a database each file still gets its own entry, all failed with the same reason,
      // because the loop below reads results[i] for every layout.
      results.assign(files.size(), {CreateOutcome::failed, unavailable.what()});
    }
    std::vector<KeyedFileCreation> creations;
    for (std::size_t i = 0; i < keyedFileLayouts.size(); ++i) {
      creations.push_back({keyedFileLayouts[i].fileName, results[i]});
    }
    return creations;
  }

  // An unavailable database is answered as the fault of the check, with no reports, and not
  // raised.
  FilesCheck checkKeyedFiles() const override {
    try {
      postgres::Connection connection(connection_);
      return postgres::checkSharedFiles(connection);
    } catch (const postgres::DatabaseUnavailable& unavailable) {
      return {unavailable.what(), {}};
    }
  }

  // DatabaseUnavailable is not caught here, unlike in the two methods above, so the caller of the
  // copy must handle it.
  void receiveCopy(CopySource& source, CopyReport& report) const override {
    postgres::Connection connection(connection_);
    postgres::receiveSharedCopy(connection, source, report);
  }

  std::string shownName() const override { return "the database"; }
  std::string shownFileName(std::string_view fileName) const override { return std::string(fileName); }

 private:
  const std::string connection_;
};

}  // namespace

std::unique_ptr<StorageBackend> makeDatabaseStorage(const std::string& connection) {
  return std::make_unique<DatabaseStorage>(connection);
}

}  // namespace tarven::store
