// The settings file and the environment that overrides it, as both programs
// read them; and tarven-files where, which shows what they came to.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "run_file_utility.h"
#include "store/user_settings.h"
#include "support/temp_folder.h"

namespace tarven::store::testing_store {
namespace {

using testing_support::TempFolder;

class UserSettingsTest : public testing::Test {
 protected:
  UserSettingsTest() {
    environment["HOME"] = "/home/ann";
    environment["XDG_CONFIG_HOME"] = config.path().string();
  }

  // Writes the settings file with the mode given.
  void writeSettings(const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(config / "tarven");
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
    ::chmod(file().c_str(), mode);
  }

  std::filesystem::path file() const { return config / "tarven" / "tarven.conf"; }

  UserSettings read() const {
    return readUserSettings([this](const char* name) -> const char* {
      const auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  }

  // The message of the settings file's refusal; empty when it was read.
  std::string refusal() const {
    try {
      read();
    } catch (const SettingsFileError& error) {
      return error.what();
    }
    return {};
  }

  TempFolder config;
  std::map<std::string, std::string> environment;
};

TEST_F(UserSettingsTest, EachVariableSetOverridesItsLineAndTheRestComeFromTheFile) {
  writeSettings(
      "\xEF\xBB\xBF# the office's settings, as an editor that marks UTF-8 saves them\r\n"
      "\n"
      "   data   =   ~/quotes  \r\n"
      "printer = |lp -d office -t \"$TARVEN_JOB\"\n"
      "\t# the shared database\n"
      "database=dbname=office");
  environment["TARVEN_DATA"] = "/srv/quotes";
  // Set but empty counts as not set.
  environment["TARVEN_PRINTER"] = "";
  const UserSettings settings = read();
  EXPECT_TRUE(settings.fileFound);
  EXPECT_EQ(settings.data.value, "/srv/quotes");
  EXPECT_EQ(settings.data.origin, SettingOrigin::environment);
  EXPECT_EQ(originInWords(settings.data, settings), "environment: TARVEN_DATA");
  EXPECT_EQ(settings.printer.value, "|lp -d office -t \"$TARVEN_JOB\"");
  EXPECT_EQ(originInWords(settings.printer, settings), "settings file: " + file().string() + ":4");
  EXPECT_EQ(settings.database.value, "dbname=office");
  EXPECT_EQ(settings.database.line, 6);

  // The file's own folder, "~/" standing for the home folder.
  environment.erase("TARVEN_DATA");
  EXPECT_EQ(read().data.value, "/home/ann/quotes");
}

TEST_F(UserSettingsTest, IsLookedForUnderXdgConfigHomeElseUnderTheHomeFolder) {
  EXPECT_EQ(read().file, config / "tarven" / "tarven.conf");
  EXPECT_FALSE(read().fileFound) << "a file that is not there is no fault";
  // A relative XDG_CONFIG_HOME counts as not set.
  for (const char* configHome : {"", "relative/config"}) {
    environment["XDG_CONFIG_HOME"] = configHome;
    EXPECT_EQ(read().file, std::filesystem::path("/home/ann/.config/tarven/tarven.conf")) << configHome;
  }
  environment.erase("HOME");
  EXPECT_EQ(read().file, std::filesystem::path()) << "no home folder, no settings file";
  EXPECT_EQ(read().data.origin, SettingOrigin::none);
}

// Every line not understood is named, not only the first, and nothing of
// the file is taken.
TEST_F(UserSettingsTest, LinesNotUnderstoodAreEachNamedWithTheirLine) {
  writeSettings(
      "dta = /srv/quotes\n"
      "data /srv/quotes\n"
      "data = quotes\n"
      "printer = pdf:proposals\n"
      "data = /srv/quotes\n"
      "printer =\n"
      "database = host='office\n"
      "data = /srv/other\n"
      "printer = |lp\x1b[2J\n");
  const std::string at = file().string() + ":";
  EXPECT_EQ(refusal(), at + "1: unknown setting 'dta' (data, printer or database)\n" +
                           at + "2: not a setting; write NAME = VALUE\n" +
                           at + "3: data: \"quotes\" is not a whole path; begin it with / or ~/\n" +
                           at + "4: printer: \"proposals\" is not a whole path; begin it with / or ~/\n" +
                           at + "5: data is given twice, first on line 3\n" +
                           at + "6: printer is given twice, first on line 4\n" +
                           at + "7: database: not a connection string or URI that libpq can read\n" +
                           at + "8: data is given twice, first on line 3\n" +
                           at + "9: holds a control character");
}

TEST_F(UserSettingsTest, AnEmptyValueAndAFileThatCannotBeReadAreRefused) {
  writeSettings("printer = \n");
  EXPECT_EQ(refusal(), file().string() + ":1: printer has no value");
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  EXPECT_EQ(refusal(), file().string() + ": not a regular file");
}

TEST_F(UserSettingsTest, APasswordIsRefusedInAFileThatOthersMayRead) {
  const struct {
    const char* connection;
    mode_t mode;
    bool refused;
  } cases[] = {
      {"host=server dbname=office password=secret", 0644, true},
      {"postgresql://estimator:secret@server/office", 0640, true},
      {"postgresql://server/office?password=secret", 0604, true},
      {"host=server dbname=office password=secret", 0600, false},
      {"postgresql://estimator@server/office", 0644, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    writeSettings(std::string("database = ") + c.connection + "\n", c.mode);
    const std::string refused = refusal();
    if (c.refused) {
      EXPECT_EQ(refused, file().string() +
                             ":1: database: holds a password, and others may read this file; keep the password in "
                             "~/.pgpass, libpq's password file, or let no one else read this one (chmod 600)");
    } else {
      EXPECT_EQ(refused, "");
    }
  }
}

// ---- What the file utility makes of them. ----

TEST(WhereCommand, ShowsEachSettingWithWhereItComesFrom) {
  TempFolder config;
  TempFolder data;
  std::filesystem::create_directory(config / "tarven");
  std::ofstream(config / "tarven" / "tarven.conf") << "printer = pdf:/srv/proposals\ndatabase = dbname=office\n";
  const std::string file = (config / "tarven" / "tarven.conf").string();
  const UtilityRun run = runFileUtility({"where"}, data.path(),
                                        {"XDG_CONFIG_HOME=" + config.path().string(), "TARVEN_PRINTER="});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "settings file: " + file + "\n" +
                         "data folder: " + data.path().string() + " (environment: TARVEN_DATA)\n" +
                         "database: dbname=office (settings file: " + file + ":2)\n" +
                         "printer: pdf:/srv/proposals (settings file: " + file + ":1)\n");

  // Nothing set anywhere: the defaults, the data folder being where the
  // program starts.
  const UtilityRun bare = runFileUtility({"where"}, "");
  EXPECT_EQ(bare.exitStatus, 0) << bare.err;
  EXPECT_NE(bare.out.find("(not there)\ndata folder: " + std::filesystem::current_path().string() +
                          " (default: the current directory)\n"
                          "database: none, the files are in the data folder (default)\n"
                          "printer: PRINTER.TXT in the data folder (default)\n"),
            std::string::npos)
      << bare.out;

  // Every command reads them, and one line it does not understand stops it.
  std::ofstream(config / "tarven" / "tarven.conf") << "data = quotes\n";
  const UtilityRun refused =
      runFileUtility({"check"}, StorageLocation(""), {"XDG_CONFIG_HOME=" + config.path().string()});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, file + ":1: data: \"quotes\" is not a whole path; begin it with / or ~/\n");
}

}  // namespace
}  // namespace tarven::store::testing_store
