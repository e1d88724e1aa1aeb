/*
 * Checks the code page both ways: single codes against the characters they show, and whole record
 * texts against UTF-8. Known pairs pin the table itself, while the round trips show that no two
 * codes from 1 to 255 share a character. The last test covers the input that the conversion must
 * turn away.
 */
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tarven {
namespace {

// The codes are held as int so that a failure prints a number, not a character.
TEST(CodePage, LineDrawingCodesShowAsBoxDrawing) {
  const struct {
    int code;
    std::string_view text;
  } lines[] = {
      {185, "╣"}, {186, "║"}, {187, "╗"}, {188, "╝"}, {196, "─"}, {200, "╚"},
      {201, "╔"}, {202, "╩"}, {203, "╦"}, {204, "╠"}, {205, "═"}, {206, "╬"},
      {179, "│"}, {218, "┌"}, {219, "█"}, {176, "░"},
  };
  for (const auto& line : lines) {
    const auto code = static_cast<std::uint8_t>(line.code);
    EXPECT_EQ(codePageText(code), line.text) << "code " << line.code;
    EXPECT_EQ(codePageCode(codePagePoint(code)), code) << "code " << line.code;
  }
}

TEST(CodePage, EveryCodeReadsBackFromWhatItShows) {
  // Starts at 1 because 0 shows as a blank, which reads back as 32.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(codePageCode(codePagePoint(static_cast<std::uint8_t>(code))), code) << "code " << code;
  }
  // The table's order, checked where the PC and Unicode part ways.
  EXPECT_EQ(codePageText(130), "é");
  EXPECT_EQ(codePageText(224), "α");
  EXPECT_EQ(codePageText(1), "☺");
  EXPECT_EQ(codePageText(127), "⌂");
}

TEST(CodePage, BlankCodesAndUnknownPoints) {
  EXPECT_EQ(codePageText(0), " ");
  EXPECT_EQ(codePageCode(U' '), 32) << "code 0 shows blank too, but a blank reads as 32";
  EXPECT_EQ(codePageCode(U'\u00A0'), 255);
  EXPECT_EQ(codePageCode(U'€'), std::nullopt);
}

// Record texts and UTF-8 text: every code but 0 goes there and back.
TEST(CodePage, RecordTextsGoToUtf8AndBack) {
  // Holds the control range too. Code 9 must go out as a symbol, since a real tab is refused on
  // the way back.
  std::string codes;
  for (int code = 1; code < 256; ++code) codes += static_cast<char>(code);
  const CodePageConversion back = utf8ToCodePage(codePageToUtf8(codes));
  EXPECT_EQ(back.fault, "");
  EXPECT_EQ(back.codes, codes);
  // 0x82 is 130, the é checked above.
  EXPECT_EQ(codePageToUtf8("caf\x82 \xAB\""), "café ½\"");
}

TEST(CodePage, Utf8ThatHasNoCodeIsRefused) {
  const struct {
    std::string_view text;
    std::string_view fault;
  } refused[] = {
      {"PRICE \xE2\x82\xAC", "character U+20AC € has no code in the records' code page"},
      {"A\tB", "control character U+0009"},
      {"A\r", "control character U+000D"},
      {"\x7F", "control character U+007F"},
      {"\xC2\x85", "control character U+0085"},
      {"caf\xE9", "not UTF-8 text"},          // a Latin-1 byte
      {"\xC3", "not UTF-8 text"},             // a sequence cut short
      {"\xC0\xAF", "not UTF-8 text"},         // an overlong slash
      {"\xED\xA0\x80", "not UTF-8 text"},     // a surrogate
      {"\xF4\x90\x80\x80", "not UTF-8 text"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", "character U+1F600 😀 has no code in the records' code page"},
  };
  for (const auto& each : refused) {
    // One bad character empties the whole result: "PRICE " could be converted, yet no codes are
    // handed back.
    const CodePageConversion converted = utf8ToCodePage(each.text);
    EXPECT_EQ(converted.fault, each.fault) << each.text;
    EXPECT_EQ(converted.codes, "") << each.text;
  }
}

}  // namespace
}  // namespace tarven
