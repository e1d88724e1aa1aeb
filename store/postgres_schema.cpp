// The schema of a shared database: a catalogue that describes each keyed
// file, one table of keys and images for each, and one table of settings
// files. Table names are the file names.

#include <algorithm>
#include <memory>

#include "store/data_copy.h"
#include "store/keyed_files.h"
#include "store/postgres_connection.h"
#include "store/postgres_records.h"
#include "store/settings.h"
#include "store/storage_backend.h"

namespace tarven::store::postgres {

namespace {

// Looks for the table in this program's schema by its exact name. A schema that does not exist
// gives no rows rather than an error, so checkSharedFiles can ask this of a database that was
// never prepared.
bool tableExists(Connection& connection, const std::string& name) {
  return connection
             .run("tableExists", "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = $1 AND tablename = $2",
                  {std::string_view(schemaName), std::string_view(name)})
             .rows() > 0;
}

// The schema's objects, made inside a transaction of the caller's.
std::vector<CreateResult> createSharedObjects(Connection& connection,
                                              const std::vector<std::pair<std::string, FileDescription>>& files) {
  // Gets one entry for each file in the order of the list, because receiveSharedCopy pairs the two
  // by index.
  std::vector<CreateResult> results;
  connection.execute("CREATE SCHEMA IF NOT EXISTS tarven");
  connection.execute(
      "CREATE TABLE IF NOT EXISTS tarven.keyed_files (name text PRIMARY KEY, record_length integer NOT NULL, "
      "key_position integer NOT NULL, key_length integer NOT NULL, format_version integer NOT NULL)");
  connection.execute("CREATE TABLE IF NOT EXISTS tarven.settings_files (name text PRIMARY KEY, content bytea NOT NULL)");
  for (const auto& [name, description] : files) {
    const bool described =
        connection.run("described", "SELECT 1 FROM tarven.keyed_files WHERE name = $1", {std::string_view(name)})
            .rows() > 0;
    // Either trace of the file is enough to leave it alone: a table without a catalogue row is
    // neither described nor replaced here, and readSharedDescription later reports it as no such
    // file.
    if (described || tableExists(connection, name)) {
      results.push_back({CreateOutcome::alreadyExists, "already exists"});
      continue;
    }
    // The name is quoted as an identifier; a statement cannot take a
    // table's name as a bound value.
    connection.execute(
        ("CREATE TABLE " + connection.tableName(name) + " (key bytea PRIMARY KEY, image bytea NOT NULL)").c_str());
    const std::string recordLength = std::to_string(description.recordLength);
    const std::string keyPosition = std::to_string(description.keyPosition);
    const std::string keyLength = std::to_string(description.keyLength);
    const std::string version = std::to_string(formatVersion);
    // The values go in by position, so their order must match the columns of the CREATE TABLE
    // above. The version is the program's own formatVersion; the rest comes from the description.
    connection.run("describe", "INSERT INTO tarven.keyed_files VALUES ($1, $2, $3, $4, $5)",
                   {std::string_view(name), std::string_view(recordLength), std::string_view(keyPosition),
                    std::string_view(keyLength), std::string_view(version)});
    results.push_back({CreateOutcome::created, ""});
  }
  return results;
}

// Swallows the database error of a failing ROLLBACK, so that callers still report the error that
// made them roll back.
void rollbackQuietly(Connection& connection) {
  try {
    connection.execute("ROLLBACK");
  } catch (const PostgresError&) {
  }
}

}  // namespace

// Makes everything or nothing, as PostgreSQL undoes CREATE statements on rollback too. If the
// third of three files fails, the first two are undone, so all three results become failed with
// one message. A failing BEGIN reaches the caller as an exception.
std::vector<CreateResult> createSharedFiles(Connection& connection,
                                            const std::vector<std::pair<std::string, FileDescription>>& files) {
  std::vector<CreateResult> results;
  connection.execute("BEGIN");
  try {
    results = createSharedObjects(connection, files);
    connection.execute("COMMIT");
  } catch (const PostgresError& error) {
    rollbackQuietly(connection);
    results.assign(files.size(), {CreateOutcome::failed, error.what()});
  }
  return results;
}

// Needs both the catalogue row and the table. The name is the catalogue's primary key, so there is
// at most one row; its four numbers count as a description only once checkedDescription has judged
// them.
DescriptionRead readSharedDescription(Connection& connection, const std::string& name) {
  const Result row = connection.run(
      "description",
      "SELECT record_length, key_position, key_length, format_version FROM tarven.keyed_files WHERE name = $1",
      {std::string_view(name)});
  if (row.rows() == 0) return {{}, noSuchFile};
  if (!tableExists(connection, name)) return {{}, "the table of the file is missing"};
  const std::int32_t recordLength = row.integer(0, 0);
  const std::int32_t keyPosition = row.integer(0, 1);
  const std::int32_t keyLength = row.integer(0, 2);
  const std::int32_t version = row.integer(0, 3);
  return checkedDescription(recordLength, keyPosition, keyLength, version);
}

CheckReport checkSharedFile(Connection& connection, const std::string& name, const FileDescription& expected) {
  CheckReport report;
  try {
    const DescriptionRead read = readSharedDescription(connection, name);
    if (!read.fault.empty()) {
      report.fault = read.fault;
      return report;
    }
    if (read.description != expected) {
      report.fault = describeLayout(read.description) + " where " + describeLayout(expected) + " belongs";
      return report;
    }
    const FileDescription& layout = read.description;
    const Result records =
        connection.run("check:" + name, "SELECT key, image FROM " + connection.tableName(name) + " ORDER BY key");
    for (int row = 0; row < records.rows(); ++row) {
      // Counted before the check, so a fault in the third record leaves a count of 3 and a message
      // that starts with "record 3". The key of the row before goes along for comparison; the
      // first row has none.
      report.recordCount = row + 1;
      const std::string where = "record " + std::to_string(report.recordCount);
      const std::string fault = recordFault(layout, records.bytes(row, 0), records.bytes(row, 1),
                                            row > 0 ? std::optional(records.bytes(row - 1, 0)) : std::nullopt);
      if (!fault.empty()) {
        report.fault = where + fault;
        return report;
      }
    }
  } catch (const PostgresError& error) {
    // A database error becomes the fault of this file alone, and checkSharedFiles goes on to the
    // next.
    report.fault = error.what();
  }
  return report;
}

FilesCheck checkSharedFiles(Connection& connection) {
  const std::string none = "the database holds none of the keyed files; tarven-files create makes them";
  // A database that was never prepared has not even the catalogue.
  if (!tableExists(connection, "keyed_files")) return {none, {}};
  std::vector<CheckReport> reports;
  for (const KeyedFileLayout& layout : keyedFileLayouts) {
    reports.push_back(checkSharedFile(connection, std::string(layout.fileName), layout.description));
  }
  return filesCheckOf(std::move(reports), none);
}

void receiveSharedCopy(Connection& connection, CopySource& source, CopyReport& report) {
  std::vector<std::pair<std::string, FileDescription>> files;
  for (const KeyedFileLayout& layout : keyedFileLayouts) files.emplace_back(layout.fileName, layout.description);
  connection.execute("BEGIN");
  try {
    // Keyed files that are there already (as create makes them) must be
    // empty; nobody else writes to them, or saves settings, while this
    // transaction decides that they are.
    const std::vector<CreateResult> created = createSharedObjects(connection, files);
    // This lock mode stops inserts, updates and deletes by others, and a second copy, until the
    // transaction ends; plain reads go on.
    connection.execute("LOCK TABLE tarven.settings_files IN SHARE ROW EXCLUSIVE MODE");
    for (std::size_t file = 0; file < files.size(); ++file) {
      // A table made in this transaction is empty and unseen by others until the commit, so it
      // needs neither lock nor check.
      if (created[file].outcome == CreateOutcome::created) continue;
      const auto& [name, description] = files[file];
      const DescriptionRead read = readSharedDescription(connection, name);
      if (!read.fault.empty()) throw CopyFailure(name + " of the database: " + read.fault);
      if (read.description != description) throw CopyFailure(name + " of the database has another layout");
      const std::string table = connection.tableName(name);
      // Locked before the look for records: the other way round, a record could be saved between
      // the look and the lock.
      connection.execute(("LOCK TABLE " + table + " IN SHARE ROW EXCLUSIVE MODE").c_str());
      if (connection.run("anyRecord:" + name, "SELECT 1 FROM " + table + " LIMIT 1").rows() > 0) {
        throw CopyFailure(name + " of the database holds records");
      }
    }
    for (const char* name : settingsFileNames) {
      if (connection.run("settingsThere", "SELECT 1 FROM tarven.settings_files WHERE name = $1", {std::string_view(name)})
              .rows() > 0) {
        throw CopyFailure(std::string("the database holds ") + name + " already");
      }
    }
    // The same index picks the layout, the source's file and the counter in the report, so all
    // three must keep one order.
    for (std::size_t file = 0; file < keyedFileLayouts.size(); ++file) {
      const FileDescription& layout = keyedFileLayouts[file].description;
      CopyIn records(connection, connection.tableName(keyedFileLayouts[file].fileName));
      source.eachRecord(file, [&](std::span<const std::uint8_t> image) {
        // The key is cut from the image itself: position 2 and length 6 would take bytes 2 to 7,
        // so the image must hold at least 8 bytes.
        records.row(image.subspan(static_cast<std::size_t>(layout.keyPosition),
                                  static_cast<std::size_t>(layout.keyLength)),
                    image);
        ++report.records[file];
      });
      // Ends this COPY before the connection takes another statement.
      records.finish();
    }
    for (std::size_t file = 0; file < std::size(settingsFileNames); ++file) {
      const std::optional<std::string>& bytes = source.settingsBytes(file);
      if (!bytes) continue;
      const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                  bytes->size());
      connection.run("copySettings", "INSERT INTO tarven.settings_files (name, content) VALUES ($1, $2)",
                     {std::string_view(settingsFileNames[file]), content});
      report.settingsCopied[file] = true;
    }
    connection.execute("COMMIT");
  } catch (...) {
    // Catches everything, since a CopyFailure or an error from the source must also end the
    // transaction. The counts in the report are not taken back.
    rollbackQuietly(connection);
    throw;
  }
}

}  // namespace tarven::store::postgres
