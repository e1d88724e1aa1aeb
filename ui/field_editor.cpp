/*
 * Runs a form as a loop over its fields: runForm builds a fresh FieldEditor for each visit, stores
 * the text it returns and lets nextField turn the exit into the next field number, where 0 ends
 * the form. The editor keeps the text on entry apart from what is typed, so leaving without typing
 * keeps the old text. describeForm must run before a screen sets look-up lists, since it empties
 * them. Default texts last for one run, as runForm clears them at its end.
 */
#include "ui/field_editor.h"

#include <algorithm>

#include "ui/help_box.h"
#include "ui/kit.h"

namespace tarven::ui {

// Fields are numbered from 1 in table order and entry 0 is left alone, so the table may hold at
// most maxFields layouts. Default texts, values and the armed flag stay as they were.
void describeForm(FieldForm& form, std::initializer_list<FieldLayout> fields) {
  form.fieldCount = static_cast<int>(fields.size());
  form.lookUp.fill({});
  int field = 1;
  for (const FieldLayout& layout : fields) {
    form.row[field] = layout.row;
    form.column[field] = layout.column;
    form.length[field] = layout.length;
    form.kind[field] = layout.kind;
    form.leftTarget[field] = layout.leftTarget;
    form.downTarget[field] = layout.downTarget;
    form.upTarget[field] = layout.upTarget;
    ++field;
  }
}

// A length below 1 counts as one cell. With length 3, "12345" shows as "%%%" in an 'N' field and
// as "123" in any other kind.
std::string shownInField(std::string_view text, int length, char kind) {
  const auto cells = static_cast<std::size_t>(std::max(length, 1));
  if (text.size() <= cells) return std::string(text);
  if (kind == 'N') return std::string(cells, '%');
  return std::string(text.substr(0, cells));
}

void showDefaultTexts(Console& console, const FieldForm& form) {
  const int count = std::clamp(form.fieldCount, 0, maxFields);
  for (int field = 1; field <= count; ++field) {
    if (form.defaultText[field].empty()) continue;
    writeAt(console, form.row[field], form.column[field],
            shownInField(form.defaultText[field], form.length[field], form.kind[field]));
  }
}

namespace {

// Codes from 126 up are not typable, so the editor ignores them before any kind's filter is asked.
bool isTypable(std::uint8_t code) { return code >= 32 && code <= 125; }

// The kind's filter: the character to take, or 0 when the kind refuses it.
char filterForKind(char kind, std::uint8_t code) {
  switch (kind) {
    case 'N': return (code >= '0' && code <= '9') || code == '.' ? static_cast<char>(code) : 0;
    // Small letters become capitals, so 'b' gives 'B'. Blank (32) and '!' (33) lie below the range
    // and are refused, as are the codes above 96 that are no letters.
    case 'U':
      if (code >= 'a' && code <= 'z') return static_cast<char>(code - 'a' + 'A');
      return code >= 34 && code <= 96 ? static_cast<char>(code) : 0;
    default: return static_cast<char>(code);
  }
}

struct FieldResult {
  std::string text;
  EditExit exit;
};

// One visit of one field: edits it until a key ends it.
class FieldEditor {
 public:
  // A field visited again starts from the value it got earlier in this run; the default text
  // serves only while that value is empty.
  FieldEditor(Console& console, FieldForm& form, int field)
      : console_(console),
        form_(form),
        field_(field),
        row_(form.row[field]),
        column_(form.column[field]),
        length_(std::max(form.length[field], 1)),
        kind_(form.kind[field]),
        entryText_(form.value[field].empty() ? form.defaultText[field] : form.value[field]),
        working_(static_cast<std::size_t>(length_), ' ') {}

  FieldResult run() {
    console_.setColors(0, 7);
    writeAt(console_, row_, column_, std::string(static_cast<std::size_t>(length_), ' '));
    // The entry text is only shown. working_ stays blank, so typing starts a new text instead of
    // extending this one.
    if (!entryText_.empty()) writeAt(console_, row_, column_, shownInField(entryText_, length_, kind_));
    placeCursor();
    console_.showCursor();
    for (;;) {
      Key key = console_.waitKey();
      if (auto result = handle(key)) return *result;
    }
  }

