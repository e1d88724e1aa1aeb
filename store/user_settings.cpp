/*
 * Fills one UserSettings in two passes: the settings file first, then the environment, whose
 * values overwrite what the file gave. The file is read whole together with its mode, then taken
 * line by line, and the faults of its lines are gathered so that one SettingsFileError tells them
 * together. The file is read and checked even when the environment gives every setting, so a
 * faulty line is raised either way. The mode travels with the text because it decides whether a
 * database line may hold a password.
 */
#include "store/user_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "store/postgres_connection.h"

namespace tarven::store {

namespace {

// A settings file is a few lines; anything larger is not one.
constexpr std::size_t largestSettingsFile = 64 * 1024;

// A variable that is unset and one that is empty both come back as "", which the callers take as
// not given.
std::string environmentValue(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value ? value : "";
}

std::filesystem::path settingsFilePath(const EnvironmentLookup& environment) {
  // A relative XDG_CONFIG_HOME is to be ignored, as if it were unset.
  const std::filesystem::path configHome = environmentValue(environment, "XDG_CONFIG_HOME");
  if (configHome.is_absolute()) return configHome / "tarven" / "tarven.conf";
  const std::string home = environmentValue(environment, "HOME");
  // The empty path tells readUserSettings to look for no file at all.
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".config" / "tarven" / "tarven.conf";
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The last index plus one, less the first, is the length: " a b " has its first at 1 and its
  // last at 3, so 3 characters are kept.
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The file's bytes and its mode; nothing when there is no such file.
struct FileRead {
  std::string text;
  mode_t mode = 0;
};

std::optional<FileRead> readSettingsFile(const std::filesystem::path& path) {
  const std::string shown = path.string();
  // Not blocking, so that a named pipe in its place cannot hang the program.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    // Only a path that leads to nothing counts as no file. Other failures, such as a lack of
    // permission, are raised, so that settings the user wrote are not silently passed over.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw SettingsFileError(shown + ": cannot be read: " + std::strerror(errno));
  }
  // Closes the descriptor on every way out, the throws below included.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat status {};
  // Asked of the open descriptor rather than the path, so that the mode belongs to the very file
  // whose bytes are read, even if the name is given to another file meanwhile.
  if (::fstat(descriptor, &status) != 0) throw SettingsFileError(shown + ": cannot be read: " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw SettingsFileError(shown + ": not a regular file");
  FileRead read{{}, status.st_mode};
  char bytes[4096];
  for (ssize_t count; (count = ::read(descriptor, bytes, sizeof bytes)) != 0;) {
    if (count < 0) {
      if (errno == EINTR) continue;
      throw SettingsFileError(shown + ": cannot be read: " + std::strerror(errno));
    }
    read.text.append(bytes, static_cast<std::size_t>(count));
    // Checked after each block instead of from the file's size beforehand, so a file that grows
    // while it is read is stopped too.
    if (read.text.size() > largestSettingsFile) throw SettingsFileError(shown + ": too large for a settings file");
  }
  return read;
}

// One settings file line after another, each fault noted with its line.
class SettingsFileReader {
 public:
  // All the reading happens here, so the file's text need not outlive the constructor. The
  // settings' file path must be set before, since each fault quotes it.
  SettingsFileReader(UserSettings& settings, const FileRead& file, const EnvironmentLookup& environment)
      : settings_(settings), mode_(file.mode), home_(environmentValue(environment, "HOME")) {
    int number = 0;
    // Some editors begin a UTF-8 file with a byte order mark.
    const std::size_t first = file.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t start = first; start < file.text.size(); ++number) {
      std::size_t end = file.text.find('\n', start);
      if (end == std::string::npos) end = file.text.size();
      std::string_view line(file.text.data() + start, end - start);
      // Steps over the newline. After a last line without one, start lies past the size and the
      // loop ends; a text that ends in a newline gives no extra line.
      start = end + 1;
      // A file edited on another system may end its lines with CR LF.
      if (line.ends_with('\r')) line.remove_suffix(1);
      readLine(number + 1, line);
    }
  }

  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void readLine(int number, std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') return;
    // Comes after the test for "#", so a comment may hold any bytes. Bytes from 0x80 up pass,
    // which lets a path hold UTF-8 letters.
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7f) return fault(number, "holds a control character");
    }
    // The first "=" divides the line and later ones belong to the value: "database = host=db
    // dbname=jobs" gives "host=db dbname=jobs".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fault(number, "not a setting; write NAME = VALUE");
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    Setting* setting = nullptr;
    for (Setting* each : {&settings_.data, &settings_.printer, &settings_.database}) {
      if (name == each->name) setting = each;
    }
    if (!setting) {
      return fault(number, "unknown setting '" + std::string(name) + "' (data, printer or database)");
    }
    if (setting->line != 0) {
      return fault(number, std::string(name) + " is given twice, first on line " + std::to_string(setting->line));
    }
    // Noted before the value is checked, so that a second line for the name is told as a repeat
    // even when the first was faulty. Lines count from 1, which leaves 0 to mean not yet seen.
    setting->line = number;
    if (value.empty()) return fault(number, std::string(name) + " has no value");
    std::string why;
    const std::optional<std::string> taken = valueOf(*setting, value, why);
    if (!taken) return fault(number, std::string(name) + ": " + why);
    setting->value = *taken;
    setting->origin = SettingOrigin::settingsFile;
  }

