/*
 * Converts between code page 437 bytes and UTF-8 through one table of 256 texts. During
 * compilation the table is decoded into code points, and from these a list of (point, code) pairs
 * is built and sorted, so both directions rest on the same entries. Two static_asserts stop the
 * build if an entry is malformed or two codes share a point. A code is looked up by index and a
 * point by binary search, and the two text conversions are built on these lookups.
 */
#include "ui/code_page.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tarven::ui {

namespace {

// clang-format off
constexpr char cp437ToUtf8[256][4] = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶",  "§",  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!",  "\"", "#",  "$",  "%",  "&",  "'",  "(",  ")",  "*",  "+",  ",",  "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  ":",  ";",  "<",  "=",  ">",  "?",
    "@",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "[",  "\\", "]",  "^",  "_",
    "`",  "a",  "b",  "c",  "d",  "e",  "f",  "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",
    "p",  "q",  "r",  "s",  "t",  "u",  "v",  "w",  "x",  "y",  "z",  "{",  "|",  "}",  "~",  "⌂",
    "Ç",  "ü",  "é",  "â",  "ä",  "à",  "å",  "ç",  "ê",  "ë",  "è",  "ï",  "î",  "ì",  "Ä",  "Å",
    "É",  "æ",  "Æ",  "ô",  "ö",  "ò",  "û",  "ù",  "ÿ",  "Ö",  "Ü",  "¢",  "£",  "¥",  "₧", "ƒ",
    "á",  "í",  "ó",  "ú",  "ñ",  "Ñ",  "ª",  "º",  "¿",  "⌐", "¬",  "½",  "¼",  "¡",  "«",  "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α",  "ß",  "Γ",  "π",  "Σ",  "σ",  "µ",  "τ",  "Φ",  "Θ",  "Ω",  "δ",  "∞", "φ",  "ε",  "∩",
    "≡", "±",  "≥", "≤", "⌠", "⌡", "÷",  "≈", "°",  "∙", "·",  "√", "ⁿ", "²",  "■", "\u00A0",
};
// clang-format on

constexpr std::array<char32_t, 256> makePoints() {
  std::array<char32_t, 256> points{};
  // An entry has room for three UTF-8 bytes and the closing zero, enough for the characters used
  // here. Entry 130, for example, is the bytes C3 A9 and becomes U+00E9.
  for (int code = 0; code < 256; ++code) points[code] = nextUtf8Character(cp437ToUtf8[code]).point;
  return points;
}

// The table has all 256 codes, each shown as one well-formed character with
// nothing after it.
constexpr bool eachTextOneCharacter() {
  for (const auto& text : cp437ToUtf8) {
    const std::string_view shown(text);
    // An entry left out at the end of the table would be filled with zeros and read as empty. A
    // malformed entry gives length 0, and one with two characters gives a length shorter than the
    // text.
    if (shown.empty() || nextUtf8Character(shown).length != shown.size()) return false;
  }
  return true;
}
static_assert(eachTextOneCharacter(), "the table must have all 256 codes, each one character");

constexpr std::array<char32_t, 256> codePoints = makePoints();

// (code point, code) sorted by code point. Code 0 is left out: it shows as a
// blank too, and a blank reads back as 32.
using PointAndCode = std::pair<char32_t, std::uint8_t>;

constexpr std::array<PointAndCode, 255> makeReverse() {
  std::array<PointAndCode, 255> reverse{};
  for (int code = 1; code < 256; ++code) reverse[code - 1] = {codePoints[code], static_cast<std::uint8_t>(code)};
  // Sets the order that the binary search in codePageCode and the neighbour check in eachPointOnce
  // depend on.
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

constexpr std::array<PointAndCode, 255> pointsToCodes = makeReverse();

constexpr bool eachPointOnce() {
  for (std::size_t i = 1; i < pointsToCodes.size(); ++i) {
    // Equal points stand next to each other after sorting, so comparing neighbours finds every
    // duplicate.
    if (pointsToCodes[i - 1].first == pointsToCodes[i].first) return false;
  }
  return true;
}
static_assert(eachPointOnce(), "two codes must never show alike");

std::string pointName(char32_t point) {
  // The longest name has U+ and eight hex digits, which with the closing zero takes 11 bytes.
  // Short points are padded to four digits, as in U+0009.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
  return name;
}

}  // namespace

// The view points into the constant table, so it stays valid for the whole run. A std::uint8_t
// cannot index past the 256 entries.
std::string_view codePageText(std::uint8_t code) { return cp437ToUtf8[code]; }

char32_t codePagePoint(std::uint8_t code) { return codePoints[code]; }

std::optional<std::uint8_t> codePageCode(char32_t point) {
  // Stored codes start at 1, so a pair with code 0 sorts just before the entry for the same point.
  // When the point is not in the list, the search stops at the next larger one or at the end, and
  // both must be ruled out before reading the code.
  const auto found = std::lower_bound(pointsToCodes.begin(), pointsToCodes.end(), PointAndCode{point, 0});
  if (found == pointsToCodes.end() || found->first != point) return std::nullopt;
  return found->second;
}

std::string codePageToUtf8(std::string_view codes) {
  std::string text;
  text.reserve(codes.size());
  // Where char is signed, codes from 128 up are negative, and the cast brings them back to 128 to
  // 255.
  for (const char code : codes) text += codePageText(static_cast<std::uint8_t>(code));
  return text;
}

CodePageConversion utf8ToCodePage(std::string_view text) {
  CodePageConversion conversion;
  // Every code uses up at least one input byte, so this size is enough for the whole result.
  conversion.codes.reserve(text.size());
  while (!text.empty()) {
    // The printable ASCII characters are their own codes.
    const auto first = static_cast<unsigned char>(text.front());
    // 0x7F is left out because it is a control character in Unicode, while code 127 stands for a
    // graphic symbol.
    if (first >= 0x20 && first < 0x7F) {
      conversion.codes += text.front();
      text.remove_prefix(1);
      continue;
    }
    const Utf8Character character = nextUtf8Character(text);
    if (character.length == 0) {
      // The loop runs only while text is left, so length 0 can only mean malformed bytes here.
      conversion.fault = "not UTF-8 text";
    } else if (character.point < 0x20 || (character.point >= 0x7F && character.point <= 0x9F)) {
      // The range ends at U+009F, so the no-break space U+00A0 passes on to the lookup and becomes
      // code 255.
      conversion.fault = "control character " + pointName(character.point);
    } else if (const std::optional<std::uint8_t> code = codePageCode(character.point)) {
      // Graphic symbols convert too, so the result may hold bytes below 32: U+263A gives code 1.
      conversion.codes += static_cast<char>(*code);
      text.remove_prefix(character.length);
      continue;
    } else {
      conversion.fault = "character " + pointName(character.point) + " " +
                         std::string(text.substr(0, character.length)) + " has no code in the records' code page";
    }
    // Drops what was converted before the fault, so a caller gets the whole text or none of it.
    // Empty input gives empty codes as well, so success has to be read from fault.
    conversion.codes.clear();
    return conversion;
  }
  return conversion;
}

}  // namespace tarven::ui
