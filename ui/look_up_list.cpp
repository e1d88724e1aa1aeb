/*
 * Runs a pick list over the current screen. The records lie in fixed-size rows of bytes, and the
 * list itself holds only the indexes of the rows that match the typed words. runLookUp hands keys
 * to press, which changes the typed text or the highlight, filters again where needed and redraws,
 * until a record is picked or the list is closed. The screen is saved before the first drawing and
 * restored at the end; a further key after that could draw the list over it again.
 */
#include "ui/look_up_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "ui/kit.h"

namespace tarven::ui {

namespace {

// The frame, rows 3 to 22 and columns 5 to 76: the Find line at row 4, the
// records on the rows below it.
constexpr int top = 3, left = 5, width = 72, height = 20;
constexpr int bottom = top + height - 1;
constexpr int insideLeft = left + 1, insideWidth = width - 2;
constexpr int findRow = top + 1;
constexpr int firstListRow = findRow + 1;
// The bottom row, 22, belongs to the frame, so the list has rows 5 to 21: 22 - 5 = 17 lines.
constexpr std::size_t listRows = bottom - firstListRow;
constexpr std::string_view findLabel = " Find: ";
// Column 13: the label starts at 6 and is 7 long. Typed text may run to column 74, 62 characters,
// and the cursor then stands at 75, the last cell inside the frame.
constexpr int typedColumn = insideLeft + static_cast<int>(findLabel.size());
// What the Find line holds, with a cell left for the cursor after it.
constexpr std::size_t longestTyped = static_cast<std::size_t>(insideLeft + insideWidth - 1 - typedColumn);
// A line inside the frame: a blank on either side of it.
constexpr std::size_t lineWidth = insideWidth - 2;
constexpr std::string_view hints = " ENTER = PICK    F10 = CLOSE ";
constexpr std::string_view nothingFound = "NOTHING FOUND";

// Each capital of the code page and its small letter.
constexpr std::pair<std::uint8_t, std::uint8_t> accentedCapitals[] = {
    {128, 135},  // Ç ç
    {142, 132},  // Ä ä
    {143, 134},  // Å å
    {144, 130},  // É é
    {146, 145},  // Æ æ
    {153, 148},  // Ö ö
    {154, 129},  // Ü ü
    {165, 164},  // Ñ ñ
    {228, 229},  // Σ σ
    {232, 237},  // Φ φ
};

// Every code first stands for itself and the capitals are overwritten afterwards, so digits and
// signs fold to themselves. 'A' (65) becomes 97, É (144) becomes 130.
constexpr std::array<std::uint8_t, 256> makeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = static_cast<std::uint8_t>(code);
  for (int code = 'A'; code <= 'Z'; ++code) table[code] = static_cast<std::uint8_t>(code - 'A' + 'a');
  for (const auto& [capital, small] : accentedCapitals) table[capital] = small;
  return table;
}

constexpr std::array<std::uint8_t, 256> foldTable = makeFoldTable();

// Control codes, 127 and 255 are left out; press handles Enter and Backspace before it asks this.
bool findable(std::uint8_t code) { return (code >= 32 && code <= 126) || (code >= 128 && code <= 254); }

// Runs of blanks give no empty words, which holdsFolded needs, since it looks at a word's first
// character. Text of blanks only gives no words at all, and then every row matches.
std::vector<std::string> foldedWords(std::string_view typed) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < typed.size()) {
    const std::size_t end = std::min(typed.find(' ', start), typed.size());
    if (end > start) {
      std::string word(typed.substr(start, end - start));
      for (char& c : word) c = static_cast<char>(foldTable[static_cast<std::uint8_t>(c)]);
      words.push_back(std::move(word));
    }
    start = end + 1;
  }
  return words;
}

}  // namespace

// The sums use widths_, as the parameter has been moved from by then. Widths 6 and 30 with two
// figures make 36 bytes of text and, with doubles of 8 bytes, a row of 52.
LookUpRecords::LookUpRecords(std::vector<std::size_t> textWidths, std::size_t figureCount, LineMaker makeLine)
    : widths_(std::move(textWidths)), figureCount_(figureCount), makeLine_(std::move(makeLine)) {
  textWidth_ = std::accumulate(widths_.begin(), widths_.end(), std::size_t{0});
  rowBytes_ = textWidth_ + figureCount_ * sizeof(double);
}

// Row 2500 is in block 2 at place 452 (2500 - 2 * 1024). The row must be below size().
const char* LookUpRecords::rowAt(std::size_t row) const {
  return blocks_[row / rowsPerBlock].get() + (row % rowsPerBlock) * rowBytes_;
}

