#pragma once
// The screen kit: text placement, joined double-line boxes and Y/N answers.
// The number texts of the entry fields are base/text.h's.
//
// Other folders may use everything here.

#include <initializer_list>
#include <string_view>

#include "ui/console.h"

namespace tarven::ui {

namespace box {
inline constexpr unsigned char rightTee = 185;     // ╣
inline constexpr unsigned char vertical = 186;     // ║
inline constexpr unsigned char topRight = 187;     // ╗
inline constexpr unsigned char bottomRight = 188;  // ╝
inline constexpr unsigned char single = 196;       // ─
inline constexpr unsigned char bottomLeft = 200;   // ╚
inline constexpr unsigned char topLeft = 201;      // ╔
inline constexpr unsigned char upTee = 202;        // ╩
inline constexpr unsigned char downTee = 203;      // ╦
inline constexpr unsigned char leftTee = 204;      // ╠
inline constexpr unsigned char horizontal = 205;   // ═
inline constexpr unsigned char cross = 206;        // ╬
}  // namespace box

void writeAt(Console& console, int row, int column, std::string_view text);

// Sets the colours, then writes the text there.
void writeAt(Console& console, int foreground, int background, int row, int column, std::string_view text);

// Where one pass of a screen leads: the screen starts again from its
// beginning, or goes back to the main menu.
enum class Then { Restart, Menu };

// A text to place on a screen, as the screens write their label tables.
struct Label {
  int row;
  int column;
  std::string_view text;
};

// Writes each label at its place in the current colours.
void writeLabels(Console& console, std::initializer_list<Label> labels);

// Waits for one key of a Y/N question and writes it at the cursor (a key
// without a character writes nothing), shown on the terminal at once; true
// for Y or y.
bool readYesKey(Console& console);

// A double-line frame with corners (top, left) and (top+height-1, left+width-1);
// corners that land on lines already shown become junctions.
void drawBox(Console& console, int top, int left, int width, int height);

}  // namespace tarven::ui
