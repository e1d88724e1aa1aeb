#pragma once
// The PC character set (code page 437) as Unicode: how each of the 256 cell
// codes of the screen looks on a UTF-8 terminal, and the way back.
//
// Other folders may use everything here; the terminal console shows the
// screen through it, the PDF printer its lines and the price lists their texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarven::ui {

// The character at the start of text and its length in bytes, or a length of
// 0 when the bytes there are not well-formed UTF-8 (a stray continuation
// byte, a cut sequence, an overlong form, a surrogate or a point past
// U+10FFFF) or text is empty.
struct Utf8Character {
  char32_t point = 0;
  std::size_t length = 0;
};

constexpr Utf8Character nextUtf8Character(std::string_view text) {
  if (text.empty()) return {};
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    point = (point << 6) | (byte(i) & 0x3F);
  }
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {};
  return {point, length};
}

// The UTF-8 text of a code page 437 code. Code 0 shows as a blank, as on the
// PC screen; codes 1 to 31 and 127 are the PC's graphic symbols.
std::string_view codePageText(std::uint8_t code);

// The Unicode code point of a code page 437 code.
char32_t codePagePoint(std::uint8_t code);

// The code page 437 code that shows as this code point, if there is one.
// The blank gives 32, not 0.
std::optional<std::uint8_t> codePageCode(char32_t point);

// A text of code page bytes, as the records hold it, in UTF-8.
std::string codePageToUtf8(std::string_view codes);

// A UTF-8 text in code page bytes. Fails, naming the first fault, on bytes
// that are not UTF-8, on a control character (U+0000 to U+001F, U+007F to
// U+009F) and on a character that has no code.
struct CodePageConversion {
  std::string codes;
  std::string fault;  // empty on success
};
CodePageConversion utf8ToCodePage(std::string_view text);

}  // namespace tarven::ui
