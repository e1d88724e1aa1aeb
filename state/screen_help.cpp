/*
 * Holds the help texts of the screens, lays them out as pages and ties a page to the form through
 * a ScreenHelp. The constructor finds the topic of its screen, helpPage turns it into lines
 * (purpose, fields, keys and, for a screen that prints, where the reports go), and the finished
 * page is passed on together with the form. The destination in that last part is read from the
 * program's state as ready text. reportDestination makes such text from a printer setting: inWords
 * chooses the words and forTheScreen converts them to the code page.
 */
#include "state/screen_help.h"

#include <algorithm>
#include <system_error>

#include "ui/code_page.h"

namespace tarven {

namespace {

// Entries that several screens share.
constexpr HelpEntry helpKey{"F1", "this help; any key closes it"};
// This name's 15 characters and two blanks make the 17 of narrowestNames. Every topic lists this
// entry, so a longer name of up to 20 characters would widen the names' column on the pages that
// now have the narrowest one.
constexpr HelpEntry escapeKeys{"Esc and a digit", "Esc 1, 2, 4, 8 and 0 are F1, F2, F4, F8 and F10"};
// A topic lists either this entry or the next one, not both. This one is for forms with several
// fields to move between; PRINT ANALYSIS, whose form has a single field, takes the other.
constexpr HelpEntry cursorKeysOfForm{"Cursor keys", "Up, Down, Left: to the field above, below, before"};
constexpr HelpEntry cursorKeysOfField{"Cursor keys", "Left and Right move along the typed text"};
// For screens where the quote number is the field that F2 serves. Topics with more fields on one
// form write their own F2 entry, which names the field it works on. The three things named here
// are the columns of the quoteLookUp list.
constexpr HelpEntry findQuote{"F2", "find a quote by its number, name or description"};

// Each topic gives its screen, its title, how the screen is reached, its purpose, the fields, the
// keys, and last whether the page tells where the reports go. That flag is also true for MAIN
// MENU, whose choices 2 and 9 print, and for STANDARD DATA, where F8 prints. ScreenHelp takes the
// first topic with its screen, so a second one for the same screen would not be shown by it.
const std::vector<HelpTopic> topics = {
    {HelpScreen::mainMenu,
     "MAIN MENU",
     "at start-up and after every screen",
     "The program's twelve choices: the quotes on the left, the master files on the right. A first day goes: "
     "company data (11), master items (8), a quote (1) and its items (3); then changes (4), the estimate (5), "
     "the analysis (6) and the proposal (7). 2 and 9 print the name list and the master list at once, and 12 "
     "leaves the program.",
     {{"Choice", "a number from 1 to 12, then Enter; any other entry beeps"}},
     {helpKey, {"Enter", "opens the choice typed"}, cursorKeysOfField, escapeKeys},
     true},
    {HelpScreen::quoteName,
     "QUOTE NAME",
     "menu choice 1",
     "Creates, changes and deletes quotes (jobs). A new quote number offers New Job as its name and the "
     "company's default labor and sales tax rates; a known one shows the quote to change, or to delete with "
     "all of its items.",
     {{"Quote No.", "up to 5 characters"},
      {"Name", "the job's name; an empty one is refused"},
      {"Description", "a line about the job"},
      {"Unit Labor Rate", "what one unit of an item's labor costs on this quote"},
      {"Sales Tax Percentage", "the proposal's sales tax, as a decimal: 0.06 is 6 %"}},
     {helpKey,
      {"F2", "on Quote No.: find a quote by its number, name or description"},
      {"F4", "delete the quote shown with all its items, after a Y"},
      {"F8", "re-select: back to Quote No., nothing saved"},
      {"F10", "back to the main menu, nothing saved"},
      {"Enter", "the next field; on Sales Tax Percentage the quote is saved"},
      cursorKeysOfForm,
      escapeKeys},
     false},
    {HelpScreen::itemEntries,
     "ITEM ENTRIES",
     "menu choice 3",
     "Adds items to a quote: each a quantity of a master item, with its own copy of the master's "
     "description, unit, costs and price, which later changes to the master leave alone. Item numbers run "
     "on: 1 is offered, then 2, 3 ...",
     {{"Quote No.", "the quote the items go to"},
      {"Item No.", "the new item's number; one the quote has is refused"},
      {"Master File No.", "the master item; its figures are then shown"},
      {"Quantity", "how many units of it; Enter stores the item"}},
     {helpKey,
      {"F2", "on Quote No. and Master File No.: find a quote or a master item and pick it; a master item "
             "goes straight on to the quantity"},
      {"F10", "back to the main menu; on the quantity, back to the selection"},
      {"F4, F8", "as F10"},
      {"Enter", "the next field; on Master File No. the master is shown"},
      cursorKeysOfForm,
      escapeKeys},
     false},
    {HelpScreen::itemChanges,
     "ITEM CHANGES",
     "menu choice 4",
     "Changes or deletes one item of a quote: its texts, costs, price and quantity.",
     {{"Quote No.", "the item's quote; the last one shown is offered"},
      {"Item No.", "the item's number: 12 finds item 0012"},
      {"Descr, Unit", "the item's own description and unit"},
      {"LABOR to OUTSIDE", "its four unit costs"},
      {"PRICE", "its unit price"},
      {"Quantity", "how many units; Enter on it saves the item"}},
     {helpKey,
      {"F2", "on Quote No. find a quote, on Item No. an item of that quote"},
      {"F4", "delete the item shown, after a Y"},
      {"F8", "CHANGE ALL UNITS on the selection; re-select on an item"},
      {"F10", "back to the main menu, nothing saved"},
      {"Enter", "the next field; on Item No. the item is shown"},
      cursorKeysOfForm,
      escapeKeys},
     false},
    {HelpScreen::changeAllUnits,
     "CHANGE ALL UNITS",
     "F8 on the selection of ITEM CHANGES",
     "Changes every item of one quote at once, and cannot be undone: a run with the inverse factor comes back "
     "only to three decimals. P, L, E, M or O multiplies the unit price, labor, equipment, materials or "
     "outside cost of every item by the factor, from 0.5 to 2.0. C prices every item afresh from its costs, "
     "the quote's labor rate and the company's overhead rates, with the factor (1.0 or more) as the mark-up; "
     "the costs stay as they are. Each changed figure is kept to three decimals.",
     {{"Quote Number", "the quote whose items change"},
      {"Change", "P, L, E, M, O or C, as above"},
      {"Factor to use", "the factor or the mark-up; 1.05 is offered"}},
     {helpKey,
      {"F2", "on Quote Number: find a quote by its number, name or description"},
      {"F10", "back to ITEM CHANGES, nothing changed"},
      {"F4, F8", "as F10"},
      {"Enter", "the next field; on Factor to use the items are changed"},
      cursorKeysOfForm,
      escapeKeys},
     false},
    {HelpScreen::printEstimate,
     "PRINT ESTIMATE",
     "menu choice 5",
     "Prints the estimate of a quote: each item with its unit and extended costs, the quote total, and a page "
     "of direct costs, overheads and the profit or loss. Printing starts once the quote is found; C cancels "
     "it after the item being printed, and the totals so far still follow.",
     {{"Quote Number", "the quote to print"}},
     {helpKey, findQuote, {"F10", "back to the main menu"}, {"Enter", "prints the quote typed"}, cursorKeysOfField,
      escapeKeys},
     true},
    {HelpScreen::printAnalysis,
     "PRINT ANALYSIS",
     "menu choice 6",
     "Prints the analysis of a quote: each item's direct cost, overhead share, total, profit and profit "
     "percentage, and a cost summary of the quote. Printing starts once the quote is found; C cancels it "
     "after the item being printed, and the totals so far still follow.",
     {{"Quote Number", "the quote to print"}},
     {helpKey, findQuote, {"F10", "back to the main menu"}, {"Enter", "prints the quote typed"}, cursorKeysOfField,
      escapeKeys},
     true},
    {HelpScreen::proposal,
     "PROPOSAL LISTING",
     "menu choice 7",
     "Prints the customer's quotation: the company name, each item's description, unit, quantity, price and "
     "extension, the total, the sales tax and the grand total; no costs.",
     {{"Quote Number", "the quote to print"},
      {"Display Total only?", "Y shows the totals on the screen and prints nothing; any other answer prints"}},
     {helpKey,
      findQuote,
      {"F10", "back to the main menu, nothing printed"},
      {"Enter", "the quote typed, or the answer"},
      cursorKeysOfField,
      escapeKeys},
     true},
    {HelpScreen::masterFile,
     "QUOTES MASTER FILE",
     "menu choice 8",
     "The price book. A new master number offers New Item; a known one shows the item to change, or to "
     "delete. A1 and a1 are two items.",
     {{"Master No.", "the item's number"},
      {"Description", "what the item is"},
      {"Unit", "up to 2 characters: SF, LF, EA ..."},
      {"Labor Costs", "labor per unit (hours, say), times the quote's labor rate"},
      {"Equipment Costs", "equipment per unit"},
      {"Materials", "materials per unit"},
      {"Outside Costs", "outside work per unit"},
      {"Price", "the unit price; Enter on it saves the item"}},
     {helpKey,
      {"F2", "on Master No.: find an item by its number or texts"},
      {"F4", "delete the item shown, after a Y"},
      {"F8", "re-select: back to Master No., nothing saved"},
      {"F10", "back to the main menu, nothing saved"},
      {"Enter", "the next field"},
      cursorKeysOfForm,
      escapeKeys},
     false},
    {HelpScreen::materialUpdates,
     "MATERIAL UPDATES",
     "menu choice 10",
     "Changes the material cost of one master item after another: a master number shows the item's "
     "description and unit material cost, and the new cost is stored at once. Nothing else of the item "
     "changes, and no quote.",
     {{"Master No.", "the item's number; one without an item is refused"},
      {"Unit Cost", "the new material cost per unit"}},
     {helpKey,
      {"F2", "on Master No.: find an item by its number or texts"},
      {"F10", "back to the main menu; the cost shown stays as it was"},
      {"F4, F8", "as F10"},
      {"Enter", "on Unit Cost, stores the cost"},
      cursorKeysOfField,
      escapeKeys},
     false},
    {HelpScreen::standardData,
     "STANDARD DATA",
     "menu choice 11, and at start-up without company data",
     "The company name and the overhead rates of the estimate, the analysis and new prices, as decimals: "
     "0.06 is 6 %, and 0 leaves a rate out.",
     {{"Name", "the company name, on the main menu"},
      {"Payroll Taxes", "on labor"},
      {"Insurance on ...", "on labor, equipment, outside costs, the quote total"},
      {"Commission on Quotes", "on the quote total"},
      {"Material Sales Tax", "on materials"},
      {"Overhead on OS Cost", "on outside costs"},
      {"Overhead on Labor, Equipment and Materials", "the general overhead"},
      {"Default Labor Rate", "what a new quote is offered; 0 is taken as 1"},
      {"Default Tax Rate", "the sales tax a new quote is offered"}},
     {helpKey,
      {"F8", "prints the company data as held before this visit"},
      {"F10", "back without a change"},
      {"Enter", "the next field; on Default Tax Rate it saves"},
      cursorKeysOfForm,
      escapeKeys},
     true},
    {HelpScreen::companyName,
     "COMPANY NAME INFORMATION",
     "menu choice 11, once STANDARD DATA is saved",
     "The company's name and address, at the head of every proposal. The fields start empty each time: what "
     "is typed replaces the saved address.",
     {{"Name", "the company's name"},
      {"Phone", "its telephone number"},
      {"Address", "the street"},
      {"City-State-Zip", "the city line"}},
     {helpKey,
      {"F10", "back without a change: the saved address stays"},
      {"F4, F8", "as F10"},
      {"Enter", "the next field; on City-State-Zip the address is saved"},
      cursorKeysOfForm,
      escapeKeys},
     false},
};

// The names' column: as wide as the page's names of up to 20 characters
// need, and at least as wide as the keys' names; a longer name is followed
// by its meaning on its own line.
constexpr std::size_t narrowestNames = 17, widestNames = 22;

// The text in lines of at most width characters, broken at blanks; a word
// longer than a line is broken where the line ends.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  // The width must be at least 1, or a long word would never get shorter. With width 6, "find a
  // quote" gives "find a" and "quote": the first two words fill the line exactly, and the third
  // would need 12 characters. An empty text gives no lines.
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further blank, find gives npos and min turns that into the end of the text. The
    // start then moves one past the end, which finishes the loop after the last word.
    std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // The 1 is the blank that would join the word to the line; an empty line needs none, so it
    // takes its first word without this test.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // With width 4, a word of 10 characters gives two full lines of 4, and the last 2 stay in word
    // to begin the next line, where more words may join them. A word of exactly the width is not
    // cut.
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(line);
      lines.emplace_back(word.substr(0, width));
      line.clear();
      word.remove_prefix(width);
    }
    // Two blanks in a row give an empty word, which is passed over, so runs of blanks shrink to
    // one.
    if (!word.empty()) line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The column includes the two blanks after the longest name that counts. In STANDARD DATA,
// "Commission on Quotes" has 20 characters and makes it 22, while the 42 characters of the general
// overhead's name are left out.
std::size_t namesColumn(const HelpTopic& topic) {
  std::size_t width = narrowestNames;
  for (const std::vector<HelpEntry>* entries : {&topic.fields, &topic.keys}) {
    for (const HelpEntry& entry : *entries) {
      // After this test a name either fits the column with its two blanks or is too long for any
      // column, and addEntry relies on the same sum to tell the two apart.
      if (entry.name.size() + 2 <= widestNames) width = std::max(width, entry.name.size() + 2);
    }
  }
  return width;
}

// An entry: its name, then its meaning in the column after the names.
void addEntry(std::vector<std::string>& lines, const HelpEntry& entry, std::size_t column) {
  const std::string indent(column, ' ');
  // A name too long for the column gets a line to itself, and its meaning starts on the next line,
  // indented like the others.
  if (entry.name.size() + 2 > column) lines.emplace_back(entry.name);
  // The help line has to be wider than the widest names' column, so that some width is left for
  // the meaning. An entry also needs a meaning: with an empty one the loop below runs zero times,
  // and a short name would not appear at all.
  const std::vector<std::string> meaning = wrapped(entry.meaning, ui::helpLineWidth - column);
  for (std::size_t i = 0; i < meaning.size(); ++i) {
    const bool named = i == 0 && entry.name.size() + 2 <= column;
    // The indent without its first name.size() blanks fills the name up to the column: "F1" in a
    // column of 17 is followed by 15 blanks. Later lines of the meaning get the full indent.
    lines.push_back((named ? std::string(entry.name) + indent.substr(entry.name.size()) : indent) + meaning[i]);
  }
}

// Where the reports go, in two lines at most: a destination too long for
// them keeps its beginning and its end, the two lines cut where they fill.
std::vector<std::string> destinationLines(std::string_view destination) {
  // The opening words and the full stop are wrapped together with the destination, so they count
  // towards the two lines.
  const std::string sentence = "Reports go to " + std::string(destination) + ".";
  std::vector<std::string> lines = wrapped(sentence, ui::helpLineWidth);
  if (lines.size() <= 2) return lines;
  constexpr std::size_t room = 2 * ui::helpLineWidth, kept = 40;
  const std::string cut = sentence.substr(0, kept) + "..." + sentence.substr(sentence.size() - (room - kept - 3));
  return {cut.substr(0, ui::helpLineWidth), cut.substr(ui::helpLineWidth)};
}

}  // namespace

