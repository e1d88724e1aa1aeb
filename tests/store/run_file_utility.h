#pragma once
// Runs the built tarven-files in a child process with TARVEN_DATA set (and
// TARVEN_DATABASE for a shared database), and gives back its exit status and
// what it wrote.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage_location.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tarven::store::testing_store {

struct UtilityRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts tarven-files with the arguments, its standard output and error
// going to the files given (standard output appended to, with appendOutput),
// and gives back its process id, or -1.
inline pid_t startFileUtility(const std::vector<std::string>& arguments, const StorageLocation& location,
                              const std::string& outPath, const std::string& errPath, bool appendOutput = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | (appendOutput ? O_APPEND : O_TRUNC), 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view setting(*variable);
    if (!setting.starts_with("TARVEN_DATA=") && !setting.starts_with("TARVEN_DATABASE=")) {
      environment.emplace_back(setting);
    }
  }
  environment.push_back("TARVEN_DATA=" + location.dataFolder.string());
  if (location.shared()) environment.push_back("TARVEN_DATABASE=" + location.database);
  std::vector<std::string> words{TARVEN_FILES_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& each : strings) result.push_back(each.data());
    result.push_back(nullptr);
    return result;
  };
  std::vector<char*> argv = pointers(words);
  std::vector<char*> envp = pointers(environment);

  pid_t child = 0;
  const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? child : -1;
}

// Runs tarven-files to its end. Its standard output is appended to
// appendOutputTo when that is given, and then not given back.
inline UtilityRun runFileUtility(const std::vector<std::string>& arguments, const StorageLocation& location,
                                 const std::filesystem::path& appendOutputTo = {}) {
  testing_support::TempFolder scratch;
  const std::string outPath = appendOutputTo.empty() ? (scratch / "out").string() : appendOutputTo.string();
  const std::string errPath = (scratch / "err").string();
  UtilityRun run;
  if (const pid_t child = startFileUtility(arguments, location, outPath, errPath, !appendOutputTo.empty());
      child > 0) {
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    run.exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  }
  if (appendOutputTo.empty()) run.out = readWhole(outPath);
  run.err = readWhole(errPath);
  return run;
}

inline UtilityRun runFileUtility(const std::vector<std::string>& arguments, const char* dataFolder) {
  return runFileUtility(arguments, StorageLocation(dataFolder));
}

}  // namespace tarven::store::testing_store
