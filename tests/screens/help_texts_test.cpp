// The one table of help texts: every box fits the screen, and README and
// the manual page say of each screen what its box says. When they differ,
// the table's version of the whole file is written beside the test, ready
// to take over.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "state/screen_help.h"

namespace tarven {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A plain EXPECT, because ASSERT needs a void function; a file that cannot be opened gives an
  // empty string, and expectSection then stops at the missing marker.
  EXPECT_TRUE(file.is_open()) << path;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string heading(const HelpTopic& topic) {
  return std::string(topic.title) + " (" + std::string(topic.reachedBy) + ")";
}

// A bare | would end the table cell.
std::string markdownCell(std::string_view text) { return replaced(std::string(text), "|", "\\|"); }

std::string markdownRow(const HelpEntry& entry) {
  return "| " + markdownCell(entry.name) + " | " + markdownCell(entry.meaning) + " |\n";
}

std::string markdownOf(const HelpTopic& topic) {
  // Every blank line counts, since expectSection compares byte for byte. The text ends in one
  // newline, and the separator adds the blank line between topics.
  std::string text = "#### " + heading(topic) + "\n\n" + std::string(topic.purpose) + "\n\n";
  text += "| Field | What it holds |\n|---|---|\n";
  for (const HelpEntry& entry : topic.fields) text += markdownRow(entry);
  text += "\n| Key | What it does |\n|---|---|\n";
  for (const HelpEntry& entry : topic.keys) text += markdownRow(entry);
  // The destination itself depends on the setting, so the text cannot name it.
  if (topic.prints) text += "\nIts help box also says where the reports go.\n";
  return text;
}

// A line of running text for the manual page: backslashes escaped, and a
// line that would begin with a control character made plain.
std::string roffText(std::string_view text) {
  // Backslashes come first; done after the next step, this would escape the \& added there.
  std::string line = replaced(std::string(text), "\\", "\\e");
  // roff takes a line beginning with . or ' as a request. \& prints nothing but takes the first
  // place: .TXT becomes \&.TXT.
  if (!line.empty() && (line.front() == '.' || line.front() == '\'')) line.insert(0, "\\&");
  return line;
}

std::string roffOf(const HelpTopic& topic) {
  // Requests count only at the start of a line, so each piece ends in a newline; the next topic's
  // .SS then needs no separator.
  std::string text = ".SS \"" + heading(topic) + "\"\n" + roffText(topic.purpose) + "\n.PP\nFields:\n";
  for (const HelpEntry& entry : topic.fields) {
    text += ".TP\n.B \"" + roffText(entry.name) + "\"\n" + roffText(entry.meaning) + "\n";
  }
  text += ".PP\nKeys:\n";
  for (const HelpEntry& entry : topic.keys) {
    text += ".TP\n.B \"" + roffText(entry.name) + "\"\n" + roffText(entry.meaning) + "\n";
  }
  if (topic.prints) text += ".PP\nIts help box also says where the reports go.\n";
  return text;
}

// Holds the part of the file between the two marker lines against what the
// table makes of it.
void expectSection(const fs::path& path, std::string_view begin, std::string_view end,
                   std::string (*render)(const HelpTopic&), std::string_view separator) {
  const std::string file = readFile(path);
  const std::size_t from = file.find(begin);
  const std::size_t to = file.find(end);
  // These return on the first failure, so the offsets below are real positions in the right order.
  ASSERT_NE(from, std::string::npos) << path << " has no line " << begin;
  ASSERT_NE(to, std::string::npos) << path << " has no line " << end;
  ASSERT_LT(from, to);
  std::string made;
  for (const HelpTopic& topic : helpTopics()) made += (made.empty() ? "" : std::string(separator)) + render(topic);
  // The 1 skips the newline after the marker, which must follow it directly.
  const std::size_t inside = from + begin.size() + 1;
  if (file.compare(inside, to - inside, made) == 0) return;
  const fs::path proposal = fs::current_path() / path.filename();
  std::ofstream(proposal, std::ios::binary) << file.substr(0, inside) << made << file.substr(to);
  ADD_FAILURE() << path << " does not say what the help table says; the table's version is " << proposal;
}

TEST(HelpTexts, EveryBoxFitsTheScreenWithItsPartsSpacedApart) {
  const std::string destination = "PRINTER.TXT in the folder /home/estimator/quotes/2026";
  for (const HelpTopic& topic : helpTopics()) {
    const ui::HelpPage page = helpPage(topic, destination);
    SCOPED_TRACE(topic.title);
    EXPECT_LE(page.lines.size(), static_cast<std::size_t>(ui::helpLineCount));
    for (const std::string& line : page.lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(ui::helpLineWidth)) << line;
    }
    EXPECT_NE(std::find(page.lines.begin(), page.lines.end(), ""), page.lines.end())
        << "the box had no room for blank lines between its parts";
    if (topic.prints) {
      EXPECT_EQ(page.lines.back(), "Reports go to " + destination + ".");
    }
  }
}

