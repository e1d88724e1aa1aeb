/*
 * Talks to a PostgreSQL server through a libpq loaded at run time: each call goes through the
 * function table that libpq() returns. The Connection constructor opens and sets up the session,
 * which then runs prepared or plain statements and hands back results that own libpq's memory. A
 * statement that fails ends in raise(), which throws with the SQLSTATE and the connection's
 * message. Bulk loading keeps the connection in copy mode from beginCopy to endCopy; CopyIn holds
 * to that order with a header, rows gathered into pieces and a trailer, and its destructor ends a
 * copy left open.
 */
#include "store/postgres_connection.h"

#include <arpa/inet.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "store/storage_seam.h"

namespace tarven::store::postgres {

namespace {

// The functions of libpq the program calls, found in the library once it is
// loaded. Its soname has been libpq.so.5 for every server version since 8.2.
struct LibPq {
  // The types come from libpq's header, and decltype does not evaluate its operand, so naming the
  // functions here creates no link-time need for the library.
  decltype(&PQconnectdb) connectdb;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) errorMessage;
  decltype(&PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&PQfinish) finish;
  decltype(&PQprepare) prepare;
  decltype(&PQexecPrepared) execPrepared;
  decltype(&PQexec) exec;
  decltype(&PQresultStatus) resultStatus;
  decltype(&PQresultErrorField) resultErrorField;
  decltype(&PQntuples) ntuples;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetlength) getlength;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQcmdStatus) cmdStatus;
  decltype(&PQcmdTuples) cmdTuples;
  decltype(&PQclear) clear;
  decltype(&PQescapeIdentifier) escapeIdentifier;
  decltype(&PQfreemem) freemem;
  decltype(&PQconninfoParse) conninfoParse;
  decltype(&PQconninfoFree) conninfoFree;
  decltype(&PQputCopyData) putCopyData;
  decltype(&PQputCopyEnd) putCopyEnd;
  decltype(&PQgetResult) getResult;
};

constexpr const char* libPqName = "libpq.so.5";

// Function is deduced from the field, so the cast gives the pointer its declared type. Only the
// first name not found is kept, for the report.
template <typename Function>
void find(void* library, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function && missing.empty()) missing = name;
}

// Loads libpq on the first call and keeps it for the rest of the run; raises
// DatabaseUnavailable, on every call, when it cannot be loaded.
const LibPq& libpq() {
  struct Loaded {
    LibPq functions{};
    std::string fault;
  };
  // Initialised once, even with several threads calling. A failure is stored rather than thrown
  // here, because an exception would leave the static uninitialised and the load would be tried
  // again on the next call.
  static const Loaded loaded = [] {
    Loaded result;
    // RTLD_NOW makes an unresolved symbol fail here instead of in some later call. The handle is
    // never closed, since the pointers taken from it must stay valid.
    void* library = dlopen(libPqName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      result.fault = reason ? reason : "not found";
      return result;
    }
    LibPq& f = result.functions;
    std::string missing;
    find(library, "PQconnectdb", f.connectdb, missing);
    find(library, "PQstatus", f.status, missing);
    find(library, "PQerrorMessage", f.errorMessage, missing);
    find(library, "PQsetNoticeProcessor", f.setNoticeProcessor, missing);
    find(library, "PQfinish", f.finish, missing);
    find(library, "PQprepare", f.prepare, missing);
    find(library, "PQexecPrepared", f.execPrepared, missing);
    find(library, "PQexec", f.exec, missing);
    find(library, "PQresultStatus", f.resultStatus, missing);
    find(library, "PQresultErrorField", f.resultErrorField, missing);
    find(library, "PQntuples", f.ntuples, missing);
    find(library, "PQgetvalue", f.getvalue, missing);
    find(library, "PQgetlength", f.getlength, missing);
    find(library, "PQgetisnull", f.getisnull, missing);
    find(library, "PQcmdStatus", f.cmdStatus, missing);
    find(library, "PQcmdTuples", f.cmdTuples, missing);
    find(library, "PQclear", f.clear, missing);
    find(library, "PQescapeIdentifier", f.escapeIdentifier, missing);
    find(library, "PQfreemem", f.freemem, missing);
    find(library, "PQconninfoParse", f.conninfoParse, missing);
    find(library, "PQconninfoFree", f.conninfoFree, missing);
    find(library, "PQputCopyData", f.putCopyData, missing);
    find(library, "PQputCopyEnd", f.putCopyEnd, missing);
    find(library, "PQgetResult", f.getResult, missing);
    // One absent function counts as a failed load, so callers never get a table with a null
    // pointer in it.
    if (!missing.empty()) result.fault = "it has no " + missing;
    return result;
  }();
  if (!loaded.fault.empty()) {
    throw DatabaseUnavailable(std::string("cannot load the PostgreSQL client library ") + libPqName + ": " +
                              loaded.fault);
  }
  return loaded.functions;
}

