/*
 * Compares a file's status with the data files' in turn, up to the first match.
 */
#include "base/file_identity.h"

namespace tarven {

std::string_view dataFileWithStatus(const struct stat& file, const std::filesystem::path& dataFolder) {
  for (const std::string_view name : dataFileNames) {
    struct stat data {};
    // A name that stat cannot reach is passed over.
    if (::stat((dataFolder / name).c_str(), &data) == 0 && sameFile(data, file)) return name;
  }
  return {};
}

}  // namespace tarven