  // The value as the program takes it, or nothing with the fault said.
  std::optional<std::string> valueOf(const Setting& setting, std::string_view value, std::string& why) const {
    // The setting is recognised by its address, so it must be the member of settings_ itself, not
    // a copy.
    if (&setting == &settings_.data) return folderPath(value, why);
    if (&setting == &settings_.printer) {
      // There is a first character, since readLine has refused an empty value. A value that begins
      // with "|" is kept whole, with no path check.
      if (value.front() == '|') return std::string(value);
      // Only the part after the prefix is a path: with HOME as /home/u, "pdf:~/out" becomes
      // "pdf:/home/u/out", and a bare "pdf:" is refused.
      if (value.starts_with("pdf:")) {
        std::optional<std::string> folder = folderPath(value.substr(4), why);
        return folder ? std::optional("pdf:" + *folder) : std::nullopt;
      }
      return folderPath(value, why);
    }
    return connection(value, why);
  }

  // A path that means the same from wherever a program starts: one from the
  // root, or from the home folder with "~/".
  std::optional<std::string> folderPath(std::string_view path, std::string& why) const {
    // A form such as "~other/jobs" does not match here and is refused below as not whole.
    if (path == "~" || path.starts_with("~/")) {
      if (home_.empty()) {
        why = "\"~\" stands for the home folder, and HOME is not set";
        return std::nullopt;
      }
      return home_ + std::string(path.substr(1));
    }
    if (!path.starts_with('/')) {
      why = "\"" + std::string(path) + "\" is not a whole path; begin it with / or ~/";
      return std::nullopt;
    }
    return std::string(path);
  }

  // A password is for a file that no one else may read; libpq's password
  // file is the place for one.
  std::optional<std::string> connection(std::string_view value, std::string& why) const {
    const std::string text(value);
    std::optional<bool> namesPassword;
    try {
      namesPassword = postgres::connectionNamesPassword(text);
    } catch (const std::exception& unavailable) {
      why = std::string("cannot be read: ") + unavailable.what();
      return std::nullopt;
    }
    if (!namesPassword) {
      why = "not a connection string or URI that libpq can read";
      return std::nullopt;
    }
    // Either read bit is enough: mode 0640 leaves 0040 and is refused, 0600 leaves 0 and passes. A
    // connection without a password is taken whatever the mode.
    if (*namesPassword && (mode_ & (S_IRGRP | S_IROTH)) != 0) {
      why = "holds a password, and others may read this file; keep the password in ~/.pgpass, libpq's password "
              "file, or let no one else read this one (chmod 600)";
      return std::nullopt;
    }
    return text;
  }

  void fault(int number, const std::string& what) {
    faults_.push_back(settings_.file.string() + ":" + std::to_string(number) + ": " + what);
  }

  UserSettings& settings_;
  const mode_t mode_;
  const std::string home_;
  std::vector<std::string> faults_;
};

}  // namespace

UserSettings readUserSettings(const EnvironmentLookup& environment) {
  UserSettings settings;
  settings.file = settingsFilePath(environment);
  if (!settings.file.empty()) {
    if (const std::optional<FileRead> file = readSettingsFile(settings.file)) {
      settings.fileFound = true;
      const SettingsFileReader reader(settings, *file, environment);
      // Settings filled from the good lines are dropped with the throw, so no caller sees half a
      // file.
      if (!reader.faults().empty()) {
        std::string message;
        for (const std::string& fault : reader.faults()) message += (message.empty() ? "" : "\n") + fault;
        throw SettingsFileError(message);
      }
    }
  }
  for (Setting* setting : {&settings.data, &settings.printer, &settings.database}) {
    std::string value = environmentValue(environment, setting->variable);
    if (value.empty()) continue;
    setting->value = std::move(value);
    // The line of a setting also given in the file stays as it was, so it is the origin, not the
    // line, that tells where the value came from.
    setting->origin = SettingOrigin::environment;
  }
  return settings;
}

std::string originInWords(const Setting& setting, const UserSettings& settings) {
  switch (setting.origin) {
    case SettingOrigin::environment: return std::string("environment: ") + setting.variable;
    case SettingOrigin::settingsFile:
      return "settings file: " + settings.file.string() + ":" + std::to_string(setting.line);
    case SettingOrigin::none: break;
  }
  return "default";
}

std::string connectionShown(const std::string& connection) { return postgres::connectionWithoutPassword(connection); }

}  // namespace tarven::store