// libpq's messages may run over several lines; a report gets one.
std::string oneLine(std::string_view message) {
  std::string line;
  bool blank = false;
  for (char c : message) {
    // A run of blanks is only remembered here and written as one space before the next visible
    // character, so leading and trailing blanks vanish: "FATAL:  no\n" becomes "FATAL: no".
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
  void operator()(PQconninfoOption* options) const { libpq().conninfoFree(options); }
};

}  // namespace

std::string connectionWithoutPassword(const std::string& connection) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFreer> options(libpq().conninfoParse(connection.c_str(), &error));
  if (!options) {
    // A string libpq cannot read is not shown at all: it may hold a
    // password in a form not recognised.
    libpq().freemem(error);
    return "(a connection string that cannot be read)";
  }
  std::string shown;
  // The array ends with an entry whose keyword is null. Options that the string leaves unset have
  // a null val and are skipped, so "host=db password=x" is shown as "host=db".
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val || std::strcmp(option->keyword, "password") == 0) continue;
    if (!shown.empty()) shown += ' ';
    shown += std::string(option->keyword) + '=' + option->val;
  }
  return shown;
}

// Gives no value when libpq cannot parse the string, which callers must tell apart from false. An
// empty password, as in "password=''", counts as none.
std::optional<bool> connectionNamesPassword(const std::string& connection) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFreer> options(libpq().conninfoParse(connection.c_str(), &error));
  if (!options) {
    libpq().freemem(error);
    return std::nullopt;
  }
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (option->val && *option->val && std::strcmp(option->keyword, "password") == 0) return true;
  }
  return false;
}

// The span points into the result's own memory and is valid only as long as this Result. An SQL
// null has length 0, just like an empty value; isNull tells them apart.
std::span<const std::uint8_t> Result::bytes(int row, int column) const {
  return {reinterpret_cast<const std::uint8_t*>(libpq().getvalue(result_.get(), row, column)),
          static_cast<std::size_t>(libpq().getlength(result_.get(), row, column))};
}

void ResultClearer::operator()(PGresult* result) const { libpq().clear(result); }

void ConnectionCloser::operator()(PGconn* connection) const { libpq().finish(connection); }

int Result::rows() const { return libpq().ntuples(result_.get()); }

bool Result::isNull(int row, int column) const { return libpq().getisnull(result_.get(), row, column) != 0; }

std::string_view Result::command() const { return libpq().cmdStatus(result_.get()); }

ExecStatusType Result::status() const { return libpq().resultStatus(result_.get()); }

// Reads the state libpq last noticed and sends nothing, so a dropped connection shows up only
// after a call has failed on it.
bool Connection::lost() const { return libpq().status(connection_.get()) != CONNECTION_OK; }

std::string Result::text(int row, int column) const {
  const std::span<const std::uint8_t> value = bytes(row, column);
  return {value.begin(), value.end()};
}

