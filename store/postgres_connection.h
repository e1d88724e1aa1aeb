#pragma once
// A thin ownership layer over libpq: one connection to the shared database,
// statements prepared once by name and run with bound values only, and every
// failure turned into one PostgresError carrying the server's SQLSTATE.
// libpq itself is loaded on the first call that needs it, not when the
// program starts: with the libraries it brings it would cost every program,
// also one that keeps its files in a data folder, more than 5 MB.
//
// Only store/ uses this header.

#include <libpq-fe.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::store::postgres {

// The schema that holds every table of the program.
inline constexpr const char* schemaName = "tarven";

class PostgresError : public std::runtime_error {
 public:
  PostgresError(std::string sqlState, bool connectionLost, const std::string& message)
      : std::runtime_error(message), sqlState(std::move(sqlState)), connectionLost(connectionLost) {}
  const std::string sqlState;  // five characters, empty when the server gave none
  const bool connectionLost;

  // The schema or the table named is not there: a file or settings row that
  // was never made.
  bool missingTable() const { return sqlState == "3F000" || sqlState == "42P01"; }
  bool diskFull() const { return sqlState == "53100"; }
};

// The server could not be reached or refused the connection. The message
// names the connection without its password, in one line.
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends value in network byte order, as the binary forms of the server's
// values hold their lengths and counts.
void appendNetworkInt32(std::vector<std::uint8_t>& out, std::uint32_t value);

// Byte strings as one bytea[] value in the server's binary form, so that one
// statement takes many of them in one value, each as its length and its bytes;
// bytesOf gives the bytes of an item of the range.
template <typename Range, typename BytesOf>
std::vector<std::uint8_t> byteaArray(const Range& items, BytesOf bytesOf) {
  constexpr std::uint32_t byteaType = 17;
  std::vector<std::uint8_t> array;
  const auto count = static_cast<std::uint32_t>(std::size(items));
  appendNetworkInt32(array, count == 0 ? 0 : 1);  // dimensions
  appendNetworkInt32(array, 0);                   // no nulls
  appendNetworkInt32(array, byteaType);
  if (count == 0) return array;
  appendNetworkInt32(array, count);
  appendNetworkInt32(array, 1);  // the first index
  for (const auto& item : items) {
    const std::span<const std::uint8_t> bytes = bytesOf(item);
    appendNetworkInt32(array, static_cast<std::uint32_t>(bytes.size()));
    array.insert(array.end(), bytes.begin(), bytes.end());
  }
  return array;
}

// The connection string as it may be shown: every setting but the password,
// which is left out even when the string was a URI.
std::string connectionWithoutPassword(const std::string& connection);

// Whether the connection string, a URI included, names a password; nothing
// when libpq cannot read it. Raises DatabaseUnavailable when libpq cannot be
// loaded.
std::optional<bool> connectionNamesPassword(const std::string& connection);

struct ResultClearer {
  void operator()(PGresult* result) const;
};

// The rows a statement gave, every column in binary form.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  int rows() const;
  std::span<const std::uint8_t> bytes(int row, int column) const;
  std::string text(int row, int column) const;
  std::int32_t integer(int row, int column) const;  // an integer (int4) column
  bool isNull(int row, int column) const;
  // How many rows an INSERT, UPDATE or DELETE touched.
  long changed() const;
  std::string_view command() const;
  ExecStatusType status() const;
  const PGresult* raw() const { return result_.get(); }

 private:
  std::unique_ptr<PGresult, ResultClearer> result_;
};

// One value bound to a statement, as bytes; the server reads it as text for
// a text or number parameter and as raw bytes for a bytea one.
struct Value {
  Value(std::span<const std::uint8_t> bytes)  // NOLINT: implicit on purpose
      : data(reinterpret_cast<const char*>(bytes.data())), length(bytes.size()), binary(true) {}
  Value(const std::vector<std::uint8_t>& bytes) : Value(std::span<const std::uint8_t>(bytes)) {}  // NOLINT
  Value(std::string_view text) : data(text.data()), length(text.size()), binary(false) {}  // NOLINT
  Value(const std::string& text) : Value(std::string_view(text)) {}  // NOLINT
  const char* data;
  std::size_t length;
  bool binary;
};

struct ConnectionCloser {
  void operator()(PGconn* connection) const;
};

class Connection {
 public:
  // Connects, or raises DatabaseUnavailable, also when libpq cannot be
  // loaded.
  explicit Connection(const std::string& connection);

  // Runs the statement sql, prepared under name on first use; sql takes no
  // value from outside the program except through values.
  Result run(const std::string& name, const std::string& sql, std::initializer_list<Value> values = {});
  // Runs statements that take no values, such as BEGIN or CREATE TABLE.
  void execute(const char* sql);

  // A table name of the schema, quoted as an identifier.
  std::string tableName(std::string_view name) const;
  bool lost() const;

 private:
  friend class CopyIn;
  [[noreturn]] void raise(const PGresult* result) const;
  // COPY FROM STDIN: begun, fed, and ended or, with a reason, abandoned.
  void beginCopy(const std::string& sql);
  void sendCopyData(std::string_view data);
  void endCopy(const char* abandoned);

  std::unique_ptr<PGconn, ConnectionCloser> connection_;
  std::set<std::string, std::less<>> prepared_;
};

// Rows of a table of key and image sent in one COPY FROM STDIN, in its binary
// form: each value goes as its length and its bytes, so that no byte of a
// record is ever read as part of a statement. The rows go out in pieces of
// 64 KiB while they come. A copy not finished when it goes out of scope is
// abandoned, and the server fails the transaction it was in, which can then
// be rolled back.
class CopyIn {
 public:
  // table is quoted, with its schema (Connection::tableName).
  CopyIn(Connection& connection, const std::string& table);
  ~CopyIn();
  CopyIn(const CopyIn&) = delete;
  CopyIn& operator=(const CopyIn&) = delete;

  void row(std::span<const std::uint8_t> key, std::span<const std::uint8_t> image);
  // Sends the rest and ends the copy; raises PostgresError when the server
  // refused it.
  void finish();

 private:
  Connection& connection_;
  std::vector<std::uint8_t> pending_;
  bool open_ = true;
};

}  // namespace tarven::store::postgres