TEST(HelpTexts, AVeryLongDestinationStillFitsTheBoxBeginningAndEnd) {
  const std::string destination = "PRINTER.TXT in the folder /" + std::string(150, 'x') + "/quotes";
  for (const HelpTopic& topic : helpTopics()) {
    if (!topic.prints) continue;
    const ui::HelpPage page = helpPage(topic, destination);
    SCOPED_TRACE(topic.title);
    ASSERT_LE(page.lines.size(), static_cast<std::size_t>(ui::helpLineCount));
    // The sentence is 199 characters long, more than two lines of an 80-column screen hold, so its
    // middle is left out: the last line but one keeps the beginning, the last one the end.
    EXPECT_EQ(page.lines[page.lines.size() - 2].substr(0, 28), "Reports go to PRINTER.TXT in");
    EXPECT_TRUE(page.lines.back().ends_with("xxx/quotes.")) << page.lines.back();
  }
}

TEST(HelpTexts, ReadmeSaysWhatTheBoxesSay) {
  expectSection(fs::path(TARVEN_SOURCE_DIR) / "README.md", "<!-- help texts: begin -->", "<!-- help texts: end -->",
                markdownOf, "\n");
}

// The markers are roff comments, so the formatted page does not show them.
TEST(HelpTexts, TheManualPageSaysWhatTheBoxesSay) {
  expectSection(fs::path(TARVEN_SOURCE_DIR) / "doc" / "tarven.1", ".\\\" help texts: begin", ".\\\" help texts: end",
                roffOf, "");
}

TEST(HelpTexts, TheReportDestinationIsNamedInWords) {
  const fs::path folder = "/srv/quotes";
  struct Case {
    const char* setting;
    std::string expected;
  };
  // An empty setting means the default file, a leading | a command and pdf: a folder, where a
  // relative one is taken from the current directory; the last case is a plain path.
  const Case cases[] = {
      {"", "PRINTER.TXT in the folder /srv/quotes"},
      {"|lp -d office -t \"$TARVEN_JOB\"", "the command lp -d office -t \"$TARVEN_JOB\""},
      {"pdf:/srv/pdf/", "a PDF file in the folder /srv/pdf"},
      {"pdf:proposals", "a PDF file in the folder " + (fs::current_path() / "proposals").string()},
      {"/dev/usb/lp0", "the file or device /dev/usb/lp0"},
  };
  for (const Case& c : cases) EXPECT_EQ(reportDestination(c.setting, folder), c.expected) << c.setting;
  EXPECT_EQ(reportDestination("", "/srv/quotes/."), "PRINTER.TXT in the folder /srv/quotes");
  // In the code page of the screen: é is 130, and what it lacks is "?".
  EXPECT_EQ(reportDestination("", "/srv/jos\xC3\xA9"), "PRINTER.TXT in the folder /srv/jos\x82");
  // The three bytes of the euro sign give one ?, the tab another, and \xFF, which no valid UTF-8
  // contains, the third.
  EXPECT_EQ(reportDestination("|lp -t \xE2\x82\xAC\t\xFF", folder), "the command lp -t ???");
}

}  // namespace
}  // namespace tarven
