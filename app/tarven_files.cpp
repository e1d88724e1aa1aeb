// tarven-files: creates the three empty keyed files, checks them, and dumps
// one of them as text, one line per record; exports each of them as a price
// list, imports master items from one and a quote's items from a take-off
// sheet; copies the five data files between a data folder and a shared
// database; shows the settings in use. The command line is read in
// files_command_line.cpp.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_identity.h"
#include "store/data_copy.h"
#include "app/files_command_line.h"
#include "store/file_format.h"
#include "store/keyed_files.h"
#include "store/output_file.h"
#include "store/price_lists.h"
#include "store/settings.h"
#include "store/number_text.h"
#include "store/take_off.h"
#include "store/user_settings.h"
#include "version.h"

namespace {

using namespace tarven::store;

// The settings in use, read once the command line is known to be sound.
std::optional<UserSettings> userSettings;

std::filesystem::path dataFolder() { return userSettings->dataFolderOr("."); }

// The data folder, and the shared database when the settings name one.
StorageLocation storage() { return userSettings->locationOr("."); }

int create(const StorageLocation& location) {
  int exitStatus = 0;
  for (const KeyedFileCreation& creation : createKeyedFiles(location)) {
    switch (creation.result.outcome) {
      case CreateOutcome::created: std::cout << creation.fileName << ": created\n"; break;
      case CreateOutcome::alreadyExists:
        std::cerr << "tarven-files: " << creation.fileName << ": already exists, left unchanged\n";
        exitStatus = 1;
        break;
      case CreateOutcome::failed:
        std::cerr << "tarven-files: " << creation.fileName << ": cannot create: " << creation.result.detail << '\n';
        exitStatus = 1;
        break;
    }
  }
  return exitStatus;
}

int check(const StorageLocation& location) {
  const FilesCheck checked = checkKeyedFiles(location);
  if (!checked.fault.empty()) {
    std::cerr << "tarven-files: check: " << checked.fault << '\n';
    return 1;
  }
  int exitStatus = 0;
  for (std::size_t i = 0; i < keyedFileLayouts.size(); ++i) {
    const KeyedFileLayout& layout = keyedFileLayouts[i];
    const CheckReport& report = checked.reports[i];
    if (report.passed()) {
      std::cout << layout.fileName << ": " << report.recordCount << (report.recordCount == 1 ? " record\n" : " records\n");
    } else {
      std::cout << layout.fileName << ": fault: " << report.fault << '\n';
      exitStatus = 1;
    }
  }
  return exitStatus;
}

// The whole line is made in one buffer, kept from record to record, and
// written at once.
void printRecord(std::span<const ImageField> fields, std::span<const std::uint8_t> image, std::string& line) {
  line.clear();
  for (const ImageField& field : fields) {
    if (field.isNumber) {
      appendNumberText(line, numberAt(image, field.offset));
    } else {
      line.append(reinterpret_cast<const char*>(image.data() + field.offset), field.width);
    }
    line += '\t';
  }
  line.back() = '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Prints every record of a file open through keyed.
int dumpRecords(KeyedFile& keyed, const FileDescription& description, const std::string& shownName) {
  if (keyed.call(RecordOperation::open) != status::ok) {
    std::cerr << "tarven-files: " << shownName << ": cannot open, status " << keyed.lastStatus << '\n';
    return 1;
  }
  const std::span<const ImageField> fields = imageFieldsOf(description.recordLength);
  std::string line;
  for (std::int16_t result = keyed.call(RecordOperation::getFirst); result == status::ok;
       result = keyed.call(RecordOperation::getNext)) {
    printRecord(fields, keyed.recordImage, line);
  }
  if (keyed.lastStatus != status::endOfFile) {
    std::cerr << "tarven-files: " << shownName << ": reading stopped with status " << keyed.lastStatus << '\n';
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int dump(std::string_view file) {
  // One of the three names means that file in the data folder or the shared
  // database; anything else is a path.
  std::filesystem::path path(file);
  const StorageLocation location = storage();
  for (const KeyedFileLayout& layout : keyedFileLayouts) {
    if (file != layout.fileName) continue;
    if (location.shared()) {
      RecordManager manager(location);
      std::int16_t lastStatus = 0;
      KeyedFile keyed(manager, layout, lastStatus, true);
      return dumpRecords(keyed, layout.description, std::string(layout.fileName));
    }
    path = dataFolder() / layout.fileName;
  }
  // Made before the file is looked at, so that a copy into its folder that
  // was cut short is settled first.
  RecordManager manager(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  const DescriptionRead read = inspectKeyedFile(path);
  if (!read.fault.empty()) {
    std::cerr << "tarven-files: " << path.string() << ": " << read.fault << '\n';
    return 1;
  }
  const KeyedFileLayout* layout = nullptr;
  for (const KeyedFileLayout& each : keyedFileLayouts) {
    if (each.description == read.description) layout = &each;
  }
  if (!layout) {
    std::cerr << "tarven-files: " << path.string() << ": not the layout of any of the three keyed files\n";
    return 1;
  }

  const std::string name = path.filename().string();
  std::int16_t lastStatus = 0;
  KeyedFile keyed(manager, {name, layout->description}, lastStatus, true);
  return dumpRecords(keyed, layout->description, path.string());
}

std::optional<PriceList> priceListNamed(std::string_view name) {
  if (name == "masters") return PriceList::masters;
  if (name == "quotes") return PriceList::quotes;
  if (name == "items") return PriceList::items;
  return std::nullopt;
}

// Standard output that the shell opened on a data file (with >>) is refused
// as an --output of it is.
std::string standardOutputFault() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0) return {};
  const std::string_view dataFile = tarven::dataFileWithStatus(out, dataFolder());
  if (dataFile.empty()) return {};
  return "standard output is the data file " + std::string(dataFile) + ", which is never written over";
}

int exportList(PriceList list, const char* outputPath, bool byteOrderMark) {
  std::string fault = outputPath ? exportPriceListToFile(storage(), list, outputPath, byteOrderMark)
                                 : standardOutputFault();
  if (!outputPath && fault.empty()) fault = exportPriceList(storage(), list, std::cout, byteOrderMark);
  if (!fault.empty()) {
    std::cerr << "tarven-files: " << fault << '\n';
    return 1;
  }
  return 0;
}

// What export and import were given besides their operands.
struct ListOptions {
  const char* output = nullptr;
  bool byteOrderMark = false;
  bool dryRun = false;
  bool verbose = false;
};

// Runs an import, printing what it says of the file, its listing with
// --dry-run or --verbose, and its faults; true when it went through.
template <typename Import>
bool runImport(const char* file, const ListOptions& options, Import import, ImportOutcome& outcome) {
  const ImportListing listing = [](const std::string& line) { std::cout << line << '\n'; };
  try {
    outcome = import(options.dryRun || options.verbose ? listing : ImportListing{});
  } catch (const std::bad_alloc&) {
    // Memory running out on the way, past the rows that the import itself
    // reports as too large.
    outcome = ImportOutcome{};
    outcome.failure = std::string(file) + ": too large";
  }
  for (const PriceListNote& note : outcome.notes) {
    std::cerr << file;
    if (note.line > 0) std::cerr << ':' << note.line;
    std::cerr << ": " << note.what << '\n';
  }
  if (!outcome.failure.empty()) {
    std::cerr << "tarven-files: " << outcome.failure << "; nothing was imported\n";
    return false;
  }
  if (outcome.faultCount > 0) {
    for (const PriceListFault& fault : outcome.faults) {
      std::cerr << file << ':' << fault.line << ": " << fault.column << ": " << fault.what << '\n';
    }
    // A file that is wrong throughout says so in its first lines.
    if (outcome.faultCount > outcome.faults.size()) {
      std::cerr << file << ": " << outcome.faultCount << " faults, the first " << outcome.faults.size()
                << " listed\n";
    }
    return false;
  }
  return true;
}

int importMasters(const char* priceList, const ListOptions& options) {
  ImportOutcome outcome;
  const auto import = [&](const ImportListing& listing) {
    return importMasterItems(storage(), priceList, options.dryRun, listing);
  };
  if (!runImport(priceList, options, import, outcome)) return 1;
  if (options.dryRun) {
    std::cout << "would add " << outcome.added << ", change " << outcome.changed << ", leave " << outcome.unchanged
              << " unchanged\n";
  } else {
    std::cout << "added " << outcome.added << ", changed " << outcome.changed << ", unchanged " << outcome.unchanged
              << '\n';
  }
  return 0;
}

int importItems(std::string_view quote, const char* sheet, const ListOptions& options) {
  ImportOutcome outcome;
  const auto import = [&](const ImportListing& listing) {
    return importTakeOff(storage(), quote, sheet, options.dryRun, listing);
  };
  if (!runImport(sheet, options, import, outcome)) return 1;
  const std::string_view shownQuote = quote.substr(0, quote.find_last_not_of(' ') + 1);
  std::cout << (options.dryRun ? "would add " : "added ") << outcome.added
            << (outcome.added == 1 ? " item to quote " : " items to quote ") << shownQuote << '\n';
  return 0;
}

// FROM or TO of copy: the word database, or a folder.
std::optional<StorageLocation> copyLocation(std::string_view word) {
  if (word != "database") return StorageLocation(std::filesystem::path(word));
  StorageLocation location = storage();
  if (!location.shared()) {
    std::cerr << "tarven-files: copy: TARVEN_DATABASE names no database\n";
    return std::nullopt;
  }
  return location;
}

int copy(std::string_view fromWord, std::string_view toWord) {
  const std::optional<StorageLocation> from = copyLocation(fromWord);
  const std::optional<StorageLocation> to = copyLocation(toWord);
  if (!from || !to) return 1;
  const CopyReport report = copyDataFiles(*from, *to);
  if (!report.failure.empty()) {
    std::cerr << "tarven-files: copy: " << report.failure << (report.madeButNotInPlace ? "\n" : "; nothing was copied\n");
    return 1;
  }
  for (std::size_t file = 0; file < report.records.size(); ++file) {
    const std::int64_t records = report.records[file];
    std::cout << keyedFileLayouts[file].fileName << ": " << records << (records == 1 ? " record\n" : " records\n");
  }
  for (std::size_t file = 0; file < report.settingsCopied.size(); ++file) {
    std::cout << settingsFileNames[file] << (report.settingsCopied[file] ? ": copied\n" : ": not there, not copied\n");
  }
  return 0;
}

// The path from the root, without "." or ".." in it.
std::filesystem::path wholePath(const std::filesystem::path& path) {
  const std::filesystem::path whole = std::filesystem::absolute(path).lexically_normal();
  return whole.has_filename() || whole == whole.root_path() ? whole : whole.parent_path();
}

// The settings in use, each with where it comes from.
int where() {
  const UserSettings& settings = *userSettings;
  std::cout << "settings file: "
            << (settings.file.empty() ? std::string("none (HOME is not set)")
                                      : settings.file.string() + (settings.fileFound ? "" : " (not there)"))
            << '\n';
  std::cout << "data folder: " << wholePath(dataFolder()).string() << " ("
            << (settings.data.origin == SettingOrigin::none ? std::string("default: the current directory")
                                                            : originInWords(settings.data, settings))
            << ")\n";
  std::cout << "database: "
            << (settings.database.value.empty() ? std::string("none, the files are in the data folder")
                                                : connectionShown(settings.database.value))
            << " (" << originInWords(settings.database, settings) << ")\n";
  std::cout << "printer: "
            << (settings.printer.value.empty() ? "PRINTER.TXT in the data folder" : settings.printer.value) << " ("
            << originInWords(settings.printer, settings) << ")\n";
  return 0;
}

int run(int argc, char** argv) {
  using tarven::files::CommandLine;
  using tarven::files::reportUsageError;
  const CommandLine line = tarven::files::readCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::usageError: return reportUsageError(line.text);
    case CommandLine::Action::help: std::cout << line.text; return 0;
    case CommandLine::Action::version: std::cout << "tarven-files " << TARVEN_VERSION << '\n'; return 0;
    case CommandLine::Action::run: break;
  }
  try {
    userSettings = readUserSettings(std::getenv);
  } catch (const SettingsFileError& error) {
    std::cerr << error.what() << '\n';
    return 2;
  }
  const std::string_view command = line.command;
  const std::vector<std::string>& operands = line.operands;
  if (command == "create" || command == "check") {
    const StorageLocation location = operands.empty() ? storage() : StorageLocation(operands[0]);
    return command == "create" ? create(location) : check(location);
  }
  if (command == "copy") return copy(operands[0], operands[1]);
  if (command == "dump") return dump(operands[0]);
  if (command == "where") return where();
  const ListOptions options{line.output ? line.output->c_str() : nullptr, line.byteOrderMark, line.dryRun,
                            line.verbose};
  if (command == "export") {
    const std::optional<PriceList> list = priceListNamed(operands[0]);
    if (!list) return reportUsageError("export: unknown list '" + operands[0] + "'; masters, quotes or items");
    return exportList(*list, options.output, options.byteOrderMark);
  }
  if (operands[0] == "masters" && operands.size() == 2) return importMasters(operands[1].c_str(), options);
  if (operands[0] == "items" && operands.size() == 3) return importItems(operands[1], operands[2].c_str(), options);
  if (operands[0] == "masters") {
    return reportUsageError("import masters: extra operand '" + operands[2] +
                            "'; usage: tarven-files import masters FILE");
  }
  if (operands[0] == "items") {
    return reportUsageError("import items: missing operand; usage: tarven-files import items QUOTE FILE");
  }
  return reportUsageError("import: unknown list '" + operands[0] + "'; masters or items");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "tarven-files: " << failure.what() << '\n';
    return 1;
  }
}
