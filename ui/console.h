#pragma once
// The console: an 80x25 grid of code page 437 cells in PC colours, a cursor,
// a keyboard and a speaker. Every screen draws and reads keys only through it.
//
// Drawing works on one cell model shared by both implementations, so what a
// screen wrote can always be read back with readScreenChar. The terminal
// implementation (terminal_console.h) mirrors the model onto ncursesw; the
// scripted one (scripted_console.h) feeds keys from a queue for tests.
//
// Other folders may use: Console, Key, Cell, ScreenModel and the scan codes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarven::ui {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// A key press: a character (code 1 to 255), or NUL followed by a scan code
// for a key without a character.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;

  static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key extended(std::uint8_t s) { return Key{0, s}; }
  constexpr bool isExtended() const { return code == 0; }
  friend constexpr bool operator==(Key, Key) = default;
};

namespace scan {
inline constexpr std::uint8_t f1 = 59, f2 = 60, f4 = 62, f8 = 66, f10 = 68;
inline constexpr std::uint8_t home = 71, up = 72, pageUp = 73, keypadMinus = 74;
inline constexpr std::uint8_t left = 75, keypad5 = 76, right = 77, keypadPlus = 78;
inline constexpr std::uint8_t end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
}  // namespace scan

namespace keycode {
inline constexpr std::uint8_t ctrlD = 4, backspace = 8, enter = 13, escape = 27;
}

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t foreground = 7;  // 0 to 15
  std::uint8_t background = 0;  // 0 to 7
  friend constexpr bool operator==(Cell, Cell) = default;
};

// The 80x25 cells, the current colours and the cursor. Rows and columns count
// from 1. Writes past column 80 wrap to the next row; past row 25 they are lost,
// as nothing of this program writes there.
class ScreenModel {
 public:
  const Cell& at(int row, int column) const;
  void put(int row, int column, Cell cell);
  // The codes of one row as text, 80 characters.
  std::string rowText(int row) const;

  std::array<Cell, screenRows * screenColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  void clearScreen();
  void setColors(int foreground, int background);
  void moveCursor(int row, int column);
  void showCursor();
  int cursorColumn() const { return model_.cursorColumn; }
  int cursorRow() const { return model_.cursorRow; }
  // Text is code page 437 bytes.
  void writeText(std::string_view text);
  void writeLine(std::string_view text);
  std::uint8_t readScreenChar(int row, int column) const;
  int foreground() const { return model_.foreground; }
  int background() const { return model_.background; }

  // Never waits: nothing when no key is waiting.
  virtual std::optional<Key> pollKey() = 0;
  // Whether pollKey may have a key to give now, without taking one: false
  // means it would give nothing. Never waits. Input that has come but is not
  // decoded yet counts as a key, even if it turns out to make none.
  virtual bool keyWaiting() = 0;
  // Waits for the next key without using the processor while it waits.
  virtual Key waitKey() = 0;
  // Brings the display up to date with the cell model now, for a screen that
  // shows a message and then works without asking for a key. Waiting for or
  // polling a key does so by itself.
  virtual void present() = 0;
  virtual void beep() = 0;
  // Duration in clock ticks of 1/18.2 second.
  virtual void playTone(int frequency, int ticks) = 0;

  const ScreenModel& model() const { return model_; }
  // Puts back every cell, the cursor and the colours as model() gave them,
  // so that a box shown over a screen leaves nothing behind.
  void restore(const ScreenModel& saved) {
    model_ = saved;
    ++changes_;
  }

 protected:
  // Counts the calls that may have changed a cell or the cursor, so that a
  // console can tell that nothing was drawn since it last showed the model
  // without comparing the cells. The colours alone show nowhere.
  std::uint64_t changes() const { return changes_; }

  ScreenModel model_;

 private:
  std::uint64_t changes_ = 0;
};

}  // namespace tarven::ui
