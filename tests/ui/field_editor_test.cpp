/*
 * Drives runForm with scripted keys and checks the values, exits, tones, screen cells and
 * function-key switch it leaves behind. A test describes a form, queues keys on a ScriptedConsole,
 * runs the form and then reads both objects. Two parameterized suites cover typing within one
 * field; the separate tests cover movement between fields, colours and what lasts from one run to
 * the next. Fields count from 1, so value[1] and defaultText[1] belong to the first entry given to
 * describeForm.
 */
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "ui/field_editor.h"
#include "ui/scripted_console.h"

namespace tarven::ui {
namespace {

struct OneFieldCase {
  const char* what;
  // The cases use three kinds. 'A' keeps the case and takes blanks and signs, 'N' takes digits and
  // points but refuses letters, minus and blank, and 'U' turns letters into capitals and refuses
  // the blank, ! and braces.
  char kind;
  int length;
  const char* defaultText;
  const char* keys;
  const char* expectedValue;
  EditExit expectedExit;
  int expectedTones;  // 1300 Hz tones for a full field
};

// A failing case names its keys rather than dumping its bytes.
void PrintTo(const OneFieldCase& c, std::ostream* out) { *out << c.keys; }

// A one-field form whose every target is 0, so that the form ends with Next
// (or a function key) and the cursor-key exits come back to the same field.
class OneFieldForm : public testing::TestWithParam<OneFieldCase> {};

TEST_P(OneFieldForm, GivesTheTypedResultAndExit) {
  const OneFieldCase& c = GetParam();
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, c.length, c.kind}});
  form.defaultText[1] = c.defaultText;
  // The F4, F8 and F10 cases need the switch on; with it off those keys would be ignored and the
  // run would not end on them.
  form.functionKeysArmed = true;
  console.type(c.keys);
  EditExit exit = runForm(console, form);
  EXPECT_EQ(form.value[1], c.expectedValue) << c.what;
  EXPECT_EQ(exit, c.expectedExit) << c.what;
  EXPECT_EQ(console.toneCount(1300), c.expectedTones) << c.what;
  // No key may be left over. A field that ended too early, for instance on a <Left> in the middle
  // of the script, would leave the later keys unread.
  EXPECT_EQ(console.pendingKeys(), 0u) << c.what;
  EXPECT_EQ(form.defaultText[1], "") << c.what << ": the default is used up by the run";
}