void LookUpRecords::add(std::initializer_list<std::string_view> texts, std::initializer_list<double> figures) {
  // The blocks are full at rows 0, 1024, 2048 and so on. A new one starts uninitialized, so add
  // must write every byte of its row. When blocks_ grows only the pointers move, and views given
  // out by text stay good.
  if (rows_ % rowsPerBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<char[]>(rowsPerBlock * rowBytes_));
  char* row = blocks_.back().get() + (rows_ % rowsPerBlock) * rowBytes_;
  // The texts are blank to begin with, so that a text shorter than its
  // width, or one not given, leaves blanks.
  std::fill_n(row, textWidth_, ' ');
  char* text = row;
  auto given = texts.begin();
  // The pointer steps by the full width even after a short text, so that the next one starts at
  // its own offset. Texts beyond the last width are ignored.
  for (const std::size_t width : widths_) {
    if (given == texts.end()) break;
    std::copy_n(given->data(), std::min(given->size(), width), text);
    text += width;
    ++given;
  }
  auto figure = figures.begin();
  // Figures not given are stored as 0 and surplus ones ignored. They are copied as bytes because
  // the text before them can have any length, so a double here may not be aligned.
  for (std::size_t i = 0; i < figureCount_; ++i) {
    const double value = figure != figures.end() ? *figure++ : 0.0;
    std::memcpy(row + textWidth_ + i * sizeof(double), &value, sizeof value);
  }
  ++rows_;
}

// The view points into the row's block, so it must not outlive the records.
std::string_view LookUpRecords::text(std::size_t row, std::size_t field) const {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < field; ++i) offset += widths_[i];
  return std::string_view(rowAt(row) + offset, widths_[field]);
}

double LookUpRecords::figure(std::size_t row, std::size_t index) const {
  double value;
  std::memcpy(&value, rowAt(row) + textWidth_ + index * sizeof(double), sizeof value);
  return value;
}

std::string LookUpRecords::number(std::size_t row) const {
  std::string_view number = text(row, 0);
  const std::size_t last = number.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? number.substr(0, 1) : number.substr(0, last + 1));
}

namespace {

// Only the first character is folded here; the second must be folded already. Callers therefore
// pass the record's text first and the word second.
bool sameFolded(char shown, char folded) {
  return foldTable[static_cast<std::uint8_t>(shown)] == static_cast<std::uint8_t>(folded);
}

// Whether the folded word appears in the text, the text folded as it is
// compared; a word longer than the text does not.
bool holdsFolded(std::string_view text, std::string_view word) {
  // Adding the word's length to the position, rather than subtracting it from the text's, keeps
  // the unsigned sum right when the word is the longer one: the loop then ends at once.
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (!sameFolded(text[at], word.front())) continue;
    const std::string_view here = text.substr(at + 1, word.size() - 1);
    if (std::equal(here.begin(), here.end(), word.begin() + 1, sameFolded)) return true;
  }
  return false;
}

}  // namespace

// The words may come in any order and be found in different texts: "smith 12" matches a row with
// 12 in its number and Smith in another text.
bool LookUpRecords::matches(std::size_t row, const std::vector<std::string>& words) const {
  const std::string_view texts(rowAt(row), textWidth_);
  // Each text is searched on its own, so that no word runs from one into
  // the next.
  return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
    std::size_t offset = 0;
    for (const std::size_t width : widths_) {
      if (holdsFolded(texts.substr(offset, width), word)) return true;
      offset += width;
    }
    return false;
  });
}

LookUpList::LookUpList(Console& console, std::string_view title, LookUpRecords records)
    : console_(console), saved_(console.model()), records_(std::move(records)) {
  // With nothing typed yet every row matches, in the order the records were added.
  matching_.resize(records_.size());
  std::iota(matching_.begin(), matching_.end(), std::uint32_t{0});
  console_.setColors(0, 7);
  // Blanks first, so that the frame joins none of the lines under it.
  for (int row = top; row <= bottom; ++row) writeAt(console_, row, left, std::string(width, ' '));
  drawBox(console_, top, left, width, height);
  // Centred on the top edge, and written after the box, which would cover it: a title of 12
  // characters starts at 5 + (72 - 12) / 2 = 35.
  writeAt(console_, top, left + (width - static_cast<int>(title.size())) / 2, title);
  draw();
}

// Searching only the present matches is right just after a character was added. Backspace can
// bring rows back, so it starts from all records. Both ways keep the rows in their order, and the
// highlight returns to the first.
void LookUpList::narrow(bool withinMatching) {
  const std::vector<std::string> words = foldedWords(typed_);
  if (withinMatching) {
    // What matches the longer text matched the shorter one too.
    std::erase_if(matching_, [&](std::uint32_t row) { return !records_.matches(row, words); });
  } else {
    matching_.clear();
    for (std::uint32_t row = 0; row < records_.size(); ++row) {
      if (records_.matches(row, words)) matching_.push_back(row);
    }
  }
  highlight_ = 0;
  firstShown_ = 0;
}