// Expects a four-byte integer in network order, the binary form that run() asks for: 00 00 01 02
// gives 258. A null or a value of another width gives 0.
std::int32_t Result::integer(int row, int column) const {
  std::uint32_t network = 0;
  const std::span<const std::uint8_t> value = bytes(row, column);
  if (value.size() != sizeof network) return 0;
  std::memcpy(&network, value.data(), sizeof network);
  return static_cast<std::int32_t>(ntohl(network));
}

long Result::changed() const {
  // libpq gives the count as text, "3" after "UPDATE 3", and an empty string for commands that
  // count no rows.
  const char* touched = libpq().cmdTuples(result_.get());
  return *touched ? std::strtol(touched, nullptr, 10) : 0;
}

Connection::Connection(const std::string& connection) : connection_(libpq().connectdb(connection.c_str())) {
  // connectdb returns an object even when connecting failed, and null only when memory ran out.
  // The reason is read before the throw, while connection_ still holds the object that owns the
  // message.
  if (!connection_ || libpq().status(connection_.get()) != CONNECTION_OK) {
    const std::string reason = connection_ ? oneLine(libpq().errorMessage(connection_.get())) : "out of memory";
    throw DatabaseUnavailable("cannot reach the database " + connectionWithoutPassword(connection) + ": " +
                              reason);
  }
  // The server's notices (a table that is there already) are no business of
  // the user's.
  libpq().setNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
  // A row held by another program for the moment of its write is waited
  // for as long as a keyed file of the data folder is (five seconds), which
  // still ends a real deadlock.
  execute(("SET lock_timeout = " + std::to_string(lockWaitMilliseconds())).c_str());
  // Every program on the database gets the same answers whatever its
  // server's defaults.
  execute("SET synchronous_commit = on");
}

// Always throws; callers rely on it not returning. Pass null where the failed call gave no result,
// and the SQLSTATE is then empty.
void Connection::raise(const PGresult* result) const {
  const char* state = result ? libpq().resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  throw PostgresError(state ? state : "", lost(), oneLine(libpq().errorMessage(connection_.get())));
}

// The statement is prepared on the first use of its name and sql is ignored afterwards, so a name
// must stand for one text on a connection.
Result Connection::run(const std::string& name, const std::string& sql, std::initializer_list<Value> values) {
  if (!prepared_.contains(name)) {
    Result made(libpq().prepare(connection_.get(), name.c_str(), sql.c_str(), 0, nullptr));
    if (made.status() != PGRES_COMMAND_OK) raise(made.raw());
    // Recorded only after success, so a statement that failed to prepare is prepared again next
    // time.
    prepared_.insert(name);
  }
  std::vector<const char*> data;
  std::vector<int> lengths, formats;
  for (const Value& value : values) {
    // Only the pointer is taken, so the caller's bytes must last until execPrepared returns. For
    // values in text format libpq ignores the length and reads up to the terminating zero.
    data.push_back(value.data);
    lengths.push_back(static_cast<int>(value.length));
    formats.push_back(value.binary ? 1 : 0);
  }
  Result result(libpq().execPrepared(connection_.get(), name.c_str(), static_cast<int>(data.size()), data.data(),
                               lengths.data(), formats.data(), 1));
  if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) raise(result.raw());
  return result;
}

void Connection::execute(const char* sql) {
  Result result(libpq().exec(connection_.get(), sql));
  if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) raise(result.raw());
}

// Once this succeeds the connection accepts no ordinary statement until endCopy has run.
void Connection::beginCopy(const std::string& sql) {
  Result result(libpq().exec(connection_.get(), sql.c_str()));
  if (result.status() != PGRES_COPY_IN) raise(result.raw());
}

// Success means libpq took the data, not that the server accepted the rows; a bad row may come to
// light only in endCopy.
void Connection::sendCopyData(std::string_view data) {
  if (libpq().putCopyData(connection_.get(), data.data(), static_cast<int>(data.size())) != 1) raise(nullptr);
}