// A tone counts one character refused for lack of room: ABCD in three cells gives 1, and XYZ
// inserted into a full ABC gives 3. Characters refused because of the kind give none. Enter
// returns the typed text alone, while F4, F8 and F10 return the working text padded to the field's
// length, so AB in five cells becomes AB and three blanks. The Right and Ctrl+D cases have no
// <Enter> because those keys end the field themselves. The literal with hex escapes is split
// before its A, which would otherwise be read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, OneFieldForm,
    testing::Values(
        OneFieldCase{"Enter without typing takes the default", 'A', 30, "New Item", "<Enter>", "New Item",
                     EditExit::Next, 0},
        OneFieldCase{"typing replaces the default", 'A', 30, "New Item", "X<Enter>", "X", EditExit::Next, 0},
        OneFieldCase{"a full field gives the tone", 'A', 3, "", "ABCD<Enter>", "ABC", EditExit::Next, 1},
        OneFieldCase{"a full field stays full with the cursor moved back", 'A', 3, "", "ABC<Left><Left>Z<Enter>",
                     "ABC", EditExit::Next, 1},
        OneFieldCase{"N refuses letters, minus and blank silently", 'N', 10, "", "a-1 .2.3x<Enter>", "1.2.3",
                     EditExit::Next, 0},
        OneFieldCase{"U upper-cases and refuses the blank", 'U', 4, "", "ab -1<Enter>", "AB-1", EditExit::Next, 0},
        OneFieldCase{"U refuses ! and braces", 'U', 4, "", "!{|}A<Enter>", "A", EditExit::Next, 0},
        OneFieldCase{"U full field gives the tone", 'U', 2, "", "abc<Enter>", "AB", EditExit::Next, 1},
        OneFieldCase{"A keeps case and takes every printable", 'A', 5, "", "aB !}<Enter>", "aB !}", EditExit::Next,
                     0},
        OneFieldCase{"characters beyond 125 and controls are ignored", 'A', 5, "",
                     "\x7e\x7f\x80\xff\x01\x03\x1b" "A<Pad5><Enter>", "A", EditExit::Next, 0},
        OneFieldCase{"Right inside the typed text ends like Enter", 'A', 5, "", "AB<Left><Right>", "AB",
                     EditExit::Next, 0},
        OneFieldCase{"Right at the end of the typed text ends like Enter", 'A', 5, "", "AB<Right>", "AB",
                     EditExit::Next, 0},
        OneFieldCase{"12, Left, Left, X gives X2", 'A', 5, "", "12<Left><Left>X<Enter>", "X2", EditExit::Next, 0},
        OneFieldCase{"Ctrl+D empties the field", 'A', 5, "dflt", "AB<^D>", "", EditExit::Next, 0},
        OneFieldCase{"Home, End, PgUp and PgDn keep the typing", 'A', 5, "", "A<Home>B<End>C<PgUp><PgDn><Enter>",
                     "C", EditExit::Next, 0},
        OneFieldCase{"insert mode puts X between A and B", 'A', 5, "", "ABC<Left><Left><Ins>X<Enter>", "AXBC",
                     EditExit::Next, 0},
        OneFieldCase{"insert mode in a full field gives the tone", 'A', 4, "", "ABC<Left><Ins>XY<Enter>", "ABXC",
                     EditExit::Next, 1},
        OneFieldCase{"insert mode never grows a full field", 'A', 3, "", "ABC<Left><Left><Ins>XYZ<Enter>", "ABC",
                     EditExit::Next, 3},
        OneFieldCase{"Backspace after ABC leaves AB", 'A', 5, "", "ABC<BS><Enter>", "AB", EditExit::Next, 0},
        OneFieldCase{"Backspace with the cursor on B leaves BC", 'A', 5, "", "ABC<Left><Left><BS><Enter>", "BC",
                     EditExit::Next, 0},
        OneFieldCase{"Backspace at the first position does nothing", 'A', 5, "", "<BS>A<Enter>", "A",
                     EditExit::Next, 0},
        OneFieldCase{"Del with the cursor on B leaves AC", 'A', 5, "", "ABC<Left><Left><Del><Enter>", "AC",
                     EditExit::Next, 0},
        OneFieldCase{"Del after the typed text does nothing", 'A', 5, "", "AB<Del><Enter>", "AB", EditExit::Next, 0},
        OneFieldCase{"F10 gives the working text, blanks included", 'A', 5, "dflt", "AB<F10>", "AB   ",
                     EditExit::Menu, 0},
        OneFieldCase{"F4 ends with Delete", 'A', 3, "", "<F4>", "   ", EditExit::Delete, 0},
        OneFieldCase{"F8 ends with Reselect", 'A', 3, "x", "Z<F8>", "Z  ", EditExit::Reselect, 0}),
    testing_support::NamedByWhat());

// What insert typing pushes along must stop at the field's end, on the
// screen too, where the next field or a frame begins; and the field never
// gives back more than it holds, neither its typed text nor, after F10, its
// working text of exactly its length.
struct InsertCase {
  const char* what;
  // Also places the bar that guards the field's end: it stands in column 10 + length, the first
  // cell after the field.
  int length;
  // Holds no ending key, because the test adds <Enter> in one run and <F10> in the other.
  const char* keys;
  const char* shown;      // the field's cells and the one after them
  const char* typed;      // the result after Enter
  const char* working;    // the result after F10
  // The same count must hold for both endings, since neither ending key sounds a tone.
  int tones;
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.keys; }

class InsertTyping : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertTyping, StopsAtTheFieldsEnd) {
  const InsertCase& c = GetParam();
  // The console and form are made anew for both endings, so tones and leftover text from the first
  // run cannot reach the second.
  for (const char* ending : {"<Enter>", "<F10>"}) {
    SCOPED_TRACE(ending);
    ScriptedConsole console;
    FieldForm form;
    describeForm(form, {{5, 10, c.length, 'A'}});
    form.functionKeysArmed = true;
    console.setColors(7, 0);
    // The bar goes up before the form runs. A character pushed one cell too far would overwrite
    // it, which the checks during and after the run would both notice.
    console.moveCursor(5, 10 + c.length);
    console.writeText("|");
    const int last = 10 + c.length;
    // This check is queued between the case's keys and the ending key, so it sees the field while
    // it is still being edited. The lambda holds references to locals, which is fine because
    // runForm uses it up within the same pass of the loop.
    console.type(c.keys).then([&] { EXPECT_EQ(console.text(5, 10, last), c.shown); });
    console.type(ending);
    runForm(console, form);
    // The ending is made a std::string so that the texts are compared; two plain character
    // pointers would compare by address.
    EXPECT_EQ(form.value[1], std::string(ending) == "<Enter>" ? c.typed : c.working);
    EXPECT_EQ(console.readScreenChar(5, last), '|');
    EXPECT_EQ(console.toneCount(1300), c.tones);
  }
}

