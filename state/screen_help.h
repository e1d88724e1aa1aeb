#pragma once
// The help texts of the screens, in one table: what F1 shows on each screen,
// and what README and the manual page say of each (a test holds the two
// against this table, so that they cannot drift apart).
//
// The screens use ScreenHelp; app/ uses reportDestination; the tests read
// helpTopics.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "state/program.h"
#include "ui/help_box.h"

namespace tarven {

// One line of a help text: a field as the screen labels it, or a key, and
// what it is for.
struct HelpEntry {
  std::string_view name;
  std::string_view meaning;
};

enum class HelpScreen {
  mainMenu,
  quoteName,
  itemEntries,
  itemChanges,
  changeAllUnits,
  printEstimate,
  printAnalysis,
  proposal,
  masterFile,
  materialUpdates,
  standardData,
  companyName,
};

struct HelpTopic {
  HelpScreen screen;
  std::string_view title;  // as the screen shows it
  std::string_view reachedBy;  // how the user gets there: "menu choice 8"
  std::string_view purpose;
  std::vector<HelpEntry> fields;
  std::vector<HelpEntry> keys;
  bool prints;  // the screen prints a report, and its help says where it goes
};

// Every screen's help, in the order of the documentation.
const std::vector<HelpTopic>& helpTopics();

// The lines of a topic's help box; on a screen that prints, the last says
// where the report goes.
ui::HelpPage helpPage(const HelpTopic& topic, std::string_view reportDestination);

// Where a printer setting (TARVEN_PRINTER) sends the reports, in words and
// in the code page, as the screen shows them: PRINTER.TXT in which folder,
// the command, the PDF folder, or the file.
std::string reportDestination(std::string_view printerSetting, const std::filesystem::path& dataFolder);

// The help that F1 shows on the forms of one screen while this lasts; the
// help shown before comes back when it ends.
class ScreenHelp {
 public:
  ScreenHelp(Program& program, HelpScreen screen);

 private:
  ui::HelpPage page_;
  ui::HelpScope scope_;
};

}  // namespace tarven
