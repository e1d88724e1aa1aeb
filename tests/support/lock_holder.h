#pragma once
// A child process that holds a keyed file locked, as another program in the
// middle of a write would, until the holder is let go.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace tarven::testing_support {

class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& file) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(release[1]);
      sqlite3* db = nullptr;
      const char locked = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (write(ready[1], &locked, 1) != 1) _exit(1);
      char any;
      while (read(release[0], &any, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char locked = 0;
    const bool answered = read(ready[0], &locked, 1) == 1;
    close(ready[0]);
    if (!answered || !locked) throw std::runtime_error("the child could not lock the file");
  }
  ~LockHolder() {
    close(release_);
    int status;
    waitpid(child_, &status, 0);
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
};

}  // namespace tarven::testing_support
