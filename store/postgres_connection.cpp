#include "store/postgres_connection.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "store/storage_location.h"

namespace tarven::store::postgres {

namespace {

// libpq's messages may run over several lines; a report gets one.
std::string oneLine(std::string_view message) {
  std::string line;
  bool blank = false;
  for (char c : message) {
    if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

struct OptionsFreer {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

}  // namespace

std::string connectionWithoutPassword(const std::string& connection) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFreer> options(PQconninfoParse(connection.c_str(), &error));
  if (!options) {
    // A string libpq cannot read is not shown at all: it may hold a
    // password in a form not recognised.
    PQfreemem(error);
    return "(a connection string that cannot be read)";
  }
  std::string shown;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val || std::strcmp(option->keyword, "password") == 0) continue;
    if (!shown.empty()) shown += ' ';
    shown += std::string(option->keyword) + '=' + option->val;
  }
  return shown;
}

std::span<const std::uint8_t> Result::bytes(int row, int column) const {
  return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(result_.get(), row, column)),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::string Result::text(int row, int column) const {
  const std::span<const std::uint8_t> value = bytes(row, column);
  return {value.begin(), value.end()};
}

std::int32_t Result::integer(int row, int column) const {
  std::uint32_t network = 0;
  const std::span<const std::uint8_t> value = bytes(row, column);
  if (value.size() != sizeof network) return 0;
  std::memcpy(&network, value.data(), sizeof network);
  return static_cast<std::int32_t>(ntohl(network));
}

long Result::changed() const {
  const char* touched = PQcmdTuples(result_.get());
  return *touched ? std::strtol(touched, nullptr, 10) : 0;
}

Connection::Connection(const std::string& connection) : connection_(PQconnectdb(connection.c_str())) {
  if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
    const std::string reason = connection_ ? oneLine(PQerrorMessage(connection_.get())) : "out of memory";
    throw DatabaseUnavailable("cannot reach the database " + connectionWithoutPassword(connection) + ": " +
                              reason);
  }
  // The server's notices (a table that is there already) are no business of
  // the user's.
  PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
  // A row held by another program for the moment of its write is waited
  // for this long, which still ends a real deadlock.
  execute("SET lock_timeout = '5s'");
  // Every program on the database gets the same answers whatever its
  // server's defaults.
  execute("SET synchronous_commit = on");
}

void Connection::raise(const PGresult* result) const {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  throw PostgresError(state ? state : "", lost(), oneLine(PQerrorMessage(connection_.get())));
}

Result Connection::run(const std::string& name, const std::string& sql, std::initializer_list<Value> values) {
  if (!prepared_.contains(name)) {
    Result made(PQprepare(connection_.get(), name.c_str(), sql.c_str(), 0, nullptr));
    if (made.status() != PGRES_COMMAND_OK) raise(made.raw());
    prepared_.insert(name);
  }
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
  for (const Value& value : values) {
    data.push_back(value.data);
    lengths.push_back(static_cast<int>(value.length));
    formats.push_back(value.binary ? 1 : 0);
  }
  Result result(PQexecPrepared(connection_.get(), name.c_str(), static_cast<int>(data.size()), data.data(),
                               lengths.data(), formats.data(), 1));
  if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) raise(result.raw());
  return result;
}

void Connection::execute(const char* sql) {
  Result result(PQexec(connection_.get(), sql));
  if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) raise(result.raw());
}

std::string Connection::tableName(std::string_view name) const {
  char* quoted = PQescapeIdentifier(connection_.get(), name.data(), name.size());
  if (!quoted) throw PostgresError("", lost(), oneLine(PQerrorMessage(connection_.get())));
  std::string table = std::string(schemaName) + '.' + quoted;
  PQfreemem(quoted);
  return table;
}

}  // namespace tarven::store::postgres

namespace tarven::store {

void checkDatabaseReachable(const StorageLocation& location) {
  if (location.shared()) postgres::Connection probe(location.database);
}

}  // namespace tarven::store
