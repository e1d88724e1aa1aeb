#pragma once
// The command line of tarven-files, read as GNU programs read theirs: a
// command and its operands, long options before or after them ("--output
// FILE" or "--output=FILE", or any unambiguous beginning of a name), "--"
// ending the options. The commands, their operands, their options and their
// help texts are all in one table here; the commands' work is elsewhere.
//
// Only tarven-files uses this.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarven::files {

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  // For help, the text to show; for a usage error, what is wrong.
  std::string text;
  // The command to run and what was given to it.
  std::string command;
  std::vector<std::string> operands;
  std::optional<std::string> output;
  bool byteOrderMark = false;
  bool dryRun = false;
  bool verbose = false;
};

// Reads the arguments; never exits. A wrong command, option or number of
// operands is a usage error.
CommandLine readCommandLine(int argc, char** argv);

// Says on standard error what is wrong with the command line and how to
// learn more; the exit status of a usage error, 2.
int reportUsageError(std::string_view what);

}  // namespace tarven::files
