#pragma once
// A PDF file read back with poppler's tools: what pdfinfo says of it, and the
// text of each page as pdftotext lays it out on the 80-column grid of a
// printed page.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tarven::testing_support {

inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  ::pclose(pipe);
  return output;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// One value of pdfinfo's answer, such as "Pages" or "Page size".
inline std::string pdfInfo(const std::filesystem::path& pdf, const std::string& key) {
  std::istringstream info(commandOutput("pdfinfo " + quoted(pdf)));
  for (std::string line; std::getline(info, line);) {
    if (line.starts_with(key + ":")) return line.substr(line.find_first_not_of(' ', key.size() + 1));
  }
  return "";
}

// The text of each page as pdftotext lays it out. The 80 columns are read on
// their own grid: 10 to the inch from the left margin, which is where the
// crop box starts.
inline std::vector<std::vector<std::string>> pdfPages(const std::filesystem::path& pdf) {
  std::string text = commandOutput("pdftotext -layout -fixed 7.2 -x 18 -y 0 -W 576 -H 792 " + quoted(pdf) + " -");
  std::vector<std::vector<std::string>> pages;
  std::istringstream pageTexts(text);
  for (std::string page; std::getline(pageTexts, page, '\f');) {
    std::vector<std::string> lines;
    std::istringstream pageLines(page);
    for (std::string line; std::getline(pageLines, line);) lines.push_back(line);
    pages.push_back(lines);
  }
  return pages;
}

// What the text of a printed page comes back as: trailing spaces dropped, and
// with them the blank lines above the first text and below the last, which
// leave nothing on the paper to read back.
inline std::vector<std::string> asExtracted(std::vector<std::string> lines) {
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
  return lines;
}

}  // namespace tarven::testing_support
