#pragma once
// The picture format that places every printed column: number fields of
// "#" and "," with an optional point and decimals, text fields between two
// backslashes, and literal text around them.
//
// Other folders may use everything here.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarven {

struct PictureField {
  enum class Kind { Number, Text };
  Kind kind;
  std::size_t start;  // index of the field's first character in the picture
  std::size_t width;
  int integerPlaces = 0;  // P, number fields
  int decimals = 0;       // D, number fields
  bool hasPoint = false;
  bool grouping = false;
  // The literal characters after the field, up to the next field or the end
  // of the picture.
  std::size_t tail = 0;
  // A number field without commas, of 1 to 8 places and 4 decimals at most,
  // as most are: its forms are made from whole words of digits.
  bool plain = false;
  // For a plain field, worked out when the picture is read: how its fitting
  // form goes into its cells as two words of eight characters, the first
  // character in the lowest byte. integerShift takes the last P of eight
  // integer characters; decimalShift the last D of four decimals; lowMask
  // and highMask mark the bytes of each word that are the field's cells.
  struct PlainCells {
    int integerShift = 0;
    int decimalShift = 0;
    std::uint64_t lowMask = 0;
    std::uint64_t highMask = 0;
  };
  PlainCells plainCells{};
};

class Picture {
 public:
  explicit Picture(std::string text);
  const std::string& text() const { return text_; }
  const std::vector<PictureField>& fields() const { return fields_; }
  // The text with spaces in every field's cells, laid out by appendLine for
  // the values to be put into, and blankPadding spaces after it: a plain
  // field's form is stored in whole words, which may reach that far past its
  // cells.
  const std::string& paddedBlankLine() const { return paddedBlankLine_; }
  static constexpr std::size_t blankPadding = 16;
  // The same for a picture and its copies, and for no other picture, so that
  // a user can tell the picture it holds a copy of without comparing texts.
  std::uint64_t identity() const { return identity_; }

 private:
  std::string text_;
  std::vector<PictureField> fields_;
  std::string paddedBlankLine_;
  std::uint64_t identity_;
};

// A number formatted into a number field, "%" overflow forms included.
std::string formatNumber(const PictureField& field, double value);
// A text formatted into a text field: cut or padded to its width.
std::string formatText(const PictureField& field, std::string_view text);
// The same, appended to a line that is being built.
void appendNumber(std::string& line, const PictureField& field, double value);
void appendText(std::string& line, const PictureField& field, std::string_view text);

// One value for a picture field: a number for a number field, a text for a
// text field.
using PictureValue = std::variant<double, std::string_view>;

// The whole picture as one line, each field filled with the next value and
// the literals as they stand, for a line that goes on the screen instead of
// the printer. One value a field, each of the field's kind; anything else
// raises the bad argument Failure.
std::string formatLine(const Picture& picture, std::initializer_list<PictureValue> values);

// The same appended to a line that is being built, for a report's line: the
// picture is laid out whole and each value put into its field's cells, a form
// of another width (a "%" form) moving what follows it. On a failure the line
// is left as it was.
void appendLine(std::string& line, const Picture& picture, std::initializer_list<PictureValue> values);

// The same for a screen whose columns must stay in their cells: a number too
// wide for its field fills the field with "%", as an entry field shows one,
// instead of pushing what follows it to the right.
std::string formatLineInCells(const Picture& picture, std::initializer_list<PictureValue> values);

}  // namespace tarven