// A non-null abandoned is sent as the error message that makes the server fail the copy, so none
// of its rows are kept.
void Connection::endCopy(const char* abandoned) {
  const bool ended = libpq().putCopyEnd(connection_.get(), abandoned) == 1;
  // The copy's own result, then none; the first failure is the one raised,
  // once the connection is ready for the next statement.
  std::optional<Result> refused;
  // Reading on until null is what takes the connection out of copy mode, so the loop goes on after
  // a failure.
  while (PGresult* next = libpq().getResult(connection_.get())) {
    Result result(next);
    if (!refused && result.status() != PGRES_COMMAND_OK) refused.emplace(std::move(result));
  }
  // The failure was asked for here, so it is not raised.
  if (abandoned) return;
  if (refused) raise(refused->raw());
  if (!ended) raise(nullptr);
}

void appendNetworkInt32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  const std::uint32_t network = htonl(value);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&network);
  out.insert(out.end(), bytes, bytes + sizeof network);
}

namespace {

// The binary form of COPY: its signature, no flags and no header extension
// before the rows, and a field count of -1 after them.
constexpr std::string_view copySignature("PGCOPY\n\377\r\n\0", 11);
// A threshold, not a limit: a piece goes out once it has reached 65536 bytes, so the last row can
// carry it beyond that.
constexpr std::size_t copyPiece = 64 * 1024;

void appendNetworkInt16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  const std::uint16_t network = htons(value);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&network);
  out.insert(out.end(), bytes, bytes + sizeof network);
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The table name enters the SQL as it stands, so it must be quoted already, as tableName returns
// it. The 19 header bytes wait in pending_ and leave with the first piece.
CopyIn::CopyIn(Connection& connection, const std::string& table) : connection_(connection) {
  connection_.beginCopy("COPY " + table + " (key, image) FROM STDIN (FORMAT binary)");
  pending_.assign(copySignature.begin(), copySignature.end());
  appendNetworkInt32(pending_, 0);
  appendNetworkInt32(pending_, 0);
}

CopyIn::~CopyIn() {
  if (!open_) return;
  // An exception leaving a destructor would end the program, so a failure to end the copy is
  // dropped.
  try {
    connection_.endCopy("abandoned");
  } catch (const PostgresError&) {
  }
}

void CopyIn::row(std::span<const std::uint8_t> key, std::span<const std::uint8_t> image) {
  // A row is its field count, then each field's length and bytes: a 4-byte key with a 100-byte
  // image takes 2 + 4 + 4 + 4 + 100 = 114 bytes.
  appendNetworkInt16(pending_, 2);
  for (const std::span<const std::uint8_t> value : {key, image}) {
    appendNetworkInt32(pending_, static_cast<std::uint32_t>(value.size()));
    pending_.insert(pending_.end(), value.begin(), value.end());
  }
  if (pending_.size() >= copyPiece) {
    connection_.sendCopyData(asText(pending_));
    pending_.clear();
  }
}

void CopyIn::finish() {
  appendNetworkInt16(pending_, 0xffff);
  connection_.sendCopyData(asText(pending_));
  // Cleared between the two calls: if sending throws, the destructor still ends the copy, but once
  // endCopy has started it must not run a second time.
  open_ = false;
  connection_.endCopy(nullptr);
}

std::string Connection::tableName(std::string_view name) const {
  // libpq adds the double quotes and doubles those inside the name, so a"b becomes "a""b". The
  // string is libpq's allocation and goes back through freemem.
  char* quoted = libpq().escapeIdentifier(connection_.get(), name.data(), name.size());
  if (!quoted) throw PostgresError("", lost(), oneLine(libpq().errorMessage(connection_.get())));
  std::string table = std::string(schemaName) + '.' + quoted;
  libpq().freemem(quoted);
  return table;
}

}  // namespace tarven::store::postgres
