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

// Byte strings as the text of a bytea array, {"\\x0a1b",...}, so that one
// statement takes many of them in one value; bytesOf gives the bytes of an
// item of the range.
template <typename Range, typename BytesOf>
std::string byteaArrayText(const Range& items, BytesOf bytesOf) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "{";
  for (const auto& item : items) {
    if (text.size() > 1) text += ',';
    text += "\"\\\\x";
    for (const std::uint8_t byte : bytesOf(item)) {
      text += digits[byte >> 4];
      text += digits[byte & 0xf];
    }
    text += '"';
  }
  return text + "}";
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
  [[noreturn]] void raise(const PGresult* result) const;

  std::unique_ptr<PGconn, ConnectionCloser> connection_;
  std::set<std::string, std::less<>> prepared_;
};

}  // namespace tarven::store::postgres
