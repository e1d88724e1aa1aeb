// tarven-files: creates the three empty keyed files, checks them, and dumps
// one of them as text, one line per record; exports each of them as a price
// list and imports master items from one; copies the five data files
// between a data folder and a shared database.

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

#include "store/data_copy.h"
#include "store/file_format.h"
#include "store/keyed_files.h"
#include "store/output_file.h"
#include "store/price_lists.h"
#include "store/settings.h"
#include "store/number_text.h"
#include "version.h"

namespace {

using namespace tarven::store;

constexpr std::string_view helpText =
    "Usage: tarven-files COMMAND\n"
    "Creates, checks and lists the keyed files of TARVEN.\n"
    "\n"
    "  create [DIR]   create the three empty keyed files in DIR; an existing file\n"
    "                 is never changed\n"
    "  check [DIR]    verify the three keyed files and count their records\n"
    "  dump FILE      list the records of one keyed file in key order, one line\n"
    "                 each, fields separated by a TAB\n"
    "  export masters|quotes|items [--output FILE]\n"
    "                 write the master items, the quotes or the quote items as\n"
    "                 CSV, to standard output or into FILE\n"
    "  import masters FILE [--dry-run]\n"
    "                 add and change master items from the CSV file FILE, all\n"
    "                 rows or none; --dry-run only says what would change\n"
    "  copy FROM TO   copy the three keyed files and the two settings files from\n"
    "                 FROM to TO, each a data folder or the word database; TO\n"
    "                 must hold no records and no settings files yet\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "DIR is the data folder when not given: $TARVEN_DATA if set and not empty,\n"
    "else the current directory. FILE is TRVNMAST.DAT, TRVNNAM.DAT or\n"
    "TRVNITM.DAT in the data folder, or the path of one such file.\n"
    "\n"
    "With TARVEN_DATABASE set to a PostgreSQL connection string, the files are\n"
    "those of that shared database wherever no DIR or path is given, and database\n"
    "in copy means it.\n";

constexpr std::string_view usageLine =
    "usage: tarven-files create [DIR] | check [DIR] | dump FILE | export masters|quotes|items [--output FILE] | "
    "import masters FILE [--dry-run] | copy FROM TO | --help | --version\n";

std::filesystem::path dataFolder() {
  const char* folder = std::getenv("TARVEN_DATA");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path(".");
}

// The data folder, and the shared database when TARVEN_DATABASE names one.
StorageLocation storage() {
  const char* database = std::getenv("TARVEN_DATABASE");
  return {dataFolder(), database ? database : ""};
}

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
  RecordManager manager(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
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
  const std::string dataFile = dataFileWithStatus(out, dataFolder());
  if (dataFile.empty()) return {};
  return "standard output is the data file " + dataFile + ", which is never written over";
}

int exportList(PriceList list, const char* outputPath) {
  std::string fault = outputPath ? exportPriceListToFile(storage(), list, outputPath) : standardOutputFault();
  if (!outputPath && fault.empty()) fault = exportPriceList(storage(), list, std::cout);
  if (!fault.empty()) {
    std::cerr << "tarven-files: " << fault << '\n';
    return 1;
  }
  return 0;
}

int importMasters(const char* priceList, bool dryRun) {
  ImportOutcome outcome;
  try {
    outcome = importMasterItems(storage(), priceList, dryRun);
  } catch (const std::bad_alloc&) {
    // Memory running out on the way, past the rows that the import itself
    // reports as too large.
    outcome.failure = std::string(priceList) + ": too large";
  }
  if (!outcome.failure.empty()) {
    std::cerr << "tarven-files: " << outcome.failure << "; nothing was imported\n";
    return 1;
  }
  if (outcome.faultCount > 0) {
    for (const PriceListFault& fault : outcome.faults) {
      std::cerr << priceList << ':' << fault.line << ": " << fault.column << ": " << fault.what << '\n';
    }
    // A file that is wrong throughout says so in its first lines.
    if (outcome.faultCount > outcome.faults.size()) {
      std::cerr << priceList << ": " << outcome.faultCount << " faults, the first " << outcome.faults.size()
                << " listed\n";
    }
    return 1;
  }
  if (dryRun) {
    std::cout << "would add " << outcome.added << ", change " << outcome.changed << ", leave " << outcome.unchanged
              << " unchanged\n";
  } else {
    std::cout << "added " << outcome.added << ", changed " << outcome.changed << ", unchanged " << outcome.unchanged
              << '\n';
  }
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
    std::cerr << "tarven-files: copy: " << report.failure << "; nothing was copied\n";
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

int run(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (argc == 2 && command == "--help") {
    std::cout << helpText;
    return 0;
  }
  if (argc == 2 && command == "--version") {
    std::cout << "tarven-files " << TARVEN_VERSION << '\n';
    return 0;
  }
  if ((command == "create" || command == "check") && argc <= 3) {
    const StorageLocation location = argc == 3 ? StorageLocation(argv[2]) : storage();
    return command == "create" ? create(location) : check(location);
  }
  if (command == "copy" && argc == 4) return copy(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return dump(argv[2]);
  if (command == "export" && (argc == 3 || (argc == 5 && std::string_view(argv[3]) == "--output"))) {
    const std::optional<PriceList> list = priceListNamed(argv[2]);
    if (list) return exportList(*list, argc == 5 ? argv[4] : nullptr);
  }
  if (command == "import" && (argc == 4 || (argc == 5 && std::string_view(argv[4]) == "--dry-run")) &&
      std::string_view(argv[2]) == "masters") {
    return importMasters(argv[3], argc == 5);
  }
  std::cerr << usageLine;
  return 2;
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
