#pragma once
// Whole files read and written at once, for tests that check bytes on disk.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tarven::testing_support {

// The whole content of a file; nothing when there is no such file.
inline std::optional<std::string> fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The whole content of a file; empty when there is no such file.
inline std::string fileText(const std::filesystem::path& path) { return fileBytes(path).value_or(""); }

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace tarven::testing_support
