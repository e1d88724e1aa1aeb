#pragma once
// The look-up list that F2 opens over a screen on a field that names a
// record: a frame titled with what it finds, a "Find: " line with what the
// user types, and the records in key order below it. Each key typed narrows
// the list to the records in whose number or texts every typed word appears,
// upper and lower case alike; the cursor keys move a highlight bar and the
// list scrolls under it; Enter picks the highlighted record and F10 picks
// none. Either way the screen comes back cell for cell.
//
// Other folders may use: LookUpRecords, LookUp, LookUpList, runLookUp.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"

namespace tarven::ui {

// The records a list offers, read when it opens. Each row holds the record's
// texts side by side at fixed widths, its number first, then its figures,
// and nothing else: the texts are folded to one case as they are compared,
// and a row's line is made only when it is shown. The rows are kept in
// blocks of a fixed number, so that none is ever copied as the list grows.
// Opening a list of many records thus costs little more than reading them,
// and holds less than the lines it shows.
class LookUpRecords {
 public:
  // The line shown for a row, made from its texts and figures.
  using LineMaker = std::function<std::string(const LookUpRecords&, std::size_t row)>;

  // textWidths: the width of each text of a row, the number's first.
  LookUpRecords(std::vector<std::size_t> textWidths, std::size_t figureCount, LineMaker makeLine);

  // Adds a row: one text for each width, cut or padded with blanks to it,
  // and the figures. The texts are code page bytes, as the records hold them.
  void add(std::initializer_list<std::string_view> texts, std::initializer_list<double> figures);

  std::size_t size() const { return rows_; }
  // A text of a row at its full width.
  std::string_view text(std::size_t row, std::size_t field) const;
  double figure(std::size_t row, std::size_t index) const;
  std::string line(std::size_t row) const { return makeLine_(*this, row); }
  // The number a field gets for a row: its first text without the blanks
  // that pad it (a number of blanks only keeps one).
  std::string number(std::size_t row) const;
  // Whether each of the words, given in small letters, appears within one of
  // the row's texts, whose capitals (the code page's accented ones too)
  // count as their small letters.
  bool matches(std::size_t row, const std::vector<std::string>& foldedWords) const;

 private:
  static constexpr std::size_t rowsPerBlock = 1024;
  const char* rowAt(std::size_t row) const;

  std::vector<std::size_t> widths_;
  std::size_t figureCount_;
  LineMaker makeLine_;
  std::size_t textWidth_ = 0;  // the texts of one row, side by side
  std::size_t rowBytes_ = 0;   // those and the figures' bytes
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t rows_ = 0;
};

// What F2 opens on a field: the list's title (" FIND QUOTE ") and how its
// records are read when it opens. A field whose LookUp has no read function
// has no list; a read that gives nothing means the field has none for now
// (an item list before a quote is named), and F2 is ignored as well.
struct LookUp {
  std::string_view title;
  std::function<std::optional<LookUpRecords>()> read;
  explicit operator bool() const { return static_cast<bool>(read); }
};

// The list on the screen, one key at a time.
class LookUpList {
 public:
  // Draws the list over what the console shows, keeping that to put back.
  LookUpList(Console& console, std::string_view title, LookUpRecords records);

  enum class Outcome { Open, Picked, Closed };
  // Acts on one key: narrows, moves or ends the list. Once it is ended the
  // screen is back as it was.
  Outcome press(Key key);
  // The number of the record picked, once the outcome was Picked.
  const std::string& picked() const { return picked_; }

  // The rows that match what is typed, by their place among the records.
  const std::vector<std::uint32_t>& matching() const { return matching_; }
  const LookUpRecords& records() const { return records_; }

 private:
  void narrow(bool withinMatching);
  void move(std::ptrdiff_t by);
  void draw();
  void drawFindLine();
  void drawRows();
  void close();

  Console& console_;
  const ScreenModel saved_;
  LookUpRecords records_;
  std::string typed_;
  std::vector<std::uint32_t> matching_;
  std::size_t highlight_ = 0;
  std::size_t firstShown_ = 0;
  std::string picked_;
};

// Opens the list of the LookUp and runs it to its end: the number picked,
// or nothing when the user closed it with F10 or the field has no list now.
std::optional<std::string> runLookUp(Console& console, const LookUp& lookUp);

}  // namespace tarven::ui
