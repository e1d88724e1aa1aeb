#pragma once
// Turns the bytes a terminal sends for key presses into the keys of the PC
// keyboard: characters, or NUL plus scan code for keys without a character.
// It does no input of its own, so it can be fed any byte string.
//
// What it understands: the escape sequences of the common terminal families
// (CSI and SS3 forms, with numbers ending in "~", the linux console's
// "ESC [ [" function keys), in both cursor-key modes. Keys held with Shift,
// Ctrl or Alt give nothing, as none of them means anything here. A character
// that UTF-8 sends as several bytes is the code page's code for it (é is 130),
// or nothing when the code page has no such character; the entry fields take
// none of them, the look-up lists' Find line does.
//
// Esc is not a key of its own. Esc followed by 1, 2, 4, 8 or 0 is F1, F2, F4,
// F8 or F10, for terminals that keep the function keys for themselves. Esc followed by
// any other key is dropped and that key counts as typed alone, so that a
// stray Esc costs nothing.
//
// Only the terminal console uses this; tests feed it byte strings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"

namespace tarven::ui {

class KeyDecoder {
 public:
  // The keys that these bytes complete, in order.
  std::vector<Key> feed(std::string_view bytes);

  // The terminal has sent nothing more for a while. An escape sequence still
  // open was not one: a lone Esc waits for the key after it, anything longer
  // is dropped.
  void pause();

  // Bytes of an escape sequence wait for the rest; the caller should wait a
  // moment for more bytes before calling pause.
  bool midSequence() const;

 private:
  enum class State {
    Ground,
    Escape,       // Esc came; a sequence may follow at once
    LoneEscape,   // Esc came alone; the next key decides what it was
    ControlSequence,  // Esc [
    SingleShift,      // Esc O
    ConsoleFunction,  // Esc [ [
    Utf8,             // the first bytes of a UTF-8 character
  };

  void take(unsigned char byte, std::vector<Key>& keys);
  void takeGround(unsigned char byte, std::vector<Key>& keys);
  void takeAfterEscape(unsigned char byte, std::vector<Key>& keys);
  void finishControlSequence(unsigned char finalByte, std::vector<Key>& keys);
  void finishSingleShift(unsigned char finalByte, std::vector<Key>& keys);
  void takeUtf8(unsigned char byte, std::vector<Key>& keys);
  void keepParameter(unsigned char byte);
  void resetSequence();

  State state_ = State::Ground;
  std::string parameters_;  // bytes between the introducer and the final byte
  bool overlong_ = false;   // more of them came than any key has
  int utf8Left_ = 0;        // continuation bytes still to come
  char32_t utf8Point_ = 0;  // the code point so far
};

}  // namespace tarven::ui