 private:
  std::optional<FieldResult> handle(Key key) {
    if (key.isExtended()) return handleExtended(key.scan);
    if (isTypable(key.code)) {
      typeCharacter(key.code);
      return std::nullopt;
    }
    switch (key.code) {
      case keycode::enter: return finish(EditExit::Next);
      case keycode::ctrlD:
        // With both the entry text and the typed count gone, finish has nothing to fall back on
        // and returns an empty text.
        entryText_.clear();
        typedCount_ = 0;
        return finish(EditExit::Next);
      case keycode::backspace:
        if (cursorIndex_ > 0) {
          removeAt(cursorIndex_ - 1);
          --cursorIndex_;
          redrawWorkingText();
        }
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  std::optional<FieldResult> handleExtended(std::uint8_t scanCode) {
    switch (scanCode) {
      case scan::left:
        if (cursorIndex_ > 0) {
          --cursorIndex_;
          placeCursor();
          return std::nullopt;
        }
        typedCount_ = 0;  // what was typed is dropped: the field keeps its text on entry
        return finish(EditExit::Left);
      // The cursor can stand at length_ only when every cell has been typed; then Right goes to
      // the down target instead of the following field.
      case scan::right: return finish(cursorIndex_ == length_ ? EditExit::Down : EditExit::Next);
      case scan::up: return finish(EditExit::Up);
      case scan::down: return finish(EditExit::Down);
      case scan::home: return finish(EditExit::Home);
      case scan::end: return finish(EditExit::End);
      case scan::pageUp: return finish(EditExit::PageUp);
      case scan::pageDown: return finish(EditExit::PageDown);
      case scan::insert: insertMode_ = !insertMode_; return std::nullopt;
      case scan::del:
        // The cursor may stand just behind the typed text, where there is no character to remove.
        if (cursorIndex_ < typedCount_) {
          removeAt(cursorIndex_);
          redrawWorkingText();
        }
        return std::nullopt;
      case scan::f1:
        if (form_.help) showHelpBox(console_, *form_.help);
        return std::nullopt;
      case scan::f2: return lookUp();
      case scan::f4: return abandon(EditExit::Delete);
      case scan::f8: return abandon(EditExit::Reselect);
      case scan::f10: return abandon(EditExit::Menu);
      default: return std::nullopt;
    }
  }

  // With "ABC" typed in a longer field and the cursor on B, typing X gives "AXC" and leaves the
  // count at 3; in insert mode it gives "AXBC" and the count becomes 4.
  void typeCharacter(std::uint8_t code) {
    // A full field takes nothing more, wherever the cursor stands.
    if (typedCount_ == length_) {
      console_.playTone(1300, 1);
      return;
    }
    // The filter runs before anything changes, so a refused character moves neither cursor nor
    // text.
    char c = filterForKind(kind_, code);
    if (c == 0) return;
    ++cursorIndex_;
    if (insertMode_) {
      ++typedCount_;
      working_.insert(working_.begin() + (cursorIndex_ - 1), c);
      // Keeps working_ at length_ characters. The one dropped is a blank, since a full field was
      // turned away above.
      working_.pop_back();
      redrawWorkingText();
    } else {
      console_.setColors(15, 0);
      console_.moveCursor(row_, column_ + cursorIndex_ - 1);
      console_.writeText(std::string(1, c));
      working_[static_cast<std::size_t>(cursorIndex_ - 1)] = c;
      typedCount_ = std::max(typedCount_, cursorIndex_);
    }
  }

  // Removes one character; those behind it move left and a blank fills the end.
  void removeAt(int index) {
    working_.erase(working_.begin() + index);
    working_.push_back(' ');
    // The cursor is left to the caller: Backspace must step it back, while Delete keeps it in
    // place.
    --typedCount_;
  }

  void redrawWorkingText() {
    writeAt(console_, row_, column_, working_);
    placeCursor();
  }

  // In a full field the cursor can stand one cell behind the last.
  void placeCursor() { console_.moveCursor(row_, column_ + cursorIndex_); }

  // With "42" on entry, Enter alone returns "42", while typing 7 and then Enter returns "7".
  FieldResult finish(EditExit exit) {
    std::string result = working_.substr(0, static_cast<std::size_t>(typedCount_));
    if (result.empty()) result = entryText_;
    return finishWith(std::move(result), exit);
  }

  FieldResult finishWith(std::string result, EditExit exit) {
    console_.setColors(7, 0);
    // Blanks go first because the result may be shorter than what the field still shows. The
    // returned text is not cut to the field.
    writeAt(console_, row_, column_, std::string(static_cast<std::size_t>(length_), ' '));
    writeAt(console_, row_, column_, shownInField(result, length_, kind_));
    return {result, exit};
  }

  // A record picked from the field's list ends it as its number typed and
  // Enter would; a list closed with F10 leaves the field as it was.
  std::optional<FieldResult> lookUp() {
    std::optional<std::string> picked = runLookUp(console_, form_.lookUp[static_cast<std::size_t>(field_)]);
    // Without a pick the typed text and the cursor are untouched, and editing goes on.
    if (!picked) return std::nullopt;
    return finishWith(std::move(*picked), EditExit::Next);
  }

  // F4, F8 and F10 leave the field unfinished: its result is the working text
  // as it stands, and it is not redrawn.
  std::optional<FieldResult> abandon(EditExit exit) {
    // While the form is not armed these keys are ignored. Taking one disarms it, so the screen
    // must arm it again before the next can work.
    if (!form_.functionKeysArmed) return std::nullopt;
    form_.functionKeysArmed = false;
    console_.setColors(7, 0);
    // Unlike the result of finish, this text has all length_ characters, trailing blanks included,
    // and never falls back on the entry text.
    return FieldResult{working_, exit};
  }

  Console& console_;
  FieldForm& form_;
  const int field_;
  const int row_;
  const int column_;
  const int length_;
  const char kind_;
  std::string entryText_;
  std::string working_;
  // Editing keeps 0 <= cursorIndex_ <= typedCount_ <= length_, and working_ is blank from
  // typedCount_ on; the erasing and inserting rely on it.
  int typedCount_ = 0;
  int cursorIndex_ = 0;
  bool insertMode_ = false;
};

// Returns 0 to end the form. In a form of three fields, Next leads from 2 to 3 and from 3 to 0.
// Home, End and the page keys, like a direction without a target, return the same field, which is
// then visited anew.
int nextField(const FieldForm& form, int field, EditExit exit) {
  auto targetOrSame = [field](int target) { return target > 0 ? target : field; };
  switch (exit) {
    case EditExit::Next: return field + 1 > form.fieldCount ? 0 : field + 1;
    case EditExit::Menu:
    case EditExit::Delete:
    case EditExit::Reselect: return 0;
    case EditExit::Left: return targetOrSame(form.leftTarget[field]);
    case EditExit::Down: return targetOrSame(form.downTarget[field]);
    case EditExit::Up: return targetOrSame(form.upTarget[field]);
    default: return field;
  }
}

}  // namespace

EditExit runForm(Console& console, FieldForm& form) {
  const int count = std::clamp(form.fieldCount, 0, maxFields);
  // Values of an earlier run must go, or the fields would open with them instead of their default
  // texts.
  for (int entry = 0; entry <= count; ++entry) form.value[entry].clear();
  EditExit exit = EditExit::Next;
  // A form without fields reads no key and returns Next.
  for (int field = count > 0 ? 1 : 0; field > 0;) {
    FieldResult result = FieldEditor(console, form, field).run();
    form.value[field] = result.text;
    exit = result.exit;
    field = nextField(form, field, exit);
  }
  for (int entry = 0; entry <= count; ++entry) form.defaultText[entry].clear();
  form.exit = exit;
  return exit;
}

std::optional<std::string> readArmedField(Console& console, FieldForm& form, const FieldLayout& layout,
                                          LookUp lookUp) {
  describeForm(form, {layout});
  form.defaultText[1].clear();
  // Must follow describeForm, which would empty the list again.
  form.lookUp[1] = std::move(lookUp);
  form.functionKeysArmed = true;
  // Keys that find no target visit the field again, so a layout without targets ends only by Next
  // or by F4, F8 or F10.
  if (runForm(console, form) != EditExit::Next) return std::nullopt;
  return form.value[1];
}

}  // namespace tarven::ui
