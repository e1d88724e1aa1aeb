#pragma once
// A file the file utility writes for the user, such as a price list: it never
// lands on one of the data files, and a regular file appears under its name
// only complete.
//
// Other folders may use everything here; the file utility is its user.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tarven::store {

class OutputFile {
 public:
  // Opens the output at path, following symbolic links to their target. A
  // target that is one of the data files of dataFolder, or stands where one
  // of them belongs, is refused. A regular file, or a name not taken yet, is
  // written to a new file without a name (or, where the file system has no
  // such files, one under a unique hidden name) in the target's folder; a
  // device, a named pipe or a terminal is written straight through.
  // fault() says why the output could not be opened.
  OutputFile(const std::filesystem::path& path, const std::filesystem::path& dataFolder);
  // An output never finished leaves no file behind and the target as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& fault() const { return fault_; }

  // Writes the bytes whole; false, with the fault set, when that failed.
  bool write(std::string_view bytes);
  // Puts the output in place: a regular file reaches the disk and then takes
  // the target's name, replacing what was there (of two outputs to one name,
  // the one finished last stays). Gives back the fault, empty when it worked.
  std::string finish();

 private:
  std::string failed(const std::string& what, int error);
  void openTemporary(const struct stat* replaced);
  void abandon();

  std::filesystem::path shownPath_;  // as the user gave it
  std::filesystem::path target_;     // the path the links lead to
  int descriptor_ = -1;
  bool straightThrough_ = false;
  std::filesystem::path namedTemporary_;  // empty for a file without a name
  std::string fault_;
};

}  // namespace tarven::store
