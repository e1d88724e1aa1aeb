/*
 * Loads and saves the content of a settings file as one row of the shared database, found by file
 * name. Reading and writing both run through one wrapper, which opens a connection for a single
 * statement and drops it on return. The wrapper turns database errors into Failures that begin
 * with what was being done, such as "saving " and the file name. No transaction is opened, so each
 * statement commits by itself.
 */
#include "store/postgres_settings.h"

#include "base/failure.h"
#include "store/postgres_connection.h"

namespace tarven::store::postgres {

namespace {

// The settings are read once at start-up and written after an entry screen,
// so each access has a connection of its own.
template <typename Access>
auto withConnection(const std::string& connection, const std::string& whatIsDone, Access access) {
  try {
    Connection database(connection);
    return access(database);
  } catch (const DatabaseUnavailable& unavailable) {
    throw Failure(failure::deviceUnavailable, whatIsDone + ": " + unavailable.what());
  } catch (const PostgresError& error) {
    // A full disk keeps its own failure code; other database errors count as an I/O error.
    throw Failure(error.diskFull() ? failure::diskFull : failure::deviceIoError,
                  whatIsDone + ": " + error.what());
  }
}

}  // namespace

std::optional<std::string> readSettingsRow(const std::string& connection, const std::string& fileName) {
  return withConnection(connection, "reading " + fileName, [&](Connection& database) -> std::optional<std::string> {
    try {
      const Result row = database.run("readSettings", "SELECT content FROM tarven.settings_files WHERE name = $1",
                                      {std::string_view(fileName)});
      if (row.rows() == 0) return std::nullopt;
      return row.text(0, 0);
    } catch (const PostgresError& error) {
      // A database whose schema was never made holds no settings yet.
      if (error.missingTable()) return std::nullopt;
      // Other errors go on to withConnection, which names the action.
      throw;
    }
  });
}

void writeSettingsRow(const std::string& connection, const std::string& fileName, const std::string& content) {
  withConnection(connection, "saving " + fileName, [&](Connection& database) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    database.run("writeSettings",
                 "INSERT INTO tarven.settings_files (name, content) VALUES ($1, $2) "
                 "ON CONFLICT (name) DO UPDATE SET content = EXCLUDED.content",
                 {std::string_view(fileName), bytes});
    return 0;
  });
}

}  // namespace tarven::store::postgres
