#pragma once
// Runs the built tarven-files in a child process with TARVEN_DATA set (and
// TARVEN_DATABASE for a shared database), and gives back its exit status and
// what it wrote.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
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

// The environment tarven-files runs in: this process's, with TARVEN_DATA
// (and TARVEN_DATABASE) set for the location, its settings file looked for
// in configFolder, and the extra settings ("NAME=VALUE") over all that.
inline std::vector<std::string> utilityEnvironment(const StorageLocation& location,
                                                   const std::filesystem::path& configFolder,
                                                   const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view setting(*variable);
    const bool ours = setting.starts_with("TARVEN_DATA=") || setting.starts_with("TARVEN_DATABASE=") ||
                      setting.starts_with("TARVEN_PRINTER=") || setting.starts_with("XDG_CONFIG_HOME=");
    if (!ours) environment.emplace_back(setting);
  }
  environment.push_back("XDG_CONFIG_HOME=" + configFolder.string());
  if (!location.dataFolder.empty()) environment.push_back("TARVEN_DATA=" + location.dataFolder.string());
  if (location.shared()) environment.push_back("TARVEN_DATABASE=" + location.database);
  for (const std::string& extra : extraEnvironment) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& each) { return each.starts_with(name); });
    environment.push_back(extra);
  }
  return environment;
}

// Starts tarven-files with the arguments in that environment, its standard
// output and error going to the files given (standard output appended to,
// with appendOutput), and gives back its process id, or -1.
inline pid_t startFileUtility(const std::vector<std::string>& arguments, const StorageLocation& location,
                              const std::string& outPath, const std::string& errPath,
                              const std::filesystem::path& configFolder,
                              const std::vector<std::string>& extraEnvironment = {}, bool appendOutput = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | (appendOutput ? O_APPEND : O_TRUNC), 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> environment = utilityEnvironment(location, configFolder, extraEnvironment);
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

// Runs tarven-files with the arguments on the location to its end. Its
// settings file is looked for in an empty folder, unless the extra settings
// of the environment ("NAME=VALUE", XDG_CONFIG_HOME among them) say
// otherwise. Its standard output is appended to appendOutputTo when that is
// given, and then not given back.
inline UtilityRun runFileUtility(const std::vector<std::string>& arguments, const StorageLocation& location,
                                 const std::vector<std::string>& extraEnvironment = {},
                                 const std::filesystem::path& appendOutputTo = {}) {
  testing_support::TempFolder scratch;
  const std::string outPath = appendOutputTo.empty() ? (scratch / "out").string() : appendOutputTo.string();
  const std::string errPath = (scratch / "err").string();
  UtilityRun run;
  const pid_t child =
      startFileUtility(arguments, location, outPath, errPath, scratch / "config", extraEnvironment, !appendOutputTo.empty());
  if (child > 0) {
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    run.exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  }
  if (appendOutputTo.empty()) run.out = readWhole(outPath);
  run.err = readWhole(errPath);
  return run;
}

// How a run of the file utility ended that was to be killed once underWay
// answered true: whether that was seen in time (a minute), and whether the
// kill ended it (rather than the run ending first).
struct KilledRun {
  bool underWay = false;
  bool killed = false;
};

// Runs the file utility with only TARVEN_DATA (and TARVEN_DATABASE) set and
// its output thrown away, asks underWay every millisecond, and kills it with
// SIGKILL a little after underWay first answers true.
inline KilledRun killFileUtilityWhen(const std::vector<std::string>& arguments, const StorageLocation& location,
                                     const std::function<bool()>& underWay,
                                     std::chrono::milliseconds after = std::chrono::milliseconds(20)) {
  std::vector<std::string> environment{"TARVEN_DATA=" + location.dataFolder.string()};
  if (location.shared()) environment.push_back("TARVEN_DATABASE=" + location.database);
  std::vector<std::string> words{TARVEN_FILES_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& word : words) argv.push_back(word.data());
  for (std::string& setting : environment) envp.push_back(setting.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  KilledRun run;
  if (spawned != 0) return run;
  int waitStatus = 0;
  for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::minutes(1);) {
    if (underWay()) {
      run.underWay = true;
      break;
    }
    if (waitpid(child, &waitStatus, WNOHANG) == child) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (run.underWay) std::this_thread::sleep_for(after);
  kill(child, SIGKILL);
  waitpid(child, &waitStatus, 0);
  run.killed = WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL;
  return run;
}

inline UtilityRun runFileUtility(const std::vector<std::string>& arguments, const char* dataFolder) {
  return runFileUtility(arguments, StorageLocation(dataFolder));
}

}  // namespace tarven::store::testing_store
