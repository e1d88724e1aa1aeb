/*
 * Checks the mapping between code page 437 codes, their UTF-8 texts and their code points in both
 * directions. Chosen codes are compared with literal characters, and a loop sends codes 1 to 255
 * to a code point and back. Blanks and characters without a code are tested apart, because there
 * the way back differs.
 */
#include "ui/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tarven::ui {
namespace {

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
  // Starts at 1, since code 0 shows as a blank and would come back as 32.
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

}  // namespace
}  // namespace tarven::ui
