// A data file is known by its device and inode, not by its name: every way
// of reaching it names it, and a file that merely looks like it does not.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/file_identity.h"
#include "support/temp_folder.h"

namespace tarven {
namespace {

using testing_support::TempFolder;

struct stat statusOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

TEST(DataFileIdentity, EveryWayToADataFileNamesItAndNothingElseDoes) {
  TempFolder data, elsewhere;
  for (const std::string_view name : dataFileNames) std::ofstream(data.path() / name) << name;
  std::filesystem::create_symlink(data.path() / "TRVNITM.DAT", elsewhere / "items.csv");
  std::filesystem::create_hard_link(data.path() / "TRVNCDTA.DAT", elsewhere / "company");
  std::filesystem::copy_file(data.path() / "TRVNMAST.DAT", elsewhere / "TRVNMAST.DAT");
  std::filesystem::create_directory(elsewhere / "sub");
  std::filesystem::create_directory(data.path() / "sub");

  const struct {
    std::filesystem::path path;
    std::string_view named;
  } cases[] = {
      {data.path() / "TRVNNADR.DAT", "TRVNNADR.DAT"},
      {data.path() / "sub/../TRVNNAM.DAT", "TRVNNAM.DAT"},
      {elsewhere / "items.csv", "TRVNITM.DAT"},
      {elsewhere / "company", "TRVNCDTA.DAT"},
      {elsewhere / "TRVNMAST.DAT", ""},  // the same name and bytes, another file
      {data.path(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(dataFileWithStatus(statusOf(c.path), data.path()), c.named);
  }
  // A folder without the data files names none.
  EXPECT_EQ(dataFileWithStatus(statusOf(data.path() / "TRVNMAST.DAT"), elsewhere.path() / "sub"), "");
}

}  // namespace
}  // namespace tarven
