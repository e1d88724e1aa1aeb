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

namespace tarven {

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

}  // namespace tarven
