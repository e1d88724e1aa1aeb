#pragma once
// Whether two files are one, by device and inode, however each was reached
// (any path, any link), and whether a file is one of the five data files:
// what printed lines and exported rows must never land on.
//
// Other folders may use everything here.

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>

namespace tarven {

// The names of the five data files of a data folder: the three keyed files
// (master items, quote names, quote items), then the two settings files
// (company data, company address).
inline constexpr std::array<std::string_view, 5> dataFileNames{"TRVNMAST.DAT", "TRVNNAM.DAT", "TRVNITM.DAT",
                                                               "TRVNCDTA.DAT", "TRVNNADR.DAT"};

inline bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The name of the data file of dataFolder that the file with this status is;
// empty when it is none of them.
std::string_view dataFileWithStatus(const struct stat& file, const std::filesystem::path& dataFolder);

}  // namespace tarven