// In the third case the cursor stands on B after <Left>. X gives AXB, Y gives AXYB and fills the
// four cells, so Z changes nothing and sounds the one tone. In the fourth, 1 to 4 push the A into
// the fifth cell and the 5 is refused.
INSTANTIATE_TEST_SUITE_P(
    FieldEditor, InsertTyping,
    testing::Values(
        InsertCase{"a full field takes nothing", 3, "ABC<Left><Left><Ins>XYZ", "ABC|", "ABC", "ABC", 3},
        InsertCase{"a part-filled field fills up", 4, "AB<Left><Ins>XY", "AXYB|", "AXYB", "AXYB", 0},
        InsertCase{"a part-filled field, once full, takes nothing", 4, "AB<Left><Ins>XYZ", "AXYB|", "AXYB", "AXYB",
                   1},
        InsertCase{"before the first character", 5, "A<Left><Ins>12345", "1234A|", "1234A", "1234A", 1},
        InsertCase{"a field left part-filled", 6, "AB<Left><Ins>X", "AXB   |", "AXB", "AXB   ", 0}),
    testing_support::NamedByWhat());

TEST(FieldEditor, LeftAtTheFirstPositionDropsTheTypingAndLeavesWithLeft) {
  ScriptedConsole console;
  FieldForm form;
  // The three numbers after the kind are the fields that Left, Down and Up lead to, and 0 keeps
  // the cursor in the same field. Here Left on field 2 leads to field 1.
  describeForm(form, {{5, 10, 5, 'N', 0, 0, 0}, {6, 10, 5, 'N', 1, 0, 0}});
  form.defaultText[2] = "5";
  // After 12 the cursor stands behind the 2. Two Lefts bring it back to the 1, and only the third
  // leaves the field, dropping the 12.
  console.type("<Enter>12<Left><Left><Left>");  // field 2 ends with Left, back to field 1
  console.type("<Enter><Enter>");              // field 1 unchanged; field 2 shows 5 again
  EXPECT_EQ(runForm(console, form), EditExit::Next);
  EXPECT_EQ(form.value[2], "5");
}

// Typing starts afresh on every arrival, even when a 0 target brings the cursor back to the same
// field. So b replaces a instead of giving ab, and d replaces c. The two Enters at the end accept
// b and d as they stand.
TEST(FieldEditor, TargetsLeadBetweenFieldsAndZeroKeepsTheField) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 5, 'A', 0, 2, 0}, {6, 10, 5, 'A', 1, 0, 1}});
  // Up on field 1 stays; Down leads to 2; Down on 2 stays; Up back to 1.
  console.type("a<Up>b<Down>c<Down>d<Up><Enter><Enter>");
  EXPECT_EQ(runForm(console, form), EditExit::Next);
  EXPECT_EQ(form.value[1], "b");
  EXPECT_EQ(form.value[2], "d");
}

TEST(FieldEditor, RightAfterTheLastCellLeavesWithDown) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 2, 'A', 0, 2, 0}, {6, 10, 2, 'A', 0, 0, 0}});
  // AB fills both cells, so Right has no cell left to move to and goes on to field 2. Had it
  // stayed in field 1, the CD would not arrive in value[2].
  console.type("AB<Right>CD<Enter>");
  runForm(console, form);
  EXPECT_EQ(form.value[1], "AB");
  EXPECT_EQ(form.value[2], "CD");
}

TEST(FieldEditor, CtrlDEmptiedFieldShowsItsDefaultOnTheNextVisit) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 8, 'A', 0, 2, 0}, {6, 10, 8, 'A', 0, 0, 1}});
  form.defaultText[1] = "Default";
  // Ctrl+D ends field 1 with an empty result and moves on to field 2, and Up leads back. The empty
  // result does not count as an answer to show again, so the default is offered once more.
  console.type("<^D><Up>");
  console.press(Key::character(keycode::enter)).type("<Enter>");
  runForm(console, form);
  EXPECT_EQ(form.value[1], "Default");
}

