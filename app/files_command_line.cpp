/*
 * Turns the arguments of tarven-files into a CommandLine that says what to run, what to show or
 * what is wrong, and runs nothing itself. One constant table of commands feeds the lookup, the
 * checks, the usage lines and the help. getopt_long first collects the words and a set of option
 * bits; then the first word picks the table row that the rest is checked against. The scan works
 * through getopt's global variables, so two readings must not run at once.
 */
#include "app/files_command_line.h"

#include <getopt.h>

#include <array>
#include <iostream>

#include "base/failure.h"

namespace tarven::files {

namespace {

// The options a command may take, as a set of bits.
enum OptionBit : unsigned { outputBit = 1, dryRunBit = 2, bomBit = 4, verboseBit = 8 };

// One row of the command table, filled by position, so the order of the fields matters. The texts
// are views of string literals, which last as long as the program.
struct Command {
  std::string_view name;
  std::string_view operands;  // as the usage shows them
  // The fewest and the most operands, both inclusive and without the command word: 0 and 1 for
  // check make DIR optional.
  std::size_t leastOperands;
  std::size_t mostOperands;
  // OptionBit values joined with |; 0 leaves only --help and --version, which are answered before
  // this field is looked at.
  unsigned options;
  // One or two lines for the list of commands.
  std::string_view summary;
  // What COMMAND --help says after its usage line.
  std::string_view details;
};

// The general help lists the commands in this order. The array size must match the number of rows:
// a row left unfilled would have an empty name, which an empty argument would match. The limits of
// import span its two forms, 2 for masters FILE and 3 for items QUOTE FILE.
constexpr std::array<Command, 7> commands{{
    {"create", "[DIR]", 0, 1, 0,
     "create the three empty keyed files in DIR; an existing file\n"
     "is never changed",
     "Creates the three empty keyed files TRVNMAST.DAT, TRVNNAM.DAT and TRVNITM.DAT\n"
     "in DIR, the data folder when DIR is not given, or in the shared database. An\n"
     "existing file is never overwritten or changed: it is named on standard error,\n"
     "the others are still created, and the exit status is 1.\n"},
    {"check", "[DIR]", 0, 1, 0, "verify the three keyed files and count their records",
     "Verifies the three keyed files of DIR, the data folder when DIR is not given,\n"
     "or of the shared database: format, record length, key order and integrity.\n"
     "Prints one line per file with its record count, or the fault found; the exit\n"
     "status is 1 when a file fails.\n"},
    {"dump", "FILE", 1, 1, 0,
     "list the records of one keyed file in key order, one line\n"
     "each, fields separated by a TAB",
     "Prints one line per record of FILE in key order, its fields separated by one\n"
     "TAB: texts exactly as stored, numbers as printf's %.17g. FILE is TRVNMAST.DAT,\n"
     "TRVNNAM.DAT or TRVNITM.DAT of the data folder or the shared database, or the\n"
     "path of one such file.\n"},
    {"export", "masters|quotes|items", 1, 1, outputBit | bomBit,
     "write the master items, the quotes or the quote items as\n"
     "CSV, to standard output or into FILE",
     "Writes the master items, the quotes or the quote items as CSV (comma\n"
     "separated, CR LF line ends, UTF-8), a header row and then one row per record\n"
     "in key order, on standard output.\n"
     "\n"
     "  --output FILE   write into FILE instead; a FILE that is one of the data\n"
     "                  files is refused\n"
     "  --bom           start with a UTF-8 byte order mark, so that a spreadsheet\n"
     "                  opened by a double click reads accented letters right\n"},
    {"import", "masters FILE | items QUOTE FILE", 2, 3, dryRunBit | verboseBit,
     "add and change master items from the CSV file FILE, or add\n"
     "a take-off sheet's items to quote QUOTE; all rows or none",
     "import masters FILE adds and changes master items from the CSV file FILE,\n"
     "whose header names the columns number, description, unit, labor, equipment,\n"
     "materials, outside and price, in any order and any case; all but number may\n"
     "be left out, and a column of another name is left out with a note.\n"
     "\n"
     "import items QUOTE FILE adds one item to the quote QUOTE for each row of the\n"
     "take-off sheet FILE, with the columns master and quantity and optionally\n"
     "item, as ITEM ENTRIES stores it.\n"
     "\n"
     "The separator is the header line's comma, semicolon or TAB. All rows or none:\n"
     "a file with faults writes nothing, and each fault is given as\n"
     "FILE:LINE: column: what is wrong.\n"
     "\n"
     "  --dry-run       only say what would be added and changed, item by item\n"
     "  --verbose       list each item added or changed\n"},
    {"copy", "FROM TO", 2, 2, 0,
     "copy the three keyed files and the two settings files from\n"
     "FROM to TO, each a data folder or the word database",
     "Copies the three keyed files and the two settings files from FROM to TO, each\n"
     "a data folder or the word database, the shared database of the settings, all\n"
     "or nothing. TO must hold no records and no settings files yet; empty keyed\n"
     "files, as create makes them, are filled.\n"},
    {"where", "", 0, 0, 0,
     "show the data folder, the database and the printer in use,\n"
     "and where each setting comes from",
     "Shows the settings file, the data folder, the shared database (without its\n"
     "password) and the printer in use, each with where it comes from: the\n"
     "environment, the settings file or the default.\n"},
}};

// The option names and the commands that take them.
struct OptionName {
  const char* name;
  unsigned bit;
};
// An option given to a command that does not take it is found by going through this table, so a
// bit missing here would be accepted by every command without a word. A new option also needs its
// line in synopsisOf and its entry and case in readCommandLine.
constexpr std::array<OptionName, 4> commandOptions{
    {{"--output", outputBit}, {"--bom", bomBit}, {"--dry-run", dryRunBit}, {"--verbose", verboseBit}}};

constexpr std::string_view settingsText =
    "DIR is the data folder when not given: $TARVEN_DATA if set and not empty,\n"
    "else the settings file's data line, else the current directory. With a\n"
    "shared database (TARVEN_DATABASE, or the settings file's database line), the\n"
    "files are those of the database wherever no DIR or path is given. The\n"
    "settings file is $XDG_CONFIG_HOME/tarven/tarven.conf (~/.config/tarven/\n"
    "tarven.conf when XDG_CONFIG_HOME is unset).\n";

// "export masters|quotes|items [--output FILE]".
std::string synopsisOf(const Command& command) {
  std::string synopsis(command.name);
  if (!command.operands.empty()) synopsis += " " + std::string(command.operands);
  if (command.options & outputBit) synopsis += " [--output FILE]";
  if (command.options & bomBit) synopsis += " [--bom]";
  if (command.options & dryRunBit) synopsis += " [--dry-run]";
  if (command.options & verboseBit) synopsis += " [--verbose]";
  return synopsis;
}

std::string usageOf(const Command& command) { return "tarven-files " + synopsisOf(command); }

std::string generalHelp() {
  std::string help =
      "Usage: tarven-files COMMAND [OPERAND]... [OPTION]...\n"
      "Creates, checks, lists and exchanges the data files of TARVEN.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : commands) {
    const std::string heading = "  " + synopsisOf(command);
    // The summary starts beside a short heading and below a long one.
    constexpr std::size_t summaryColumn = 19;
    // At least two spaces must be left before the summary, so a heading of up to 17 characters
    // stays beside it: "  create [DIR]" has 14 and is padded with 5, while the longer export
    // heading gets a line of its own.
    const bool beside = heading.size() < summaryColumn - 1;
    help += beside ? heading + std::string(summaryColumn - heading.size(), ' ') : heading + "\n";
    // Splits the summary at its line feeds. On the last line end is npos, and substr cuts the
    // oversized length to what is left.
    for (std::size_t start = 0; start < command.summary.size();) {
      const std::size_t end = command.summary.find('\n', start);
      const std::string_view line = command.summary.substr(start, end - start);
      if (start > 0 || !beside) help += std::string(summaryColumn, ' ');
      help += std::string(line) + "\n";
      // Stepping to the size ends the loop after the last line; npos + 1 would wrap to 0 and start
      // the summary again.
      start = end == std::string_view::npos ? command.summary.size() : end + 1;
    }
  }
  help +=
      "\n"
      "Options:\n"
      "  --help           show this text; after a command, that command's help\n"
      "  --version        show the version\n"
      "\n";
  help += settingsText;
  return help;
}

// Compares the whole name, so a command cannot be shortened as a long option can. The pointer
// leads into the constant table and stays valid; it is null when no name matches.
const Command* commandNamed(std::string_view name) {
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Builds a new CommandLine, so nothing read before the fault, such as an --output name, reaches
// the caller beside the message.
CommandLine usageError(std::string what) {
  CommandLine line;
  line.action = CommandLine::Action::usageError;
  line.text = std::move(what);
  return line;
}

}  // namespace

// Faults are met in a fixed order: option syntax at once, then an unknown command, then, unless
// help or version was asked for, a missing command, an option foreign to the command and the
// number of operands. So "dump --help" needs no FILE, while "dump --bad --help" is still an error.
// Help wins over version.
CommandLine readCommandLine(int argc, char** argv) {
  // Numbered from 256, above every character code, so that optopt below tells a long option from a
  // short one.
  enum : int { helpOption = 256, versionOption, outputOption, bomOption, dryRunOption, verboseOption };
  static const option options[] = {
      {"help", no_argument, nullptr, helpOption},
      {"version", no_argument, nullptr, versionOption},
      {"output", required_argument, nullptr, outputOption},
      {"bom", no_argument, nullptr, bomOption},
      {"dry-run", no_argument, nullptr, dryRunOption},
      {"verbose", no_argument, nullptr, verboseOption},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  std::vector<std::string> words;  // the command and its operands, in order
  bool help = false;
  bool version = false;
  unsigned given = 0;
  // getopt_long keeps its place between calls; 0 starts it afresh.
  optind = 0;
  opterr = 0;
  // "-" hands the operands over in their places, whatever POSIXLY_CORRECT
  // says, so that options may follow them; ":" tells a missing value apart.
  for (int found; (found = getopt_long(argc, argv, "-:", options, nullptr)) != -1;) {
    // After a long option optind is already past it, so this is the option as typed, and --bom=x
    // is cut to --bom for the messages. When the value was an argument of its own this is that
    // value, but then the name is not used.
    const std::string_view argument = argv[optind - 1];
    const std::string named(argument.substr(0, argument.find('=')));
    switch (found) {
      case 1: words.emplace_back(optarg); break;
      case helpOption: help = true; break;
      case versionOption: version = true; break;
      case outputOption:
        // Reached by "--output=" or an empty next argument, both of which getopt_long counts as a
        // value given.
        if (*optarg == '\0') return usageError("option '--output' needs a file name");
        line.output = optarg;
        given |= outputBit;
        break;
      case bomOption:
        line.byteOrderMark = true;
        given |= bomBit;
        break;
      case dryRunOption:
        line.dryRun = true;
        given |= dryRunBit;
        break;
      case verboseOption:
        line.verbose = true;
        given |= verboseBit;
        break;
      case ':': return usageError("option '" + named + "' needs a value");
      default:
        // optopt holds the number of a known long option that was given a value it does not take,
        // the character of an unknown short option, and 0 for an unknown or ambiguous long one.
        if (optopt >= 256) return usageError("option '" + named + "' takes no value");
        if (optopt != 0) return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        return usageError("unknown option '" + named + "'");
    }
  }
  // After "--", whatever is left is operands.
  for (int rest = optind; rest < argc; ++rest) words.emplace_back(argv[rest]);

  const Command* command = nullptr;
  if (!words.empty()) {
    command = commandNamed(words.front());
    if (!command) return usageError("unknown command '" + words.front() + "'");
  }
  if (help) {
    line.action = CommandLine::Action::help;
    line.text = command ? "Usage: " + usageOf(*command) + "\n" + std::string(command->details) : generalHelp();
    return line;
  }
  if (version) {
    line.action = CommandLine::Action::version;
    return line;
  }
  if (!command) return usageError("no command given");
  for (const OptionName& option : commandOptions) {
    if ((given & option.bit) && !(command->options & option.bit)) {
      return usageError(std::string(command->name) + " takes no option '" + option.name + "'");
    }
  }
  line.command = command->name;
  // A command was found, so words has at least one element and begin() + 1 is valid.
  line.operands.assign(words.begin() + 1, words.end());
  if (line.operands.size() < command->leastOperands) {
    return usageError(std::string(command->name) + ": missing operand; usage: " + usageOf(*command));
  }
  // The operand at index mostOperands is the first one too many: for "check A B" that is index 1,
  // B.
  if (line.operands.size() > command->mostOperands) {
    return usageError(std::string(command->name) + ": extra operand '" + line.operands[command->mostOperands] +
                      "'; usage: " + usageOf(*command));
  }
  return line;
}

int reportUsageError(std::string_view what) {
  std::cerr << "tarven-files: " << oneLineText(what) << "\nTry 'tarven-files --help' for more information.\n";
  return 2;
}

}  // namespace tarven::files
