// Printer settings that cannot work at all, found before anything is
// printed.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "reports/printer.h"
#include "ui/failure.h"

namespace tarven::reports {

namespace {

// Why the system would refuse the path for its length alone; empty when it
// would not.
std::string lengthFault(std::string_view path) {
  if (path.size() >= PATH_MAX) return "it is longer than a path may be (" + std::to_string(PATH_MAX - 1) + " bytes)";
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end - start > NAME_MAX) {
      return "a part of it is longer than a file name may be (" + std::to_string(NAME_MAX) + " bytes)";
    }
    start = end + 1;
  }
  return {};
}

std::string pdfFolderFault(std::string_view folder) {
  if (folder.empty()) return "it names no folder";
  if (std::string fault = lengthFault(folder); !fault.empty()) return fault;
  const std::string path(folder);
  const std::string shown = oneLineText(path);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return "the folder " + shown + " does not exist";
    return "the folder " + shown + " cannot be reached: " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) return shown + " is not a folder";
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "the folder " + shown + " may not be written: " + std::strerror(errno);
  }
  return {};
}

}  // namespace

std::string printerSettingFault(std::string_view setting) {
  if (setting.empty()) return {};
  if (setting.front() == '|') {
    return setting.find_first_not_of(" \t", 1) == std::string_view::npos ? "the command is empty" : "";
  }
  if (setting.starts_with("pdf:")) return pdfFolderFault(setting.substr(4));
  // A printer file may be made, or a device plugged in, later: only a path
  // that no system call would take is refused now.
  return lengthFault(setting);
}

}  // namespace tarven::reports