// The list lasts for the whole run, so references to its topics stay good. It is built at
// start-up, so static initialisers in other files must not rely on it being filled already.
const std::vector<HelpTopic>& helpTopics() { return topics; }

ui::HelpPage helpPage(const HelpTopic& topic, std::string_view destination) {
  std::vector<std::vector<std::string>> sections;
  sections.push_back(wrapped(topic.purpose, ui::helpLineWidth));
  // One column serves both lists, so the meanings of the fields and of the keys line up down the
  // page.
  const std::size_t column = namesColumn(topic);
  for (const std::vector<HelpEntry>* entries : {&topic.fields, &topic.keys}) {
    std::vector<std::string> section;
    for (const HelpEntry& entry : *entries) addEntry(section, entry, column);
    sections.push_back(std::move(section));
  }
  // The destination is used only here; for a topic that does not print, the argument makes no
  // difference.
  if (topic.prints) sections.push_back(destinationLines(destination));
  // Counts the text lines alone; the test below adds one blank line for each gap between parts.
  // Four parts with 15 lines in all need 18 lines to be spaced. The gaps are given all together or
  // not at all, and the text itself is not shortened here, so a topic has to be written to fit the
  // box.
  std::size_t total = 0;
  for (const auto& section : sections) total += section.size();
  // A blank line between the parts, where the box has room for them.
  const bool spaced = total + sections.size() - 1 <= static_cast<std::size_t>(ui::helpLineCount);
  ui::HelpPage page{"HELP: " + std::string(topic.title), {}};
  for (const auto& section : sections) {
    // The check for an empty page keeps a blank line from standing above the first part.
    if (spaced && !page.lines.empty()) page.lines.emplace_back();
    page.lines.insert(page.lines.end(), section.begin(), section.end());
  }
  return page;
}

