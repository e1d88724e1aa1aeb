/*
 * Looks at the data folder or the shared database before the program starts work on it. Both
 * checks return a sentence for the user, or an empty string when nothing stands in the way, and
 * create nothing themselves; where the keyed files are lacking, the sentence gives the command
 * that makes them.
 */
#include "app/start_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "store/keyed_files.h"
#include "store/record_manager.h"
#include "store/user_settings.h"
#include "ui/failure.h"

namespace tarven {

std::string shellWord(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789/._-+:,@%=") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes ''.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string dataFolderFault(const std::filesystem::path& folder, const std::string& origin, bool holdsKeyedFiles) {
  const std::string named = "the data folder " + oneLineText(folder.string()) + " (" + origin + ")";
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return named + " does not exist";
    return named + " may not be read: " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) return named + " is not a folder";
  // Its files are found by name, which takes the right to search it, and
  // listed by the file utility, which takes the right to read it.
  if (::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
    return named + " may not be read: " + std::strerror(errno);
  }
  if (!holdsKeyedFiles) return {};
  // One keyed file is enough to pass. lstat does not follow links, so a link whose target is gone
  // counts as present and is not answered with advice to create the files.
  for (const store::KeyedFileLayout& layout : store::keyedFileLayouts) {
    struct stat file {};
    if (::lstat((folder / layout.fileName).c_str(), &file) == 0) return {};
  }
  return named + " holds none of the keyed files; prepare it with: tarven-files create " +
         oneLineText(shellWord(folder.string()));
}

std::string databaseFault(const store::StorageLocation& location) {
  store::RecordManager manager(location);
  std::int16_t lastStatus = 0;
  for (const store::KeyedFileLayout& layout : store::keyedFileLayouts) {
    store::KeyedFile file(manager, layout, lastStatus, false);
    // Any status but fileNotFound, another failure included, ends the check without a fault; only
    // when every file is missing is the database reported as unprepared.
    if (file.call(store::RecordOperation::open) != store::status::fileNotFound) return {};
  }
  return "the database " + oneLineText(store::connectionShown(location.database)) +
         " holds none of the keyed files; prepare it with: tarven-files create";
}

}  // namespace tarven
