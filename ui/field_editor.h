#pragma once
// The field entry editor: all keyboard entry of the program goes through one
// data-driven form. A screen describes its fields in the FieldForm, runs it
// with runForm, then reads each field's value and how the form ended.
//
// F1 shows the help of the form's screen and F2 the look-up list of the
// field being edited, where the screen gave them; either leaves the field as
// it was, unless a record is picked from the list, which ends the field as
// its number typed and Enter would.
//
// Other folders may use: FieldForm, FieldLayout, EditExit, runForm, describeForm,
// readArmedField, shownInField, showDefaultTexts.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "ui/console.h"
#include "ui/look_up_list.h"

namespace tarven::ui {

enum class EditExit {
  Next = 0,
  Menu = 1,
  PageDown = 3,
  Left = 4,
  End = 5,
  Down = 6,
  Home = 7,
  Up = 8,
  PageUp = 9,
  Delete = 12,
  Reselect = 16,
};

inline constexpr int maxFields = 15;

struct HelpPage;

// One table per attribute, entry 0 and fields 1 to 15.
struct FieldForm {
  int fieldCount = 0;
  std::array<int, maxFields + 1> row{};
  std::array<int, maxFields + 1> column{};
  std::array<int, maxFields + 1> length{};
  std::array<int, maxFields + 1> leftTarget{};
  std::array<int, maxFields + 1> downTarget{};
  std::array<int, maxFields + 1> upTarget{};
  std::array<char, maxFields + 1> kind{};
  std::array<std::string, maxFields + 1> defaultText{};
  std::array<std::string, maxFields + 1> value{};
  // F4, F8 and F10 end a form only while this is on. A screen switches it on;
  // only the editor switches it off, when it takes one of those keys.
  bool functionKeysArmed = false;
  // How the last edited field ended.
  EditExit exit = EditExit::Next;
  // Per field, the list that F2 opens there; describeForm takes every one
  // away, and a screen gives its fields theirs after it.
  std::array<LookUp, maxFields + 1> lookUp{};
  // What F1 shows: the help of the screen that runs the form (HelpScope in
  // help_box.h sets it); none, and F1 is ignored.
  const HelpPage* help = nullptr;
};

// The layout of one field, as the screens write their form tables.
struct FieldLayout {
  int row;
  int column;
  int length;
  char kind;  // 'A', 'N' or 'U'
  int leftTarget = 0;
  int downTarget = 0;
  int upTarget = 0;
};

// Sets fieldCount and every field's layout from a table, and takes away the
// look-up lists of the form before; default texts and look-up lists are set
// by the screen afterwards.
void describeForm(FieldForm& form, std::initializer_list<FieldLayout> fields);

// The text as a field of that length and kind shows it: whole when it fits.
// A longer text is cut to the field. A number too long for an "N" field (a
// damaged record, a file edited by hand) fills the field with "%", the mark
// of a number too large for its place, since its first digits alone would
// pass for a smaller number. The field's result keeps the whole text.
std::string shownInField(std::string_view text, int length, char kind);

// Writes each field's default text at the field, as the field shows it, in
// the current colours: the values a screen offers, shown before its form runs.
void showDefaultTexts(Console& console, const FieldForm& form);

// Runs the form as the screen left it; returns its EditExit (also in form.exit).
EditExit runForm(Console& console, FieldForm& form);

// Runs a form of the one field, without a default text, with F4, F8 and F10
// armed and F2 opening the look-up list given: the text it ended with, or
// nothing when one of those keys ended it.
std::optional<std::string> readArmedField(Console& console, FieldForm& form, const FieldLayout& layout,
                                          LookUp lookUp = {});

}  // namespace tarven::ui