namespace {

// A text of the user's (a path, a command) in the code page, as the screen
// shows it, character by character: one the code page lacks, a control
// character, or bytes that are no UTF-8 become "?".
std::string forTheScreen(std::string_view text) {
  // Converting step by step means that a fault costs only the bytes of its own step, and the rest
  // of the path stays readable.
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    // Where char is signed, a byte from 0x80 up would be negative and fail every comparison below,
    // so it is made unsigned first.
    const auto lead = static_cast<unsigned char>(text[at]);
    // The first byte tells how many bytes the character has: 0xC3 begins one of two, 0xE2 one of
    // three. A byte from 0x80 to 0xBF cannot begin a character and is taken alone.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // When the text ends in the middle of a character, substr gives just the bytes that are left,
    // and the step past the end finishes the loop.
    const ui::CodePageConversion one = ui::utf8ToCodePage(text.substr(at, length));
    shown += one.fault.empty() ? one.codes : "?";
    at += length;
  }
  return shown;
}

// The words are the middle of the sentence that destinationLines builds, so they start in lower
// case, unless with a file name, and have no full stop. The data folder matters only for an empty
// setting.
std::string inWords(std::string_view setting, const std::filesystem::path& dataFolder) {
  auto shown = [](const std::filesystem::path& path) {
    std::error_code failed;
    // A relative path is completed from the current folder, and "." and ".." are worked out by
    // text alone: "../old" in /home/me/quotes becomes /home/me/old. A failure is reported in
    // failed instead of being thrown, and the path is then shown as it was given.
    std::filesystem::path absolute = std::filesystem::absolute(path, failed).lexically_normal();
    if (failed) return path.string();
    // "/home/me/quotes/." comes out of that as "/home/me/quotes/".
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    // A bare root such as "/" has no relative part, so it keeps its slash.
    return absolute.string();
  };
  // The empty setting has to be handled first, because front() on the next line needs at least one
  // character.
  if (setting.empty()) return "PRINTER.TXT in the folder " + shown(dataFolder);
  if (setting.front() == '|') return "the command " + std::string(setting.substr(1));
  // The prefix must be in lower case and its 4 characters are dropped: "pdf:/home/me/out" is shown
  // as a PDF file in the folder /home/me/out. With "PDF:" the whole setting would be described as
  // a file or device.
  if (setting.starts_with("pdf:")) return "a PDF file in the folder " + shown(setting.substr(4));
  return "the file or device " + shown(setting);
}

}  // namespace

// The conversion comes last, so it covers the paths and commands whichever form inWords chose.
std::string reportDestination(std::string_view setting, const std::filesystem::path& dataFolder) {
  return forTheScreen(inWords(setting, dataFolder));
}

// Each HelpScreen value used here needs an entry in topics, because the result of find_if is
// dereferenced without a test for the end. The page is built once, so a later change of
// program.reportDestination does not reach it. The class has to declare page_ before scope_, since
// members are built in the order of their declaration and scope_ is given the page.
ScreenHelp::ScreenHelp(Program& program, HelpScreen screen)
    : page_(helpPage(*std::find_if(topics.begin(), topics.end(),
                                   [screen](const HelpTopic& topic) { return topic.screen == screen; }),
                     program.reportDestination)),
      scope_(program.form, page_) {}

}  // namespace tarven
