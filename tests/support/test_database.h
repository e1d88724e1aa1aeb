#pragma once
// A fresh, empty database on the throwaway server that CTest starts for the
// tests (support/postgres_cluster), dropped again when the test ends. The
// server's connection string is read from the file that
// TARVEN_TEST_POSTGRES_STATE names.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/temp_folder.h"

namespace tarven::testing_support {

struct TestCluster {
  std::string connection;  // of the server's maintenance database
  std::string unavailable;  // why there is none: no server is installed
};

// The server that support/postgres_cluster wrote into stateFile.
inline TestCluster clusterOf(const std::string& stateFile) {
  std::ifstream state(stateFile);
  if (!state) throw std::runtime_error(stateFile + ": the test server was not started");
  TestCluster cluster;
  for (std::string line; std::getline(state, line);) {
    if (line.starts_with("connection=")) cluster.connection = line.substr(11);
    if (line.starts_with("none=")) cluster.unavailable = line.substr(5);
  }
  return cluster;
}

inline TestCluster testCluster() {
  const char* stateFile = std::getenv("TARVEN_TEST_POSTGRES_STATE");
  if (!stateFile) {
    throw std::runtime_error("TARVEN_TEST_POSTGRES_STATE is not set: run the tests through ctest, which starts "
                             "the test server");
  }
  return clusterOf(stateFile);
}

// Skips the test where no server is installed; any other reason for not
// reaching one fails it.
#define TARVEN_SKIP_WITHOUT_SERVER()                                                             \
  do {                                                                                           \
    const std::string why = ::tarven::testing_support::testCluster().unavailable;                \
    if (!why.empty()) GTEST_SKIP() << "no shared database to test against: " << why;            \
  } while (false)

// A server of one test's own, for a test that stops it: the shared test
// server goes on serving the others. Removed when the test ends.
class OwnServer {
 public:
  OwnServer() : state_((stateFolder_ / "state").string()) {
    cluster("start");
    connection_ = clusterOf(state_).connection;
  }
  ~OwnServer() {
    try {
      cluster("stop");
    } catch (const std::exception&) {
    }
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;

  const std::string& connection() const { return connection_; }
  // Stops the server at once, as a crash would, and starts it again.
  void halt() { cluster("halt"); }
  void resume() { cluster("resume"); }

 private:
  void cluster(const std::string& command) {
    const std::string line = "'" TARVEN_POSTGRES_CLUSTER "' " + command + " '" + state_ + "' >/dev/null";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("postgres_cluster " + command + " failed");
  }

  TempFolder stateFolder_;
  std::string state_;
  std::string connection_;
};

class TestDatabase {
 public:
  TestDatabase() {
    const TestCluster cluster = testCluster();
    if (!cluster.unavailable.empty()) throw std::runtime_error(cluster.unavailable);
    static std::atomic<int> made{0};
    name_ = "tarven_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    run(cluster.connection, "CREATE DATABASE " + name_ + " STRATEGY FILE_COPY");
    maintenance_ = cluster.connection;
    host_ = cluster.connection.substr(0, cluster.connection.find(" dbname="));
  }
  ~TestDatabase() {
    try {
      run(maintenance_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  std::string connection() const { return host_ + " dbname=" + name_; }
  // Runs SQL on the database itself, as another client would.
  void run(const std::string& sql) const { run(connection(), sql); }

  static void run(const std::string& connection, const std::string& sql) {
    std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(connection.c_str()), &PQfinish);
    if (PQstatus(db.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(db.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db.get(), sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error(sql + ": " + PQerrorMessage(db.get()));
    }
  }

 private:
  std::string name_;
  std::string maintenance_;
  std::string host_;
};

}  // namespace tarven::testing_support