TEST(FieldEditor, EnterThroughEveryFieldKeepsDefaultsAndEarlierResults) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 8, 'A', 0, 2, 0}, {6, 10, 8, 'N', 1, 0, 1}, {7, 10, 8, 'U'}});
  form.defaultText[1] = "one";
  form.defaultText[2] = "2.000";
  // Field 2 is left with Up before anything is typed, and its default must still be there on the
  // second visit. Field 3 has no default, so Enter gives an empty value.
  console.type("x<Down><Up><Enter><Enter><Enter>");  // field 1 shows its result x on the second visit
  EXPECT_EQ(runForm(console, form), EditExit::Next);
  EXPECT_EQ(form.value[1], "x");
  EXPECT_EQ(form.value[2], "2.000");
  EXPECT_EQ(form.value[3], "");
}

// Three runs share one form, whose description stays in force between them. Unarmed, the three
// function keys do nothing and A is the first key taken; armed, F10 ends the run with Menu and
// clears the switch; in the third run F10 is ignored again and B is typed.
TEST(FieldEditor, FunctionKeysWorkOnlyWhileArmedAndDisarmOnUse) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 3, 'A'}});
  console.type("<F10><F4><F8>A<Enter>");
  EXPECT_EQ(runForm(console, form), EditExit::Next) << "function keys are ignored while not armed";
  EXPECT_EQ(form.value[1], "A");

  form.functionKeysArmed = true;
  console.type("<F10>");
  EXPECT_EQ(runForm(console, form), EditExit::Menu);
  EXPECT_FALSE(form.functionKeysArmed);
  console.type("<F10>B<Enter>");
  EXPECT_EQ(runForm(console, form), EditExit::Next) << "the next form ignores F10 until armed again";
}

// Only a function key that is used clears the switch, so a form ended with Enter hands it on,
// still armed, to the next run.
TEST(FieldEditor, ArmedSwitchStaysOnThroughFormsEndedOtherwise) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 3, 'A'}});
  form.functionKeysArmed = true;
  console.type("<Enter>");
  runForm(console, form);
  EXPECT_TRUE(form.functionKeysArmed);
}

TEST(FieldEditor, DrawsTheFieldAndLeavesTheResultInWhiteOnBlack) {
  ScriptedConsole console;
  FieldForm form;
  describeForm(form, {{5, 10, 10, 'A'}});
  form.defaultText[1] = "New Item";
  console.type("X<Enter>");
  runForm(console, form);
  EXPECT_EQ(console.text(5, 10, 19), "X         ");
  EXPECT_EQ(console.cell(5, 10).foreground, 7);
  EXPECT_EQ(console.cell(5, 10).background, 0);

  // The first run used up the default, so it has to be set again before the second.
  form.defaultText[1] = "New Item";
  form.functionKeysArmed = true;
  console.type("X<F10>");
  runForm(console, form);
  // F10 leaves the field as it stood while typing: the rest of the default
  // is still visible behind the X.
  EXPECT_EQ(console.text(5, 10, 19), "Xew Item  ");
  EXPECT_EQ(console.cell(5, 10).foreground, 15) << "typed characters are bright white on black";
  EXPECT_EQ(console.cell(5, 11).background, 7) << "the field being edited is black on white";
  // The cells keep their editing colours after F10, but the console's current colours must be back
  // at 7 on 0 for whatever is written next.
  EXPECT_EQ(console.foreground(), 7);
  EXPECT_EQ(console.background(), 0);
}

TEST(FieldEditor, RunFormEmptiesValuesAndDefaultsUpToFieldCountOnly) {
  ScriptedConsole console;
  FieldForm form;
  // One field is described, so entries 0 and 1 are emptied and entry 2 keeps its texts. Code that
  // uses one form for several screens must expect such leftovers above the field count.
  describeForm(form, {{5, 10, 3, 'A'}});
  form.value[0] = "zero";
  form.defaultText[0] = "zero";
  form.value[2] = "kept";
  form.defaultText[2] = "kept";
  console.type("<Enter>");
  runForm(console, form);
  EXPECT_EQ(form.value[0], "");
  EXPECT_EQ(form.defaultText[0], "");
  EXPECT_EQ(form.value[2], "kept");
  EXPECT_EQ(form.defaultText[2], "kept");
}

}  // namespace
}  // namespace tarven::ui