void LookUpList::move(std::ptrdiff_t by) {
  if (matching_.empty()) return;
  const auto last = static_cast<std::ptrdiff_t>(matching_.size()) - 1;
  const auto moved = std::clamp(static_cast<std::ptrdiff_t>(highlight_) + by, std::ptrdiff_t{0}, last);
  highlight_ = static_cast<std::size_t>(moved);
  if (highlight_ < firstShown_) firstShown_ = highlight_;
  if (highlight_ >= firstShown_ + listRows) firstShown_ = highlight_ + 1 - listRows;
}

// Keys that change something fall through to the one draw at the end; ignored and refused keys
// return before it. The two endings must return early as well, or draw would put the list back
// over the restored screen.
LookUpList::Outcome LookUpList::press(Key key) {
  const auto page = static_cast<std::ptrdiff_t>(listRows);
  if (key.isExtended()) {
    switch (key.scan) {
      case scan::up: move(-1); break;
      case scan::down: move(1); break;
      case scan::pageUp: move(-page); break;
      case scan::pageDown: move(page); break;
      case scan::home: move(-static_cast<std::ptrdiff_t>(matching_.size())); break;
      case scan::end: move(static_cast<std::ptrdiff_t>(matching_.size())); break;
      case scan::f10: close(); return Outcome::Closed;
      default: return Outcome::Open;
    }
  } else if (key.code == keycode::enter) {
    if (matching_.empty()) {
      console_.beep();
      return Outcome::Open;
    }
    picked_ = records_.number(matching_[highlight_]);
    close();
    return Outcome::Picked;
  } else if (key.code == keycode::backspace) {
    if (typed_.empty()) return Outcome::Open;
    typed_.pop_back();
    narrow(false);
  } else if (findable(key.code)) {
    if (typed_.size() == longestTyped) {
      console_.playTone(1300, 1);
      return Outcome::Open;
    }
    typed_.push_back(static_cast<char>(key.code));
    narrow(true);
  } else {
    return Outcome::Open;
  }
  draw();
  return Outcome::Open;
}

// The Find line comes last so that the cursor is left behind the typed text.
void LookUpList::draw() {
  drawRows();
  console_.setColors(0, 7);
  // The count of what matches, on the bottom edge at the right.
  std::string edge(insideWidth, static_cast<char>(box::horizontal));
  edge.replace((edge.size() - hints.size()) / 2, hints.size(), hints);
  const std::string count = " " + std::to_string(matching_.size()) + " OF " + std::to_string(records_.size()) + " ";
  // " 12 OF 340 " is 11 long and starts at offset 70 - 11 - 2 = 57, which leaves two cells of the
  // edge before the corner.
  edge.replace(edge.size() - count.size() - 2, count.size(), count);
  writeAt(console_, bottom, insideLeft, edge);
  drawFindLine();
}

void LookUpList::drawFindLine() {
  console_.setColors(0, 7);
  writeAt(console_, findRow, insideLeft, fitText(std::string(findLabel) + typed_, insideWidth));
  console_.moveCursor(findRow, typedColumn + static_cast<int>(typed_.size()));
  console_.showCursor();
}

// A record's line is made only here, so a draw makes at most 17 of them however many rows match.
void LookUpList::drawRows() {
  for (std::size_t shown = 0; shown < listRows; ++shown) {
    const int row = firstListRow + static_cast<int>(shown);
    const std::size_t index = firstShown_ + shown;
    std::string text;
    if (index < matching_.size()) {
      text = " " + fitText(records_.line(matching_[index]), lineWidth) + " ";
    } else if (shown == 0 && matching_.empty()) {
      text = std::string((insideWidth - nothingFound.size()) / 2, ' ') + std::string(nothingFound);
    }
    // The second test matters when nothing matches: highlight_ is 0 then, and the first line, with
    // its notice, would be shown as the bar.
    if (index == highlight_ && index < matching_.size()) {
      console_.setColors(7, 0);
    } else {
      console_.setColors(0, 7);
    }
    writeAt(console_, row, insideLeft, fitText(text, insideWidth));
  }
}

void LookUpList::close() { console_.restore(saved_); }

// The records are read before the list is built, so a field without records leaves the screen
// untouched.
std::optional<std::string> runLookUp(Console& console, const LookUp& lookUp) {
  if (!lookUp) return std::nullopt;
  std::optional<LookUpRecords> records = lookUp.read();
  if (!records) return std::nullopt;
  LookUpList list(console, lookUp.title, std::move(*records));
  for (;;) {
    switch (list.press(console.waitKey())) {
      case LookUpList::Outcome::Open: break;
      case LookUpList::Outcome::Picked: return list.picked();
      case LookUpList::Outcome::Closed: return std::nullopt;
    }
  }
}

}  // namespace tarven::ui
