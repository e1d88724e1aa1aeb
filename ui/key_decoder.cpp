#include "ui/key_decoder.h"

#include <optional>

#include "ui/code_page.h"

namespace tarven::ui {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char erase = 0x7F;

// The PC's scan codes of the function keys that the program does not act on;
// they still arrive as the keys they are, and the editor ignores them.
constexpr std::uint8_t f3 = 61, f5 = 63, f6 = 64, f7 = 65, f9 = 67, f11 = 133, f12 = 134;
constexpr std::uint8_t f1 = scan::f1, f2 = scan::f2;

struct NumberedKey {
  int number;
  std::uint8_t scan;
};

// Esc [ number ~. Home and End have two numbers each, as the terminal families
// disagree about them.
constexpr NumberedKey numberedKeys[] = {
    {1, scan::home},  {2, scan::insert},  {3, scan::del},  {4, scan::end}, {5, scan::pageUp},
    {6, scan::pageDown}, {7, scan::home}, {8, scan::end},  {11, f1},       {12, f2},
    {13, f3},         {14, scan::f4},     {15, f5},        {17, f6},       {18, f7},
    {19, scan::f8},   {20, f9},           {21, scan::f10}, {23, f11},      {24, f12},
};

struct LetteredKey {
  char finalByte;
  Key key;
};

// Esc [ letter.
constexpr LetteredKey controlSequenceKeys[] = {
    {'A', Key::extended(scan::up)},      {'B', Key::extended(scan::down)},
    {'C', Key::extended(scan::right)},   {'D', Key::extended(scan::left)},
    {'E', Key::extended(scan::keypad5)}, {'G', Key::extended(scan::keypad5)},
    {'F', Key::extended(scan::end)},     {'H', Key::extended(scan::home)},
    {'P', Key::extended(f1)},            {'Q', Key::extended(f2)},
    {'R', Key::extended(f3)},            {'S', Key::extended(scan::f4)},
};

// Esc O letter: the cursor keys in their other mode, and the keypad when the
// terminal sends it as keys of its own.
constexpr LetteredKey singleShiftKeys[] = {
    {'A', Key::extended(scan::up)},         {'B', Key::extended(scan::down)},
    {'C', Key::extended(scan::right)},      {'D', Key::extended(scan::left)},
    {'E', Key::extended(scan::keypad5)},    {'F', Key::extended(scan::end)},
    {'H', Key::extended(scan::home)},       {'P', Key::extended(f1)},
    {'Q', Key::extended(f2)},               {'R', Key::extended(f3)},
    {'S', Key::extended(scan::f4)},         {'M', Key::character(keycode::enter)},
    {'k', Key::extended(scan::keypadPlus)}, {'m', Key::extended(scan::keypadMinus)},
    {'j', Key::character('*')},             {'l', Key::character(',')},
    {'n', Key::character('.')},             {'o', Key::character('/')},
    {'X', Key::character('=')},             {'p', Key::character('0')},
    {'q', Key::character('1')},             {'r', Key::character('2')},
    {'s', Key::character('3')},             {'t', Key::character('4')},
    {'u', Key::character('5')},             {'v', Key::character('6')},
    {'w', Key::character('7')},             {'x', Key::character('8')},
    {'y', Key::character('9')},
};

// A sequence longer than this is noise, not a key.
constexpr std::size_t longestParameters = 16;

template <typename Table>
std::optional<Key> lookUp(const Table& table, unsigned char finalByte) {
  for (const LetteredKey& entry : table) {
    if (static_cast<unsigned char>(entry.finalByte) == finalByte) return entry.key;
  }
  return std::nullopt;
}

// The numbers of "n;m" parameters; an empty number counts as 1, the default.
// Nothing when the parameters hold anything but digits and semicolons.
std::optional<std::vector<int>> parameterNumbers(std::string_view parameters) {
  std::vector<int> numbers;
  if (parameters.empty()) return numbers;
  int number = 0;
  bool digits = false;
  for (char c : std::string(parameters) + ';') {
    if (c == ';') {
      numbers.push_back(digits ? number : 1);
      number = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      // No key has a number this long; it only must not overflow.
      if (number < 100000) number = number * 10 + (c - '0');
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// The second number carries Shift, Alt and Ctrl; 1 means none of them.
bool unmodified(const std::vector<int>& numbers) { return numbers.size() < 2 || numbers[1] == 1; }

}  // namespace

std::vector<Key> KeyDecoder::feed(std::string_view bytes) {
  std::vector<Key> keys;
  for (char byte : bytes) take(static_cast<unsigned char>(byte), keys);
  return keys;
}

void KeyDecoder::pause() {
  if (state_ == State::Escape) {
    state_ = State::LoneEscape;
  } else if (midSequence()) {
    resetSequence();
  }
}

bool KeyDecoder::midSequence() const {
  return state_ == State::Escape || state_ == State::ControlSequence || state_ == State::SingleShift ||
         state_ == State::ConsoleFunction || state_ == State::Utf8;
}

void KeyDecoder::take(unsigned char byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::Ground:
      takeGround(byte, keys);
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::ControlSequence;
      } else if (byte == 'O') {
        state_ = State::SingleShift;
      } else {
        takeAfterEscape(byte, keys);
      }
      return;
    case State::LoneEscape:
      takeAfterEscape(byte, keys);
      return;
    case State::Utf8:
      takeUtf8(byte, keys);
      return;
    case State::ConsoleFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') keys.push_back(Key::extended(static_cast<std::uint8_t>(f1 + (byte - 'A'))));
      return;
    case State::ControlSequence:
      if (byte == '[' && parameters_.empty()) {
        state_ = State::ConsoleFunction;
      } else if (byte == '$') {
        // Shifted keys of the rxvt family end in "$" instead of a letter.
        resetSequence();
      } else if (byte >= 0x20 && byte <= 0x3F) {
        keepParameter(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        finishControlSequence(byte, keys);
      } else {
        // Not part of any sequence: the sequence so far is dropped and the
        // byte counts on its own.
        resetSequence();
        take(byte, keys);
      }
      return;
    case State::SingleShift:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        keepParameter(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        finishSingleShift(byte, keys);
      } else {
        resetSequence();
        take(byte, keys);
      }
      return;
  }
}

void KeyDecoder::keepParameter(unsigned char byte) {
  // Past the longest key there is no key to find; the bytes are still read
  // up to the final byte, so that none of them counts as typed.
  if (parameters_.size() < longestParameters) {
    parameters_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::resetSequence() {
  state_ = State::Ground;
  parameters_.clear();
  overlong_ = false;
}

void KeyDecoder::takeGround(unsigned char byte, std::vector<Key>& keys) {
  if (byte == escape) {
    state_ = State::Escape;
  } else if (byte == '\n') {
    keys.push_back(Key::character(keycode::enter));
  } else if (byte == erase) {
    keys.push_back(Key::character(keycode::backspace));
  } else if (byte != 0 && byte < 0x80) {
    // NUL would read as the start of an extended key.
    keys.push_back(Key::character(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    utf8Left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    utf8Point_ = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
  }
  // Any other byte from 128 up begins no character and is dropped.
}

void KeyDecoder::takeUtf8(unsigned char byte, std::vector<Key>& keys) {
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: what came of it is dropped, and the byte
    // counts on its own.
    resetSequence();
    take(byte, keys);
    return;
  }
  utf8Point_ = (utf8Point_ << 6) | (byte & 0x3F);
  if (--utf8Left_ > 0) return;
  resetSequence();
  // Only the code page's own characters from 128 up: the symbols it shows for
  // codes 1 to 31 would otherwise arrive as control keys.
  const std::optional<std::uint8_t> code = codePageCode(utf8Point_);
  if (code && *code >= 0x80) keys.push_back(Key::character(*code));
}

void KeyDecoder::takeAfterEscape(unsigned char byte, std::vector<Key>& keys) {
  state_ = State::Ground;
  switch (byte) {
    case '1': keys.push_back(Key::extended(scan::f1)); return;
    case '2': keys.push_back(Key::extended(scan::f2)); return;
    case '4': keys.push_back(Key::extended(scan::f4)); return;
    case '8': keys.push_back(Key::extended(scan::f8)); return;
    case '0': keys.push_back(Key::extended(scan::f10)); return;
    default: takeGround(byte, keys);
  }
}

void KeyDecoder::finishControlSequence(unsigned char finalByte, std::vector<Key>& keys) {
  const std::optional<std::vector<int>> numbers = parameterNumbers(parameters_);
  const bool overlong = overlong_;
  resetSequence();
  if (overlong || !numbers || !unmodified(*numbers)) return;
  if (finalByte == '~') {
    if (numbers->empty()) return;
    for (const NumberedKey& entry : numberedKeys) {
      if (entry.number == numbers->front()) keys.push_back(Key::extended(entry.scan));
    }
    return;
  }
  if (!numbers->empty() && numbers->front() != 1) return;
  if (const std::optional<Key> key = lookUp(controlSequenceKeys, finalByte)) keys.push_back(*key);
}

void KeyDecoder::finishSingleShift(unsigned char finalByte, std::vector<Key>& keys) {
  const bool plain = !overlong_ && (parameters_.empty() || parameters_ == "1");
  resetSequence();
  if (!plain) return;
  if (const std::optional<Key> key = lookUp(singleShiftKeys, finalByte)) keys.push_back(*key);
}

}  // namespace tarven::ui
